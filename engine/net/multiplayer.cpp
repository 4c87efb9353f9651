// All of the WebSocket transport lives in this one source: Beast is slow to
// compile, so nothing else includes it.
#include <utility>  // before asio under GCC 12 in C++20

#include "net/multiplayer.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>

#include "net/console_budget.h"
#include "net/wire.h"
#include "os/log.h"

namespace eng {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t CLIENT_MAX_MESSAGE = 1024 * 1024;  // relayed calls plus the server's own tables
constexpr size_t CONSOLE_CAP = 300;  // code points of one line a peer caused
constexpr size_t BUNDLE_BYTES = 32 * 1024;  // a bundle stops growing past this
// Relays wait this long at most so that one frame carries many calls: a few
// thousand writes a second instead of one per call and peer.
constexpr auto FLUSH_TICK = std::chrono::milliseconds(4);
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(20);  // pings keep a live link busy

// Ids are never given twice in a run, even by a server opened again.
std::atomic<int64_t> g_next_peer{2};

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, s)));
}

// Checks arguments against a declaration and fills in the defaults.
std::string check_args(const Procedure& p, VariantList& args) {
    // The needed count runs up to the last argument without a default. With (a, b, c = 1) required
    // is 2, so two or three arguments pass.
    size_t required = 0;
    for (size_t i = 0; i < p.args.size(); ++i)
        if (!p.args[i].def) required = i + 1;
    if (args.size() < required || args.size() > p.args.size())
        return fmt::format("{}: {} argumentos, se esperan de {} a {}", p.name, args.size(), required,
                           p.args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        VariantType want = p.args[i].type;
        Variant& a = args[i];
        if (!a.all_finite()) return fmt::format("{}: argumento {} no finito", p.name, i + 1);
        if (want == VariantType::any || a.type() == want) continue;
        // An integer is accepted where a real is declared and is converted in place, so the
        // handler sees the declared type. The reverse isn't done.
        if (want == VariantType::real && a.type() == VariantType::integer) {
            a = double(a.as_int());
            continue;
        }
        return fmt::format("{}: argumento {} es {}, se espera {}", p.name, i + 1, type_name(a.type()),
                           type_name(want));
    }
    // At least required arguments are here by now, so the missing ones have a default to read.
    for (size_t i = args.size(); i < p.args.size(); ++i) args.push_back(*p.args[i].def);
    return {};
}

// A snapshot of the declared procedures, shared as const with the I/O thread and replaced whole
// when one is added. The position find() gives is also the handler's position in handlers_, so the
// two orders must match.
struct Table {
    std::vector<Procedure> procs;
    std::unordered_map<std::string, size_t> index;
    const Procedure* find(const std::string& name, size_t& at) const {
        auto it = index.find(name);
        if (it == index.end()) return nullptr;
        at = it->second;
        return &procs[at];
    }
};

struct Url {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;
};

// Splits a ws or wss address into its parts, or gives nullopt. User info ('@') is refused, a
// missing path becomes "/" and a missing or empty port the scheme's default. The text
// host:9000/game after the scheme gives host "host", port "9000" and target "/game".
std::optional<Url> parse_url(std::string_view s) {
    Url u;
    if (s.rfind("ws://", 0) == 0) {
        s.remove_prefix(5);
    } else if (s.rfind("wss://", 0) == 0) {
        u.tls = true;
        s.remove_prefix(6);
    } else {
        return std::nullopt;
    }
    size_t slash = s.find('/');
    std::string_view authority = s.substr(0, slash);
    u.target = slash == std::string_view::npos ? "/" : std::string(s.substr(slash));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view port;
    // Brackets hold an IPv6 address, whose own colons mustn't be taken for the port's. The host is
    // kept without them.
    if (authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        u.host = std::string(authority.substr(1, close - 1));
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            u.host = std::string(authority.substr(0, colon));
            port = authority.substr(colon + 1);
        } else {
            u.host = std::string(authority);
        }
    }
    if (u.host.empty()) return std::nullopt;
    for (char c : u.host)
        if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '-' || c == '_' || c == ':')) return std::nullopt;
    if (port.empty()) {
        u.port = u.tls ? "443" : "80";
    } else {
        int n = 0;
        for (char c : port) {
            // Testing n before it grows keeps it from overflowing on a long run of digits: for
            // 700001, n is 70000 when the last digit arrives, and the port is refused.
            if (c < '0' || c > '9' || n > 65535) return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n <= 0 || n > 65535) return std::nullopt;
        u.port = std::string(port);
    }
    // The target goes into the request line of the handshake, which spaces and control characters
    // would break.
    for (char c : u.target)
        if (uint8_t(c) <= 0x20 || uint8_t(c) >= 0x7f) return std::nullopt;
    return u;
}

using Message = std::shared_ptr<const Bytes>;

// One WebSocket connection with its outgoing queue. Lives on the I/O thread.
struct Conn : std::enable_shared_from_this<Conn> {
    virtual ~Conn() = default;
    virtual void send(Message m) = 0;
    virtual void kill() = 0;   // closes the socket at once
    virtual void flush() = 0;  // starts writing what is queued
    size_t queued = 0;         // bytes waiting to be written
    bool dead = false;
    int id = 0;
    std::string addr;  // the remote address's budget key
    // Server side: sends wait for the next flush tick and go out bundled.
    std::function<void(Conn&)> on_dirty;
    // Set while the connection waits in the flush list, so it's listed once however many messages
    // queue up before the tick.
    bool dirty = false;
};

// One class for plain and TLS streams. A pending read or write holds a shared_ptr to the
// connection, so it lives until those handlers have run. One write is under way at a time, as the
// WebSocket stream requires; messages sent meanwhile stay in out.
template <class Stream>
struct WsConn final : Conn {
    template <class... A>
    explicit WsConn(A&&... a) : ws(std::forward<A>(a)...) {}

