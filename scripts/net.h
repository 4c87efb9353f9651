#pragma once
// The network layer: dedicated server, host that also plays, client.
#include <map>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node.h"
#include "core/task.h"

namespace vq {

class main;
class car;

class net : public eng::Node {
public:
    static constexpr int DEFAULT_PORT = 30120;

    net() : eng::Node("Net") {}
    ~net() override;

    vq::main* main = nullptr;

    int PORT = DEFAULT_PORT;
    std::string my_name;
    // Peer id to the avatar of another player.
    std::map<int, eng::NodeHandle> remotes;

    // Opens the game server on PORT; the empty text on success, else the error text.
    std::string host(bool dedicated);
    // The empty text when connecting has started, else the error text.
    std::string join(const std::string& addr, const std::vector<std::string>& backups);
    // Listens up to `seconds` for a game announced on the home network and puts
    // its address and port ("host:port") in `found`, or the empty text; frames go
    // on while the caller awaits it.
    eng::Task find_lan(double seconds, std::string& found);
    bool can_send() const;
    bool is_hosting() const { return hosting_; }

    void send_rob(int spot, int64_t loot);
    void send_car_exit(car* c);
    void send_feat(const std::string& text);
    void send_punch(const eng::Vec3& pos);
    void send_shot(const eng::Vec3& from, const eng::Vec3& to, int victim, double dmg);
    void send_skin(const std::string& code);
    void on_my_down();

private:
    bool hosting_ = false;
};

}  // namespace vq
