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

namespace eng {
class Multiplayer;
class UdpSocket;
struct NetEvent;
struct Datagram;
}  // namespace eng

namespace vq {

class main;
class car;

// One player's row of the online scoreboard.
struct ScoreRow {
    std::string name;
    std::string rank;
    int64_t ganado = 0;
    int wanted = 0;
};

// Where the home-network announcement goes and where the search listens.
struct LanSettings {
    std::vector<std::string> addresses{"255.255.255.255"};
    std::vector<std::string> groups{"239.255.30.120"};
    std::string listen = "0.0.0.0";
    int port = 30121;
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
    using LanSettings = vq::LanSettings;
    static inline LanSettings lan;
    // Announcing and searching on this machine only.
    static LanSettings loopback_lan(int port = LAN_PORT) { return {{"127.0.0.1"}, {}, "127.0.0.1", port}; }

    // Announces to one address ("host" or "host:port") instead of the home
    // network; false when it cannot be read.
    static bool announce_only_to(const std::string& where);

    net();
    ~net() override;

    vq::main* main = nullptr;

    int PORT = DEFAULT_PORT;
    std::string my_name;
    bool online = false;
    bool dedicated = false;
    // Peer id to the avatar of another player.
    std::map<int, eng::NodeHandle> remotes;
    // Peer id to the name its greeting gave.
    std::map<int, std::string> names;
    // Peer id to its last score row.
    std::map<int, ScoreRow> scores;

    // The address of the last join, kept for reconnecting.
    std::string last_addr;
    bool was_connected = false;
    int reconnect_n = 0;       // attempts since the link was last lost
    double reconnect_t = 0.0;  // seconds to the next attempt; 0 when none is pending
    double lan_t = 0.0;        // seconds to the next home-network announcement

    std::set<int> admins;
    bool i_am_admin = false;
    // Peers whose chat and voice are dropped (filled by the admin's mute).
    std::set<int> muted;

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

    // Trimmed, cut to CHAT_CAP characters; shown in the own log (also offline), then sent to all.
    void send_chat(const std::string& text);
    static constexpr size_t CHAT_CAP = 120;
    void send_rob(int spot, int64_t loot);
    void send_car_exit(car* c);
    void send_feat(const std::string& text);
    void send_punch(const eng::Vec3& pos);
    void send_shot(const eng::Vec3& from, const eng::Vec3& to, int victim, double dmg);
    void send_skin(const std::string& code);
    void on_my_down();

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

    std::unique_ptr<eng::Multiplayer> link_;
    // A link dropped inside its own event delivery; freed after it returns.
    std::unique_ptr<eng::Multiplayer> retired_;
    std::unique_ptr<eng::UdpSocket> announcer_;
};

}  // namespace vq
