// A tiny HTTP/1.1 server on 127.0.0.1 for tests of the network code. Each
// connection gets one answer from the test's handler and is closed; every
// request is recorded. Answers may be delayed (the delay ends early when
// the server stops) and may be announced longer than they are.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A test gives HttpServer a handler. The constructor listens on a free loopback port and starts an
// acceptor thread, which hands each accepted connection to a worker thread of its own. The worker
// reads one request, records it, asks the handler for a reply, sends that and closes the
// connection. The request list, the worker list and the stop flag share one mutex, and the
// condition variable cuts delays short once the destructor has set the flag. The handler runs on
// the worker threads without that lock, so calls to it may overlap.
struct HttpServerRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpServerReply {
    int status = 200;
    // Sent in this order and spelled as given. A Content-Length in here takes the place of the
    // computed one, which is how a body is announced longer than it is.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the answer is sent
    // Sends the body in pieces this large with `piece_delay` between them.
    std::size_t piece = 0;
    std::chrono::milliseconds piece_delay{0};
    // Holds back only the computed length; one listed in `headers` is still sent.
    bool omit_length = false;  // no Content-Length: the body ends with the connection
};

class HttpServer {
public:
    using Handler = std::function<HttpServerReply(const HttpServerRequest&)>;

    explicit HttpServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) std::abort();
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `addr` is still zero here, so the system picks a free one and servers in
        // parallel tests don't collide.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) std::abort();
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The chosen port is known only after bind; getsockname wrote it into `addr` in network
        // byte order.
        port_ = ntohs(addr.sin_port);
        // Started last: the thread uses the listening socket at once, and the members declared
        // after it already exist when the constructor's body runs.
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~HttpServer() {
        {
            // Set under the mutex so that a worker in pause() can't check the flag, miss the
            // notification and then sleep out its whole delay.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // The acceptor goes first: once it has ended nothing adds to `workers_`, so the loop below
        // can walk it without the lock.
        acceptor_.join();
        for (std::thread& t : workers_) t.join();
        ::close(fd_);
    }

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<HttpServerRequest> requests() const {
        // The copy is made under the lock, so the caller can read it while workers go on
        // recording.
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t request_count() const { return requests().size(); }

private:
    void accept_loop() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            pollfd p{fd_, POLLIN, 0};
            // The notification doesn't wake a poll, so the 50 ms limit is what brings the loop
            // back to look at the stop flag.
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    // Waits, ending early when the server stops; false when it stopped.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex_);
        // wait_for answers the predicate's value, true when stopping, hence the negation. With a
        // delay of 200 ms and a stop after 30 ms, this returns false at about 30 ms.
        return !wake_.wait_for(lock, d, [this] { return stopping_; });
    }

    static bool send_all(int fd, const char* data, std::size_t n) {
        while (n > 0) {
            // One send may take only part of the data, so the loop moves on by what was taken.
            // MSG_NOSIGNAL turns a connection closed by the client into an error result instead of
            // a SIGPIPE that would end the test process.
            ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    void serve(int client) {
        std::string in;
        char buf[4096];
        std::size_t head_end;
        // The head may come in several reads, so the search covers all that has arrived so far.
        // Bytes past the blank line stay in `in` and become the start of the body.
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{client, POLLIN, 0};
            // The 5 s count anew for each read, not for the head as a whole. A connection given up
            // here is neither recorded nor answered.
            if (::poll(&p, 1, 5000) <= 0) { ::close(client); return; }
            ssize_t r = ::recv(client, buf, sizeof buf, 0);
            if (r <= 0) { ::close(client); return; }
            in.append(buf, static_cast<std::size_t>(r));
        }
        HttpServerRequest req;
        std::string head = in.substr(0, head_end);
        std::size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        // The target lies between the first and the last space: in "GET /a?b=1 HTTP/1.1" they are
        // at 3 and 10, so six characters from 4 on give "/a?b=1".
        auto s1 = first.find(' '), s2 = first.rfind(' ');
        req.method = first.substr(0, s1);
        req.target = first.substr(s1 + 1, s2 - s1 - 1);
        std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
            std::size_t e = head.find("\r\n", pos);
            // The last header line has no line end of its own, as `head` was cut before the blank
            // line.
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            auto c = line.find(':');
            if (c != std::string::npos) {
                std::string name = line.substr(0, c);
                for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                std::string value = line.substr(c + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                // A header sent twice keeps its last value.
                req.headers[name] = value;
            }
            pos = e + 2;
        }
        req.body = in.substr(head_end + 4);
        if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
            const std::size_t want = std::strtoull(it->second.c_str(), nullptr, 10);
            while (req.body.size() < want) {
                ssize_t r = ::recv(client, buf, sizeof buf, 0);
                // A client that stops early leaves a short body, which is still recorded and
                // passed to the handler.
                if (r <= 0) break;
                req.body.append(buf, static_cast<std::size_t>(r));
            }
        }
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler and any delay, so a test can see the request while its
            // answer is still held back.
            requests_.push_back(req);
        }
        HttpServerReply reply = handler_(req);
        if (reply.delay.count() > 0 && !pause(reply.delay)) { ::close(client); return; }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
        bool has_length = false;
        for (const auto& [n, v] : reply.headers) {
            out += n + ": " + v + "\r\n";
            // Only this exact spelling keeps the computed length out.
            if (n == "Content-Length") has_length = true;
        }
        if (!has_length && !reply.omit_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (send_all(client, out.data(), out.size())) {
            if (reply.piece == 0) {
                send_all(client, reply.body.data(), reply.body.size());
            } else {
                // A body of 10 bytes with pieces of 4 goes out as 4, 4 and 2, from offsets 0, 4
                // and 8.
                for (std::size_t at = 0; at < reply.body.size(); at += reply.piece) {
                    if (!send_all(client, reply.body.data() + at, std::min(reply.piece, reply.body.size() - at))) break;
                    if (reply.piece_delay.count() > 0 && !pause(reply.piece_delay)) break;
                }
            }
        }
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;  // guards requests_, workers_, stopping_
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::vector<HttpServerRequest> requests_;
};

}  // namespace testing_support
