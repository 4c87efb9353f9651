#include "online/net.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "root/main.h"
#include "net/multiplayer.h"
#include "net/udp.h"
#include "os/files.h"
#include "os/hash.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "people/player.h"

namespace vq {

namespace {
constexpr eng::Color GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color ORANGE{1.0f, 0.65f, 0.25f};
constexpr eng::Color RED{1.0f, 0.4f, 0.35f};
constexpr eng::Color GREY{0.7f, 0.7f, 0.7f};
constexpr size_t NAME_CAP = 20;
constexpr size_t KEY_MIN = 16;
constexpr size_t KEY_BYTES = 18;
// A key file is one short line; a longer one is damaged.
constexpr size_t KEY_FILE_CAP = 4096;

std::string trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

}  // namespace

net::net() : eng::Node("Net") {}
net::~net() = default;

std::string net::server_url(const std::string& addr) const {
    std::string s = trimmed(addr);
    if (s.find("://") != std::string::npos) return s;
    if (s.find(':') != std::string::npos) return "ws://" + s;
    return fmt::format("ws://{}:{}", s, PORT);
}

std::unique_ptr<eng::Multiplayer> net::_make_link() {
    auto link = std::make_unique<eng::Multiplayer>();
    link->add_procedure({"ev_hello", {{"n", eng::VariantType::text}, {"sk", eng::VariantType::text, ""}}},
                        [this](int sender, const eng::VariantList& a) {
                            // A line break in a name would forge console lines of its own, a
                            // direction override would show it reversed in every list.
                            std::string n = trimmed(eng::clean_text(trimmed(a[0].as_text()), NAME_CAP));
                            if (n.empty()) return;
                            names[sender] = n;
                            if (dedicated && link_)
                                link_->print_for(sender, fmt::format("[servidor] {} se llama {}", sender, n));
                        });
    _add_chat(*link);
    const eng::Multiplayer* raw = link.get();
    link->set_event_handler([this, raw](const eng::NetEvent& ev) { _on_event(raw, ev); });
    return link;
}

std::string net::host(bool is_dedicated) {
    auto link = _make_link();
    if (!link->host(PORT, {}, bind_address).empty())
        return fmt::format("No se pudo abrir el puerto {} (¿ya hay un servidor abierto?)", PORT);
    link_ = std::move(link);
    dedicated = is_dedicated;
    online = true;

    ensure_key();
    if (dedicated) {
        eng::print_line("[servidor] clave de admin guardada en " + key_path());
    } else {
        i_am_admin = true;
        admins.insert(eng::SERVER_PEER);
    }

    auto sock = std::make_unique<eng::UdpSocket>();
    // Any free port: the announcement goes out from it, nothing is read.
    std::string err = sock->open(0, lan.listen);
    if (err.empty())
        announcer_ = std::move(sock);
    else
        eng::print_line("[red] sin anuncio en la red de casa: " + err);
    lan_t = 0.0;
    return {};
}

std::string net::join(const std::string& addr, const std::vector<std::string>&) {
    last_addr = addr;
    std::string url = server_url(addr);
    auto link = _make_link();
    if (trimmed(addr).empty() || !link->join(url).empty()) return "Dirección de servidor no válida";
    eng::print_line("[red] conectando a " + url);
    if (link_) retired_ = std::move(link_);
    link_ = std::move(link);
    online = true;
    return {};
}

void net::_on_event(const eng::Multiplayer* from, const eng::NetEvent& ev) {
    // What a dropped link still delivers is past.
    if (!from || from != link_.get()) return;
    switch (ev.kind) {
        case eng::NetEvent::Kind::connected: {
            was_connected = true;
            if (reconnect_n > 0 && main && main->hud)
                main->hud->big_screen("DE VUELTA ONLINE", "Conexión recuperada", GREEN);
            reconnect_n = 0;
            if (main) main->on_net_status("Conectado a Devazo Voruvu online", true);
            break;
        }
        case eng::NetEvent::Kind::failed: _lose("No se pudo conectar con el servidor"); break;
        case eng::NetEvent::Kind::server_gone: _lose("Se ha caído la conexión con el servidor"); break;
        case eng::NetEvent::Kind::peer_joined: _on_peer_joined(ev.peer); break;
        case eng::NetEvent::Kind::peer_left: _on_peer_left(ev.peer); break;
    }
}

void net::_on_peer_joined(int id) {
    if (dedicated) {
        // Counted against the newcomer's address: reconnecting in a loop floods nothing.
        link_->print_for(id, fmt::format("[servidor] entra el jugador {} · conectados: {}", id, link_->peers().size()));
        return;
    }
    std::string look = main && main->player ? main->look_code() : std::string();
    link_->call("ev_hello", {my_name, look}, id);
}

void net::_on_peer_left(int id) {
    auto nm = names.find(id);
    std::string who = nm != names.end() ? nm->second : std::to_string(id);
    if (dedicated) link_->print_for(id, fmt::format("[servidor] sale {} · conectados: {}", who, link_->peers().size()));
    auto r = remotes.find(id);
    if (r != remotes.end()) {
        if (eng::Node* n = r->second.get()) n->queue_free();
        remotes.erase(r);
    }
    if (nm != names.end() && main && main->hud) main->hud->add_chat(fmt::format("{} se ha ido", who), GREY);
    names.erase(id);
    scores.erase(id);
    if (link_->is_server()) admins.erase(id);
}

void net::_drop_avatars() {
    for (auto& [id, h] : remotes)
        if (eng::Node* n = h.get()) n->queue_free();
    remotes.clear();
}

void net::_lose(const std::string& text) {
    online = false;
    retired_ = std::move(link_);
    _drop_avatars();
    // Rows of players this peer can no longer hear from would stay on the scoreboard.
    names.clear();
    scores.clear();
    hud* h = main ? main->hud.get() : nullptr;
    if (was_connected && !last_addr.empty() && reconnect_n < RECONNECT_MAX) {
        reconnect_t = RECONNECT_DELAY;
        if (h)
            h->add_feed(fmt::format("Conexión perdida · reconectando en 5 s ({}/{})…", reconnect_n + 1, RECONNECT_MAX),
                        ORANGE);
        return;
    }
    if (main) main->on_net_status(text + " · sigues en modo un jugador", false);
    if (h) h->big_screen("SIN CONEXIÓN", text + ". Estás jugando solo: vuelve al menú y pulsa JUGAR ONLINE.", RED);
}

void net::_process(double delta) {
    if (link_) link_->poll();
    retired_.reset();
    if (reconnect_t > 0.0) {
        reconnect_t -= delta;
        if (reconnect_t <= 0.0) {
            reconnect_t = 0.0;
            ++reconnect_n;
            if (!join(last_addr).empty()) _lose("No se pudo conectar con el servidor");
        }
    }
    if (announcer_ && link_ && link_->is_server()) {
        lan_t -= delta;
        if (lan_t <= 0.0) {
            lan_t = 1.0;
            _announce();
        }
    }
}

bool net::announce_only_to(const std::string& where) {
    std::string host = where;
    int port = LAN_PORT;
    size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        host = where.substr(0, colon);
        std::string_view p = std::string_view(where).substr(colon + 1);
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
        if (ec != std::errc() || end != p.data() + p.size() || port < 1 || port > 65535) return false;
    }
    if (host.empty()) return false;
    lan.addresses = {host};
    lan.groups.clear();
    lan.port = port;
    if (host.starts_with("127.")) lan.listen = host;
    return true;
}

