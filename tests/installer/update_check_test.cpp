// The update check against a real HTTPS server on loopback: the host policy,
// every reply shape, sizes, statuses, redirects and hostile replies.
#include "update_check.h"
#include "update_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace update_harness;

namespace {

// Text the status label holds after launch. Tests compare against it to show that a check wrote no
// message at all.
const QString launchStatus = QStringLiteral("Ready to install \u2022 Apple Silicon \u2022 Preview 0.1.1");
// Expected for every reply that cannot be used: a bad body, a status other than 200, a refused
// redirect, an untrusted certificate or no server. The text does not tell these causes apart, so
// each test has to make sure that only one of them applies.
const QString noUpdate = QStringLiteral(
    "No published Apple Silicon update is available. The bundled installer works offline.");
// Expected when the offered version is not newer, and also when a newer version comes without a
// URL that passes the host rule.
const QString current = QStringLiteral("You have the current installer version.");
// Title of the button while nothing is on offer. Tests wait for the title to differ from this as
// the sign that an offer has arrived.
const QString checkTitle = QStringLiteral("Check for updates");
const std::string imageTarget = "/downloads/VL-Plugins-0.2.0-arm64.dmg";
// URL put into most offers. Nothing here serves an image at it, because making an offer must not
// depend on the image being reachable.
const std::string imageURL = https(updateHost, imageTarget);

std::string upper(std::string text)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The scheme must be written in lower case, while the case of the host does not matter. Port 443
// may be spelled out, but any user or password part is refused, even with an empty user name. The
// host is compared as a whole, so neither a longer prefix nor a longer suffix may match.
TEST(TrustedSessionAllowed, Cases)
{
    const struct {
        std::string url;
        bool allowed;
    } cases[] = {
        {"https://" + updateHost + "/a.dmg", true},
        {"https://" + wwwHost + "/a.dmg", true},
        {"https://" + upper(updateHost) + "/a.dmg", true},
        {"https://" + updateHost + ":443/a.dmg", true},
        {"https://" + updateHost, true},
        {"HTTPS://" + updateHost + "/a.dmg", false},
        {"Https://" + updateHost + "/a.dmg", false},
        {"http://" + updateHost + "/a.dmg", false},
        {"https://user@" + updateHost + "/a.dmg", false},
        {"https://user:secret@" + updateHost + "/a.dmg", false},
        {"https://:secret@" + updateHost + "/a.dmg", false},
        {"https://" + updateHost + ":8443/a.dmg", false},
        {"https://" + updateHost + ":80/a.dmg", false},
        {"https://evil" + updateHost + "/a.dmg", false},
        {"https://evil." + updateHost + "/a.dmg", false},
        {"https://" + updateHost + ".evil.example/a.dmg", false},
        {"https://www2." + updateHost + "/a.dmg", false},
        {"https://" + otherHost + "/a.dmg", false},
        {"https:///a.dmg", false},
        {"https:" + updateHost + "/a.dmg", false},
        {"/a.dmg", false},
        {"", false},
        {"https://" + updateHost + "/a b.dmg", false},
        {" https://" + updateHost + "/a.dmg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrustedSession::allowed(QString::fromStdString(c.url)), c.allowed) << c.url;
    // The list holds exactly the host and its www name.
    ASSERT_EQ(TrustedSession::allowedHosts().size(), 2u);
    // The order is fixed too: the bare host first, then the www name. The size is asserted above
    // so that these two index operations stay in range.
    EXPECT_EQ(TrustedSession::allowedHosts()[0].toStdString(), updateHost);
    EXPECT_EQ(TrustedSession::allowedHosts()[1].toStdString(), wwwHost);
}

TEST(TrustedSessionRedirect, PassesAllowedRequestsUnchangedAndRefusesTheRest)
{
    TrustedSession guard;
    const QString within = QString::fromStdString(https(wwwHost, "/x?y=1"));
    // An allowed request comes back as the same text, query included. A refused one comes back as
    // nullopt, once for its host and once for its scheme alone.
    EXPECT_EQ(guard.willPerformHTTPRedirection(within), std::optional<QString>(within));
    EXPECT_EQ(guard.willPerformHTTPRedirection(QString::fromStdString(https(otherHost, "/x"))), std::nullopt);
    EXPECT_EQ(guard.willPerformHTTPRedirection(QString::fromStdString("http://" + updateHost + "/x")), std::nullopt);
}

// The version becomes part of a file name, so anything but three groups of ASCII digits must give
// an empty name. The row with a final newline catches a pattern whose end anchor tolerates one,
// and U+0663 is a digit in Unicode but not in ASCII.
TEST(ImageName, ThreeGroupsOfDigitsOnly)
{
    EXPECT_EQ(update_check::imageName("0.2.0"), "VL-Plugins-0.2.0-arm64.dmg");
    EXPECT_EQ(update_check::imageName("10.20.300"), "VL-Plugins-10.20.300-arm64.dmg");
    for (const char* version : {"0.2", "0.2.0.1", "0.2.x", "+0.2.0", "0.2.0\n", "0.2.0/../../x", "", "0..2.0",
                                "\u0663.0.0", "0.2.0 ", " 0.2.0"})
        EXPECT_EQ(update_check::imageName(QString::fromUtf8(version)), QString()) << version;
}

class UpdateCheck : public UpdateTest
{
protected:
    // What a button check may lead to: an offer on the button, one of two messages in status and
    // log, or no visible change whatsoever.
    enum class Expect { offer, noUpdate, current, nothing };

    // A fresh application checks from its button against body; returns a
    // description of anything that differs from what was expected.
    void checkFromButton(const std::string& body, Expect expect, const std::string& offeredVersion = "0.2.0",
                         const std::string& offeredURL = imageURL)
    {
        // A new application per call keeps an earlier offer or log from leaking into this case,
        // which matters because callers loop over many bodies. The member launched is not renewed
        // here and still belongs to the application from SetUp.
        app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
        app->applicationDidFinishLaunching();
        serveQuery(body);
        // The server pointer is empty until a first reply has been registered, so the count is
        // read after serveQuery. Count and log are both taken before the click, to compare
        // against.
        const size_t before = server->requestCount(updateHost);
        const QString log = app->log;
        app->update->click();
        switch (expect) {
        case Expect::offer:
            // An ASSERT leaves only this helper, not the calling test, so a loop in the caller
            // carries on with its next body after a failure.
            ASSERT_TRUE(QTest::qWaitFor([&] { return updateTitle() != checkTitle; }, 20000));
            EXPECT_EQ(updateTitle().toStdString(), "Download update " + offeredVersion);
            // Has to be an ASSERT, since the lines below dereference latest.
            ASSERT_TRUE(app->latest.has_value());
            EXPECT_EQ(app->latest->first.toString(QUrl::FullyEncoded).toStdString(), offeredURL);
            EXPECT_EQ(app->latest->second.toStdString(), "VL-Plugins-" + offeredVersion + "-arm64.dmg");
            // An offer reports nothing and leaves the button enabled.
            EXPECT_EQ(statusText(), launchStatus);
            EXPECT_EQ(app->log, log);
            EXPECT_TRUE(app->update->isEnabled());
            // Leaves early because the checks after the switch hold only for outcomes without an
            // offer.
            return;
        case Expect::noUpdate:
        case Expect::current: {
            const QString message = expect == Expect::noUpdate ? noUpdate : current;
            ASSERT_TRUE(statusBecomes(message)) << statusText().toStdString();
            // Comparing the whole log, not just its end, also catches a message that was written
            // twice.
            EXPECT_EQ(app->log, log + message + "\n");
            break;
        }
        case Expect::nothing:
            // There is no change on screen to wait for, so this waits until the request has been
            // counted and then a little longer for the reply to be handled.
            settleAfterRequests(updateHost, before + 1);
            EXPECT_EQ(statusText(), launchStatus);
            EXPECT_EQ(app->log, log);
            break;
        }
        EXPECT_EQ(updateTitle(), checkTitle);
        EXPECT_FALSE(app->latest.has_value());
    }
};

TEST_F(UpdateCheck, QueryIsOnePlainGetAndStartingItChangesNothing)
{
    // 0.1.1 is the version named in the launch status, so this check must end in the message for a
    // current installer.
    serveQuery(offer("0.1.1", imageURL));
    const QString log = app->log;
    app->update->click();
    // Read straight after the click, before the event loop runs again, so a progress message set
    // by the click itself would show up here.
    EXPECT_EQ(statusText(), launchStatus);
    EXPECT_EQ(app->log, log);
    ASSERT_TRUE(statusBecomes(current));
    // The launch-time check may have asked too; every query looks the same.
    const std::vector<HttpRequest> requests = server->requests();
    // Without this an empty list would skip the loop and the test would pass having looked at
    // nothing.
    ASSERT_FALSE(requests.empty());
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.host, updateHost);
        EXPECT_EQ(request.target, queryTarget);
        EXPECT_EQ(request.head.find("Content-Length"), std::string::npos);
        EXPECT_EQ(request.head.find("Cookie"), std::string::npos);
    }
}

// The entry may sit at the root or inside a "data" object, and the version may sit inside the
// entry or beside "platforms". Each body combines these differently, yet all must lead to the same
// offer of 0.2.0.
TEST_F(UpdateCheck, AcceptedReplyShapes)
{
    const std::string url = imageURL;
    const std::string inner = R"({"macos-arm":{"version":"0.2.0","url":")" + url + R"("}})";
    // Has no version, so bodies built on it yield an offer only if the version beside "platforms"
    // is used as the fallback.
    const std::string urlOnly = R"({"macos-arm":{"url":")" + url + R"("}})";
    const std::string shapes[] = {
        R"({"platforms":)" + inner + "}",
        R"({"data":{"platforms":)" + inner + "}}",
        R"({"version":"0.2.0","platforms":)" + urlOnly + "}",
        R"({"data":{"version":"0.2.0","platforms":)" + urlOnly + "}}",
        // A "data" that is no object is ignored.
        R"({"data":"none","platforms":)" + inner + "}",
        R"({"data":[1],"version":"0.2.0","platforms":)" + urlOnly + "}",
        // The version inside the entry wins over the one beside it.
        R"({"version":"9.9.9","platforms":)" + inner + "}",
        // Other members are ignored, and so is the installer's own platform
        // appearing elsewhere in the reply.
        R"({"status":"ok","platforms":{"macos-x86":{"version":"5.0.0","url":"x"},"macos-arm":{"version":"0.2.0","url":")" +
            url + R"(","size":12,"sha256":null}},"note":[1,2,{"a":[]}]})",
        std::string("\n  ") + R"({"platforms":)" + inner + "}  \n",
    };
    for (const std::string& body : shapes) {
        SCOPED_TRACE(body);
        checkFromButton(body, Expect::offer);
    }
}

