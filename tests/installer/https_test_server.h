#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fixture {

struct HttpRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string host; // the Host header, lower case, without a port
    std::string head; // the whole request head
    std::chrono::steady_clock::time_point received; // when its head was read
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Content-Length announced; by default the body's size. A larger value
    // makes a reply whose connection closes before its body is complete.
    long long contentLength = -1;
    // When set, the body goes out one byte per interval.
    std::chrono::milliseconds byteInterval{0};
    // Headers, then silence until the client gives up or the server stops.
    bool stallAfterHeaders = false;
};

// An HTTPS/1.1 server on 127.0.0.1:443 for tests that own the network
// namespace. One connection per request; every request is recorded.
class HttpsTestServer
{
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // identityPem holds the private key, the leaf certificate and its chain.
    HttpsTestServer(const std::string& identityPem, Handler handler);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;

    std::vector<HttpRequest> requests() const;
    size_t requestCount(const std::string& host) const;

private:
    void acceptLoop();
    void serve(int fd);
    // Sleeps for interval unless the server stops first; false when stopping.
    bool pause(std::chrono::milliseconds interval);

    struct Context;
    Context* context = nullptr;
    Handler handler;
    int listener = -1;
    bool stopping = false;
    mutable std::mutex mutex;
    std::condition_variable stopped;
    std::vector<HttpRequest> log;
    std::set<int> open;
    std::vector<std::thread> connections;
    std::thread acceptor;
};

} // namespace fixture