    websocket::stream<Stream> ws;
    beast::flat_buffer in;
    std::deque<Message> out;
    Message current;          // the frame being written, alive until its write ends
    size_t current_bytes = 0;  // queued bytes it accounts for
    size_t current_count = 0;  // queued messages it carries
    bool writing = false;
    bool bundle = false;      // pack queued messages into one frame (server side)
    std::function<void(std::span<const uint8_t>, bool binary)> on_message;
    std::function<void(const error_code&)> on_end;

    void end(const error_code& ec) {
        // dead is set before on_end runs, because on_end may lead back here: the server's
        // drop_peer() calls kill(), which then returns at once. The handlers are cleared
        // afterwards to release what they captured. current is left alone, since a write still
        // under way may read from it.
        if (dead) return;
        dead = true;
        out.clear();
        queued = 0;
        error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        if (on_end) on_end(ec);
        on_end = nullptr;
        on_message = nullptr;
    }

    void kill() override { end(asio::error::operation_aborted); }

    void start_reading() {
        ws.async_read(in, [self = std::static_pointer_cast<WsConn>(shared_from_this())](error_code ec, size_t) {
            if (self->dead) return;
            if (ec) return self->end(ec);
            auto data = self->in.cdata();
            if (self->on_message)
                self->on_message({static_cast<const uint8_t*>(data.data()), data.size()}, self->ws.got_binary());
            // Emptied after the handler, which reads straight from this buffer; whoever needs the
            // bytes later has to copy them before returning.
            self->in.consume(self->in.size());
            if (!self->dead) self->start_reading();
        });
    }

    void send(Message m) override {
        if (dead) return;
        queued += m->size();
        out.push_back(std::move(m));
        // A write under way picks the message up when it ends. Otherwise a server connection asks
        // for a place in the next flush, while a client's, which has no on_dirty, writes right
        // away.
        if (writing) return;
        if (on_dirty) {
            if (!dirty) on_dirty(*this);
            dirty = true;
            return;
        }
        write_next();
    }

    void flush() override {
        dirty = false;
        if (!dead && !writing && !out.empty()) write_next();
    }

    // Needs a non-empty queue and no write under way. The messages taken stay in out until the
    // write ends, so queued still counts them and the completion handler removes exactly
    // current_count of them.
    void write_next() {
        writing = true;
        current_count = 1;
        current_bytes = out.front()->size();
        if (bundle && out.size() > 1) {
            // What queued up while the last frame was written goes out as one.
            std::vector<std::span<const uint8_t>> parts{{out.front()->data(), out.front()->size()}};
            // Nothing more is added once 32 KiB are reached, and a message that would take the sum
            // over 64 KiB waits. After 30 KiB, one of 10 KiB still fits and closes the bundle at
            // 40 KiB, while one of 40 KiB is left for a later frame. A first message of 32 KiB or
            // more goes out alone.
            while (current_count < out.size() && current_bytes < BUNDLE_BYTES) {
                const Bytes& b = *out[current_count];
                if (current_bytes + b.size() > BUNDLE_BYTES * 2) break;
                parts.emplace_back(b.data(), b.size());
                current_bytes += b.size();
                ++current_count;
            }
            current = current_count > 1 ? std::make_shared<const Bytes>(wire::encode_bundle(parts)) : out.front();
        } else {
            current = out.front();
        }
        ws.async_write(asio::buffer(*current),
                       [self = std::static_pointer_cast<WsConn>(shared_from_this())](error_code ec, size_t) {
                           self->writing = false;
                           self->current.reset();
                           // end() has already emptied out and zeroed queued, so the bookkeeping
                           // below would subtract bytes and erase messages that are gone.
                           if (self->dead) return;
                           if (ec) return self->end(ec);
                           self->queued -= self->current_bytes;
                           self->out.erase(self->out.begin(), self->out.begin() + long(self->current_count));
                           if (!self->out.empty()) self->write_next();
                       });
    }
};

using PlainConn = WsConn<beast::tcp_stream>;
using TlsConn = WsConn<beast::ssl_stream<beast::tcp_stream>>;

// handshake_s limits the opening handshake. After it, a silent link is pinged and closed if
// nothing comes back within the idle time, which is how a vanished peer is noticed.
template <class WS>
void set_timeouts(WS& ws, double handshake_s) {
    websocket::stream_base::timeout t{};
    t.handshake_timeout = seconds(handshake_s);
    t.idle_timeout = IDLE_TIMEOUT;
    t.keep_alive_pings = true;
    ws.set_option(t);
}

// Token bucket over a short window.
struct Bucket {
    double tokens = 0;
    Clock::time_point last{};
    // The first call fills the bucket; later ones add rate tokens per second up to depth, and a
    // passed call costs one. With rate 50 and depth 100, an empty bucket holds 5 tokens after 0.1
    // s, so five calls pass at that moment and a sixth fails. A depth below 1 lets nothing
    // through.
    bool take(double rate, double depth, Clock::time_point now) {
        if (last == Clock::time_point{}) {
            tokens = depth;
        } else {
            tokens = std::min(depth, tokens + rate * std::chrono::duration<double>(now - last).count());
        }
        last = now;
        if (tokens < 1.0) return false;
        tokens -= 1.0;
        return true;
    }
};

struct PeerState {
    std::shared_ptr<PlainConn> conn;
    Bucket calls, voice;
    int strikes = 0;
    bool kicked = false;
    Clock::time_point window_start{};
};

}  // namespace

// What the I/O thread hands to the main thread.
struct Item {
    // Tells which half of the item counts: event and the fields that go with it, or sender, proc
    // and args for a call, proc being an index into handlers_.
    bool is_event = false;
    NetEvent event;
    int self_id = 0;                // for a client's connected event
    std::vector<int> known;         // peers announced with it
    int sender = 0;
    size_t proc = 0;
    VariantList args;
    std::string address;  // a joined peer's budget key
};

// Holds what belongs to one opened link: host() and join() build a new one and close() destroys
// it. The main thread reaches the connections by posting work to io, so the I/O-only part needs no
// locks, and results come back through inbox. What both threads use while the link runs is atomic,
// guarded by a mutex or set before the thread starts.
struct Multiplayer::Impl {
    asio::io_context io;  // first: destroyed last
    // Keeps io.run() from returning while nothing is pending; stop() resets it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::mutex run_mu;
    std::condition_variable run_cv;
    bool run_done = false;

