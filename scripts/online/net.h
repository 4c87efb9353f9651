#pragma once
// The network layer: dedicated server, host that also plays, client.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/math.h"
#include "core/node.h"
#include "core/task.h"
#include "net/variant.h"

namespace eng {
class Multiplayer;
struct Procedure;
class UdpSocket;
struct NetEvent;
struct Datagram;
}  // namespace eng

namespace vq {

class main;
class car;
class remote_player;

// One player's row of the online scoreboard.
struct ScoreRow {
    std::string name;
    std::string rank;
    int64_t ganado = 0;
    int wanted = 0;
    bool own = false;  // the local player's own row
};

// One entry of a dedicated server's ranking.
struct TopEntry {
    std::string name;
    int64_t ganado = 0;
};

// Where the home-network announcement goes and where the search listens.
struct LanSettings {
    std::vector<std::string> addresses{"255.255.255.255"};
    std::vector<std::string> groups{"239.255.30.120"};
    std::string listen = "0.0.0.0";
    int port = 30121;
};

// The one box inside which a peer's positions are believed: the city, the
// coast and the island with 100 m to spare, from below the sea floor to above
// the helicopter ceiling (150 m) and the BASE jumps (165 m).
struct WorldBox {
    float x0, x1, y0, y1, z0, z1;
    bool contains(const eng::Vec3& p) const {
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1 && p.z >= z0 && p.z <= z1;
    }
};

class net : public eng::Node {
public:
    static constexpr int DEFAULT_PORT = 30120;
    static constexpr int LAN_PORT = 30121;
    static constexpr const char* LAN_GROUP = "239.255.30.120";
    static constexpr std::string_view LAN_MAGIC = "ROZUDUROREV|";
    static constexpr int RECONNECT_MAX = 6;
    static constexpr double RECONNECT_DELAY = 5.0;
    static constexpr const char* ADMIN_KEY_PATH = "admin_clave.txt";

    // Where a server listens: every interface unless set (tests keep to loopback).
    static inline std::string bind_address;
    // Text without its leading and trailing blanks (spaces, tabs, line ends).
    static std::string trimmed(std::string_view s);
    using LanSettings = vq::LanSettings;
    static inline LanSettings lan;
    // Announcing and searching on this machine only.
    static LanSettings loopback_lan(int port = LAN_PORT) { return {{"127.0.0.1"}, {}, "127.0.0.1", port}; }

    // Announces to one address ("host" or "host:port") instead of the home
    // network; false when it cannot be read.
    static bool announce_only_to(const std::string& where);

    // Sea walls at x -262 and 902 and z 1396, the city's back wall at z -8.
    static constexpr WorldBox WORLD_BOX{-362.0f, 1002.0f, -20.0f, 200.0f, -108.0f, 1496.0f};
    static constexpr double STATE_EVERY = 0.05;
    // A dedicated server's console names a greeting at most this often per peer.
    static constexpr uint64_t HELLO_LOG_MS = 1000;

    // Every remote procedure of the game, the same table on every peer.
    static std::vector<eng::Procedure> procedures();
    // A vehicle as named on the wire: -1 on foot, a parked car's index, -2 any other.
    static int net_car_id(const car* c);

    net();
    ~net() override;

    vq::main* main = nullptr;

    int PORT = DEFAULT_PORT;
    std::string my_name;
    bool online = false;
    bool dedicated = false;
    // Peer id to the avatar of another player.
    std::map<int, eng::Weak<remote_player>> remotes;
    // Peer id to the name its greeting gave.
    std::map<int, std::string> names;
    // Peer id to its last score row.
    std::map<int, ScoreRow> scores;
    // Parked car index to where a player last left it (position, yaw); never cleared.
    std::map<int, std::pair<eng::Vec3, float>> moved_cars;
    // The vehicle the local player sat in at the last frame sent; none on foot.
    eng::Weak<car> seen_vehicle;
    double score_t = 0.0;
    double state_t = 0.0;
    // The last player whose punch or shot hurt the local player (0: none), and
    // when, in seconds since the program started: the knock-out bounty's addressee.
    int last_hit_from = 0;
    double last_hit_t = 0.0;
    // Peer id to when this player hurt it, one entry per hit; a bounty spends one.
    std::map<int, std::vector<double>> hurt_log;
    // Per sender: when its last punch counted, and its shot-damage bucket (level, when).
    std::map<int, double> punch_ok_t;
    std::map<int, std::pair<double, double>> shot_bucket;