std::string net::lan_announcement() const { return fmt::format("{}{}", LAN_MAGIC, PORT); }

void net::_announce() {
    std::string msg = lan_announcement();
    eng::AnnounceTargets to;
    to.addresses = lan.addresses;
    to.groups = lan.groups;
    announcer_->announce({reinterpret_cast<const uint8_t*>(msg.data()), msg.size()}, lan.port, to);
}

std::string net::lan_address(const eng::Datagram& d) {
    std::string_view text(reinterpret_cast<const char*>(d.data.data()), d.data.size());
    if (!text.starts_with(LAN_MAGIC) || d.address.empty()) return {};
    // Only a plain port: anything else would be read as another host to join.
    std::string_view p = text.substr(LAN_MAGIC.size());
    if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    int port = 0;
    std::from_chars(p.data(), p.data() + p.size(), port);
    if (port < 1 || port > 65535) return {};
    return fmt::format("{}:{}", d.address, port);
}

eng::Task net::find_lan(double seconds, std::string& found) {
    found.clear();
    eng::UdpSocket sock;
    if (!sock.open(lan.port, lan.listen).empty()) co_return;
    for (const auto& g : lan.groups) sock.join_group(g);
    double spent = 0.0;
    while (found.empty() && spent < seconds) {
        co_await tree()->next_frame();
        spent += tree()->real_delta();
        while (auto d = sock.receive()) {
            std::string a = lan_address(*d);
            if (!a.empty()) found = a;
        }
    }
}

