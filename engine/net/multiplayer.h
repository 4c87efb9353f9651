#pragma once
// The game's network link: a WebSocket server or client with named remote
// procedures. I/O runs on a worker thread; events and received calls are
// handed to the game only inside poll(), which the game calls once a frame.
//
// Peers: the server is 1, clients get 2, 3, ... in order of arrival and an id
// is never given twice in a run. Clients talk to each other only through the
// server, which stamps the real sender on every relayed call, checks every
// message against the procedure table and drops what does not fit.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/variant.h"

namespace eng {

inline constexpr int SERVER_PEER = 1;
inline constexpr int TARGET_ALL = 0;      // every other peer
inline constexpr int VOICE_CHANNEL = 2;   // counted against the voice cap, not the call cap

enum class LinkStatus : uint8_t { disconnected, connecting, connected };

// Over TCP everything arrives in order; "unreliable" calls are dropped for a
// peer whose outgoing queue is backed up, reliable ones never are.
enum class Delivery : uint8_t { reliable, unreliable, unreliable_ordered };

struct ArgSpec {
    ArgSpec(std::string n, VariantType t = VariantType::any) : name(std::move(n)), type(t) {}
    ArgSpec(std::string n, VariantType t, Variant d) : name(std::move(n)), type(t), def(std::move(d)) {}

    std::string name;
    VariantType type = VariantType::any;  // real arguments also take whole numbers
    std::optional<Variant> def;           // only trailing arguments may have one
};

struct Procedure {
    std::string name = {};  // 1 to 64 bytes
    std::vector<ArgSpec> args = {};
    Delivery delivery = Delivery::reliable;
    int channel = 0;           // 0 to 255
    bool from_server = false;  // honoured only when peer 1 sent it (clients' copies are dropped)
    bool to_server = false;    // runs only on the server, never relayed to clients
};

struct NetEvent {
    enum class Kind : uint8_t { connected, failed, server_gone, peer_joined, peer_left };
    Kind kind = Kind::connected;
    int peer = 0;       // joined or left peer
    std::string text;   // why a connection failed or ended (for the console)
};

// Per-peer caps a server enforces; the defaults leave normal play untouched.
struct NetLimits {
    size_t max_message = 64 * 1024;        // bigger: the peer is disconnected
    double calls_per_s = 100.0;            // other channels
    double voice_per_s = 25.0;             // VOICE_CHANNEL
    double burst_s = 2.0;                  // bucket depth, in seconds of the rate
    int strikes_to_kick = 10;              // malformed or over-cap messages within strike_window_s
    double strike_window_s = 10.0;
    size_t unreliable_queue = 256 * 1024;  // outgoing bytes above which unreliable calls are dropped
    size_t max_queue = 8 * 1024 * 1024;    // outgoing bytes above which the peer is disconnected
    // Handshakes under way: one address holds at most its own few slots, and
    // the total is far above that, so idle sockets never lock others out.
    double handshake_timeout_s = 3.0;
    int pending_per_address = 4;
    int max_pending = 256;
    // Console lines one remote address may cause per window, across reconnects;
    // the rest are counted and summed up once a window.
    int console_lines = 20;
    double console_window_s = 60.0;
};

struct ClientOptions {
    std::string ca_file;              // extra trust for wss (tests); the system store is always used
    double connect_timeout_s = 10.0;  // resolve + connect + TLS + upgrade
};

struct NetStats {
    uint64_t bytes_in = 0;   // WebSocket payload bytes
    uint64_t bytes_out = 0;
    uint64_t calls_in = 0;   // accepted calls (relayed or run here)
    uint64_t dropped = 0;    // malformed, over a cap, or for a backed-up peer
    double io_cpu_s = 0.0;   // CPU time used by the I/O thread so far
};

class Multiplayer {
public:
    // sender: the peer id that made the call; args: complete (defaults filled in), checked.
    using Handler = std::function<void(int sender, const VariantList& args)>;
    using EventHandler = std::function<void(const NetEvent&)>;

    Multiplayer();
    ~Multiplayer();
    Multiplayer(const Multiplayer&) = delete;
    Multiplayer& operator=(const Multiplayer&) = delete;

    // Procedures are the same table on every peer; register them before host/join.
    // Error text for a bad declaration (empty name, duplicate, default gap).
    std::string add_procedure(Procedure proc, Handler handler = {});
    void set_handler(std::string_view name, Handler handler);
    void set_event_handler(EventHandler handler) { on_event_ = std::move(handler); }

    // Listens on every interface (bind_address empty) or one address. Port 0
    // picks a free port (see port()). Error text when the port cannot be opened.
    std::string host(int port, const NetLimits& limits = {}, std::string bind_address = {});
    // ws://host[:port][/path] or wss://... Error text only for an address that
    // cannot be used; the outcome arrives later as connected or failed.
    std::string join(std::string_view url, const ClientOptions& options = {});
    // Closes the link; no events follow. Safe to call at any time.
    void close();

    // Delivers what arrived since the last poll: events, then calls, in order.
    void poll();

    LinkStatus status() const { return status_; }
    bool is_server() const { return server_; }
    int id() const { return id_; }                   // 1 on a server, own id once connected, else 0
    const std::vector<int>& peers() const { return peers_; }  // other peers known (client: 1 included)
    int port() const { return port_; }               // the listening port of a server

    // Sends to every other peer (TARGET_ALL) or one. Error text for an unknown
    // procedure or arguments that do not fit it; nothing is sent without a link.
    std::string call(std::string_view name, VariantList args, int target = TARGET_ALL);

    // The peer whose call is running inside poll(), else 0.
    int sender() const { return sender_; }

    // Prints a console line a peer caused, counted against its address's line
    // budget (a client counts everything against its server) and cleaned.
    void print_for(int peer, std::string_view line);

    void disconnect_peer(int peer);  // server only
    // Server: the address a peer connects from (its console budget key), else empty.
    std::string peer_address(int peer) const {
        auto it = addresses_.find(peer);
        return it != addresses_.end() ? it->second : std::string();
    }
    NetStats stats() const;

    const Procedure* find_procedure(std::string_view name) const;

    struct Impl;

private:
    void deliver(int sender, const std::string& name, VariantList& args);

    std::unique_ptr<Impl> impl_;
    std::vector<Procedure> procs_;
    std::vector<Handler> handlers_;
    EventHandler on_event_;
    LinkStatus status_ = LinkStatus::disconnected;
    bool server_ = false;
    int id_ = 0;
    int port_ = 0;
    int sender_ = 0;
    std::vector<int> peers_;
    std::map<int, std::string> addresses_;  // server: peer id to its budget key
};

}  // namespace eng
