/*
 * Runs one peer's online session: it hosts or joins over a link, turns remote calls into avatars,
 * chat lines and moved cars, and sends the local player's state. host() and join() build the link
 * with its procedures and handlers; _process() then polls it, and everything received comes in
 * through that poll. Events change the session state, and a lost link goes through _lose(), which
 * either arms the reconnect timer or falls back to single player. Tables keyed by peer id (names,
 * remotes, scores) are filled as messages arrive and emptied on leave or loss. A dedicated server
 * takes its own branches, since it has no player or screen. The admin key file and the LAN
 * announcement and search are handled here too.
 */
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
#include "online/remote_player.h"
#include "os/clock.h"
#include "people/character.h"
#include "people/player.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr eng::Color GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color ORANGE{1.0f, 0.65f, 0.25f};
constexpr eng::Color RED{1.0f, 0.4f, 0.35f};
constexpr eng::Color GREY{0.7f, 0.7f, 0.7f};
constexpr size_t NAME_CAP = 20;
// A stored key shorter than this counts as no key, and ensure_key() replaces it.
constexpr size_t KEY_MIN = 16;
constexpr size_t KEY_BYTES = 18;
// A key file is one short line; a longer one is damaged.
constexpr size_t KEY_FILE_CAP = 4096;

}  // namespace

// Blanks inside the text stay, so " a b " gives "a b"; text of blanks only gives an empty string.
std::string net::trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

net::net() : eng::Node("Net") {}
net::~net() = default;

// Adds only what the address lacks: "host" gets the scheme and PORT, "host:7000" gets just the
// scheme, and an address with "://" is returned as typed.
std::string net::server_url(const std::string& addr) const {
    std::string s = trimmed(addr);
    if (s.find("://") != std::string::npos) return s;
    if (s.find(':') != std::string::npos) return "ws://" + s;
    return fmt::format("ws://{}:{}", s, PORT);
}

// Host and client build their links from this one table, so both ends agree on it. Handlers read
// arguments by position (a[0], a[1] and so on) and calls pass them in the same order, so a change
// of order or name here has to be made in the handlers and senders too.
std::vector<eng::Procedure> net::procedures() {
    using T = eng::VariantType;
    using D = eng::Delivery;
    const eng::Variant none_text{std::string()};
    // Name, arguments, delivery, channel, from the server only, to the server only.
    return {
        {"st",
         {{"pos", T::vec3},
          {"yaw", T::real},
          {"spd", T::real},
          {"car_id", T::integer},
          {"cp", T::vec3},
          {"cr", T::real},
          {"wanted", T::integer},
          {"flags", T::integer, 0}},
         D::unreliable_ordered},
        {"ev_hello", {{"n", T::text}, {"sk", T::text, none_text}}},
        {"ev_chat", {{"text", T::text}}},
        {"ev_rob", {{"spot", T::integer}, {"gain", T::integer, 0}}},
        {"ev_feat", {{"text", T::text}}},
        {"ev_car_exit", {{"car_id", T::integer}, {"pos", T::vec3}, {"rot", T::real}}},
        {"ev_cars", {{"table", T::map}}},
        {"ev_skin", {{"sk", T::text}}},
        {"ev_score", {{"n", T::text}, {"rk", T::text}, {"ganado", T::integer}, {"w", T::integer}}},
        {"ev_top", {{"t", T::list}}, D::reliable, 0, true},
        {"ev_look", {{"car_id", T::integer}, {"type_id", T::text}, {"paint", T::text}}},
        {"ev_punch", {{"pos", T::vec3}}},
        {"ev_shot", {{"from", T::vec3}, {"to", T::vec3}, {"victim", T::integer}, {"dmg", T::real}}, D::unreliable},
        {"ev_ko", {{"stars", T::integer}}},
        {"ev_voice", {{"data", T::bytes}, {"global", T::boolean}}, D::unreliable_ordered, eng::VOICE_CHANNEL},
        {"ev_admin_login", {{"url", T::text}, {"proof", T::text}}, D::reliable, 0, false, true},
        {"ev_admin_ok", {}, D::reliable, 0, true},
        {"ev_admins", {{"ids", T::list}}, D::reliable, 0, true},
        {"ev_admin_cmd", {{"action", T::text}, {"target", T::integer}, {"arg", T::any}}, D::reliable, 0, false, true},
        {"ev_notice", {{"text", T::text}, {"kick", T::boolean, false}}, D::reliable, 0, true},
        {"ev_force_tp", {{"pos", T::vec3}}, D::reliable, 0, true},
        {"ev_heal", {}, D::reliable, 0, true},
        {"ev_gift", {{"n", T::integer}}, D::reliable, 0, true},
        {"ev_freeze", {{"on", T::boolean}}, D::reliable, 0, true},
        {"ev_clear_wanted", {}, D::reliable, 0, true},
        {"ev_muted", {{"id", T::integer}, {"on", T::boolean}}, D::reliable, 0, true},
        {"ev_announce", {{"text", T::text}}, D::reliable, 0, true},
        {"ev_set_time", {{"t", T::real}}, D::reliable, 0, true},
        {"ev_set_rain", {{"on", T::boolean}}, D::reliable, 0, true},
        {"ev_admin_challenge", {{"nonce", T::text}}, D::reliable, 0, true},
    };
}