    // The address of the last join, kept for reconnecting.
    std::string last_addr;
    bool was_connected = false;
    int reconnect_n = 0;       // attempts since the link was last lost
    double reconnect_t = 0.0;  // seconds to the next attempt; 0 when none is pending
    double lan_t = 0.0;        // seconds to the next home-network announcement

    std::set<int> admins;
    bool i_am_admin = false;
    // Server: wrong admin logins per peer.
    std::map<int, int> admin_fails;
    // Peers whose chat and voice are dropped (filled by the admin's mute).
    std::set<int> muted;

    // The ranking: a dedicated server's own, best first; on a client the server's last list.
    static constexpr const char* TOP_PATH = "ranking_servidor.json";
    static constexpr size_t TOP_CAP = 10;
    static constexpr double TOP_EVERY = 10.0;
    static constexpr double SCORE_EVERY = 5.0;
    // The most "ganado" a save can hold.
    static constexpr int64_t GANADO_MAX = 999'999'999'999;
    std::vector<TopEntry> top;
    bool top_dirty = false;
    double top_t = 0.0;
    // The own row and every peer's, best earner first.
    std::vector<ScoreRow> scoreboard_rows() const;
    static std::string top_path();

    // Opens the game server on PORT; the empty text on success, else the error text.
    std::string host(bool is_dedicated);
    // The empty text when connecting has started, else the error text.
    std::string join(const std::string& addr, const std::vector<std::string>& backups = {});
    // Listens up to `seconds` for a game announced on the home network and puts
    // its address and port ("host:port") in `found`, or the empty text; frames go
    // on while the caller awaits it.
    eng::Task find_lan(double seconds, std::string& found);
    bool can_send() const;
    // The local player and every avatar; a dedicated server counts none.
    int player_count() const;
    // The WebSocket address of a server address as typed or found.
    std::string server_url(const std::string& addr) const;
    // "ip:port" of a home-network announcement, or the empty text when the
    // datagram is not one or names no usable port.
    static std::string lan_address(const eng::Datagram& d);
    // The announcement this server sends.
    std::string lan_announcement() const;

    // The admin key file's text, trimmed; empty without a file.
    std::string local_key() const;
    // The admin key, made and written (owner-only) when the file holds none.
    std::string ensure_key();
    // Absolute path of the admin key file.
    static std::string key_path();

    // Online: this peer is an accepted admin; offline: the key file holds a key.
    bool is_admin() const;
    // Runs an admin command here (server, offline) or sends it to the server (connected client).
    void admin_cmd(const std::string& action, int target, const eng::Variant& arg = {});
    // Names a server behind a proxy is also reached by (the switch --publico=).
    static inline std::vector<std::string> public_names;
    // Whether an address a client dialled names this server.
    static bool names_this_server(const std::string& url);
    // Whether a client may prove its admin key to the server at url at all.
    static bool may_log_in_to(const std::string& url);
    static std::string login_proof(const std::string& key, const std::string& nonce, const std::string& url);
    static constexpr double KICK_DELAY = 0.4;
    static constexpr int ADMIN_TRIES = 3;
    static constexpr size_t ANNOUNCE_CAP = 140;
    static constexpr int64_t GIFT_MAX = 1'000'000;

    // Trimmed, cut to CHAT_CAP characters; shown in the own log (also offline), then sent to all.
    void send_chat(const std::string& text);
    static constexpr size_t CHAT_CAP = 120;
    void send_rob(int spot, int64_t loot);
    void send_car_exit(car* c);
    void send_feat(const std::string& text);
    void send_punch(const eng::Vec3& pos);
    void send_shot(const eng::Vec3& from, const eng::Vec3& to, int victim, double dmg);
    void send_skin(const std::string& code);
    // One voice packet to every other player; nothing for empty data or offline.
    void send_voice(const eng::Bytes& data, bool global);
    void on_my_down();

    // The avatar of a peer, made on its first message that makes one.
    remote_player* _avatar(int id);

    // A feat heard from `who` once the sender checks are done; `pays` is false
    // when a loot share in it must not pay (online/net_feats.cpp).
    void _feat(const std::string& who, const std::string& text, bool pays = true);
    static constexpr size_t FEAT_CAP = 110;

    void _process(double delta) override;

