// Downloading an offered update from the HTTPS server on loopback into the
// sandbox's Downloads folder, with the codesign stand-in verifying it.
#include "installer_core.h"
#include "reveal.h"
#include "update_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <regex>

using namespace update_harness;

namespace {

const QString downloading = QStringLiteral("Downloading update to Downloads\u2026");
const QString saved = QStringLiteral(
    "Verified update saved to Downloads. Quit this installer, then open the new disk image with SuperRack closed.");
// Expected when a reply is refused for its status, its redirect or its final URL. Transport and
// signature failures must carry a different text.
const QString notFromNorbrook = QStringLiteral(
    "Update download failed: The update could not be downloaded from Norbrook.");
const std::string imageTarget = "/downloads/VL-Plugins-0.2.0-arm64.dmg";
const std::string fileName = "VL-Plugins-0.2.0-arm64.dmg";

// What the codesign stand-in says about bytes at path, found by running it
// here on the same bytes at the same place.
std::string verificationReport(const fs::path& path, const std::string& bytes)
{
    fixture::writeFile(path, bytes);
    const fixture::ToolResult result = fixture::runTool(
        "/usr/bin/codesign", {"--verify", "--strict", "-R=" + std::string(InstallerCore::requirement), path.string()});
    // Takes the file away again, so that the folder is left as the application left it.
    fs::remove(path);
    EXPECT_NE(result.status, 0);
    const size_t first = result.output.find_first_not_of(" \t\r\n");
    const size_t last = result.output.find_last_not_of(" \t\r\n");
    // Cuts surrounding white space: " bad\n" has first 1 and last 3, which gives the three
    // characters "bad". Output that is empty or all white space has no first position, and substr
    // would throw for it.
    return first == std::string::npos ? std::string() : result.output.substr(first, last - first + 1);
}

// A folder that does not exist gives an empty list, not an exception. An empty result therefore
// means that nothing was left behind, whether or not the folder was created.
std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    for (fs::directory_iterator it(folder, missing), end; !missing && it != end; it.increment(missing))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

// A test serves the image, calls offered() to get the offer onto the button, and then download()
// to press it. The replies must be registered before the step that requests them.
class UpdateDownload : public UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // image() makes new random bytes on each call, so the signed copy is kept for comparing
        // with the saved file.
        signedImage = image(VL_TEST_IDENTITY);
    }

    // Serves an offer for url and waits for the button to carry it.
    void offered(const std::string& url = https(updateHost, imageTarget))
    {
        serveQuery(offer("0.2.0", url));
        app->update->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return updateTitle() == "Download update 0.2.0"; }, 20000));
    }

    // Presses the offer and waits for the download's outcome.
    QString download()
    {
        app->update->click();
        // These four checks run before the event loop does, so they see the state set by the click
        // itself. They are EXPECTs because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_FALSE(app->update->isEnabled());
        EXPECT_TRUE(app->install->isEnabled());
        EXPECT_EQ(statusText(), downloading);
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() != downloading; }, 30000));
        EXPECT_TRUE(app->update->isEnabled());
        // The offer stays on the button after success and failure alike, which is what lets a test
        // call download() twice.
        EXPECT_EQ(updateTitle(), "Download update 0.2.0");
        return statusText();
    }

    std::string signedImage;
};

TEST_F(UpdateDownload, SavedVerifiedAndShownInTheFileViewer)
{
    std::error_code missing;
    // Makes sure that the download has to create the folder itself.
    ASSERT_FALSE(fs::exists(downloads(), missing));
    serve(updateHost, imageTarget, HttpReply{200, {{"Content-Type", "application/x-apple-diskimage"}}, signedImage});
    offered();
    const QString log = app->log;

    EXPECT_EQ(download(), saved);
    const fs::path file = downloads() / fileName;
    EXPECT_EQ(filesIn(downloads()), std::vector<std::string>{fileName});
    EXPECT_EQ(fixture::readFile(file), signedImage);
    EXPECT_EQ(app->log, log + downloading + "\n" + saved + "\n");
    // One plain GET of the offered URL.
    size_t imageRequests = 0;
    // Counts only requests for the image, since the update queries go to the same host.
    for (const HttpRequest& request : server->requests())
        if (request.target == imageTarget) {
            ++imageRequests;
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.host, updateHost);
        }
    EXPECT_EQ(imageRequests, 1u);

    ASSERT_TRUE(QTest::qWaitFor([] { return !recordedReveals().empty(); }, 10000));
    // The recorded arguments appear one per line. The empty line after the list of URLs is the
    // empty startup id that ShowItems takes as its second argument.
    EXPECT_EQ(recordedReveals(),
              "call\n--session\n--dest\norg.freedesktop.FileManager1\n--object-path\n"
              "/org/freedesktop/FileManager1\n--method\norg.freedesktop.FileManager1.ShowItems\n"
              "['file://" +
                  file.string() + "']\n\n\n");
}