TEST_F(UpdateCheck, OfferedURLsThatPassTheHostRule)
{
    for (const std::string& url : {https(upper(updateHost), imageTarget),
                                   "https://" + updateHost + ":443" + imageTarget, https(wwwHost, imageTarget)}) {
        SCOPED_TRACE(url);
        // The expected URL goes through QUrl as well, because QUrl changes a host to lower case.
        // The first URL is served with an upper-case host but compared with a lower-case one.
        checkFromButton(offer("0.2.0", url), Expect::offer, "0.2.0",
                        QUrl(QString::fromStdString(url)).toString(QUrl::FullyEncoded).toStdString());
    }
}

// A version of the wrong type inside the entry does not fall back to the one beside "platforms";
// only an absent version does. Likewise an empty "data" object still counts as the wrapper and
// hides a complete entry at the root.
TEST_F(UpdateCheck, UnusableReplies)
{
    const std::string url = imageURL;
    const std::string urlOnly = R"({"macos-arm":{"url":")" + url + R"("}})";
    const std::string replies[] = {
        // Version of the wrong type inside the entry, even with a text beside it.
        R"({"platforms":{"macos-arm":{"version":2,"url":")" + url + R"("}}})",
        R"({"version":"0.2.0","platforms":{"macos-arm":{"version":0.2,"url":")" + url + R"("}}})",
        R"({"version":"0.2.0","platforms":{"macos-arm":{"version":null,"url":")" + url + R"("}}})",
        R"({"platforms":{"macos-arm":{"version":["0.2.0"],"url":")" + url + R"("}}})",
        R"({"version":2,"platforms":)" + urlOnly + "}",
        // No version anywhere; the wrapper hides the root's members.
        R"({"platforms":)" + urlOnly + "}",
        R"({"data":{"platforms":)" + urlOnly + R"(},"version":"0.2.0"})",
        R"({"data":{},"platforms":{"macos-arm":{"version":"0.2.0","url":")" + url + R"("}}})",
        // Missing or mistyped platform entries.
        R"({"version":"0.2.0"})",
        R"({"platforms":{"macos-x86":{"version":"0.2.0","url":")" + url + R"("}}})",
        R"({"platforms":{"macos-arm":"0.2.0"}})",
        R"({"platforms":{"macos-arm":null}})",
        R"({"platforms":[{"macos-arm":{"version":"0.2.0","url":")" + url + R"("}}]})",
        R"({"platforms":"macos-arm"})",
        // Not a JSON object.
        R"([{"platforms":{"macos-arm":{"version":"0.2.0","url":")" + url + R"("}}}])",
        R"("0.2.0")",
        "0.2",
        "null",
        "",
        "   ",
        R"({"platforms":{"macos-arm":{"version":"0.2.0","url":")" + url + R"("}}} trailing)",
        R"({"platforms":{"macos-arm":{"version":"0.2.0","url":")" + url + R"("}})",
        R"({'platforms':{}})",
        R"({"platforms":{"macos-arm":{"version":NaN}}})",
        // Invalid UTF-8 inside a text, and a lone surrogate escape.
        "{\"platforms\":{\"macos-arm\":{\"version\":\"0.2.0\xff\xfe\",\"url\":\"" + url + "\"}}}",
        "{\"platforms\":{\"macos-arm\":{\"version\":\"0.2.0\",\"url\":\"" + url + "\xc3\x28\"}}}",
        R"({"platforms":{"macos-arm":{"version":"\ud800","url":")" + url + R"("}}})",
        // Deep nesting well inside the size limit.
        std::string(30000, '[') + std::string(30000, ']'),
        std::string(20000, '[') + "{" + std::string(20000, ']'),
    };
    for (const std::string& body : replies) {
        // The trace is cut to 160 characters because the nested bodies run to 60,000 and 40,001
        // characters.
        SCOPED_TRACE(body.substr(0, 160));
        checkFromButton(body, Expect::noUpdate);
    }
}