    std::mutex mu;  // inbox and table
    std::vector<Item> inbox;
    std::shared_ptr<const Table> table;

    std::atomic<uint64_t> bytes_in{0}, bytes_out{0}, calls_in{0}, dropped{0};

    // ---- I/O thread only ----
    bool server = false;
    NetLimits limits;
    std::optional<tcp::acceptor> acceptor;
    std::map<int, PeerState> peers;
    int pending = 0;
    std::map<std::string, int> pending_by_addr;
    std::vector<std::weak_ptr<Conn>> handshaking;  // closed with the server
    asio::steady_timer summary_timer{io};
    asio::steady_timer flush_timer{io};
    bool flush_armed = false;
    std::vector<std::shared_ptr<Conn>> dirty;
    // Client side.
    std::optional<ssl::context> tls;
    tcp::resolver resolver{io};
    asio::steady_timer connect_timer{io};
    std::shared_ptr<Conn> link;
    bool welcomed = false;
    bool ended = false;
    int self_id = 0;
    std::string server_addr;  // a client's budget key for everything its server causes (never changes)

    // Both threads print on behalf of peers.
    std::mutex budget_mu;
    std::optional<ConsoleBudget> budget;

    std::shared_ptr<const Table> current_table() {
        std::lock_guard lock(mu);
        return table;
    }

    void push(Item item) {
        std::lock_guard lock(mu);
        inbox.push_back(std::move(item));
    }

    void push_event(NetEvent::Kind kind, int peer, std::string text = {}, std::string address = {}) {
        Item it;
        it.is_event = true;
        it.event = {kind, peer, std::move(text)};
        it.address = std::move(address);
        push(std::move(it));
    }

    void arm_summary() {
        summary_timer.expires_after(seconds(std::max(1.0, limits.console_window_s)));
        summary_timer.async_wait([this](error_code ec) {
            if (ec) return;
            print_summary();
            arm_summary();
        });
    }

    void print_summary() {
        std::string line;
        {
            std::lock_guard lock(budget_mu);
            if (budget) line = budget->summary(Clock::now());
        }
        if (!line.empty()) print_line(line);
    }

    void start_thread() {
        work.emplace(io.get_executor());
        thread = std::thread([this] {
            // An exception from a handler leaves run(), and calling run() again goes on with the
            // remaining work. The loop ends when run() returns normally, stopped or out of work.
            for (;;) {
                try {
                    io.run();
                    break;
                } catch (const std::exception& e) {
                    print_line("[red] error de red: " + clean_text(e.what(), CONSOLE_CAP));
                }
            }
            std::lock_guard lock(run_mu);
            run_done = true;
            run_cv.notify_all();
        });
    }

    // Shuts the link down from the main thread. The closing itself is posted, as sockets and peers
    // belong to the I/O thread. With the work guard gone, run() returns once the aborted
    // operations have completed; if that takes over 500 ms, io.stop() ends it. Messages still
    // queued for sending are lost.
    void stop() {
        if (!thread.joinable()) return;
        asio::post(io, [this] {
            error_code ignored;
            if (acceptor) acceptor->close(ignored);
            resolver.cancel();
            connect_timer.cancel();
            flush_timer.cancel();
            summary_timer.cancel();
            dirty.clear();
            // Emptied before the kills: a kill runs on_end and so drop_peer(), which then finds no
            // such id and neither tells the other peers nor queues peer_left events.
            auto all = std::move(peers);
            peers.clear();
            for (auto& [id, p] : all) p.conn->kill();
            for (auto& w : handshaking)
                if (auto c = w.lock()) c->kill();
            handshaking.clear();
            if (link) link->kill();
            link.reset();
        });
        work.reset();
        std::unique_lock lock(run_mu);
        if (!run_cv.wait_for(lock, std::chrono::milliseconds(500), [this] { return run_done; })) io.stop();
        lock.unlock();
        thread.join();
        // What was held back since the last summary is still told.
        print_summary();
    }

    double cpu_seconds() {
        if (!thread.joinable()) return 0.0;
        clockid_t cid;
        if (pthread_getcpuclockid(thread.native_handle(), &cid) != 0) return 0.0;
        timespec ts{};
        if (clock_gettime(cid, &ts) != 0) return 0.0;
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }

    // Every line a peer causes: cleaned, so it stays one line with its own tag,
    // and counted against its address, so no peer can flood the console.
    void report(const std::string& source, const std::string& line) {
        {
            std::lock_guard lock(budget_mu);
            if (budget && !budget->take(source, Clock::now())) return;
        }
        print_line(clean_text(line, CONSOLE_CAP));
    }

    void send_to(Conn& c, const Message& m, bool droppable) {
        if (c.dead) return;
        // Two limits for a slow reader. Past unreliable_queue an unreliable message is skipped
        // while reliable ones still queue up. Past max_queue, tested after the message went in,
        // the link is given up.
        if (droppable && c.queued > limits.unreliable_queue) {
            ++dropped;
            return;
        }
        bytes_out += m->size();
        c.send(m);
        if (c.queued > limits.max_queue) {
            if (!server) {
                print_line("[red] el servidor no lee lo que se le manda: desconectado");
                c.kill();
                return;
            }
            report(c.addr, fmt::format("[red] el par {} no lee lo que se le manda: desconectado", c.id));
            kick(c.id);
        }
    }

    // ---------------- server ----------------