TEST_F(UpdateDownload, SecondDownloadTakesAUuidPrefixedName)
{
    serve(updateHost, imageTarget, HttpReply{200, {}, signedImage});
    offered();
    ASSERT_EQ(download(), saved);
    // Changing the first file makes an overwrite visible, because both downloads carry the same
    // bytes.
    fixture::writeFile(downloads() / fileName, "the first one, changed by the user");
    ASSERT_EQ(download(), saved);

    const std::vector<std::string> files = filesIn(downloads());
    ASSERT_EQ(files.size(), 2u);
    // Describes a random (version 4) UUID in upper case: the third group starts with 4 and the
    // fourth with 8, 9, A or B. The dots of the file name are escaped so that they match only
    // dots.
    const std::regex prefixed("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}-" +
                              std::regex_replace(fileName, std::regex("\\."), "\\."));
    const std::string second = files[0] == fileName ? files[1] : files[0];
    EXPECT_TRUE(std::regex_match(second, prefixed)) << second;
    EXPECT_EQ(fixture::readFile(downloads() / fileName), "the first one, changed by the user");
    EXPECT_EQ(fixture::readFile(downloads() / second), signedImage);
    // The first download was recorded as well, so this waits for the second name and not just for
    // any record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordedReveals().find(second) != std::string::npos; }, 10000));
}

TEST_F(UpdateDownload, AnythingAtTheNameIsLeftAloneAndNeverWrittenThrough)
{
    serve(updateHost, imageTarget, HttpReply{200, {}, signedImage});
    offered();
    fs::create_directories(downloads());
    const fs::path target = downloads() / "elsewhere.dmg";
    // The link points to a file that does not exist. A test for existence that follows links would
    // call the name free, and writing to it would then create elsewhere.dmg.
    fs::create_symlink(target, downloads() / fileName);
    ASSERT_EQ(download(), saved);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(downloads() / fileName));
    EXPECT_EQ(filesIn(downloads()).size(), 2u);
}

TEST_F(UpdateDownload, ImageFailingItsSignatureIsDeletedAndReported)
{
    std::string tampered = signedImage;
    // Flips the lowest bit of one byte, which leaves the size unchanged but no longer matches the
    // signature.
    tampered[100] = static_cast<char>(tampered[100] ^ 1);
    const std::pair<const char*, std::string> images[] = {
        {"unsigned", image("")},
        {"signed under an authority the tool does not trust", image(VL_TEST_UNTRUSTED_IDENTITY)},
        {"changed after signing", tampered},
    };
    for (const auto& [what, bytes] : images) {
        SCOPED_TRACE(what);
        app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
        app->applicationDidFinishLaunching();
        serve(updateHost, imageTarget, HttpReply{200, {}, bytes});
        offered();
        const QString outcome = download();
        // Has to come before verificationReport, which writes to this very path and removes the
        // file again.
        EXPECT_EQ(filesIn(downloads()), std::vector<std::string>{});
        const std::string report = verificationReport(downloads() / fileName, bytes);
        EXPECT_FALSE(report.empty());
        EXPECT_EQ(outcome.toStdString(), "Update download failed: " + report);
    }
    // Gives a late call to the file viewer time to be recorded before the record is checked for
    // being empty.
    QTest::qWait(300);
    EXPECT_EQ(recordedReveals(), "");
}

TEST_F(UpdateDownload, StatusOtherThan200OrARefusedRedirectIsNotFromNorbrook)
{
    const std::string moved = "/mirror/VL-Plugins-0.2.0-arm64.dmg";
    serve(otherHost, moved, HttpReply{200, {}, signedImage});
    serve(updateHost, moved, HttpReply{200, {}, signedImage});
    // Three of these replies carry the complete signed image, and both hosts serve it at the moved
    // path. Using the body or following the redirect would therefore succeed visibly instead of
    // failing for another reason.
    const HttpReply replies[] = {
        HttpReply{404, {}, "missing"},
        HttpReply{500, {}, signedImage},
        HttpReply{206, {}, signedImage},
        HttpReply{302, {{"Location", https(otherHost, moved)}}, signedImage},
        HttpReply{301, {{"Location", "http://" + updateHost + moved}}, ""},
        HttpReply{307, {{"Location", "https://" + updateHost + ":8443" + moved}}, ""},
    };
    for (const HttpReply& reply : replies) {
        SCOPED_TRACE(reply.status);
        app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
        app->applicationDidFinishLaunching();
        serve(updateHost, imageTarget, reply);
        offered();
        EXPECT_EQ(download(), notFromNorbrook);
        EXPECT_EQ(filesIn(downloads()), std::vector<std::string>{});
    }
    EXPECT_EQ(server->requestCount(otherHost), 0u);
}

