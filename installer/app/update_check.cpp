/*
 * Looks for a newer installer image and, when asked, downloads and verifies it. fetchUpdate sends
 * the query, and handleLatestReply turns a usable reply into the latest pair and a relabelled
 * button; the next checkUpdates finds latest set and starts the download, which ends in
 * storeUpdate. The two reply handlers run on the session's thread, so they work on local values
 * and post their changes to members and widgets to the main thread.
 */
#include "update_check.h"

#include "entry.h"
#include "installer_app.h"
#include "installer_core.h"
#include "reveal.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <rapidjson/document.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace update_check {

// Returns an empty string unless version is three groups of digits joined by dots: 0.2.0 gives
// VL-Plugins-0.2.0-arm64.dmg, while 0.2 or a text with a slash gives nothing. The result becomes a
// file name in storeUpdate, so it must not carry path parts.
QString imageName(const QString& version)
{
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^VL-Plugins-[0-9]+\\.[0-9]+\\.[0-9]+-arm64\\.dmg$")));
    const QString name = QStringLiteral("VL-Plugins-") + version + QStringLiteral("-arm64.dmg");
    return pattern.match(name).hasMatch() ? name : QString();
}

} // namespace update_check

namespace {

const QString noUpdate = QStringLiteral(
    "No published Apple Silicon update is available. The bundled installer works offline.");
const QString currentVersion = QStringLiteral("You have the current installer version.");

// The member's value when it is there, whatever its type.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name)
{
    // FindMember needs an object, so platforms and entry are tested with IsObject before they come
    // here.
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

QString text(const rapidjson::Value& value)
{
    return QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
}

// The user's Downloads folder, made when it is missing.
fs::path downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        throw InstallerFailure("The Downloads folder could not be found.");
    const fs::path path = folder.toStdString();
    fs::create_directories(path);
    return path;
}

// Copies source to a new file at destination; an existing entry there, a
// symbolic link included, is never written through.
void copyToNewFile(const fs::path& source, const fs::path& destination)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot read the downloaded update");
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(in);
        throw std::system_error(error, std::generic_category(), "Cannot save " + destination.string());
    }
    char buffer[1 << 16];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        // write may take less than it was given: after 40000 of 65536 bytes, the next call starts
        // at 40000 and offers 25536. An interrupted call adds nothing and is repeated.
        for (ssize_t written = 0; written < got && !error;) {
            const ssize_t put = ::write(out, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                written += put;
        }
        if (error)
            break;
    }
    ::close(in);
    // Some write errors surface only at close; an earlier error is kept as the cause.
    if (::close(out) != 0 && !error)
        error = errno;
    if (error) {
        std::error_code ignored;
        // O_EXCL made the file this call's own, so removing the partial copy does not target an
        // entry that was there before.
        fs::remove(destination, ignored);
        throw std::system_error(error, std::generic_category(), "Cannot save " + destination.string());
    }
}

} // namespace

UrlSession& InstallerApp::urlSession()
{
    // Creation takes no lock, so calls belong on the main thread. networkGuard is declared before
    // session in the class and therefore outlives it.
    if (!session)
        session = std::make_unique<UrlSession>(
            UrlSession::Configuration{update_check::requestTimeout, update_check::resourceTimeout}, networkGuard);
    return *session;
}

void InstallerApp::fetchUpdate(bool silent)
{
    const QUrl url(update_check::queryURL, QUrl::StrictMode);
    urlSession().dataTask(url, update_check::replyLimit,
                          [this, silent](std::optional<QByteArray> data, std::optional<UrlSession::Response> response,
                                         std::optional<QString>) { handleLatestReply(silent, data, response); });
}