    std::string listen(int port, const std::string& bind_address) {
        error_code ec;
        std::vector<tcp::endpoint> tries;
        if (bind_address.empty()) {
            // With no address given, an IPv6 socket that also takes IPv4 is tried first (v6_only
            // is turned off below); plain IPv4 is the fallback for machines without IPv6.
            tries.emplace_back(asio::ip::address_v6::any(), uint16_t(port));
            tries.emplace_back(asio::ip::address_v4::any(), uint16_t(port));
        } else {
            auto addr = asio::ip::make_address(bind_address, ec);
            if (ec) return fmt::format("dirección no válida: {}", bind_address);
            tries.emplace_back(addr, uint16_t(port));
        }
        std::string err;
        for (const tcp::endpoint& ep : tries) {
            tcp::acceptor a(io);
            a.open(ep.protocol(), ec);
            if (ec) {
                err = ec.message();
                continue;
            }
            a.set_option(asio::socket_base::reuse_address(true), ec);
            if (ep.protocol() == tcp::v6()) a.set_option(asio::ip::v6_only(false), ec);
            a.bind(ep, ec);
            if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
            if (ec) {
                err = ec.message();
                // The port is taken: trying another family would not help.
                if (ec == asio::error::address_in_use) break;
                continue;
            }
            acceptor.emplace(std::move(a));
            return {};
        }
        return err.empty() ? "no se pudo abrir el puerto" : err;
    }

    int bound_port() {
        error_code ec;
        auto ep = acceptor->local_endpoint(ec);
        return ec ? 0 : ep.port();
    }

    void accept_next() {
        acceptor->async_accept([this](error_code ec, tcp::socket sock) {
            // Closing the acceptor in stop() ends the chain. Another error, such as a client gone
            // before it was accepted, just moves on to the next accept.
            if (ec == asio::error::operation_aborted || !acceptor || !acceptor->is_open()) return;
            if (!ec) on_accept(std::move(sock));
            accept_next();
        });
    }

    void on_accept(tcp::socket sock) {
        error_code ec;
        auto remote = sock.remote_endpoint(ec);
        if (ec) return;
        std::string addr = address_key(remote.address().to_string());
        // Over a cap the socket closes as it goes out of scope.
        if (pending >= limits.max_pending) return;
        // Counts the handshakes under way per budget key, so one address can't take up the pending
        // places of others. A whole IPv6 /64 counts as one address here.
        int& mine = pending_by_addr[addr];
        if (mine >= limits.pending_per_address) return;
        error_code ignored;
        sock.set_option(tcp::no_delay(true), ignored);
        auto conn = std::make_shared<PlainConn>(std::move(sock));
        conn->addr = addr;
        conn->ws.read_message_max(limits.max_message);
        conn->ws.binary(true);
        conn->bundle = true;
        conn->on_dirty = [this](Conn& c) { mark_dirty(c); };
        set_timeouts(conn->ws, limits.handshake_timeout_s);
        ++pending;
        ++mine;
        std::erase_if(handshaking, [](const std::weak_ptr<Conn>& w) { return w.expired(); });
        // The accept handler owns the connection until the handshake is over; this weak entry lets
        // stop() reach it in the meantime.
        handshaking.push_back(conn);
        conn->ws.async_accept([this, conn](error_code ec) {
            // Done either way: an open link is no longer pending.
            --pending;
            if (auto it = pending_by_addr.find(conn->addr); it != pending_by_addr.end() && --it->second <= 0)
                pending_by_addr.erase(it);
            // Returning releases the connection, which closes its socket. The acceptor test covers
            // a handshake that completes while the server is closing: admitting it would add a
            // peer after stop() emptied the map.
            if (ec || !acceptor || !acceptor->is_open()) return;
            admit(conn);
        });
    }

    // The first connection to get dirty arms the timer and the ones after it join the same tick.
    // The list holds shared_ptrs, so one that dies meanwhile can still be visited, and flush()
    // then writes nothing.
    void mark_dirty(Conn& c) {
        dirty.push_back(c.shared_from_this());
        if (flush_armed) return;
        flush_armed = true;
        flush_timer.expires_after(FLUSH_TICK);
        flush_timer.async_wait([this](error_code ec) {
            flush_armed = false;
            if (ec) return;
            auto now = std::move(dirty);
            dirty.clear();
            for (auto& c : now) c->flush();
        });
    }

    // Turns a finished handshake into a peer, in an order that matters. The welcome is queued
    // first, as the client refuses whatever comes before it. The others are told before the new id
    // enters the map, so it gets no notice about itself. The join event is pushed before reading
    // begins, so the main thread learns of the peer before its first call.
    void admit(const std::shared_ptr<PlainConn>& conn) {
        int64_t next = g_next_peer.fetch_add(1);
        if (next >= INT32_MAX) return;
        int id = int(next);
        conn->id = id;
        wire::Welcome w{uint32_t(id), {uint32_t(SERVER_PEER)}};
        for (auto& [other, p] : peers) w.peers.push_back(uint32_t(other));
        send_to(*conn, std::make_shared<const Bytes>(wire::encode_welcome(w)), false);
        Message joined = std::make_shared<const Bytes>(wire::encode_peer({true, uint32_t(id)}));
        for (auto& [other, p] : peers) send_to(*p.conn, joined, false);
        PeerState& ps = peers[id];
        ps.conn = conn;
        ps.window_start = Clock::now();
        conn->on_message = [this, id](std::span<const uint8_t> data, bool binary) {
            from_client(id, data, binary);
        };
        conn->on_end = [this, id, addr = conn->addr](const error_code& ec) {
            if (ec == websocket::error::message_too_big)
                report(addr, fmt::format("[red] mensaje demasiado grande de {}: desconectado", id));
            drop_peer(id);
        };
        push_event(NetEvent::Kind::peer_joined, id, {}, conn->addr);
        conn->start_reading();
    }

    void drop_peer(int id) {
        auto it = peers.find(id);
        if (it == peers.end()) return;
        // The entry is erased before the kill because kill() may run on_end, which calls this
        // again; the second call finds no id and returns, so the others hear of the departure
        // once. The copied shared_ptr keeps the connection alive after the erase.
        auto conn = it->second.conn;
        peers.erase(it);
        conn->kill();
        Message left = std::make_shared<const Bytes>(wire::encode_peer({false, uint32_t(id)}));
        for (auto& [other, p] : peers) send_to(*p.conn, left, false);
        push_event(NetEvent::Kind::peer_left, id);
    }

