/*
 * Performs HTTP GETs on a private thread and reports results there through completion handlers.
 * The public methods post work to the queue object living on that thread, which becomes the parent
 * of a new Task. The Task gathers the body in memory or in a temporary file, follows redirects by
 * sending again, and ends through finished() and complete(). Tasks, replies and timers are touched
 * on the delivery thread alone, so they need no locks.
 */
#include "url_session.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

const QString UrlSession::timedOut = QStringLiteral("The request timed out.");

namespace {

// A jar that keeps no cookie, not even for the life of the session.
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

// A failure below HTTP: no complete response arrived. An HTTP status that Qt
// also reports as an error (404, 500...) is a response, not a failure.
bool transportFailed(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    // Qt numbers connection errors below 101, the first proxy error, and HTTP content errors from
    // 201. A connection lost midway through a 200 reply gives 2 and counts as a failure; a 404
    // gives 203 and counts as a response.
    return error < QNetworkReply::ProxyConnectionRefusedError || error == QNetworkReply::ProtocolFailure;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Lives on the delivery thread with the network manager and every task.
class UrlSession::DeliveryQueue : public QObject
{
public:
    DeliveryQueue(Configuration configuration, UrlSessionTaskDelegate& delegate)
        : configuration(configuration), delegate(delegate)
    { }

    // Built on first use, which happens inside a task, so the manager is created on the delivery
    // thread that uses it.
    QNetworkAccessManager& manager()
    {
        if (!network) {
            network = new QNetworkAccessManager(this);
            network->setCookieJar(new NoCookies(network));
            network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        return *network;
    }

    void close()
    {
        // Set first so that a complete() reached during the teardown calls no handler.
        closing = true;
        // Deleting the tasks aborts their replies; their handlers are not called.
        const QObjectList tasks = children();
        for (QObject* child : tasks)
            if (child != network)
                delete child;
        delete network;
        network = nullptr;
    }

    const Configuration configuration;
    UrlSessionTaskDelegate& delegate;
    bool closing = false;

private:
    QNetworkAccessManager* network = nullptr;
};

// One GET from resume() to complete(), redirects included. dataTask and downloadTask each pass one
// completion and leave the other empty, and that choice decides where the body goes.
class UrlSession::Task : public QObject
{
public:
    Task(DeliveryQueue& queue, qint64 bodyLimit, DataCompletion data, DownloadCompletion download)
        : QObject(&queue), queue(queue), bodyLimit(bodyLimit), dataCompletion(std::move(data)),
          downloadCompletion(std::move(download))
    {
        requestTimer.setSingleShot(true);
        resourceTimer.setSingleShot(true);
        connect(&requestTimer, &QTimer::timeout, this, [this] { fail(timedOut); });
        connect(&resourceTimer, &QTimer::timeout, this, [this] { fail(timedOut); });
    }

    ~Task() override
    {
        if (reply) {
            // abort() emits finished(), so the signals are cut first to keep handlers from running
            // on a task being destroyed. A normally completed task frees its last reply here too.
            reply->disconnect(this);
            reply->abort();
            delete reply;
        }
    }

    void resume(const QUrl& url)
    {
        // Started once and not restarted by send(), so redirects share it: with a limit of 60 s, a
        // redirect after 40 s leaves 20 s.
        resourceTimer.start(queue.configuration.timeoutIntervalForResource);
        if (downloadCompletion) {
            file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vl-download-XXXXXX"));
            if (!file->open()) {
                // Reported on the next turn, never from inside resume.
                QTimer::singleShot(0, this, [this, text = file->errorString()] { complete(std::nullopt, text); });
                return;
            }
        }
        send(url);
    }

private:
    void send(const QUrl& url)
    {
        QNetworkRequest request(url);
        reply = queue.manager().get(request);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { restartRequestTimer(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { take(); });
        connect(reply, &QNetworkReply::finished, this, [this] { finished(); });
        restartRequestTimer();
    }

    // Restarting on progress limits the silence, not the total: with a limit of 8 s, bytes
    // arriving every 5 s keep the task going until the resource timer ends it.
    void restartRequestTimer() { requestTimer.start(queue.configuration.timeoutIntervalForRequest); }

    void take()
    {
        if (failure || !reply)
            return;
        restartRequestTimer();
        const QByteArray bytes = reply->readAll();
        if (file) {
            if (file->write(bytes) != bytes.size())
                fail(file->errorString());
            return;
        }
        body += bytes;
        // Reaching the limit already fails: with 65536, the largest accepted body is 65535 bytes.
        // Downloads pass 0 but return before this check.
        if (body.size() >= bodyLimit)
            fail(QStringLiteral("The reply is too large."));
    }

    // Ends the transfer; finished() then reports the failure.
    void fail(const QString& text)
    {
        if (failure)
            return;
        // Stored before abort(), which emits finished() during the call; finished() then reports
        // this text instead of Qt's own cancellation error.
        failure = text;
        // An ended reply emits no second finished(), so the call is queued; if complete() has run
        // by then, done makes it a no-op.
        if (reply && reply->isRunning())
            reply->abort();
        else
            QTimer::singleShot(0, this, [this] { finished(); });
    }

    void finished()
    {
        if (done || !reply)
            return;
        requestTimer.stop();
        // Picks up bytes still buffered. This can itself fail, so it comes before the failure
        // check.
        take();
        if (failure)
            return complete(std::nullopt, failure);
        if (transportFailed(*reply))
            return complete(std::nullopt, reply->errorString());

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (isRedirect(status) && !location.isEmpty()) {
            const QUrl target = QUrl::fromEncoded(location, QUrl::StrictMode);
            // An absolute target keeps its text as written, scheme case included.
            const QString newRequest = target.isRelative() ? reply->url().resolved(target).toString(QUrl::FullyEncoded)
                                                           : QString::fromLatin1(location);
            if (std::optional<QString> next = queue.delegate.willPerformHTTPRedirection(newRequest)) {
                // This runs inside the old reply's own signal, so the reply is detached and
                // deleted later, not at once.
                reply->disconnect(this);
                reply->deleteLater();
                reply = nullptr;
                body.clear();
                if (file && !(file->resize(0) && file->seek(0)))
                    return complete(std::nullopt, file->errorString());
                return send(QUrl(*next, QUrl::StrictMode));
            }
        }
        complete(Response{status, reply->url()}, std::nullopt);
    }

    void complete(std::optional<Response> response, std::optional<QString> error)
    {
        if (done)
            return;
        done = true;
        requestTimer.stop();
        resourceTimer.stop();
        if (!queue.closing) {
            if (dataCompletion) {
                std::optional<QByteArray> data;
                if (!error)
                    data = body;
                dataCompletion(std::move(data), std::move(response), std::move(error));
            } else {
                std::optional<QString> location;
                // write() may have left bytes in Qt's buffer, so a full disk can first show at
                // flush(). The response is then dropped to keep error and response exclusive.
                if (!error && file && file->flush()) {
                    file->close();
                    location = file->fileName();
                } else if (!error && file) {
                    error = file->errorString();
                    response.reset();
                }
                downloadCompletion(std::move(location), std::move(response), std::move(error));
            }
        }
        // Deferred because the caller may be one of this task's own methods or signal handlers.
        deleteLater();
    }

    DeliveryQueue& queue;
    const qint64 bodyLimit;
    DataCompletion dataCompletion;
    DownloadCompletion downloadCompletion;
    QPointer<QNetworkReply> reply;
    QByteArray body;
    std::unique_ptr<QTemporaryFile> file;
    QTimer requestTimer;
    QTimer resourceTimer;
    std::optional<QString> failure;
    bool done = false;
};

UrlSession::UrlSession(Configuration configuration, UrlSessionTaskDelegate& delegate)
    : thread(std::make_unique<QThread>()), queue(new DeliveryQueue(configuration, delegate))
{
    thread->setObjectName(QStringLiteral("url session delivery"));
    queue->moveToThread(thread.get());
    thread->start();
}

UrlSession::~UrlSession()
{
    // Waits until close() has run behind the work already posted. A completion handler must not
    // destroy the session, since blocking the delivery thread on itself would deadlock.
    QMetaObject::invokeMethod(
        queue, [this] { queue->close(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete queue;
}

void UrlSession::dataTask(const QUrl& url, qint64 bodyLimit, DataCompletion completionHandler)
{
    QMetaObject::invokeMethod(queue, [this, url, bodyLimit, completion = std::move(completionHandler)]() mutable {
        (new Task(*queue, bodyLimit, std::move(completion), {}))->resume(url);
    });
}

void UrlSession::downloadTask(const QUrl& url, DownloadCompletion completionHandler)
{
    QMetaObject::invokeMethod(queue, [this, url, completion = std::move(completionHandler)]() mutable {
        (new Task(*queue, 0, {}, std::move(completion)))->resume(url);
    });
}