// The nesting is 10,000 levels deep but only 20,000 bytes long, so the size limit does not apply.
// A parser that gives up at some depth would lose the usable entry that follows.
TEST_F(UpdateCheck, DeeplyNestedMembersBesideAUsableEntryAreIgnored)
{
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    checkFromButton(R"({"noise":)" + deep + R"(,"platforms":{"macos-arm":{"version":"0.2.0","url":")" + imageURL +
                        R"("}}})",
                    Expect::offer);
}

TEST_F(UpdateCheck, NotNewerOrNoUsableURL)
{
    const std::string replies[] = {
        offer("0.1.1", imageURL),
        offer("0.1.0", imageURL),
        offer("0.1.1.0", imageURL),
        offer("0.1", imageURL),
        offer("0..1..1", imageURL),
        offer("x.y.z", imageURL),
        offer("99999999999999999999.0.0", imageURL), // too large for a number: counts as 0
        R"({"platforms":{"macos-arm":{"version":"0.2.0"}}})",
        R"({"platforms":{"macos-arm":{"version":"0.2.0","url":7}}})",
        R"({"platforms":{"macos-arm":{"version":"0.2.0","url":null}}})",
        R"({"platforms":{"macos-arm":{"version":"0.2.0","url":{"href":")" + imageURL + R"("}}}})",
        R"({"platforms":{"macos-arm":{"version":"0.2.0"}},"url":")" + imageURL + R"("})",
        offer("0.2.0", "https://" + updateHost + "/a b.dmg"),
        offer("0.2.0", "not a url"),
        offer("0.2.0", "HTTPS://" + updateHost + imageTarget),
        offer("0.2.0", "http://" + updateHost + imageTarget),
        offer("0.2.0", "https://user:pw@" + updateHost + imageTarget),
        offer("0.2.0", "https://" + updateHost + ":8443" + imageTarget),
        offer("0.2.0", https("evil" + updateHost, imageTarget)),
        offer("0.2.0", https(updateHost + ".evil.example", imageTarget)),
        offer("0.2.0", https(otherHost, imageTarget)),
        offer("0.2.0", imageTarget),
    };
    for (const std::string& body : replies) {
        SCOPED_TRACE(body);
        checkFromButton(body, Expect::current);
    }
}