    // Posting also lets the running message handler finish: end() clears on_message, and a peer
    // may be kicked from inside its own.
    void kick(int id) {
        // Deferred: the caller may be iterating the peers.
        asio::post(io, [this, id] { drop_peer(id); });
    }

    void strike(int id, PeerState& ps, const std::string& why) {
        ++dropped;
        report(ps.conn->addr, fmt::format("[red] mensaje descartado de {}: {}", id, why));
        auto now = Clock::now();
        // A fixed window, not a sliding one: the first strike after it runs out starts again from
        // zero. With strikes_to_kick 3 and a window of 10 s, strikes at 0, 6 and 12 s after
        // joining leave the count at 1, whereas 1, 2 and 3 s end in a kick.
        if (now - ps.window_start > seconds(limits.strike_window_s)) {
            ps.window_start = now;
            ps.strikes = 0;
        }
        // Once: what it sends before the kick lands counts no further.
        if (++ps.strikes >= limits.strikes_to_kick && !ps.kicked) {
            ps.kicked = true;
            report(ps.conn->addr, fmt::format("[red] demasiados mensajes no válidos de {}: desconectado", id));
            kick(id);
        }
    }

    // Takes a client's message through decoding, sender, declaration, arguments and rate before it
    // may be relayed or queued for poll(); failing one of these costs a strike. Some checks repeat
    // what call() does on the sending side, because the server can't know that the client ran
    // them.
    void from_client(int id, std::span<const uint8_t> data, bool binary) {
        auto pit = peers.find(id);
        if (pit == peers.end()) return;
        PeerState& ps = pit->second;
        bytes_in += data.size();
        if (ps.kicked) return;  // on its way out: nothing more of it runs or is relayed
        if (!binary) return strike(id, ps, "mensaje de texto");
        wire::Message msg;
        std::string err = wire::decode(data, msg);
        if (!err.empty()) return strike(id, ps, err);
        auto* call = std::get_if<wire::Call>(&msg);
        if (!call) return strike(id, ps, "tipo de mensaje reservado al servidor");
        // 0 leaves the sender blank; otherwise it must be the client's own id. A relayed copy gets
        // the real id stamped in below either way.
        if (call->sender != 0 && call->sender != uint32_t(id))
            return strike(id, ps, fmt::format("remitente falso {}", call->sender));
        // Held until the function returns, so proc stays valid even if add_procedure() swaps in a
        // new table meanwhile.
        auto table = current_table();
        size_t at = 0;
        const Procedure* proc = table ? table->find(call->name, at) : nullptr;
        if (!proc) return strike(id, ps, fmt::format("procedimiento desconocido «{}»", call->name));
        if (call->channel != proc->channel || call->delivery != uint8_t(proc->delivery))
            return strike(id, ps, fmt::format("{}: canal o modo distinto del declarado", proc->name));
        err = check_args(*proc, call->args);
        if (!err.empty()) return strike(id, ps, err);
        auto now = Clock::now();
        bool voice = proc->channel == VOICE_CHANNEL;
        double rate = voice ? limits.voice_per_s : limits.calls_per_s;
        // The depth is rate times burst_s: with 50 calls a second and burst_s 2, a peer may send
        // 100 at once and then 50 a second. The checks above come first, so a malformed message
        // costs a strike but no token.
        if (!(voice ? ps.voice : ps.calls).take(rate, rate * limits.burst_s, now))
            return strike(id, ps, fmt::format("{}: demasiadas llamadas por segundo", proc->name));
        // Calls only the server may make are ignored without a word.
        if (proc->from_server) {
            ++dropped;
            return;
        }
        ++calls_in;
        int target = int(call->target);
        if (call->target > uint32_t(INT32_MAX) || target == id) return;
        // TARGET_ALL does both: the call is relayed to the other peers and run here. SERVER_PEER
        // just runs here, and a single peer's id is just relayed. A to_server procedure isn't
        // relayed, so one aimed at another peer goes nowhere.
        bool here = target == TARGET_ALL || target == SERVER_PEER;
        bool relay = !proc->to_server && target != SERVER_PEER;
        if (relay) {
            // data points into the read buffer, which is emptied after this handler, hence the
            // copy. One copy serves all recipients, as it's const once stamped. It carries the
            // arguments as sent; the receiver's own check_args() fills in the defaults.
            Bytes copy(data.begin(), data.end());
            wire::stamp_sender(copy, uint32_t(id));
            Message m = std::make_shared<const Bytes>(std::move(copy));
            bool droppable = proc->delivery != Delivery::reliable;
            if (target == TARGET_ALL) {
                for (auto& [other, p] : peers)
                    if (other != id) send_to(*p.conn, m, droppable);
            } else if (auto t = peers.find(target); t != peers.end()) {
                send_to(*t->second.conn, m, droppable);
            }
        }
        if (here) {
            Item it;
            it.sender = id;
            it.proc = at;
            it.args = std::move(call->args);
            push(std::move(it));
        }
    }

    void server_send(int target, Message m, bool droppable) {
        if (target == TARGET_ALL) {
            for (auto& [id, p] : peers) send_to(*p.conn, m, droppable);
        } else if (auto t = peers.find(target); t != peers.end()) {
            send_to(*t->second.conn, m, droppable);
        }
    }

    // ---------------- client ----------------

    void connect(Url url, ClientOptions opt) {
        // One limit for lookup, TCP, TLS, upgrade and welcome together, so a server that opens the
        // link but never greets runs into it too.
        connect_timer.expires_after(seconds(opt.connect_timeout_s));
        connect_timer.async_wait([this](error_code ec) {
            if (ec || welcomed) return;
            client_end(asio::error::timed_out);
        });
        if (url.tls) {
            tls.emplace(ssl::context::tls_client);
            error_code ec;
            tls->set_default_verify_paths(ec);
            if (!opt.ca_file.empty()) tls->load_verify_file(opt.ca_file, ec);
            tls->set_verify_mode(ssl::verify_peer);
            auto conn = std::make_shared<TlsConn>(io, *tls);
            // Server name indication carries names, never addresses.
            error_code not_ip;
            asio::ip::make_address(url.host, not_ip);
            if (not_ip) SSL_set_tlsext_host_name(conn->ws.next_layer().native_handle(), url.host.c_str());
            // verify_peer alone would accept a valid certificate issued for another name; this
            // callback ties it to the host asked for.
            conn->ws.next_layer().set_verify_callback(ssl::host_name_verification(url.host));
            start_client(conn, url);
        } else {
            start_client(std::make_shared<PlainConn>(io), url);
        }
    }

