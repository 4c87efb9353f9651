// Admin login, admin commands and what they do on the peer they reach.
//
// The key never leaves the machine: the server hands each connection a fresh
// nonce and the client answers with a keyed hash of it and of the address it
// dialled, so a server that relays the proof elsewhere holds nothing usable.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "interface/hud.h"
#include "interface/ui.h"
#include "net/multiplayer.h"
#include "net/udp.h"
#include "online/admin.h"
#include "online/net.h"
#include "os/hash.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"

namespace vq {

namespace {
constexpr eng::Color GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color ORANGE{1.0f, 0.65f, 0.25f};
constexpr eng::Color LIGHT_BLUE{0.55f, 0.8f, 1.0f};
// Random bytes in a login nonce. Sent as hex it is twice as long, so _on_challenge expects exactly
// 32 characters.
constexpr size_t NONCE_BYTES = 16;
// The most ids a client keeps from one ev_admins list.
constexpr size_t ADMINS_CAP = 1024;
constexpr size_t URL_CAP = 512;

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which bytes
// above 127 have where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The host part of ws://host[:port][/path] or wss://..., lower case, without brackets.
std::string url_host(const std::string& url, std::string* scheme = nullptr) {
    size_t sep = url.find("://");
    if (sep == std::string::npos) return {};
    // Written before the host is examined, so the scheme can be filled in even when the returned
    // host is empty.
    if (scheme) *scheme = lower(url.substr(0, sep));
    std::string rest = url.substr(sep + 3);
    // Everything from the path, query or fragment on goes first, so a ':' or '@' further along
    // cannot be mistaken for part of the host. Without any of the three, npos keeps the whole
    // text.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string::npos) return {};
    // Bracketed IPv6 is handled before the colon cut, because the address itself holds colons:
    // "[FE80::1]:30120" gives "fe80::1".
    if (rest.starts_with("[")) {
        size_t close = rest.find(']');
        return close == std::string::npos ? std::string() : lower(rest.substr(1, close - 1));
    }
    return lower(rest.substr(0, rest.find(':')));
}

// Reads exactly four decimal fields of 0 to 255 into out, and fails on anything before, between or
// after them. After a failure out may be partly written, so callers use it only on true.
bool parse_v4(const std::string& h, int out[4]) {
    int n = 0;
    size_t i = 0;
    while (n < 4) {
        size_t j = i;
        // Up to four digits are read although three are the limit: "1234" then shows its excess
        // length and is refused, and v stays at 9999 or less, far from overflow.
        int v = 0;
        while (j < h.size() && j - i < 4 && std::isdigit(static_cast<unsigned char>(h[j]))) v = v * 10 + (h[j++] - '0');
        if (j == i || j - i > 3 || v > 255) return false;
        out[n++] = v;
        if (n < 4) {
            if (j >= h.size() || h[j] != '.') return false;
            ++j;
        } else if (j != h.size()) {
            // Text after the fourth field means a host name that merely starts like an address,
            // such as "10.0.0.1.example", which must not count as a private one.
            return false;
        }
        i = j;
    }
    return true;
}

// Expects the form url_host returns, lower case and without brackets. The whole 127 block counts,
// not just its first address.
bool is_loopback(const std::string& h) {
    int q[4];
    if (parse_v4(h, q)) return q[0] == 127;
    return h == "localhost" || h == "::1";
}

// Hosts to which an admin proof may go over plain ws. Within 172 only second fields 16 to 31
// count, so 172.31 passes and 172.32 does not.
bool is_private(const std::string& h) {
    int q[4];
    if (parse_v4(h, q))
        return q[0] == 127 || q[0] == 10 || (q[0] == 172 && q[1] >= 16 && q[1] <= 31) ||
               (q[0] == 192 && q[1] == 168) || (q[0] == 169 && q[1] == 254);
    if (h == "localhost" || h == "::1") return true;
    // Unique local (fc00::/7) and link-local (fe80::/10) IPv6.
    if (h.find(':') == std::string::npos || h.size() < 4) return false;
    // Indexing up to h[2] relies on the length check above, and the colon check keeps a name like
    // "fdserver" from passing as an address. The third digit 8 to b covers the /10: "feb0::1"
    // passes, "fec0::1" does not.
    return h[0] == 'f' && (h[1] == 'c' || h[1] == 'd' || (h[1] == 'e' && (h[2] == '8' || h[2] == '9' || h[2] == 'a' || h[2] == 'b')));
}

// Upper-case digits fail and the empty text passes, so the caller checks the length as well.
bool is_hex(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// With wss any host will do, with ws only a private one; other schemes and addresses without a
// readable host are refused.
bool net::may_log_in_to(const std::string& url) {
    std::string scheme;
    std::string h = url_host(url, &scheme);
    if (h.empty()) return false;
    return scheme == "wss" || (scheme == "ws" && is_private(h));
}

// Only the host is compared, port and path play no part. A name that is neither loopback nor an
// interface address has to be in public_names, or logins made through it count as wrong.
bool net::names_this_server(const std::string& url) {
    std::string h = url_host(url);
    if (h.empty()) return false;
    if (is_loopback(h)) return true;
    for (const auto& n : public_names)
        if (lower(n) == h) return true;
    for (const auto& i : eng::list_interfaces())
        if (i.address == h) return true;
    return false;
}

// Client and server must build the same text byte for byte, so the server hashes the url as the
// client sent it. A nonce is hex only and cannot contain the separator.
std::string net::login_proof(const std::string& key, const std::string& nonce, const std::string& url) {
    return eng::hmac_sha256_hex(key, nonce + "|" + url);
}

bool net::is_admin() const {
    if (online) return i_am_admin;
    std::string k = local_key();
    return !k.empty();
}

// Falls back from the greeting's name to the own name of a playing host, then to the bare id.
std::string net::_who(int id) const {
    auto nm = names.find(id);
    if (nm != names.end()) return nm->second;
    if (id == eng::SERVER_PEER && !dedicated && !my_name.empty()) return eng::clean_text(my_name, 20);
    return std::to_string(id);
}

void net::_add_admin(eng::Multiplayer& link) {
    link.set_handler("ev_admin_challenge", [this](int, const eng::VariantList& a) { _on_challenge(a[0].as_text()); });
    link.set_handler("ev_admin_login",
                     [this](int sender, const eng::VariantList& a) { _on_login(sender, a[0].as_text(), a[1].as_text()); });
    link.set_handler("ev_admin_cmd", [this](int sender, const eng::VariantList& a) {
        // The check that counts for a connected client's command: i_am_admin on the client is not
        // consulted here.
        if (!admins.count(sender)) {
            if (link_) link_->print_for(sender, fmt::format("[servidor] orden de admin rechazada de {}", sender));
            return;
        }
        // The target arrives as 64 bits and is bounded before it is narrowed to int. Zero passes;
        // the commands for everyone do not use a target.
        const int64_t t = a[1].as_int();
        if (t < 0 || t > (int64_t{1} << 30)) return;
        _run_cmd(sender, a[0].as_text(), static_cast<int>(t), a[2]);
    });
    for (const char* name : {"ev_admin_ok", "ev_admins", "ev_notice", "ev_force_tp", "ev_heal", "ev_gift", "ev_freeze",
                             "ev_clear_wanted", "ev_muted", "ev_announce", "ev_set_time", "ev_set_rain"}) {
        std::string n = name;
        // One receiver serves all these names, so each handler holds its own copy of the name to
        // pass on.
        link.set_handler(name, [this, n](int sender, const eng::VariantList& a) {
            // A server's own copy of a call meant for its peers, or a relayed one, is not for it.
            if (sender != eng::SERVER_PEER || (link_ && link_->is_server())) return;
            _on_admin_proc(n, a);
        });
    }
}

// Runs the refusal first, so a refused address gets neither a nonce nor the lists. On a peer that
// is not the server it lets everyone through.
bool net::_admin_joined(int id) {
    if (!link_ || !link_->is_server()) return true;
    const std::string addr = link_->peer_address(id);
    if (!addr.empty() && refused_addrs_.count(addr)) {
        link_->print_for(id, fmt::format("[servidor] conexión rechazada de {} (expulsado)", id));
        link_->disconnect_peer(id);
        return false;
    }
    std::string nonce = eng::secure_random_hex(NONCE_BYTES);
    // Without random data no nonce is stored, and _on_login then accepts no proof from this peer.
    if (!nonce.empty()) {
        nonces_[id] = nonce;
        link_->call("ev_admin_challenge", {nonce}, id);
    }
    // A newcomer learns who the admins are and who is muted.
    eng::VariantList ids;
    for (int a : admins) ids.emplace_back(a);
    link_->call("ev_admins", {std::move(ids)}, id);
    // The mute is tied to the address, so coming back under another id does not lift it.
    if (!addr.empty() && muted_addrs_.count(addr) && !muted.count(id)) {
        muted.insert(id);
        link_->print_for(id, fmt::format("[servidor] {} sigue silenciado", id));
        _to_all("ev_muted", {id, true});
    }
    for (int m : muted)
        if (m != id) link_->call("ev_muted", {m, true}, id);
    return true;
}

void net::_admin_left(int id) {
    nonces_.erase(id);
    // A pending kick must go with its peer, or it could fall on a later connection given the same
    // id.
    std::erase_if(kicks_, [id](const auto& k) { return k.first == id; });
    if (!link_ || !link_->is_server()) return;
    if (admins.erase(id)) {
        // The full list is sent because ev_admins replaces the receiver's set instead of changing
        // it.
        eng::VariantList ids;
        for (int a : admins) ids.emplace_back(a);
        link_->call("ev_admins", {std::move(ids)});
    }
}

void net::_tick_admin(double delta) {
    if (kicks_.empty()) return;
    std::vector<int> due;
    for (auto& [id, t] : kicks_) {
        t -= delta;
        if (t <= 0.0) due.push_back(id);
    }
    // Due kicks leave the list before any disconnection, so kicks_ is not being walked while
    // disconnect_peer runs; _admin_left erases from it too.
    std::erase_if(kicks_, [](const auto& k) { return k.second <= 0.0; });
    if (!link_ || !link_->is_server()) return;
    for (int id : due) link_->disconnect_peer(id);
}

// Answers only a nonce of the exact shape _admin_joined sends, so the key is not used to sign
// arbitrary text. A player without a key file stays silent and is not counted as a failed login.
void net::_on_challenge(const std::string& nonce) {
    if (nonce.size() != NONCE_BYTES * 2 || !is_hex(nonce)) return;
    const std::string key = local_key();
    if (key.empty()) return;
    const std::string url = server_url(last_addr);
    if (!may_log_in_to(url)) {
        eng::print_line("[red] la clave de admin solo se usa con wss:// o en la red de casa");
        return;
    }
    if (can_send()) link_->call("ev_admin_login", {url, login_proof(key, nonce, url)}, eng::SERVER_PEER);
}

void net::_on_login(int sender, const std::string& url, const std::string& proof) {
    if (!link_ || !link_->is_server() || admins.count(sender)) return;
    auto n = nonces_.find(sender);
    bool ok = false;
    // A missing nonce, an overlong url or one naming another server leaves ok false before the key
    // is even fetched, and counts as a wrong try.
    if (n != nonces_.end() && url.size() <= URL_CAP && names_this_server(url)) {
        const std::string key = ensure_key();
        // An empty key is refused outright, since anyone could compute a proof made with it.
        ok = !key.empty() && eng::same_secret(proof, login_proof(key, n->second, url));
    }
    if (ok) {
        // Spent on success, so the same proof cannot be used again. After a wrong try the nonce
        // stays for the next one.
        nonces_.erase(n);
        admins.insert(sender);
        link_->print_for(sender, fmt::format("[servidor] {} entra como ADMIN", _who(sender)));
        link_->call("ev_admin_ok", {}, sender);
        eng::VariantList ids;
        for (int a : admins) ids.emplace_back(a);
        link_->call("ev_admins", {std::move(ids)});
        return;
    }
    // Tries are counted per peer and per address, and the higher count decides. Two wrong tries, a
    // reconnection under a new id and one more give fails 1 and by_addr 3, which reaches
    // ADMIN_TRIES. Without a known address only the peer's count applies, and nothing is refused
    // later.
    const int fails = ++admin_fails[sender];
    const std::string addr = link_->peer_address(sender);
    const int by_addr = addr.empty() ? fails : ++addr_fails_[addr];
    link_->print_for(sender, fmt::format("[servidor] clave de admin incorrecta de {}", sender));
    if (std::max(fails, by_addr) >= ADMIN_TRIES) {
        if (!addr.empty()) refused_addrs_.insert(addr);
        link_->disconnect_peer(sender);
    }
}

void net::admin_cmd(const std::string& action, int target, const eng::Variant& arg) {
    if (!online || (link_ && link_->is_server())) {
        _run_cmd(eng::SERVER_PEER, action, target, arg);
        return;
    }
    if (can_send()) link_->call("ev_admin_cmd", {action, target, arg}, eng::SERVER_PEER);
}

// SERVER_PEER stands for the player at this machine, offline or hosting, so a dedicated server has
// none. True for any other id implies a serving link_, which _run_cmd relies on.
bool net::_is_target(int target) const {
    if (target == eng::SERVER_PEER) return !dedicated;
    if (!online || !link_ || !link_->is_server()) return false;
    const auto& p = link_->peers();
    return std::find(p.begin(), p.end(), target) != p.end();
}

void net::_to_target(int target, const std::string& name, eng::VariantList args) {
    if (target == eng::SERVER_PEER) {
        // Called directly because the handlers from _add_admin ignore these procedures on a
        // server.
        if (!dedicated) _on_admin_proc(name, args);
        return;
    }
    if (link_ && link_->is_server()) link_->call(name, std::move(args), target);
}

void net::_to_all(const std::string& name, eng::VariantList args) {
    const bool serving = online && link_ && link_->is_server();
    // args is copied, not moved: the local run below still reads it.
    if (serving) link_->call(name, args);
    // A listen host, or a game offline, is a player too.
    if (!dedicated) _on_admin_proc(name, args);
}

// Arguments may come from a client, so each branch checks the type before reading the value. An
// unknown action does nothing.
void net::_run_cmd(int issuer, const std::string& action, int target, const eng::Variant& arg) {
    using T = eng::VariantType;
    // Logged ahead of the checks, so orders that end up doing nothing appear too.
    if (dedicated)
        eng::printf_line("[admin] {} -> {} {}", _who(issuer), eng::clean_text(action, 32), _who(target));
    if (action == "kick") {
        if (target == eng::SERVER_PEER || !_is_target(target)) return;
        // The notice goes out first and the disconnection waits KICK_DELAY in kicks_, giving it
        // time to arrive. Its second value, true, sets kicked_ on the receiver. The address is
        // refused at once.
        _to_target(target, "ev_notice", {"Un admin te ha expulsado del servidor", true});
        const std::string addr = link_->peer_address(target);
        if (!addr.empty()) refused_addrs_.insert(addr);
        kicks_.emplace_back(target, KICK_DELAY);
    } else if (action == "bring" || action == "tp") {
        if (!arg.is(T::vec3) || !_is_target(target)) return;
        _to_target(target, "ev_force_tp", {arg.as_vec3()});
    } else if (action == "heal" || action == "clear") {
        if (!_is_target(target)) return;
        _to_target(target, action == "heal" ? "ev_heal" : "ev_clear_wanted", {});
    } else if (action == "money") {
        if (!arg.is(T::integer) || !_is_target(target)) return;
        // Passed on as given; the receiver limits the amount.
        _to_target(target, "ev_gift", {arg.as_int()});
    } else if (action == "freeze") {
        if (!arg.is(T::boolean) || !_is_target(target)) return;
        _to_target(target, "ev_freeze", {arg.as_bool()});
    } else if (action == "mute") {
        if (!_is_target(target)) return;
        // One command both mutes and unmutes, depending on the present state.
        const bool on = !muted.count(target);
        const std::string who = _who(target);
        _to_target(issuer, "ev_notice", {(on ? "Silenciado: " : "Ya puede hablar: ") + who});
        if (on)
            muted.insert(target);
        else
            muted.erase(target);
        if (link_ && link_->is_server() && target != eng::SERVER_PEER) {
            const std::string addr = link_->peer_address(target);
            if (!addr.empty()) {
                if (on)
                    muted_addrs_.insert(addr);
                else
                    muted_addrs_.erase(addr);
            }
        }
        if (online && link_ && link_->is_server()) link_->call("ev_muted", {target, on});
        // The server's own handler drops ev_muted, so a playing host that is itself the target
        // gets its message here. Repeating the change to muted alters nothing.
        if (!dedicated && target == eng::SERVER_PEER) _on_admin_proc("ev_muted", {target, on});
    } else if (action == "announce") {
        if (!arg.is(T::text)) return;
        _to_all("ev_announce", {eng::clean_text(arg.as_text(), ANNOUNCE_CAP)});
    } else if (action == "time") {
        if (!arg.is(T::real) && !arg.is(T::integer)) return;
        const double t = arg.as_real();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(t >= 0.0 && t <= 1.0)) return;
        _to_all("ev_set_time", {t});
    } else if (action == "rain") {
        if (!arg.is(T::boolean)) return;
        _to_all("ev_set_rain", {arg.as_bool()});
    }
}

void net::_on_admin_proc(const std::string& name, const eng::VariantList& a) {
    // All three stay null without main. A non-null h, panel or p therefore also proves main is
    // set, which the branches below depend on when they use it.
    hud* h = main ? main->hud.get() : nullptr;
    admin* panel = main ? main->admin.get() : nullptr;
    player* p = main ? main->player.get() : nullptr;
    if (name == "ev_admin_ok") {
        i_am_admin = true;
        if (h) h->add_feed("Modo admin activo · F10 abre tu menú", ui::GOLD);
    } else if (name == "ev_admins") {
        std::set<int> ids;
        for (const auto& v : a[0].as_list()) {
            if (ids.size() >= ADMINS_CAP) break;
            // Ids outside 1 to 2^30 - 1 are skipped, so the cast to int cannot lose anything.
            if (v.is(eng::VariantType::integer) && v.as_int() > 0 && v.as_int() < (int64_t{1} << 30))
                ids.insert(static_cast<int>(v.as_int()));
        }
        admins = std::move(ids);
    } else if (name == "ev_notice") {
        if (a.size() > 1 && a[1].as_bool()) kicked_ = true;
        if (h) h->show_msg(eng::clean_text(a[0].as_text(), ANNOUNCE_CAP), ui::GOLD, 4.0);
    } else if (name == "ev_force_tp") {
        const eng::Vec3 pos = a[0].as_vec3();
        // The box is checked here, as _run_cmd forwards any position. A NaN coordinate fails the
        // comparisons and is ignored too.
        if (!WORLD_BOX.contains(pos) || !panel || !p) return;
        panel->teleport(pos);
        if (h) h->add_feed("Un admin te ha movido", ui::GOLD);
    } else if (name == "ev_heal") {
        if (!p) return;
        p->health = 100.0;
        if (h) h->add_feed("Un admin te ha curado", GREEN);
    } else if (name == "ev_gift") {
        if (!p) return;
        // 2,500,000 becomes 1,000,000 and -50 becomes 0, so a gift cannot take money away.
        const int64_t n = std::clamp<int64_t>(a[0].as_int(), 0, GIFT_MAX);
        main->money += n;
        if (h) h->add_feed(fmt::format("Un admin te regala {} €", vq::main::fmt(n)), GREEN);
    } else if (name == "ev_freeze") {
        if (!panel) return;
        panel->frozen = a[0].as_bool();
        if (h) h->show_msg(panel->frozen ? "Un admin te ha congelado" : "Ya te puedes mover", LIGHT_BLUE, 3.0);
    } else if (name == "ev_clear_wanted") {
        if (p) main->set_wanted(0);
    } else if (name == "ev_muted") {
        const int64_t id = a[0].as_int();
        if (id <= 0 || id >= (int64_t{1} << 30)) return;
        const bool on = a[1].as_bool();
        if (on)
            muted.insert(static_cast<int>(id));
        else
            muted.erase(static_cast<int>(id));
        // Offline the local player goes by SERVER_PEER, the same id _run_cmd uses for it.
        const int me = link_ && online ? link_->id() : eng::SERVER_PEER;
        if (id == me && h)
            h->show_msg(on ? "Un admin te ha silenciado" : "Un admin te ha quitado el silencio", ORANGE, 3.0);
    } else if (name == "ev_announce") {
        const std::string t = eng::clean_text(a[0].as_text(), ANNOUNCE_CAP);
        if (!h) return;
        h->big_screen("AVISO DEL ADMIN", t, ui::GOLD);
        h->add_chat("[ADMIN] " + t, ui::GOLD);
        if (main->sfx) main->sfx->play("checkpoint");
    } else if (name == "ev_set_time") {
        const double t = a[0].as_real();
        // The range is checked again on arrival, and NaN fails it here too.
        if (p && t >= 0.0 && t <= 1.0) main->time_of_day = t;
    } else if (name == "ev_set_rain") {
        if (panel) panel->set_rain(a[0].as_bool());
    }
}

}  // namespace vq
