/*
 * Keeps one multiplayer link, either listening for players or connected to a server, and passes
 * its connection events to the game as status messages. host() and join() each build a fresh link
 * and store it only once it has started, so a failed attempt leaves link_ and the flags as they
 * were. After that _process() polls the stored link, and _on_event() receives what it reports.
 */
#include "net.h"

#include <fmt/format.h>

#include "main.h"
#include "net/multiplayer.h"
#include "os/log.h"

namespace vq {

net::net() : eng::Node("Net") {}
net::~net() = default;

std::string net::server_url(const std::string& addr) const {
    size_t a = addr.find_first_not_of(" \t\r\n");
    size_t b = addr.find_last_not_of(" \t\r\n");
    std::string s = a == std::string::npos ? std::string() : addr.substr(a, b - a + 1);
    if (s.find("://") != std::string::npos) return s;
    if (s.find(':') != std::string::npos) return "ws://" + s;
    return fmt::format("ws://{}:{}", s, PORT);
}

std::string net::host(bool is_dedicated) {
    auto link = std::make_unique<eng::Multiplayer>();
    if (!link->host(PORT, {}, bind_address).empty())
        return fmt::format("No se pudo abrir el puerto {} (¿ya hay un servidor abierto?)", PORT);
    link->set_event_handler([this](const eng::NetEvent& ev) { _on_event(ev); });
    link_ = std::move(link);
    dedicated = is_dedicated;
    online = true;
    return {};
}

std::string net::join(const std::string& addr, const std::vector<std::string>&) {
    std::string url = server_url(addr);
    auto link = std::make_unique<eng::Multiplayer>();
    // A blank address is refused here, because server_url() would turn it into a URL with no host.
    if (addr.find_first_not_of(" \t\r\n") == std::string::npos || !link->join(url).empty())
        return "Dirección de servidor no válida";
    eng::print_line("[red] conectando a " + url);
    link->set_event_handler([this](const eng::NetEvent& ev) { _on_event(ev); });
    link_ = std::move(link);
    online = true;
    return {};
}

void net::_on_event(const eng::NetEvent& ev) {
    if (!main) return;
    if (ev.kind == eng::NetEvent::Kind::connected)
        main->on_net_status("Conectado a Devazo Voruvu online", true);
    else if (ev.kind == eng::NetEvent::Kind::failed || ev.kind == eng::NetEvent::Kind::server_gone)
        main->on_net_status("No se pudo conectar con el servidor", false);
}

void net::_process(double) {
    if (link_) link_->poll();
}

eng::Task net::find_lan(double, std::string& found) {
    found.clear();
    co_return;
}

// join() sets online while the link is still connecting, so the link's own status has to agree
// too.
bool net::can_send() const { return online && link_ && link_->status() == eng::LinkStatus::connected; }

void net::send_rob(int, int64_t) {}
void net::send_car_exit(car*) {}
void net::send_feat(const std::string&) {}
void net::send_punch(const eng::Vec3&) {}
void net::send_shot(const eng::Vec3&, const eng::Vec3&, int, double) {}
void net::send_skin(const std::string&) {}
void net::on_my_down() {}

}  // namespace vq