// Three cases travel in one number: -1 on foot, -2 in a car without an id, and 0 or more for a car
// with one. A car whose car_id is -1 is therefore sent as -2, so receivers don't take its driver
// for a walker.
int net::net_car_id(const car* c) {
    if (!c) return -1;
    return c->car_id >= 0 ? c->car_id : -2;
}

// The link isn't the current one until host() or join() stores it in link_, so a failed start can
// simply drop it.
std::unique_ptr<eng::Multiplayer> net::_make_link() {
    auto link = std::make_unique<eng::Multiplayer>();
    for (auto& p : procedures()) link->add_procedure(std::move(p));
    _add_chat(*link);
    _add_world(*link);
    _add_scores(*link);
    _add_feats(*link);
    _add_voice(*link);
    _add_combat(*link);
    _add_admin(*link);
    const eng::Multiplayer* raw = link.get();
    // The raw pointer tells _on_event() which link is speaking. It is only compared with link_,
    // and the link holds this handler itself.
    link->set_event_handler([this, raw](const eng::NetEvent& ev) { _on_event(raw, ev); });
    return link;
}

// Returns an empty string on success, otherwise a text for the player. The session state is
// touched only after the port is open, so a failure leaves it as it was.
std::string net::host(bool is_dedicated) {
    auto link = _make_link();
    if (!link->host(PORT, {}, bind_address).empty())
        return fmt::format("No se pudo abrir el puerto {} (¿ya hay un servidor abierto?)", PORT);
    link_ = std::move(link);
    dedicated = is_dedicated;
    online = true;

    if (dedicated) _load_top();
    ensure_key();
    if (dedicated) {
        eng::print_line("[servidor] clave de admin guardada en " + key_path());
    } else {
        // A playing host is admin from the start under the server's own peer id, with no login.
        i_am_admin = true;
        admins.insert(eng::SERVER_PEER);
    }

    auto sock = std::make_unique<eng::UdpSocket>();
    // Any free port: the announcement goes out from it, nothing is read.
    std::string err = sock->open(0, lan.listen);
    // The announcement is optional: without a socket the game is still hosted, but announcer_
    // isn't set here.
    if (err.empty())
        announcer_ = std::move(sock);
    else
        eng::print_line("[red] sin anuncio en la red de casa: " + err);
    // Zero makes the next _process() announce at once instead of waiting a second.
    lan_t = 0.0;
    return {};
}

