#include "update_harness.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>

namespace update_harness {

namespace {

const fs::path& scratch()
{
    // The folder is made on the first call and shared by all later ones. mkdtemp replaces the X
    // characters inside pattern itself.
    static const fs::path folder = [] {
        std::string pattern = "/tmp/vl-update-test.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        return fs::path(pattern);
    }();
    return folder;
}

[[noreturn]] void refuse(const std::string& what)
{
    // Prints errno, so it must be called directly after the call that failed.
    std::cerr << "update tests: " << what << ": " << std::strerror(errno)
              << " (run them as root in the installer's test sandbox)\n";
    std::exit(1);
}

void bind(const fs::path& source, const fs::path& target)
{
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        refuse("cannot bind " + source.string() + " over " + target.string());
}

} // namespace

void isolate()
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        refuse("cannot take network and mount namespaces");
    // Without this, the bind mounts made below could spread to the system outside the new
    // namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        refuse("cannot make mounts private");

    // A new network namespace starts with loopback down. The socket serves only as a handle for
    // the two ioctl calls.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    if (probe < 0 || ::ioctl(probe, SIOCGIFFLAGS, &loopback) != 0)
        refuse("cannot read the loopback interface");
    // Adds to the flags just read, so that the others keep their values.
    loopback.ifr_flags |= IFF_UP;
    if (::ioctl(probe, SIOCSIFFLAGS, &loopback) != 0)
        refuse("cannot bring loopback up");
    ::close(probe);

    const fs::path hosts = scratch() / "hosts";
    fixture::writeFile(hosts,
                       "127.0.0.1 localhost\n127.0.0.1 " + updateHost + "\n127.0.0.1 " + wwwHost + "\n127.0.0.1 " +
                           otherHost + "\n");
    bind(hosts, "/etc/hosts");
    bind(VL_TEST_TLS_STORE, "/etc/ssl/certs");
    bind(VL_TEST_RECORDER, "/usr/bin/gdbus");
    const fs::path record = scratch() / "reveals";
    ::setenv("VL_TEST_RECORD", record.c_str(), 1);

    const fs::path config = scratch() / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
    fs::permissions(config, fs::perms::owner_all);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A proxy from the environment would take requests away from the loopback server.
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(proxy);
}

fs::path downloads()
{
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / "Downloads";
}

std::string recordedReveals()
{
    std::error_code missing;
    // Relies on isolate() having set the variable, since a path cannot be built from a null
    // pointer.
    const fs::path record = std::getenv("VL_TEST_RECORD");
    return fs::exists(record, missing) ? fixture::readFile(record) : std::string();
}

std::string image(const std::string& identityPem)
{
    std::mt19937 random(std::random_device{}());
    std::string bytes = "koly";
    for (int i = 0; i < 40000; ++i)
        bytes += static_cast<char>(random());
    if (identityPem.empty())
        return bytes;
    const fs::path file = scratch() / "image.dmg";
    fixture::writeFile(file, bytes);
    const fixture::ToolResult signing = fixture::runTool(VL_TEST_CODESIGN,
                                                         {"--sign", identityPem, "--force", file.string()});
    if (signing.status != 0)
        throw std::runtime_error("cannot sign the test image: " + signing.output);
    std::string signedBytes = fixture::readFile(file);
    fs::remove(file);
    return signedBytes;
}

std::string https(const std::string& host, const std::string& target) { return "https://" + host + target; }

std::string offer(const std::string& version, const std::string& url)
{
    // Both texts go in without escaping, so a caller can place JSON escapes in them on purpose.
    return R"({"platforms":{"macos-arm":{"version":")" + version + R"(","url":")" + url + R"("}}})";
}

void UpdateTest::SetUp()
{
    std::error_code ignored;
    fs::remove_all(downloads(), ignored);
    fs::remove(std::getenv("VL_TEST_RECORD"), ignored);
    app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
    // Taken before the launch call, so a delay measured from here is never shorter than the real
    // one.
    launched = std::chrono::steady_clock::now();
    app->applicationDidFinishLaunching();
}

void UpdateTest::TearDown()
{
    // The application first: its session cancels what still runs.
    app.reset();
    server.reset();
}

void UpdateTest::startServer(const std::string& identityPem)
{
    server = std::make_unique<HttpsTestServer>(identityPem,
                                               [this](const HttpRequest& request) { return answer(request); });
}

void UpdateTest::serve(const std::string& host, const std::string& target, HttpReply reply)
{
    // The server's callback takes the same lock, so a test can replace a reply while the server is
    // running.
    std::lock_guard lock(mutex);
    replies[host + target] = std::move(reply);
    if (!server)
        startServer();
}

HttpReply UpdateTest::answer(const HttpRequest& request)
{
    std::lock_guard lock(mutex);
    const auto found = replies.find(request.host + request.target);
    if (found == replies.end())
        return HttpReply{404, {}, "not here"};
    return found->second;
}

QString UpdateTest::statusText() const { return app->status->text(); }

QString UpdateTest::updateTitle() const { return app->update->text(); }

bool UpdateTest::statusBecomes(const QString& text)
{
    return QTest::qWaitFor([&] { return statusText() == text; }, 20000);
}

void UpdateTest::settleAfterRequests(const std::string& host, size_t n)
{
    // While no server exists the condition is simply false, so the wait runs out and is reported
    // as a failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server && server->requestCount(host) >= n; }, 20000));
    // A counted request has only arrived; the extra time lets the application receive and handle
    // the reply.
    QTest::qWait(400);
}

} // namespace update_harness
