#pragma once

// The update tests' world: run in the sandbox, the test process takes network
// and mount namespaces of its own, in which the update host names resolve to
// loopback, a test server answers HTTPS on port 443, and the system
// certificate store holds only the test authority. The product trusts it the
// way it trusts any system authority; nothing in the product is switched.

#include "fixture.h"
#include "https_test_server.h"
#include "installer_app.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <memory>
#include <string>

namespace update_harness {

namespace fs = std::filesystem;
using fixture::HttpReply;
using fixture::HttpRequest;
using fixture::HttpsTestServer;

const std::string updateHost = VL_UPDATE_HOST;
const std::string wwwHost = "www." + updateHost;
// Resolves to loopback and is covered by the server's certificate, so only
// the installer's own policy keeps it from being used.
const std::string otherHost = "elsewhere.example";
// The query, written out here rather than taken from the product.
const std::string queryTarget = "/fenk-api.php?action=latest&product=vl-plugins&platform=macos-arm";

// Namespaces, loopback, host names, certificate store and the file-manager
// recorder; exits the process when any of it cannot be set up.
void isolate();

// The Downloads folder under the sandbox's home, and the recorded calls of
// the desktop's bus tool (the file manager's "show items").
fs::path downloads();
std::string recordedReveals();

// Bytes of a disk image signed with the given identity by the codesign
// stand-in (empty identity: unsigned).
std::string image(const std::string& identityPem);

std::string https(const std::string& host, const std::string& target);

// An offer reply of the update service.
std::string offer(const std::string& version, const std::string& url);

class UpdateTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The reply to a GET of target on host; anything not served gets 404.
    void serve(const std::string& host, const std::string& target, HttpReply reply);
    void serveQuery(const std::string& body) { serve(updateHost, queryTarget, HttpReply{200, {}, body}); }

    // Starts the test server with the given identity (the trusted one by default).
    void startServer(const std::string& identityPem = VL_TEST_TLS_SERVER);

    QString statusText() const;
    QString updateTitle() const;
    // Waits, handling events, until the status reads text (at most 20 s).
    bool statusBecomes(const QString& text);
    // Waits until the server has seen n requests for host, then handles
    // events for a moment so that any effect of the reply would have landed.
    void settleAfterRequests(const std::string& host, size_t n);

    std::unique_ptr<HttpsTestServer> server;
    std::unique_ptr<InstallerApp> app;
    // Taken just before the application finished launching.
    std::chrono::steady_clock::time_point launched;

private:
    HttpReply answer(const HttpRequest& request);

    std::mutex mutex;
    std::map<std::string, HttpReply> replies;
};

} // namespace update_harness