TEST_F(UpdateDownload, RedirectWithinTheAllowedHostsIsFollowed)
{
    const std::string moved = "/cdn/VL-Plugins-0.2.0-arm64.dmg";
    serve(wwwHost, moved, HttpReply{200, {}, signedImage});
    serve(updateHost, imageTarget, HttpReply{302, {{"Location", https(wwwHost, moved)}}, "moved"});
    offered();
    EXPECT_EQ(download(), saved);
    EXPECT_EQ(fixture::readFile(downloads() / fileName), signedImage);
    EXPECT_EQ(server->requestCount(wwwHost), 1u);
}

TEST_F(UpdateDownload, FinalURLOffTheAllowedHostsIsRefused)
{
    serve(otherHost, imageTarget, HttpReply{200, {}, signedImage});
    // Calls downloadUpdate directly, so the host rule for offers does not come into play. The
    // request does reach the other host, as the count of one shows, and the reply must then be
    // refused for its final URL.
    app->downloadUpdate(QUrl(QString::fromStdString(https(otherHost, imageTarget))), QString::fromStdString(fileName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText() == notFromNorbrook; }, 20000));
    EXPECT_EQ(server->requestCount(otherHost), 1u);
    EXPECT_EQ(filesIn(downloads()), std::vector<std::string>{});
}

TEST_F(UpdateDownload, TransportFailuresCarryTheSystemsDescription)
{
    // Sends the first 1000 bytes but states the size of the whole image, so the transfer ends
    // short.
    const HttpReply cut{200, {}, signedImage.substr(0, 1000), static_cast<long long>(signedImage.size())};
    serve(updateHost, imageTarget, cut);
    offered();
    const QString outcome = download();
    EXPECT_TRUE(outcome.startsWith("Update download failed: ")) << outcome.toStdString();
    EXPECT_GT(outcome.size(), QStringLiteral("Update download failed: ").size());
    EXPECT_NE(outcome, notFromNorbrook);
    EXPECT_EQ(filesIn(downloads()), std::vector<std::string>{});
}

TEST_F(UpdateDownload, ServerWhoseCertificateNoAuthorityVouchesForFails)
{
    serve(updateHost, imageTarget, HttpReply{200, {}, signedImage});
    offered();
    // The same host, now answering with a certificate nobody vouches for.
    server.reset();
    // The replies live in the fixture and survive the change of server. The new server counts from
    // zero, so the zero below means that no request got past the failed handshake.
    startServer(VL_TEST_TLS_UNTRUSTED);
    const QString outcome = download();
    EXPECT_TRUE(outcome.startsWith("Update download failed: ")) << outcome.toStdString();
    EXPECT_NE(outcome, notFromNorbrook);
    EXPECT_EQ(server->requestCount(updateHost), 0u);
    EXPECT_EQ(filesIn(downloads()), std::vector<std::string>{});
}

TEST(FileViewer, PathsReachTheBusCallPercentEncoded)
{
    std::error_code ignored;
    // This test does not use the fixture, so it has to clear the record of earlier tests itself.
    fs::remove(std::getenv("VL_TEST_RECORD"), ignored);
    // Quotes, brackets and commas have a meaning in the list passed to the bus call, so a raw one
    // could end the text or the list early. The accented letter becomes its two UTF-8 bytes,
    // %C3%A9.
    activateFileViewerSelectingURLs({"/tmp/a b/it's [x], \"y\".dmg", "/tmp/caf\u00e9.dmg"});
    ASSERT_TRUE(QTest::qWaitFor([] { return !recordedReveals().empty(); }, 10000));
    const std::string record = recordedReveals();
    EXPECT_NE(record.find("\n['file:///tmp/a%20b/it%27s%20%5Bx%5D%2C%20%22y%22.dmg', 'file:///tmp/caf%C3%A9.dmg']\n"),
              std::string::npos)
        << record;
}

} // namespace
