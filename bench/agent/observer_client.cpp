// A measuring client for the observer benchmark: opens N observer streams of one paper's run on
// one epoll loop and timestamps every `delta` the moment its bytes are read, so the figure is
// the service's delay and not a busy client's. The model double stamps each content piece with
// its send time in epoch microseconds ("<us>;"); the delay of a piece is read time minus stamp.
//
// Usage: quorix_bench_observers HOST PORT PATH TOKEN N
// Prints "ready" once every stream has its run.start, then at the end one JSON line:
// {"streams":N,"failed":F,"deltas":D,"delaysMs":[...sorted...]}

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

double now_us() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

/// One observer connection: the request to send, then a chunked answer of "data: ...\n\n" lines.
struct Conn {
    int fd = -1;
    std::string request;
    std::size_t sent = 0;
    bool headers_done = false;
    bool started = false;
    bool closed = false;
    std::string raw;      // bytes not yet de-chunked
    std::string events;   // de-chunked bytes not yet split into events
    std::size_t chunk_left = 0;  // data bytes left in the current chunk
    bool need_crlf = false;      // a chunk's trailing CRLF is still due
};

std::vector<double> g_delays;
std::size_t g_deltas = 0;
std::size_t g_started = 0;

void on_event(Conn& c, std::string_view line, double read_at) {
    if (!line.starts_with("data: ")) return;
    if (!c.started && line.find("\"type\":\"run.start\"") != std::string_view::npos) {
        c.started = true;
        ++g_started;
    }
    if (line.find("\"type\":\"delta\"") == std::string_view::npos) return;
    ++g_deltas;
    constexpr std::string_view key = "\"text\":\"";
    auto at = line.find(key);
    if (at == std::string_view::npos) return;
    at += key.size();
    // The text is one or more "<microseconds>;" stamps.
    while (at < line.size() && line[at] != '"') {
        auto end = line.find(';', at);
        if (end == std::string_view::npos) break;
        std::string stamp(line.substr(at, end - at));
        char* tail = nullptr;
        double us = std::strtod(stamp.c_str(), &tail);
        if (tail && *tail == '\0' && !stamp.empty()) g_delays.push_back((read_at - us) / 1000.0);
        at = end + 1;
    }
}

/// Removes the chunked framing from c.raw into c.events; false on a malformed answer.
bool dechunk(Conn& c) {
    std::size_t pos = 0;
    for (;;) {
        if (c.need_crlf) {
            if (c.raw.size() - pos < 2) break;
            pos += 2;
            c.need_crlf = false;
        }
        if (c.chunk_left > 0) {
            auto take = std::min(c.chunk_left, c.raw.size() - pos);
            if (take == 0) break;
            c.events.append(c.raw, pos, take);
            pos += take;
            c.chunk_left -= take;
            if (c.chunk_left == 0) c.need_crlf = true;
            continue;
        }
        auto eol = c.raw.find("\r\n", pos);
        if (eol == std::string::npos) break;
        auto size = std::strtoul(c.raw.substr(pos, eol - pos).c_str(), nullptr, 16);
        pos = eol + 2;
        if (size == 0) {
            c.closed = true;  // last chunk
            break;
        }
        c.chunk_left = size;
    }
    c.raw.erase(0, pos);
    return true;
}

void feed(Conn& c, const char* data, std::size_t n, double read_at) {
    c.raw.append(data, n);
    if (!c.headers_done) {
        auto end = c.raw.find("\r\n\r\n");
        if (end == std::string::npos) return;
        if (c.raw.compare(0, 12, "HTTP/1.1 200") != 0) {
            c.closed = true;
            return;
        }
        c.headers_done = true;
        c.raw.erase(0, end + 4);
    }
    dechunk(c);
    std::size_t pos = 0;
    for (;;) {
        auto end = c.events.find("\n\n", pos);
        if (end == std::string::npos) break;
        on_event(c, std::string_view(c.events).substr(pos, end - pos), read_at);
        pos = end + 2;
    }
    c.events.erase(0, pos);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s HOST PORT PATH TOKEN N\n", argv[0]);
        return 2;
    }
    const char* host = argv[1];
    int port = std::atoi(argv[2]);
    std::string path = argv[3];
    std::string token = argv[4];
    int n = std::atoi(argv[5]);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
        std::fprintf(stderr, "bad host %s\n", host);
        return 2;
    }
    int ep = epoll_create1(0);
    std::vector<Conn> conns(static_cast<std::size_t>(n));
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + std::string(host) + ":" + std::to_string(port) +
                          "\r\nAuthorization: Bearer " + token + "\r\nAccept: text/event-stream\r\n\r\n";
    std::size_t open = 0, failed = 0;
    for (int i = 0; i < n; ++i) {
        auto& c = conns[static_cast<std::size_t>(i)];
        c.request = request;
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) {
            std::perror("socket");
            return 1;
        }
        int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
            std::perror("connect");
            return 1;
        }
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        ev.data.u64 = static_cast<uint64_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
        ++open;
        // Pace the connects a little, so the listen backlog is not overrun.
        if (i % 100 == 99) usleep(2000);
    }

    bool announced = false;
    std::vector<epoll_event> ready(1024);
    std::vector<char> buf(1 << 16);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        int got = epoll_wait(ep, ready.data(), static_cast<int>(ready.size()), 1000);
        if (got < 0 && errno != EINTR) break;
        for (int k = 0; k < got; ++k) {
            auto& c = conns[ready[static_cast<std::size_t>(k)].data.u64];
            if (c.fd < 0) continue;
            auto events = ready[static_cast<std::size_t>(k)].events;
            bool done = false;
            if ((events & EPOLLOUT) && c.sent < c.request.size()) {
                auto w = send(c.fd, c.request.data() + c.sent, c.request.size() - c.sent, MSG_NOSIGNAL);
                if (w > 0) c.sent += static_cast<std::size_t>(w);
                else if (w < 0 && errno != EAGAIN) done = true;
                if (c.sent == c.request.size()) {
                    epoll_event ev{};
                    ev.events = EPOLLIN | EPOLLRDHUP;
                    ev.data.u64 = ready[static_cast<std::size_t>(k)].data.u64;
                    epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
                }
            }
            if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                for (;;) {
                    auto r = recv(c.fd, buf.data(), buf.size(), 0);
                    if (r > 0) {
                        feed(c, buf.data(), static_cast<std::size_t>(r), now_us());
                        if (c.closed) {
                            done = true;
                            break;
                        }
                        continue;
                    }
                    if (r == 0 || errno != EAGAIN) done = true;
                    break;
                }
            }
            if (done) {
                if (!c.started) ++failed;
                close(c.fd);
                c.fd = -1;
                --open;
            }
        }
        if (!announced && g_started + failed >= static_cast<std::size_t>(n)) {
            announced = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    std::sort(g_delays.begin(), g_delays.end());
    std::printf("{\"streams\":%d,\"failed\":%zu,\"deltas\":%zu,\"delaysMs\":[", n, failed, g_deltas);
    for (std::size_t i = 0; i < g_delays.size(); ++i) std::printf("%s%.3f", i ? "," : "", g_delays[i]);
    std::printf("]}\n");
    return 0;
}
