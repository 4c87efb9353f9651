#include "net.h"

namespace vq {

net::~net() = default;

std::string net::host(bool) {
    hosting_ = true;
    return {};
}

std::string net::join(const std::string&, const std::vector<std::string>&) { return {}; }
eng::Task net::find_lan(double, std::string& found) {
    found.clear();
    co_return;
}
bool net::can_send() const { return false; }
void net::send_rob(int, int64_t) {}
void net::send_car_exit(car*) {}
void net::send_feat(const std::string&) {}
void net::send_punch(const eng::Vec3&) {}
void net::send_shot(const eng::Vec3&, const eng::Vec3&, int, double) {}
void net::send_skin(const std::string&) {}
void net::on_my_down() {}

}  // namespace vq