// These versions compare as newer than 0.1.1 but give no image name. The doubled backslashes put
// JSON escapes into the body, so the slash, null or newline appears only after parsing; the
// pattern must therefore be applied to the decoded text.
TEST_F(UpdateCheck, NewerVersionOutsideTheNamePatternIsNeitherOfferedNorReported)
{
    for (const char* version :
         {"0.2", "1.x.0", "+1.0.0", "0.2.0.1", "1.0.0/../../../../tmp/escape", "1.0.0\\u002f..\\u002f..\\u002fescape",
          "1.0.0\\u0000", "1.0.0\\n", "1.0.\u0663", "1.0.0 "}) {
        SCOPED_TRACE(version);
        checkFromButton(offer(version, imageURL), Expect::nothing);
    }
    std::error_code missing;
    // SetUp removed the folder, so its absence shows that none of the versions caused anything to
    // be created there. The error_code overload keeps a missing path from throwing.
    EXPECT_FALSE(fs::exists(downloads(), missing));
}

TEST_F(UpdateCheck, BodySizeLimit)
{
    const std::string body = offer("0.2.0", imageURL);
    // Spaces after the object are valid JSON, so only the size differs between the three bodies. A
    // total of 65,535 bytes is still accepted, while 65,536 is already too many.
    checkFromButton(body + std::string(65535 - body.size(), ' '), Expect::offer);
    checkFromButton(body + std::string(65536 - body.size(), ' '), Expect::noUpdate);
    // Adds 20 MiB of padding, to cover a reply far beyond the limit and not just one byte over it.
    checkFromButton(body + std::string(20 << 20, ' '), Expect::noUpdate);
}

