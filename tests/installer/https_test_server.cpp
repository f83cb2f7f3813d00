/*
 * Answers HTTPS requests on the loopback address with whatever the test's handler returns, one
 * request per connection. The constructor loads the certificate and key, opens the port and starts
 * acceptLoop on its own thread, which gives each connection a thread running serve: read the head,
 * parse it, log it, ask the handler, write the reply. The mutex guards the stop flag, the log and
 * the set of open descriptors. The destructor sets the flag, shuts those sockets down and joins
 * the threads before it frees the TLS context they use.
 */
#include "https_test_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fixture {

struct HttpsTestServer::Context {
    SSL_CTX* ssl = nullptr;
};

namespace {

std::string reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string lower(std::string text)
{
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Expects a head that still has the line end of its last header but not the blank line. For "GET
// /a?b HTTP/1.1" followed by "Host: Local:443" the spaces sit at 3 and 8, so the target is the 4
// characters from 4, "/a?b", and the host becomes "local".
HttpRequest parse(const std::string& head)
{
    HttpRequest request;
    request.head = head;
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    // Each pass starts at the line end before a field. At the last line end nothing follows, so
    // the loop stops there.
    for (size_t at = lineEnd; at != std::string::npos && at + 2 < head.size();) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string field = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const size_t colon = field.find(':');
        if (colon != std::string::npos && lower(field.substr(0, colon)) == "host") {
            std::string value = field.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.host = lower(value.substr(0, value.find(':')));
        }
        at = next;
    }
    return request;
}

bool writeAll(SSL* ssl, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int put = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

HttpsTestServer::HttpsTestServer(const std::string& identityPem, Handler handler)
    : context(new Context), handler(std::move(handler))
{
    context->ssl = SSL_CTX_new(TLS_server_method());
    if (!context->ssl || SSL_CTX_use_certificate_chain_file(context->ssl, identityPem.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context->ssl, identityPem.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test server: cannot load " + identityPem);

    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The default HTTPS port, so URLs that name no port reach this server.
    address.sin_port = htons(443);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1:443");
    // Started last, because the thread uses the listener and the TLS context at once.
    acceptor = std::thread([this] { acceptLoop(); });
}

HttpsTestServer::~HttpsTestServer()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
        // Shutting a socket down wakes a serve thread blocked on it. Closing is left to that
        // thread, so the number cannot be reused while it is still in use there.
        for (int fd : open)
            ::shutdown(fd, SHUT_RDWR);
    }
    stopped.notify_all();
    // The acceptor goes first: it alone adds to connections, so the loop after it can walk the
    // vector without the lock.
    acceptor.join();
    for (std::thread& connection : connections)
        connection.join();
    ::close(listener);
    SSL_CTX_free(context->ssl);
    delete context;
}

std::vector<HttpRequest> HttpsTestServer::requests() const
{
    std::lock_guard lock(mutex);
    return log;
}

size_t HttpsTestServer::requestCount(const std::string& host) const
{
    std::lock_guard lock(mutex);
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const HttpRequest& r) { return r.host == host; }));
}

bool HttpsTestServer::pause(std::chrono::milliseconds interval)
{
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value, so a full interval without a stop gives true.
    return !stopped.wait_for(lock, interval, [this] { return stopping; });
}

void HttpsTestServer::acceptLoop()
{
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
        }
        pollfd waiting{listener, POLLIN, 0};
        // The short timeout bounds how long a stop goes unnoticed, as nothing wakes this poll when
        // the flag is set.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A client that connects and stays silent fails its read after 10 seconds, which ends its
        // serve thread.
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::lock_guard lock(mutex);
        open.insert(fd);
        connections.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpsTestServer::serve(int fd)
{
    SSL* ssl = SSL_new(context->ssl);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<size_t>(got));
        }
        if (const size_t end = head.find("\r\n\r\n"); end != std::string::npos) {
            HttpRequest request = parse(head.substr(0, end + 2));
            request.received = std::chrono::steady_clock::now();
            {
                std::lock_guard lock(mutex);
                // Logged before the handler runs, so a request counts even if its client gives up
                // during the reply.
                log.push_back(request);
            }
            // Called without the lock: the handler may run on several connection threads at once,
            // and may itself ask for requests().
            const HttpReply reply = handler(request);
            const long long length = reply.contentLength >= 0 ? reply.contentLength
                                                              : static_cast<long long>(reply.body.size());
            std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
            response += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
            for (const auto& [name, value] : reply.headers)
                response += name + ": " + value + "\r\n";
            response += "\r\n";
            bool sent = writeAll(ssl, response);
            if (sent && reply.stallAfterHeaders) {
                while (pause(std::chrono::milliseconds(50))) { }
                sent = false;
            }
            if (sent && reply.byteInterval.count() > 0) {
                // Each byte is a TLS write of its own with a pause after it: 100 bytes at 20 ms
                // take about two seconds.
                for (char byte : reply.body) {
                    if (!writeAll(ssl, std::string(1, byte)) || !pause(reply.byteInterval)) {
                        sent = false;
                        break;
                    }
                }
            } else if (sent) {
                sent = writeAll(ssl, reply.body);
            }
            if (sent)
                SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    {
        std::lock_guard lock(mutex);
        // Removed from the set before the close, so the destructor cannot shut down a descriptor
        // the system has since given out again.
        open.erase(fd);
    }
    ::close(fd);
}

} // namespace fixture