// An empty result means only that the attempt has begun; success or failure arrives later as an
// event. The address is kept first because reconnecting calls join() with it again.
std::string net::join(const std::string& addr, const std::vector<std::string>&) {
    last_addr = addr;
    std::string url = server_url(addr);
    auto link = _make_link();
    if (trimmed(addr).empty() || !link->join(url).empty()) return "Dirección de servidor no válida";
    eng::print_line("[red] conectando a " + url);
    // The old link is set aside, not destroyed here, and _process() frees it after its poll.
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
            kicked_ = false;
            // A count above zero means this connection is a retry, so the player is told he is
            // back. Resetting it afterwards gives the next loss its full number of attempts.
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

// Greets only the newcomer, by his id. A dedicated server sends the score table, if there is one;
// a playing peer sends his name, his look and the cars moved so far.
void net::_on_peer_joined(int id) {
    if (!_admin_joined(id)) return;
    if (dedicated) {
        // Counted against the newcomer's address: reconnecting in a loop floods nothing.
        link_->print_for(id, fmt::format("[servidor] entra el jugador {} · conectados: {}", id, link_->peers().size()));
        if (!top.empty()) _send_top(id);
        return;
    }
    std::string look = main && main->player ? main->look_code() : std::string();
    link_->call("ev_hello", {my_name, look}, id);
    if (moved_cars.empty()) return;
    eng::VariantMap table;
    // Keys go out as text, so car 12 becomes "12" with a list of position and rotation. _on_cars()
    // turns them back into numbers.
    for (const auto& [idx, place] : moved_cars)
        table.emplace(std::to_string(idx), eng::VariantList{place.first, place.second});
    link_->call("ev_cars", {std::move(table)}, id);
}

void net::_on_peer_left(int id) {
    // The name is looked up first because the console and chat lines below need it, and
    // names.erase() has to come after the last use of this iterator.
    auto nm = names.find(id);
    std::string who = nm != names.end() ? nm->second : std::to_string(id);
    if (dedicated) link_->print_for(id, fmt::format("[servidor] sale {} · conectados: {}", who, link_->peers().size()));
    auto r = remotes.find(id);
    if (r != remotes.end()) {
        // The handle may be empty if the avatar is already gone; the entry is erased either way.
        if (remote_player* n = r->second.get()) n->leave();
        remotes.erase(r);
    }
    // Forgetting the logged name lets a later peer with the same id have its greeting written at
    // once.
    hello_logged_.erase(id);
    if (nm != names.end() && main && main->hud) main->hud->add_chat(fmt::format("{} se ha ido", who), GREY);
    names.erase(id);
    scores.erase(id);
    _admin_left(id);
}

void net::_drop_avatars() {
    for (auto& [id, h] : remotes)
        if (remote_player* n = h.get()) n->leave();
    remotes.clear();
}

// Can run from inside link_->poll(), so the link is moved to retired_ instead of being destroyed
// under its own call. With link_ empty, can_send() is false and _on_event() drops whatever the old
// link still delivers.
void net::_lose(const std::string& text) {
    online = false;
    retired_ = std::move(link_);
    _drop_avatars();
    // Rows of players this peer can no longer hear from would stay on the scoreboard.
    names.clear();
    scores.clear();
    hud* h = main ? main->hud.get() : nullptr;
    // Retries need an earlier successful connection, so a first attempt that fails ends here at
    // once. After a drop the feed shows attempt 1, _process() raises the count to 1 and joins, and
    // another failure shows attempt 2. Once the count reaches RECONNECT_MAX the player is told he
    // is alone.
    if (was_connected && !kicked_ && !last_addr.empty() && reconnect_n < RECONNECT_MAX) {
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
    // Has to follow the poll: a handler may have retired the link during it, and by now that call
    // has returned.
    retired_.reset();
    _tick_admin(delta);
    if (reconnect_t > 0.0) {
        reconnect_t -= delta;
        if (reconnect_t <= 0.0) {
            reconnect_t = 0.0;
            ++reconnect_n;
            // An error from join() means no attempt was started and no event will follow, so the
            // loss is reported here to arm the next retry or give up.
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
    if (dedicated) {
        // A greeting held back by the console budget is written once it allows.
        for (const auto& [id, n] : names) _log_hello(id);
        _tick_top(delta);
        return;
    }
    if (main && main->player && can_send()) _send_frame(delta);
}

// Takes "host" or "host:port"; without a colon LAN_PORT is used. On false the settings are
// unchanged, because everything is checked before the first assignment.
bool net::announce_only_to(const std::string& where) {
    std::string host = where;
    int port = LAN_PORT;
    size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        host = where.substr(0, colon);
        std::string_view p = std::string_view(where).substr(colon + 1);
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
        // The end check refuses trailing characters: "70x" parses as 70 but stops before the x.
        if (ec != std::errc() || end != p.data() + p.size() || port < 1 || port > 65535) return false;
    }
    if (host.empty()) return false;
    lan.addresses = {host};
    lan.groups.clear();
    lan.port = port;
    // A loopback target also narrows the listening address. host() and find_lan() read it when
    // they open their sockets, so this has to be called before them.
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

// Builds an address to join from the datagram's sender and the port in its text: LAN_MAGIC
// followed by 7000 gives the sender's address with ":7000". Anything else gives an empty string.
std::string net::lan_address(const eng::Datagram& d) {
    std::string_view text(reinterpret_cast<const char*>(d.data.data()), d.data.size());
    if (!text.starts_with(LAN_MAGIC) || d.address.empty()) return {};
    // Only a plain port: anything else would be read as another host to join.
    std::string_view p = text.substr(LAN_MAGIC.size());
    // Five digits at most keep the number within int; 99999 still parses and is then refused by
    // the range check.
    if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    int port = 0;
    std::from_chars(p.data(), p.data() + p.size(), port);
    if (port < 1 || port > 65535) return {};
    return fmt::format("{}:{}", d.address, port);
}

// Waits frame by frame until an announcement is heard or the time is up. An empty result means
// none was heard or the port couldn't be opened. The caller's string is written across frames, so
// it must outlive the task.
eng::Task net::find_lan(double seconds, std::string& found) {
    found.clear();
    eng::UdpSocket sock;
    if (!sock.open(lan.port, lan.listen).empty()) co_return;
    for (const auto& g : lan.groups) sock.join_group(g);
    double spent = 0.0;
    while (found.empty() && spent < seconds) {
        co_await tree()->next_frame();
        spent += tree()->real_delta();
        // Empties the socket each frame; if several valid announcements are waiting, the last one
        // read wins.
        while (auto d = sock.receive()) {
            std::string a = lan_address(*d);
            if (!a.empty()) found = a;
        }
    }
}

// online is already true while join() is still connecting, so the link status is what holds sends
// back until there is a connection.
bool net::can_send() const { return online && link_ && link_->status() == eng::LinkStatus::connected; }

// Counts avatars plus the local player, so it is 1 when alone. A peer is counted once _avatar()
// has made his figure.
int net::player_count() const { return dedicated ? 0 : static_cast<int>(remotes.size()) + 1; }

std::string net::key_path() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(eng::user_path(ADMIN_KEY_PATH), ec);
    return ec ? eng::user_path(ADMIN_KEY_PATH) : p.lexically_normal().string();
}

// A file that can't be read properly and an empty one both give an empty string; ensure_key()
// tells a damaged file apart itself.
std::string net::local_key() const {
    eng::TextFile f = eng::read_text_capped(key_path(), KEY_FILE_CAP);
    return f.state == eng::FileState::ok ? trimmed(f.text) : std::string();
}

// Keeps a stored key of at least KEY_MIN characters and otherwise makes a new one. An empty result
// means there is no key to use.
std::string net::ensure_key() {
    std::string key = local_key();
    if (key.size() >= KEY_MIN) return key;
    // A damaged key file is set aside before a new key replaces it.
    if (eng::read_text_capped(key_path(), KEY_FILE_CAP).state == eng::FileState::damaged) {
        std::string to;
        if (std::string err = eng::set_aside_damaged(key_path(), &to); !err.empty()) {
            eng::print_line("[servidor] la clave de admin está dañada y no se puede apartar: " + err);
            // Stopping here keeps the damaged file from being overwritten when it couldn't be
            // moved away.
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
constexpr size_t BUBBLE_CAP = 60;

}  // namespace

void net::_add_chat(eng::Multiplayer& link) {
    link.set_handler("ev_chat", [this](int sender, const eng::VariantList& a) { _on_chat(sender, a[0].as_text()); });
}

// The sender sees his own line at once, even offline, and it is the same cleaned text that goes to
// the others. Text that is empty after cleaning is dropped.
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
    // Muting only hides lines on a player's screen; a dedicated server has already logged the line
    // and returned.
    if (muted.count(sender)) return;
    hud* h = main ? main->hud.get() : nullptr;
    if (!h) return;
    std::string who = nm != names.end() ? nm->second : fmt::format("Jugador {}", sender);
    bool admin = admins.count(sender) > 0;
    h->add_chat(fmt::format("{}{}: {}", who, admin ? " [ADMIN]" : "", t), admin ? ui::GOLD : CHAT_WHITE);
    // The bubble over the head gets a shorter cut than the chat line, and without a local player
    // no avatar is made for it.
    if (_with_player())
        if (remote_player* r = _avatar(sender)) r->say(eng::clean_text(t, BUBBLE_CAP));
}

// ---- state, greetings, looks and parked cars ---------------------------------------

namespace {
constexpr eng::Color HELLO_GREEN{0.5f, 1.0f, 0.6f};
}  // namespace

// Handlers that touch avatars or cars ask this first, because a message can arrive on a dedicated
// server or before the player exists.
bool net::_with_player() const { return !dedicated && main && main->player; }

// Finds the peer's avatar or makes it on first use, so messages may arrive in any order. Returns
// null without main or for an id below 1. A name not yet known is replaced by "Jugador" and the id
// until _on_hello() sets it.
remote_player* net::_avatar(int id) {
    if (!main || id <= 0) return nullptr;
    auto it = remotes.find(id);
    if (it != remotes.end()) {
        if (remote_player* r = it->second.get()) return r;
        // The avatar has been freed elsewhere, so the stale entry goes and a new one is made
        // below.
        remotes.erase(it);
    }
    auto r = std::make_unique<remote_player>();
    r->main = main;
    r->peer_id = id;
    auto nm = names.find(id);
    r->display_name = nm != names.end() ? nm->second : fmt::format("Jugador {}", id);
    // Taken before the move: main owns the avatar from then on, and remotes only refers to it.
    remote_player* raw = r.get();
    main->add_child(std::move(r));
    remotes[id] = raw;
    return raw;
}

// Checks a peer's number against the city's parked spots while it still has 64 bits, so a huge
// value can't wrap into a valid index. With 40 spots, 39 is kept and 40 gives -1; without a city
// everything gives -1.
int net::_parked_index(int64_t id) const {
    const size_t spots = main && main->city ? main->city->parked_spots.size() : 0;
    return id >= 0 && static_cast<uint64_t>(id) < spots ? static_cast<int>(id) : -1;
}

void net::_add_world(eng::Multiplayer& link) {
    link.set_handler("st", [this](int sender, const eng::VariantList& a) { _on_state(sender, a); });
    link.set_handler("ev_hello", [this](int sender, const eng::VariantList& a) {
        _on_hello(sender, a[0].as_text(), a[1].as_text());
    });
    link.set_handler("ev_skin", [this](int sender, const eng::VariantList& a) { _on_skin(sender, a[0].as_text()); });
    link.set_handler("ev_look", [this](int sender, const eng::VariantList& a) { _on_look(sender, a); });
    link.set_handler("ev_car_exit", [this](int sender, const eng::VariantList& a) { _on_car_exit(sender, a); });
    link.set_handler("ev_cars", [this](int sender, const eng::VariantList& a) { _on_cars(sender, a); });
}

namespace {
// A look code from a peer is worn only when it names a skin the model knows, or none.
bool wearable(const std::string& code) {
    // The skin is the part before the first '|', or the whole code when there is none.
    const std::string skin = code.substr(0, code.find('|'));
    return skin.empty() || character::is_skin(skin);
}
}  // namespace

// The name is stored even when no avatar can be made, because chat, the leave message and a later
// _avatar() read it. Trimming before the cut keeps leading blanks from using up its length, and
// trimming again removes a blank left at the cut.
void net::_on_hello(int sender, const std::string& name, const std::string& look) {
    // A line break in a name would forge console lines of its own, a direction
    // override would show it reversed in every list.
    std::string n = trimmed(eng::clean_text(trimmed(name), NAME_CAP));
    if (n.empty()) n = fmt::format("Jugador {}", sender);
    names[sender] = n;
    if (dedicated) {
        _log_hello(sender);
        return;
    }
    if (!_with_player()) return;
    remote_player* r = _avatar(sender);
    if (!r) return;
    r->set_display_name(n);
    if (!look.empty() && wearable(look))
        if (character* b = r->body.get()) b->apply_look(look);
    if (main->hud) main->hud->add_chat(fmt::format("{} ha entrado en Devazo Voruvu", n), HELLO_GREEN);
}

// Called on each greeting and again every frame by a dedicated server, so a name held back is
// written later. Only the latest name counts: of two quick renames, the first may never be logged.
void net::_log_hello(int id) {
    auto nm = names.find(id);
    if (nm == names.end()) return;
    auto& [said, at] = hello_logged_[id];
    const uint64_t now = eng::clock().ms_since_start();
    // Only a new name is news, and a peer that keeps renaming itself gets one line a second.
    if (said == nm->second || (at != 0 && now - at < HELLO_LOG_MS)) return;
    said = nm->second;
    // Zero marks an id that has not been logged yet, so a real time is stored as at least 1.
    at = std::max<uint64_t>(now, 1);
    if (link_) link_->print_for(id, fmt::format("[servidor] {} se llama {}", id, said));
}

// Everything from the peer is bounded before it reaches the avatar. The car position is checked
// only when a car is reported, since a walker sends zeros there.
void net::_on_state(int sender, const eng::VariantList& a) {
    if (!_with_player()) return;
    const eng::Vec3 pos = a[0].as_vec3(), cp = a[4].as_vec3();
    int64_t car_id = a[3].as_int();
    // A point outside the world would carry a shared car out of it on every peer.
    if (!WORLD_BOX.contains(pos) || (car_id != -1 && !WORLD_BOX.contains(cp))) return;
    // Ids outside the known range are treated as on foot, and the upper limit makes the later cast
    // to int exact.
    if (car_id < -2 || car_id > (int64_t{1} << 30)) car_id = -1;
    remote_player* r = _avatar(sender);
    if (!r) return;
    // Speed is held to 0 to 1000 and wanted to 0 to 5; the mask keeps the three flag bits that
    // _send_frame() sets.
    r->apply_state(pos, static_cast<float>(a[1].as_real()), std::clamp(a[2].as_real(), 0.0, 1000.0),
                   static_cast<int>(car_id), cp, static_cast<float>(a[5].as_real()),
                   static_cast<int>(std::clamp<int64_t>(a[6].as_int(), 0, 5)), static_cast<int>(a[7].as_int() & 7));
}

void net::_on_look(int sender, const eng::VariantList& a) {
    if (!_with_player()) return;
    const int64_t id = a[0].as_int();
    if (id < -2 || id > (int64_t{1} << 30)) return;
    if (remote_player* r = _avatar(sender)) r->set_look(static_cast<int>(id), a[1].as_text(), a[2].as_text());
}

void net::_on_skin(int sender, const std::string& code) {
    if (!_with_player()) return;
    remote_player* r = _avatar(sender);
    if (r && wearable(code))
        if (character* b = r->body.get()) b->apply_look(code);
}

// The sender doesn't matter, as the car is named by its parked spot. The place is stored before
// the car is moved, so _on_peer_joined() can pass it on even if there was no player here to place
// it for.
void net::_on_car_exit(int, const eng::VariantList& a) {
    const int idx = _parked_index(a[0].as_int());
    const eng::Vec3 pos = a[1].as_vec3();
    if (idx < 0 || !WORLD_BOX.contains(pos)) return;
    const float rot = static_cast<float>(a[2].as_real());
    moved_cars[idx] = {pos, rot};
    if (_with_player()) main->place_car(idx, pos, rot);
}

// Each entry is judged alone: a bad key, index or position skips that car and the rest are still
// placed.
void net::_on_cars(int, const eng::VariantList& a) {
    if (!_with_player()) return;
    for (const auto& [key, entry] : a[0].as_map()) {
        int64_t k = -1;
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
        // The whole key has to be a number, so "12x" is skipped and not taken as 12.
        if (ec != std::errc() || end != key.data() + key.size()) continue;
        const int idx = _parked_index(k);
        const eng::VariantList& place = entry.as_list();
        if (idx < 0 || place.size() < 2 || !place[0].is(eng::VariantType::vec3)) continue;
        const eng::Vec3 pos = place[0].as_vec3();
        if (!WORLD_BOX.contains(pos)) continue;
        const float rot = static_cast<float>(place[1].as_real());
        moved_cars[idx] = {pos, rot};
        main->place_car(idx, pos, rot);
    }
}

// Cars without a shared id are left out. The place is recorded even offline, and the message goes
// out only with a live connection.
void net::send_car_exit(car* c) {
    if (!c || c->car_id < 0) return;
    const eng::Vec3 pos = c->global_position();
    const float rot = c->rotation().y;
    moved_cars[c->car_id] = {pos, rot};
    if (can_send()) link_->call("ev_car_exit", {c->car_id, pos, rot});
}

void net::send_skin(const std::string& code) {
    if (can_send()) link_->call("ev_skin", {code});
}

// Relies on _process() having checked that there is a player and that can_send() holds, and uses
// main, the player and link_ without asking again.
void net::_send_frame(double delta) {
    player* p = main->player.get();
    car* c = p->vehicle.get();
    // The look goes out once per getting in; the vehicle seen last outlives lost links.
    if (c != seen_vehicle.get()) {
        // Also stored when the player gets out, so getting back into the same car sends its look
        // again.
        seen_vehicle = c;
        if (c) link_->call("ev_look", {net_car_id(c), c->type_id, html_color(c->paint)});
    }
    _send_score(delta);
    state_t += delta;
    // The look and the score above are handled every frame; only the state below waits for the
    // interval. The timer restarts from zero, so a long frame sends one state and not several to
    // catch up.
    if (state_t < STATE_EVERY) return;
    state_t = 0.0;
    const eng::Vec3 v = p->velocity;
    const float yaw = p->model ? p->model->rotation().y : 0.0f;
    int flags = 0;
    eng::Vec3 cp(0.0f);
    float cr = 0.0f;
    if (c) {
        // One bit for each condition, so boosting while braking gives 1 + 4 = 5.
        flags = (c->boosting ? 1 : 0) | (c->drifting ? 2 : 0) | (c->brake_on ? 4 : 0);
        cp = c->global_position();
        cr = c->rotation().y;
    }
    // Speed is measured over the ground: 3 along x and 4 along z give 5, and falling adds nothing.
    link_->call("st", {p->global_position(), yaw, std::hypot(v.x, v.z), net_car_id(c), cp, cr, main->wanted, flags});
}

}  // namespace vq