    template <class C>
    void start_client(std::shared_ptr<C> conn, Url url) {
        link = conn;
        conn->ws.read_message_max(CLIENT_MAX_MESSAGE);
        conn->ws.binary(true);
        conn->on_message = [this](std::span<const uint8_t> data, bool binary) { from_server(data, binary); };
        conn->on_end = [this](const error_code& ec) { client_end(ec); };
        resolver.async_resolve(url.host, url.port, [this, conn, url](error_code ec, tcp::resolver::results_type r) {
            // The connection is set up by a chain of completion handlers that hold conn. A kill
            // may come between two of them, so they test dead before going on.
            if (conn->dead) return;
            if (ec) return conn->end(ec);
            beast::get_lowest_layer(conn->ws).async_connect(
                r, [this, conn, url](error_code ec, const tcp::endpoint&) {
                    if (conn->dead) return;
                    if (ec) return conn->end(ec);
                    error_code ignored;
                    beast::get_lowest_layer(conn->ws).socket().set_option(tcp::no_delay(true), ignored);
                    after_connect(conn, url);
                });
        });
    }

    void after_connect(const std::shared_ptr<PlainConn>& conn, const Url& url) { upgrade(conn, url); }

    void after_connect(const std::shared_ptr<TlsConn>& conn, const Url& url) {
        conn->ws.next_layer().async_handshake(ssl::stream_base::client, [this, conn, url](error_code ec) {
            if (conn->dead) return;
            if (ec) return conn->end(ec);
            upgrade(conn, url);
        });
    }

    template <class C>
    void upgrade(const std::shared_ptr<C>& conn, const Url& url) {
        set_timeouts(conn->ws, 30.0);
        // Builds the Host header: an IPv6 address gets back the brackets parse_url() removed, and
        // the port is added when it isn't the scheme's default. Without TLS, host "play" gives
        // "play:8080" for port 8080 and just "play" for port 80.
        std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
        if (url.port != (url.tls ? "443" : "80")) host += ":" + url.port;
        conn->ws.async_handshake(host, url.target, [conn](error_code ec) {
            if (conn->dead) return;
            if (ec) return conn->end(ec);
            conn->start_reading();
        });
    }

    void client_end(const error_code& ec) {
        if (ended) return;
        // Set before the kill, because kill() comes back here through on_end. The first cause
        // wins: after a timeout, the second call with operation_aborted is ignored and the event
        // reports the timeout.
        ended = true;
        connect_timer.cancel();
        if (link) link->kill();
        std::string why = ec == asio::error::timed_out ? "tiempo de conexión agotado" : ec.message();
        push_event(welcomed ? NetEvent::Kind::server_gone : NetEvent::Kind::failed, 0, why);
    }

    // A bad message from the server is dropped and counted but doesn't end the link; strikes are
    // kept on the server side alone.
    void client_report(const std::string& why) {
        ++dropped;
        report(server_addr, fmt::format("[red] mensaje descartado del servidor: {}", why));
    }

    void from_server(std::span<const uint8_t> data, bool binary) {
        bytes_in += data.size();
        if (!binary) return client_report("mensaje de texto");
        if (!data.empty() && data[0] == wire::kind_bundle) {
            std::vector<std::span<const uint8_t>> parts;
            std::string err = wire::split_bundle(data, parts);
            if (!err.empty()) return client_report(err);
            for (auto part : parts) from_server_one(part);
            return;
        }
        from_server_one(data);
    }

    // The client's counterpart of from_client(). The welcome, which gives the client its id, has
    // to come first: until then notices and calls are refused, as is a second welcome later.
    // Events and calls share one inbox, so the main thread sees them in the order the server sent
    // them.
    void from_server_one(std::span<const uint8_t> data) {
        wire::Message msg;
        std::string err = wire::decode(data, msg);
        if (!err.empty()) return client_report(err);
        if (auto* w = std::get_if<wire::Welcome>(&msg)) {
            if (welcomed || w->id <= uint32_t(SERVER_PEER) || w->id > uint32_t(INT32_MAX))
                return client_report("bienvenida no válida");
            welcomed = true;
            self_id = int(w->id);
            connect_timer.cancel();
            Item it;
            it.is_event = true;
            it.event = {NetEvent::Kind::connected, self_id, {}};
            it.self_id = self_id;
            for (uint32_t p : w->peers)
                if (p >= uint32_t(SERVER_PEER) && p <= uint32_t(INT32_MAX) && int(p) != self_id)
                    it.known.push_back(int(p));
            push(std::move(it));
            return;
        }
        if (!welcomed) return client_report("mensaje antes de la bienvenida");
        if (auto* p = std::get_if<wire::PeerNotice>(&msg)) {
            if (p->peer <= uint32_t(SERVER_PEER) || p->peer > uint32_t(INT32_MAX) || int(p->peer) == self_id)
                return client_report("aviso de par no válido");
            push_event(p->joined ? NetEvent::Kind::peer_joined : NetEvent::Kind::peer_left, int(p->peer));
            return;
        }
        auto& call = std::get<wire::Call>(msg);
        if (call.sender < uint32_t(SERVER_PEER) || call.sender > uint32_t(INT32_MAX) ||
            int(call.sender) == self_id)
            return client_report("remitente no válido");
        auto table = current_table();
        size_t at = 0;
        const Procedure* proc = table ? table->find(call.name, at) : nullptr;
        if (!proc) return client_report(fmt::format("procedimiento desconocido «{}»", call.name));
        err = check_args(*proc, call.args);
        if (!err.empty()) return client_report(err);
        // A from_server procedure must come from the server itself, not be relayed for a peer, and
        // a to_server one isn't run on clients. Both cases are dropped and counted without a
        // console line.
        if ((proc->from_server && call.sender != uint32_t(SERVER_PEER)) || proc->to_server) {
            ++dropped;
            return;
        }
        ++calls_in;
        Item it;
        it.sender = int(call.sender);
        it.proc = at;
        it.args = std::move(call.args);
        push(std::move(it));
    }

