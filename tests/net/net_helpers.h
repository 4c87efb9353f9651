/*
 * Records what each Multiplayer endpoint receives, so that a test can send, pump and then inspect.
 * The handlers a Peer registers append to plain vectors without a lock, which relies on their
 * running inside poll() on the test's own thread. RawClient stays outside that loop: it blocks on
 * its own socket with short timeouts and needs no pumping.
 */
#pragma once
// Shared pieces of the link tests: a procedure table with every argument
// type and delivery mode, bounded waiting, and a bare WebSocket client that
// can send whatever bytes a hostile peer would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/multiplayer.h"

namespace nettest {

using eng::Delivery;
using eng::Multiplayer;
using eng::NetEvent;
using eng::Variant;
using eng::VariantList;
using eng::VariantType;

// One call as the handler saw it. The arguments are copied, so they stay valid after the handler
// returns.
struct Got {
    std::string name;
    int sender = 0;
    int asked_sender = 0;  // what sender() said inside the handler
    VariantList args;
};

// An endpoint with all test procedures registered. The handlers capture this, so a Peer must stay
// where it was built. Every side needs the same table, because calls are checked against it both
// when sent and when received.
struct Peer {
    Multiplayer mp;
    std::vector<Got> got;
    std::vector<NetEvent> events;

    Peer() {
        using T = VariantType;
        // Must match the order of every_arg() in the link tests.
        std::vector<eng::ArgSpec> every = {{"i", T::integer},  {"r", T::real}, {"b", T::boolean},
                                           {"t", T::text},     {"v", T::vec3}, {"y", T::bytes},
                                           {"l", T::list},     {"m", T::map},  {"a", T::any}};
        add({"all_r", every, Delivery::reliable});
        add({"all_u", every, Delivery::unreliable});
        add({"all_uo", every, Delivery::unreliable_ordered});
        // The third field of an argument is its default, which lets a caller leave that argument
        // off the end.
        add({"voice", {{"data", T::bytes}, {"global", T::boolean, false}}, Delivery::unreliable_ordered,
             eng::VOICE_CHANNEL});
        add({"hello", {{"n", T::text}, {"sk", T::text, Variant("")}}});
        add({"num", {{"n", T::integer}}});
        // The last two flags restrict direction: the first pair lets only the server call, the
        // second makes the call run on the server without being relayed to other clients.
        add({"only_server", {{"t", T::text}}, Delivery::reliable, 0, true, false});
        add({"to_server", {{"k", T::text}}, Delivery::reliable, 0, false, true});
        mp.set_event_handler([this](const NetEvent& e) { events.push_back(e); });
    }

    void add(eng::Procedure p) {
        // Copied before p is moved from. The handler then keeps its own copy.
        std::string name = p.name;
        std::string err = mp.add_procedure(std::move(p), [this, name](int sender, const VariantList& args) {
            got.push_back({name, sender, mp.sender(), args});
        });
        // A constructor calls this and has no result to return, so a bad table entry is thrown and
        // fails the test at once.
        if (!err.empty()) throw std::runtime_error(err);
    }