    // The transport in use, if any (tests and the admin tools read it).
    eng::Multiplayer* link() const { return link_.get(); }

private:
    std::unique_ptr<eng::Multiplayer> _make_link();
    void _on_event(const eng::Multiplayer* from, const eng::NetEvent& ev);
    void _on_peer_joined(int id);
    void _on_peer_left(int id);
    void _lose(const std::string& text);
    void _drop_avatars();
    void _announce();
    // The chat procedure and its receiver.
    void _add_chat(eng::Multiplayer& link);
    void _on_chat(int sender, const std::string& text);
    // The receivers of the state, greeting, look and parked-car procedures.
    void _add_world(eng::Multiplayer& link);
    void _on_hello(int sender, const std::string& name, const std::string& look);
    void _log_hello(int id);
    void _on_state(int sender, const eng::VariantList& a);
    void _on_look(int sender, const eng::VariantList& a);
    void _on_car_exit(int sender, const eng::VariantList& a);
    void _on_cars(int sender, const eng::VariantList& a);
    void _on_skin(int sender, const std::string& code);
    // The feat and robbery procedures and their receivers.
    void _add_feats(eng::Multiplayer& link);
    void _on_feat(int sender, const std::string& text);
    void _on_rob(int sender, int64_t spot, int64_t gain);
    bool _may_share(int sender, const std::string& text, size_t tag);
    void _share_loot(const std::string& who, int64_t pay, int64_t x, int64_t z, bool pays);
    void _map_mark(const std::string& who, int64_t x, int64_t z);
    // An avatar that has said where it stands, or none; makes none.
    remote_player* _placed_avatar(int id) const;
    // The voice procedure's receiver.
    void _add_voice(eng::Multiplayer& link);
    void _on_voice(int sender, const eng::Bytes& data, bool global);
    // The parked car index a peer names, or -1 when the city has no such spot.
    int _parked_index(int64_t id) const;
    bool _with_player() const;
    // The receivers of punches, shots and knock-outs.
    void _add_combat(eng::Multiplayer& link);
    void _on_punch(int sender, const eng::Vec3& pos);
    void _on_shot(int sender, const eng::VariantList& a);
    // A shot naming the local player hurts only as a fair gun could.
    void _take_shot(int sender, const eng::Vec3& from, const eng::Vec3& to, double dmg);
    void _on_ko(int sender, int64_t stars);
    void _hit_peer(int id, double now);
    void _send_frame(double delta);
    // Admin login, commands and their receivers (online/net_admin.cpp).
    void _add_admin(eng::Multiplayer& link);
    // False when the newcomer's address is refused for the run.
    bool _admin_joined(int id);
    void _admin_left(int id);
    void _tick_admin(double delta);
    void _on_challenge(const std::string& nonce);
    void _on_login(int sender, const std::string& url, const std::string& proof);
    void _run_cmd(int issuer, const std::string& action, int target, const eng::Variant& arg);
    // Runs a server-only procedure on its target: here when it is this peer, else sent.
    void _to_target(int target, const std::string& name, eng::VariantList args);
    void _to_all(const std::string& name, eng::VariantList args);
    bool _is_target(int target) const;
    std::string _who(int id) const;
    void _on_admin_proc(const std::string& name, const eng::VariantList& a);
    // Per connection: the nonce its login must sign.
    std::map<int, std::string> nonces_;
    // For the run, per address: refused (kicked or thrice wrong), wrong keys, muted.
    std::set<std::string> refused_addrs_;
    std::map<std::string, int> addr_fails_;
    std::set<std::string> muted_addrs_;
    // Kicks waiting for their notice to arrive: peer id, seconds left.
    std::vector<std::pair<int, double>> kicks_;
    // Set by a kick notice: the coming link loss starts no reconnection.
    bool kicked_ = false;
    // Scores and the ranking.
    void _add_scores(eng::Multiplayer& link);
    void _on_score(int sender, const eng::VariantList& a);
    void _on_top(int sender, const eng::VariantList& a);
    void _send_score(double delta);
    void _load_top();
    // True when the score changed the ranking.
    bool _rank(const std::string& name, int64_t ganado);
    void _tick_top(double delta);
    void _send_top(int to);
    void _save_top();
    // Set when the ranking file did not hold a ranking: it is set aside before the next write.
    bool top_damaged_ = false;
    // The name each peer's scores rank under: its greeting's at its first score.
    std::map<int, std::string> ranked_as_;

    // The name last written to a dedicated server's console per peer, and when.
    std::map<int, std::pair<std::string, uint64_t>> hello_logged_;
    // Loot shares heard per sender and heist name, and when.
    std::map<std::pair<int, std::string>, uint64_t> shares_heard_;

    std::unique_ptr<eng::Multiplayer> link_;
    // A link dropped inside its own event delivery; freed after it returns.
    std::unique_ptr<eng::Multiplayer> retired_;
    std::unique_ptr<eng::UdpSocket> announcer_;
};

}  // namespace vq