    void client_send(Message m, bool droppable) {
        // Calls posted before the link ended may arrive here after it, because the main thread
        // learns of the end at its next poll(). They vanish without an error.
        if (!link || !welcomed || ended) return;
        send_to(*link, m, droppable);
    }
};

// ---------------- main thread ----------------

Multiplayer::Multiplayer() = default;

Multiplayer::~Multiplayer() { close(); }

// procs_ and handlers_ grow together and nothing here removes an entry, so an index stays good for
// calls already waiting in the inbox. A server refuses calls whose channel or delivery differs
// from its own declaration, so both sides have to declare a procedure alike.
std::string Multiplayer::add_procedure(Procedure proc, Handler handler) {
    if (proc.name.empty() || proc.name.size() > wire::MAX_NAME || !wire::valid_utf8(proc.name))
        return "nombre de procedimiento no válido";
    if (find_procedure(proc.name)) return fmt::format("procedimiento repetido: {}", proc.name);
    if (proc.args.size() > 255) return fmt::format("{}: demasiados argumentos", proc.name);
    if (proc.channel < 0 || proc.channel > 255) return fmt::format("{}: canal no válido", proc.name);
    // Defaults have to sit at the end, as arguments are matched by position: (a, b = 1) passes and
    // (a = 1, b) is refused.
    bool seen_default = false;
    for (const ArgSpec& a : proc.args) {
        if (a.def) {
            seen_default = true;
            if (a.type != VariantType::any && a.def->type() != a.type &&
                !(a.type == VariantType::real && a.def->type() == VariantType::integer))
                return fmt::format("{}: valor por defecto de «{}» de otro tipo", proc.name, a.name);
        } else if (seen_default) {
            return fmt::format("{}: «{}» sin valor por defecto detrás de uno con él", proc.name, a.name);
        }
    }
    procs_.push_back(std::move(proc));
    handlers_.push_back(std::move(handler));
    // A live link gets a new table rather than a change to the old one, which the I/O thread may
    // be reading. Without a link nothing is needed: host() and join() build theirs from procs_.
    if (impl_) {
        auto t = std::make_shared<Table>();
        t->procs = procs_;
        for (size_t i = 0; i < procs_.size(); ++i) t->index.emplace(procs_[i].name, i);
        std::lock_guard lock(impl_->mu);
        impl_->table = std::move(t);
    }
    return {};
}

// An unknown name changes nothing. Names are unique, so the move happens at most once. The table
// stays as it is, since the I/O thread doesn't use the handlers.
void Multiplayer::set_handler(std::string_view name, Handler handler) {
    for (size_t i = 0; i < procs_.size(); ++i)
        if (procs_[i].name == name) handlers_[i] = std::move(handler);
}

const Procedure* Multiplayer::find_procedure(std::string_view name) const {
    for (const Procedure& p : procs_)
        if (p.name == name) return &p;
    return nullptr;
}

namespace {
std::shared_ptr<const Table> make_table(const std::vector<Procedure>& procs) {
    auto t = std::make_shared<Table>();
    t->procs = procs;
    for (size_t i = 0; i < procs.size(); ++i) t->index.emplace(procs[i].name, i);
    return t;
}
}  // namespace

std::string Multiplayer::host(int port, const NetLimits& limits, std::string bind_address) {
    if (port < 0 || port > 65535) return fmt::format("puerto no válido: {}", port);
    auto impl = std::make_unique<Impl>();
    impl->server = true;
    impl->limits = limits;
    impl->table = make_table(procs_);
    impl->budget.emplace(limits.console_lines, limits.console_window_s);
    // Done before close(), so a failure here leaves the current link as it was. The new thread
    // isn't running yet, which is why listen() and bound_port() may touch the acceptor from this
    // one.
    std::string err = impl->listen(port, bind_address);
    if (!err.empty()) return err;
    close();
    impl_ = std::move(impl);
    port_ = impl_->bound_port();
    impl_->start_thread();
    asio::post(impl_->io, [i = impl_.get()] {
        i->arm_summary();
        i->accept_next();
    });
    server_ = true;
    id_ = SERVER_PEER;
    status_ = LinkStatus::connected;
    peers_.clear();
    return {};
}

// An empty return means the attempt has begun, not that it worked: the outcome comes through
// poll() as connected or failed. An address that doesn't parse is refused before the current link
// is closed.
std::string Multiplayer::join(std::string_view url, const ClientOptions& options) {
    auto parsed = parse_url(url);
    if (!parsed) return fmt::format("dirección no válida: {}", url);
    close();
    impl_ = std::make_unique<Impl>();
    impl_->table = make_table(procs_);
    impl_->budget.emplace(impl_->limits.console_lines, impl_->limits.console_window_s);
    impl_->server_addr = parsed->host;  // set before the thread starts, read by both
    impl_->start_thread();
    asio::post(impl_->io, [i = impl_.get(), u = *parsed, options] {
        i->arm_summary();
        i->connect(u, options);
    });
    server_ = false;
    id_ = 0;
    status_ = LinkStatus::connecting;
    peers_.clear();
    return {};
}

// Blocks until the I/O thread has ended. Items not yet polled go with the Impl, and on_event_
// isn't called. Procedures and handlers stay for the next link.
void Multiplayer::close() {
    if (impl_) {
        impl_->stop();
        impl_.reset();
    }
    status_ = LinkStatus::disconnected;
    server_ = false;
    id_ = 0;
    port_ = 0;
    peers_.clear();
    addresses_.clear();
}