void InstallerApp::handleLatestReply(bool silent, const std::optional<QByteArray>& data,
                                     const std::optional<UrlSession::Response>& response)
{
    auto tell = [this, silent](const QString& message) {
        if (!silent)
            QMetaObject::invokeMethod(
                this, [this, message] { reportStatus(message); }, Qt::QueuedConnection);
    };

    if (!data || data->size() >= update_check::replyLimit || !response || response->statusCode != 200)
        return tell(noUpdate);
    rapidjson::Document root;
    // Iterative parsing keeps deep nesting from using up the stack, and encoding validation turns
    // malformed UTF-8 into a parse error.
    root.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        data->constData(), static_cast<size_t>(data->size()));
    if (root.HasParseError() || !root.IsObject())
        return tell(noUpdate);
    const rapidjson::Value& d = InstallerCore::latestData(root);
    const rapidjson::Value* platforms = member(d, "platforms");
    const rapidjson::Value* entry = platforms && platforms->IsObject() ? member(*platforms, "macos-arm") : nullptr;
    if (!entry || !entry->IsObject())
        return tell(noUpdate);
    // The platform's own version wins over the shared one. The fallback is for an absent member:
    // an entry version that is a number, say, ends as no update.
    const rapidjson::Value* v = member(*entry, "version");
    if (!v)
        v = member(d, "version");
    if (!v || !v->IsString())
        return tell(noUpdate);
    const std::string_view offered(v->GetString(), v->GetStringLength());

    const QByteArray installed = version.toUtf8();
    if (!InstallerCore::isNewer(offered,
                                std::string_view(installed.constData(), static_cast<size_t>(installed.size()))))
        return tell(currentVersion);
    const rapidjson::Value* url = member(*entry, "url");
    if (!url || !url->IsString() || !TrustedSession::allowed(text(*url)))
        return tell(currentVersion);

    const QString newVersion = text(*v);
    const QString fileName = update_check::imageName(newVersion);
    // A name outside the pattern is never offered, and nothing is said.
    if (fileName.isEmpty())
        return;
    // Strict mode matches the parse in TrustedSession::allowed, so the URL loaded is the one
    // tested.
    const QUrl download(text(*url), QUrl::StrictMode);
    // The pair and the button text change together on the main thread, which lets checkUpdates
    // read latest without a lock.
    QMetaObject::invokeMethod(
        this,
        [this, download, fileName, newVersion] {
            latest = std::pair(download, fileName);
            update->setText(QStringLiteral("Download update ") + newVersion);
        },
        Qt::QueuedConnection);
}

void InstallerApp::checkUpdates()
{
    if (latest) {
        // The button stays off until storeUpdate posts its result, so a second click cannot start
        // a parallel download. latest is kept, so a click after a failure tries again.
        update->setEnabled(false);
        reportStatus(QStringLiteral("Downloading update to Downloads\u2026"));
        downloadUpdate(latest->first, latest->second);
        return;
    }
    fetchUpdate(false);
}

void InstallerApp::downloadUpdate(const QUrl& url, const QString& fileName)
{
    urlSession().downloadTask(
        url,
        [this, fileName](std::optional<QString> location, std::optional<UrlSession::Response> response,
                         std::optional<QString> error) { storeUpdate(fileName, location, response, error); });
}

void InstallerApp::storeUpdate(const QString& fileName, const std::optional<QString>& location,
                               const std::optional<UrlSession::Response>& response, const std::optional<QString>& error)
{
    std::optional<QString> failure;
    fs::path destination;
    // A standard exception thrown below ends up in failure, so one posted call reports both
    // outcomes.
    try {
        if (error)
            throw InstallerFailure(error->toStdString());
        // Tests the response's URL too, since a redirect may have changed the address that was
        // requested.
        if (!location || !response || response->statusCode != 200 ||
            !TrustedSession::allowed(response->url.toString(QUrl::FullyEncoded)))
            throw InstallerFailure("The update could not be downloaded from Norbrook.");
        const fs::path downloads = downloadsFolder();
        const std::string name = fileName.toStdString();
        destination = downloads / name;
        struct stat existing;
        // lstat sees a dangling link as an existing entry. Whatever is not plainly absent gets a
        // UUID in front of the name; an entry that appears after this test still makes O_EXCL
        // fail.
        if (::lstat(destination.c_str(), &existing) == 0 || errno != ENOENT)
            destination = downloads /
                (QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + "-" + name);
        copyToNewFile(location->toStdString(), destination);
        try {
            // Verifies the copy in Downloads rather than the downloaded source, because the copy
            // is what the user opens. A bad one is removed before the error goes on.
            InstallerCore::verifySignature(destination);
        } catch (...) {
            std::error_code ignored;
            fs::remove(destination, ignored);
            throw;
        }
    } catch (const std::exception& caught) {
        failure = QString::fromStdString(Entry::description(caught));
    }

    // failure and destination are captured by value because this function may have returned by the
    // time the call runs.
    QMetaObject::invokeMethod(
        this,
        [this, failure, destination] {
            update->setEnabled(true);
            if (failure) {
                reportStatus(QStringLiteral("Update download failed: ") + *failure);
                return;
            }
            reportStatus(
                QStringLiteral("Verified update saved to Downloads. Quit this installer, then open the new disk "
                               "image with SuperRack closed."));
            activateFileViewerSelectingURLs({destination});
        },
        Qt::QueuedConnection);
}