bool net::can_send() const { return online && link_ && link_->status() == eng::LinkStatus::connected; }

int net::player_count() const { return dedicated ? 0 : static_cast<int>(remotes.size()) + 1; }

std::string net::key_path() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(eng::user_path(ADMIN_KEY_PATH), ec);
    return ec ? eng::user_path(ADMIN_KEY_PATH) : p.lexically_normal().string();
}

std::string net::local_key() const {
    eng::TextFile f = eng::read_text_capped(key_path(), KEY_FILE_CAP);
    return f.state == eng::FileState::ok ? trimmed(f.text) : std::string();
}

std::string net::ensure_key() {
    std::string key = local_key();
    if (key.size() >= KEY_MIN) return key;
    // A damaged key file is set aside before a new key replaces it.
    if (eng::read_text_capped(key_path(), KEY_FILE_CAP).state == eng::FileState::damaged) {
        std::string to;
        if (std::string err = eng::set_aside_damaged(key_path(), &to); !err.empty()) {
            eng::print_line("[servidor] la clave de admin está dañada y no se puede apartar: " + err);
            return {};
        }
        eng::print_line("[servidor] clave de admin dañada guardada aparte como " + to);
    }
    key = eng::secure_random_hex(KEY_BYTES);
    if (key.empty()) {
        eng::print_line("[servidor] no se pudo crear la clave de admin");
        return {};
    }
    std::string err = eng::write_file_safely(key_path(), key + "\n", true);
    if (!err.empty()) eng::print_line("[servidor] no se pudo guardar la clave de admin: " + err);
    return key;
}

// ---- chat ----------------------------------------------------------------------

namespace {
constexpr eng::Color CHAT_OWN{1.0f, 0.95f, 0.6f};
constexpr eng::Color CHAT_WHITE{1.0f, 1.0f, 1.0f};

}  // namespace

void net::_add_chat(eng::Multiplayer& link) {
    link.add_procedure({"ev_chat", {{"text", eng::VariantType::text}}},
                       [this](int sender, const eng::VariantList& a) { _on_chat(sender, a[0].as_text()); });
}

void net::send_chat(const std::string& text) {
    std::string t = eng::clean_text(trimmed(text), CHAT_CAP);
    if (t.empty()) return;
    if (main && main->hud) main->hud->add_chat(fmt::format("{}: {}", my_name, t), CHAT_OWN);
    if (can_send()) link_->call("ev_chat", {t});
}

void net::_on_chat(int sender, const std::string& text) {
    // Every chat line is plain chat, whatever it begins with: feats have their own way.
    // A line break or escape code in a peer's text would forge lines of its own.
    std::string t = eng::clean_text(text, CHAT_CAP);
    auto nm = names.find(sender);
    if (dedicated) {
        eng::printf_line("[chat] {}: {}", nm != names.end() ? nm->second : std::to_string(sender), t);
        return;
    }
    if (muted.count(sender)) return;
    hud* h = main ? main->hud.get() : nullptr;
    if (!h) return;
    std::string who = nm != names.end() ? nm->second : fmt::format("Jugador {}", sender);
    bool admin = admins.count(sender) > 0;
    h->add_chat(fmt::format("{}{}: {}", who, admin ? " [ADMIN]" : "", t), admin ? ui::GOLD : CHAT_WHITE);
}

void net::send_rob(int, int64_t) {}
void net::send_car_exit(car*) {}
void net::send_feat(const std::string&) {}
void net::send_punch(const eng::Vec3&) {}
void net::send_shot(const eng::Vec3&, const eng::Vec3&, int, double) {}
void net::send_skin(const std::string&) {}
void net::on_my_down() {}

}  // namespace vq