TEST_F(UpdateCheck, StatusOtherThan200)
{
    // The body is a good offer each time, so the status alone must cause the refusal. 203 and 204
    // are success codes and still do not count.
    for (int status : {404, 500, 203, 204}) {
        SCOPED_TRACE(status);
        app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
        app->applicationDidFinishLaunching();
        serve(updateHost, queryTarget, HttpReply{status, {}, offer("0.2.0", imageURL)});
        app->update->click();
        ASSERT_TRUE(statusBecomes(noUpdate));
        EXPECT_FALSE(app->latest.has_value());
    }
}

TEST_F(UpdateCheck, RedirectOffTheAllowedHostsIsRefused)
{
    const std::string moved = "/moved-latest";
    // Both destinations hold a good offer. If a redirect were followed by mistake, the button
    // would change, whereas a 404 there would hide the mistake behind the same message.
    serve(otherHost, moved, HttpReply{200, {}, offer("0.2.0", imageURL)});
    serve(updateHost, moved, HttpReply{200, {}, offer("0.2.0", imageURL)});
    // Each location breaks one part of the host rule: host, scheme, port, case of the scheme, or
    // user part.
    for (const std::string& location :
         {https(otherHost, moved), "http://" + updateHost + moved, "https://" + updateHost + ":8443" + moved,
          "HTTPS://" + updateHost + moved, "https://user@" + updateHost + moved}) {
        SCOPED_TRACE(location);
        app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
        app->applicationDidFinishLaunching();
        serve(updateHost, queryTarget, HttpReply{302, {{"Location", location}}, "moved"});
        app->update->click();
        ASSERT_TRUE(statusBecomes(noUpdate));
        EXPECT_FALSE(app->latest.has_value());
    }
    // Only the queries themselves reached the server.
    for (const HttpRequest& request : server->requests())
        EXPECT_EQ(request.target, queryTarget) << request.host;
}

TEST_F(UpdateCheck, RedirectWithinTheAllowedHostsIsFollowed)
{
    const std::string moved = "/api/latest.json";
    serve(wwwHost, moved, HttpReply{200, {}, offer("0.3.1", imageURL)});
    serve(updateHost, moved, HttpReply{307, {{"Location", https(wwwHost, moved)}}, ""});
    // The first location goes straight to the www host. The other two, a bare path and an
    // upper-case host, land on the update host and are sent on by its 307. Each pass thus ends at
    // the www host, which gives the minimum of three requests checked below.
    for (const std::string& location : {https(wwwHost, moved), moved, https(upper(updateHost), moved)}) {
        SCOPED_TRACE(location);
        app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
        app->applicationDidFinishLaunching();
        serve(updateHost, queryTarget, HttpReply{301, {{"Location", location}}, ""});
        app->update->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return updateTitle() != checkTitle; }, 20000));
        // The image URL still names 0.2.0, so the title must come from the version in the reply
        // and not from the URL.
        EXPECT_EQ(updateTitle(), "Download update 0.3.1");
    }
    EXPECT_GE(server->requestCount(wwwHost), 3u);
    EXPECT_EQ(server->requestCount(otherHost), 0u);
}

