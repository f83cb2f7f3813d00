#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// Asked, on the delivery thread, before a task follows an HTTP redirect.
class UrlSessionTaskDelegate
{
public:
    virtual ~UrlSessionTaskDelegate() = default;

    // newRequest is the URL the redirect points to, in its text form as the
    // server wrote it (a relative one resolved against the task's URL).
    // Returns the URL to follow, or nothing to end the task with the
    // redirect response itself.
    virtual std::optional<QString> willPerformHTTPRedirection(const QString& newRequest) = 0;
};

// A URL-loading session that keeps nothing: no cache, no cookies, no
// credentials. Its tasks run and complete on one delivery thread of its own,
// in the order their events arrive; completion handlers run there too.
class UrlSession
{
public:
    struct Configuration {
        // Longest wait for the next bytes of a reply.
        std::chrono::milliseconds timeoutIntervalForRequest;
        // Longest time a whole task may take, redirects included.
        std::chrono::milliseconds timeoutIntervalForResource;
    };

    // The HTTP response a task ended with.
    struct Response {
        int statusCode = 0;
        QUrl url; // the final URL, after the redirects that were followed
    };

    // Either an error (a transport failure or a time-out) or a response with
    // its body; never both.
    using DataCompletion = std::function<void(std::optional<QByteArray> data, std::optional<Response> response,
                                              std::optional<QString> error)>;
    // location: the temporary file holding the body, removed once the
    // handler returns.
    using DownloadCompletion = std::function<void(std::optional<QString> location, std::optional<Response> response,
                                                  std::optional<QString> error)>;

    UrlSession(Configuration configuration, UrlSessionTaskDelegate& delegate);
    // Cancels the running tasks without calling their handlers and waits for
    // the delivery thread.
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // A GET of url whose body is kept in memory. A body that reaches
    // bodyLimit bytes ends the task with an error instead of being read on.
    void dataTask(const QUrl& url, qint64 bodyLimit, DataCompletion completionHandler);

    // A GET of url whose body goes to a temporary file.
    void downloadTask(const QUrl& url, DownloadCompletion completionHandler);

    static const QString timedOut;

private:
    class DeliveryQueue;
    class Task;

    std::unique_ptr<QThread> thread;
    DeliveryQueue* queue = nullptr;
};
