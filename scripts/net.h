#pragma once
// The network layer: dedicated server, host that also plays, client.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node.h"
#include "core/task.h"

namespace eng {
class Multiplayer;
struct NetEvent;
}  // namespace eng

namespace vq {

class main;
class car;

class net : public eng::Node {
public:
    static constexpr int DEFAULT_PORT = 30120;
    // Where a server listens: every interface unless set (tests keep to loopback).
    static inline std::string bind_address;

    net();
    ~net() override;

    vq::main* main = nullptr;

    int PORT = DEFAULT_PORT;
    std::string my_name;
    bool online = false;
    bool dedicated = false;
    // Peer id to the avatar of another player.
    std::map<int, eng::NodeHandle> remotes;

    // Opens the game server on PORT; the empty text on success, else the error text.
    std::string host(bool is_dedicated);
    // The empty text when connecting has started, else the error text.
    std::string join(const std::string& addr, const std::vector<std::string>& backups);
    // Listens up to `seconds` for a game announced on the home network and puts
    // its address and port ("host:port") in `found`, or the empty text; frames go
    // on while the caller awaits it.
    eng::Task find_lan(double seconds, std::string& found);
    bool can_send() const;
    // The WebSocket address of a server address as typed or found.
    std::string server_url(const std::string& addr) const;

    void send_rob(int spot, int64_t loot);
    void send_car_exit(car* c);
    void send_feat(const std::string& text);
    void send_punch(const eng::Vec3& pos);
    void send_shot(const eng::Vec3& from, const eng::Vec3& to, int victim, double dmg);
    void send_skin(const std::string& code);
    void on_my_down();

    void _process(double delta) override;

private:
    void _on_event(const eng::NetEvent& ev);

    std::unique_ptr<eng::Multiplayer> link_;
};

}  // namespace vq