// The first hop is allowed and the second is not, so the rule has to be applied at every hop. The
// request counts show that the chain got as far as the www host and no further.
TEST_F(UpdateCheck, RedirectChainLeavingTheHostsLaterIsRefused)
{
    serve(otherHost, "/final", HttpReply{200, {}, offer("0.2.0", imageURL)});
    serve(wwwHost, "/hop", HttpReply{302, {{"Location", https(otherHost, "/final")}}, ""});
    serve(updateHost, queryTarget, HttpReply{302, {{"Location", https(wwwHost, "/hop")}}, ""});
    app->update->click();
    ASSERT_TRUE(statusBecomes(noUpdate));
    EXPECT_GE(server->requestCount(wwwHost), 1u);
    EXPECT_EQ(server->requestCount(otherHost), 0u);
}

TEST_F(UpdateCheck, ServerWhoseCertificateNoAuthorityVouchesForIsUnusable)
{
    // Must come before serveQuery, because serve starts a server with the default identity when
    // none is running yet.
    startServer(VL_TEST_TLS_UNTRUSTED);
    serveQuery(offer("0.2.0", imageURL));
    app->update->click();
    ASSERT_TRUE(statusBecomes(noUpdate));
    EXPECT_FALSE(app->latest.has_value());
}

TEST_F(UpdateCheck, NoServerAtAll)
{
    // Nothing has been served, so no server is listening and the connection itself fails.
    app->update->click();
    ASSERT_TRUE(statusBecomes(noUpdate));
}

// From the button, the three replies would give the message for no update, the message for a
// current version, and nothing. A silent check must show none of these.
TEST_F(UpdateCheck, SilentCheckShowsOnlyAnOffer)
{
    const QString log = app->log;
    serveQuery(R"({"platforms":{}})");
    app->fetchUpdate(true);
    // The numbers 1, 2 and 3 are running totals. Waiting after each check keeps the next
    // serveQuery from replacing a reply that has not been fetched yet.
    settleAfterRequests(updateHost, 1);
    serveQuery(offer("0.1.1", imageURL));
    app->fetchUpdate(true);
    settleAfterRequests(updateHost, 2);
    serveQuery(offer("0.2", imageURL));
    app->fetchUpdate(true);
    settleAfterRequests(updateHost, 3);
    EXPECT_EQ(statusText(), launchStatus);
    EXPECT_EQ(app->log, log);
    EXPECT_EQ(updateTitle(), checkTitle);
    EXPECT_FALSE(app->latest.has_value());

    serveQuery(offer("0.2.0", imageURL));
    app->fetchUpdate(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updateTitle() != checkTitle; }, 20000));
    EXPECT_EQ(updateTitle(), "Download update 0.2.0");
    EXPECT_EQ(statusText(), launchStatus);
    EXPECT_EQ(app->log, log);
}

TEST_F(UpdateCheck, LaunchSchedulesASilentCheckAfterTwoSeconds)
{
    serveQuery(offer("0.4.0", imageURL));
    const QString log = app->log;
    // The test neither clicks nor calls fetchUpdate, so only the check scheduled at launch can
    // change the title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updateTitle() != checkTitle; }, 20000));
    // Measured from the launch to the request's arrival, so a slow test cannot miss it.
    const std::vector<HttpRequest> requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The bound is 1500 ms and not 2000 ms, to leave room for a timer that fires somewhat early.
    EXPECT_GE(requests[0].received - launched, std::chrono::milliseconds(1500));
    EXPECT_EQ(updateTitle(), "Download update 0.4.0");
    EXPECT_EQ(statusText(), launchStatus);
    EXPECT_EQ(app->log, log);
}

TEST_F(UpdateCheck, LaterOfferReplacesTheEarlierOne)
{
    serveQuery(offer("0.2.0", imageURL));
    app->update->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updateTitle() == "Download update 0.2.0"; }, 20000));
    serveQuery(offer("0.3.0", https(updateHost, "/VL-Plugins-0.3.0-arm64.dmg")));
    // Uses fetchUpdate instead of a click because the button, once it carries an offer, starts the
    // download.
    app->fetchUpdate(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updateTitle() == "Download update 0.3.0"; }, 20000));
    EXPECT_EQ(app->latest->second, "VL-Plugins-0.3.0-arm64.dmg");
    EXPECT_EQ(app->latest->first.toString().toStdString(), https(updateHost, "/VL-Plugins-0.3.0-arm64.dmg"));
}

} // namespace