void Multiplayer::poll() {
    if (!impl_) return;
    std::vector<Item> items;
    {
        std::lock_guard lock(impl_->mu);
        // Taken out in one go, so handlers run without the lock and the I/O thread can keep
        // filling the inbox. What arrives during the loop waits for the next poll().
        items.swap(impl_->inbox);
    }
    Impl* owner = impl_.get();
    for (Item& it : items) {
        // A handler may close or reopen the link: what is left belongs to the old one.
        if (impl_.get() != owner) return;
        if (it.is_event) {
            const NetEvent& e = it.event;
            switch (e.kind) {
                case NetEvent::Kind::connected:
                    status_ = LinkStatus::connected;
                    id_ = it.self_id;
                    break;
                case NetEvent::Kind::failed:
                case NetEvent::Kind::server_gone:
                    status_ = LinkStatus::disconnected;
                    id_ = 0;
                    peers_.clear();
                    addresses_.clear();
                    break;
                case NetEvent::Kind::peer_joined:
                    if (std::find(peers_.begin(), peers_.end(), e.peer) == peers_.end()) peers_.push_back(e.peer);
                    // Filled on the server, where print_for() looks the key up; a client's notices
                    // carry no address.
                    if (!it.address.empty()) addresses_[e.peer] = it.address;
                    break;
                case NetEvent::Kind::peer_left:
                    std::erase(peers_, e.peer);
                    break;
            }
            if (on_event_) on_event_(e);
            // Its leaving line has been printed by now.
            if (e.kind == NetEvent::Kind::peer_left && impl_.get() == owner) addresses_.erase(e.peer);
            if (e.kind == NetEvent::Kind::connected) {
                for (int p : it.known) {
                    if (impl_.get() != owner) return;
                    if (std::find(peers_.begin(), peers_.end(), p) == peers_.end()) peers_.push_back(p);
                    if (on_event_) on_event_({NetEvent::Kind::peer_joined, p, {}});
                }
            }
            continue;
        }
        if (it.proc >= handlers_.size() || !handlers_[it.proc]) continue;
        sender_ = it.sender;
        Handler h = handlers_[it.proc];  // a copy: the handler may register more
        h(it.sender, it.args);
        sender_ = 0;
    }
}

std::string Multiplayer::call(std::string_view name, VariantList args, int target) {
    const Procedure* p = find_procedure(name);
    if (!p) return fmt::format("procedimiento desconocido: {}", name);
    if (args.size() > 255) return fmt::format("{}: demasiados argumentos", name);
    // This copy serves the check alone: args is sent as given, so missing defaults come from the
    // receiver's declaration.
    VariantList checked = args;
    std::string err = check_args(*p, checked);
    if (!err.empty()) return err;
    if (target < 0) return fmt::format("{}: destino no válido {}", name, target);
    // Mistakes in the call are reported even offline, but sending without a link is silent. An
    // empty return therefore doesn't mean that the call was delivered.
    if (!impl_ || status_ != LinkStatus::connected) return {};
    if (target == id_) return {};  // a call never runs on its sender
    if (p->to_server && server_) return {};
    if (p->to_server && target == TARGET_ALL) target = SERVER_PEER;
    if (p->to_server && target != SERVER_PEER) return fmt::format("{}: solo va al servidor", name);
    wire::Call c;
    c.channel = uint8_t(p->channel);
    c.delivery = uint8_t(p->delivery);
    c.sender = uint32_t(id_);
    c.target = uint32_t(target);
    c.name = p->name;
    c.args = std::move(args);
    Bytes bytes = wire::encode_call(c);
    // The bound is the receiver's, where a bigger message would end the link. Clients read up to
    // CLIENT_MAX_MESSAGE. For the server's bound a client uses the max_message in its own limits,
    // which join() leaves at the default.
    size_t limit = server_ ? CLIENT_MAX_MESSAGE : impl_->limits.max_message;
    if (bytes.size() > limit) return fmt::format("{}: mensaje de {} bytes, demasiado grande", name, bytes.size());
    Message m = std::make_shared<const Bytes>(std::move(bytes));
    bool droppable = p->delivery != Delivery::reliable;
    // The posted work may hold a plain pointer, because close() joins the thread before it
    // destroys the Impl.
    Impl* i = impl_.get();
    if (server_)
        asio::post(i->io, [i, target, m, droppable] { i->server_send(target, m, droppable); });
    else
        asio::post(i->io, [i, m, droppable] { i->client_send(m, droppable); });
    return {};
}

// Prints a line on a peer's account, against the same budget as the network's own lines about it.
// A client books everything under its server. A server uses the peer's address key, or the id as
// text when none is kept.
void Multiplayer::print_for(int peer, std::string_view line) {
    if (!impl_) {
        print_line(clean_text(line, CONSOLE_CAP));
        return;
    }
    std::string key;
    if (!server_) {
        key = impl_->server_addr;
    } else if (auto it = addresses_.find(peer); it != addresses_.end()) {
        key = it->second;
    } else {
        key = std::to_string(peer);
    }
    impl_->report(key, std::string(line));
}

// Posted, so the peer stays in peers_ until its peer_left event is polled. On a client this does
// nothing, nor does an id that has already left.
void Multiplayer::disconnect_peer(int peer) {
    if (!impl_ || !server_) return;
    Impl* i = impl_.get();
    asio::post(i->io, [i, peer] { i->drop_peer(peer); });
}

// The counters are read one by one while the I/O thread may be changing them, so they can be
// moments apart. They live in the Impl and start from zero with a new link.
NetStats Multiplayer::stats() const {
    NetStats s;
    if (!impl_) return s;
    s.bytes_in = impl_->bytes_in;
    s.bytes_out = impl_->bytes_out;
    s.calls_in = impl_->calls_in;
    s.dropped = impl_->dropped;
    s.io_cpu_s = impl_->cpu_seconds();
    return s;
}

}  // namespace eng