    int count(const std::string& name) const {
        int n = 0;
        for (const Got& g : got) n += g.name == name;
        return n;
    }
    // A negative peer matches any. Events are kept for the life of the Peer, so one from earlier
    // in the test also satisfies a later wait.
    bool has_event(NetEvent::Kind k, int peer = -1) const {
        for (const NetEvent& e : events)
            if (e.kind == k && (peer < 0 || e.peer == peer)) return true;
        return false;
    }
    // Asks for the present list, unlike has_event(), which looks at everything that ever happened.
    bool knows(int peer) const {
        for (int p : mp.peers())
            if (p == peer) return true;
        return false;
    }
};

// Polls every peer until the condition holds; bounded so a lost message fails
// the test instead of hanging it.
inline bool pump(std::initializer_list<Peer*> peers, const std::function<bool()>& done, double max_s = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_s);
    for (;;) {
        // Polling comes before the check so the condition sees fresh data, and the check comes
        // before the deadline so a success on the last round still counts.
        for (Peer* p : peers) p->mp.poll();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Valid once host() has succeeded, because with port 0 the real number is unknown until then.
inline std::string url_of(const Peer& server) {
    return "ws://127.0.0.1:" + std::to_string(server.mp.port());
}

// A WebSocket client over a plain socket, frames built by hand.
class RawClient {
public:
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }

    // A TCP connection to the loopback server and nothing more; `from` picks
    // the local address it comes from (127.0.0.2 is loopback too).
    bool open(int port, int rcvbuf = 0, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        // Set before connecting, since the window offered to the other side is settled during the
        // TCP handshake.
        if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        // Makes recv() give up after 100 ms, so the reading loops can check their own deadlines
        // instead of blocking for good.
        timeval tv{0, 100 * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (from) {
            // The port stays zero, so the system picks one and only the source address is fixed.
            sockaddr_in local{};
            local.sin_family = AF_INET;
            if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                return false;
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }

    bool connect(int port, int rcvbuf = 0, const char* from = nullptr) {
        if (!open(port, rcvbuf, from)) return false;
        std::string req =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!write_all(req.data(), req.size())) return false;
        std::string head;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Read one byte at a time to stop exactly at the blank line, leaving any frames the server
        // sends right behind it in the socket. A timed-out read just goes round again until the
        // five seconds are up.
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            char c;
            ssize_t n = ::recv(fd_, &c, 1, 0);
            if (n == 0) return false;
            if (n > 0) head += c;
        }
        // With position 0, rfind tests for a prefix: 101 means the server agreed to switch
        // protocols.
        return head.rfind("HTTP/1.1 101", 0) == 0;
    }

    // One frame from client to server: masked as the protocol asks unless told otherwise.
    bool frame(uint8_t opcode, const std::vector<uint8_t>& payload, bool masked = true, bool fin = true) {
        std::vector<uint8_t> f;
        f.push_back(uint8_t((fin ? 0x80 : 0) | opcode));
        size_t n = payload.size();
        uint8_t m = masked ? 0x80 : 0;
        // Three length forms: up to 125 in the byte itself, up to 65535 as 126 plus two bytes,
        // beyond that 127 plus eight, high byte first. For example, 30720 gives 126, 0x78, 0x00.
        if (n < 126) {
            f.push_back(uint8_t(m | n));
        } else if (n < 65536) {
            f.push_back(m | 126);
            f.push_back(uint8_t(n >> 8));
            f.push_back(uint8_t(n));
        } else {
            f.push_back(m | 127);
            for (int i = 7; i >= 0; --i) f.push_back(uint8_t(uint64_t(n) >> (8 * i)));
        }
        const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
        if (masked) f.insert(f.end(), key, key + 4);
        // Each byte is XORed with the key byte at its index modulo 4, so 0xde, 0xad goes out as
        // 0xcc, 0x99.
        for (size_t i = 0; i < n; ++i) f.push_back(masked ? uint8_t(payload[i] ^ key[i % 4]) : payload[i]);
        return write_all(f.data(), f.size());
    }
    bool binary(const std::vector<uint8_t>& payload) { return frame(2, payload); }

    // Reads and discards until the server closes the connection; false if it
    // is still open after max_s.
    bool closed_by_server(double max_s = 5.0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_s);
        char buf[4096];
        while (std::chrono::steady_clock::now() < end) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n == 0) return true;
            // A timeout or an interrupted read means the link is still open. Other errors, such as
            // a reset, count as closed, because a server that hangs up with unread data may reset
            // the connection instead of ending it normally.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
        }
        return false;
    }

    int fd() const { return fd_; }

private:
    bool write_all(const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        while (n) {
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole test program. The loop is needed because send() may take
            // only part of the data.
            ssize_t w = ::send(fd_, c, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            c += w;
            n -= size_t(w);
        }
        return true;
    }
    int fd_ = -1;
};

}  // namespace nettest
