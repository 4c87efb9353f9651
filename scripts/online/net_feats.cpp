// Feats, their tags, the version ping and shared robberies.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "activities/racers.h"
#include "interface/bigmap.h"
#include "interface/hud.h"
#include "interface/ui.h"
#include "net/multiplayer.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "os/clock.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"

namespace vq {

namespace {
// Cutting text by STAR.size() works in bytes, 4 of them in UTF-8, while the caps passed to
// clean_text add STAR_CHARS; mixing the two would cut feats short or too late.
constexpr std::string_view STAR = "★ ";
// It opens with STAR itself, so a ping passes the star check in _on_feat like any other feat.
constexpr std::string_view VERSION_PING = "★ usa la versión ";
constexpr size_t STAR_CHARS = 2;  // code points of STAR
constexpr size_t FEED_CAP = 70;
constexpr eng::Color SHARE_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color ROB_ORANGE{1.0f, 0.65f, 0.25f};
constexpr eng::Color MARK_PINK{1.0f, 0.5f, 0.9f};
// The largest pay a heist can give: its best base pay with three hired mates.
constexpr int64_t SHARE_PAY_CAP = 84'500;
// The feed line in _share_loot spells out the 15 %, so the two change together.
constexpr int64_t SHARE_PERCENT = 15;
constexpr double SHARE_REACH = 70.0;
// An honest sender writes where he stands; a tag far from his avatar is made up.
constexpr double SHARE_SENDER_REACH = 30.0;
// The shortest heist cooldown: an honest friend never shares one heist twice sooner.
constexpr uint64_t SHARE_AGAIN_MS = 600'000;
constexpr double ROB_SHARE_REACH = 45.0;
// Robbing needs 3.5 m; a robber farther from the spot than this robbed nothing.
constexpr double ROBBER_REACH = 10.0;

// A decimal field; anything else, an overlong number included, counts 0.
int64_t field_number(std::string_view f) {
    // The whole field must be read: "-12" gives -12, while "12a", "+12", "1.5" and the empty field
    // give 0.
    int64_t v = 0;
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    return ec == std::errc() && end == f.data() + f.size() ? v : 0;
}

// The fields of the tag that opens at `at`, up to its first "]"; none without
// the "]" or with fewer than `needed` fields.
std::optional<std::vector<int64_t>> tag_fields(std::string_view t, size_t at, size_t needed) {
    // Skips the three bytes of the opening mark, so this serves tags shaped like "[g:" or "[w:".
    const size_t open = at + 3;
    const size_t close = t.find(']', open);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view body = t.substr(open, close - open);
    std::vector<int64_t> out;
    // Splits on colons: "1200:40:-8" gives 1200, 40 and -8. An empty body still yields one field
    // of 0, and fields past `needed` are kept for the caller to ignore.
    for (size_t start = 0;;) {
        const size_t colon = body.find(':', start);
        out.push_back(field_number(body.substr(start, colon == std::string_view::npos ? colon : colon - start)));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (out.size() < needed) return std::nullopt;
    return out;
}

// The heist a loot share names between « and », or the empty text.
std::string heist_name(std::string_view t) {
    const size_t a = t.find("«");
    if (a == std::string_view::npos) return {};
    const size_t from = a + std::string_view("«").size();
    const size_t b = t.find("»", from);
    // Without a closing » the name is the rest of the text, tag included.
    return std::string(t.substr(from, b == std::string_view::npos ? std::string_view::npos : b - from));
}

double flat_distance(const eng::Vec3& a, double x, double z) {
    // Height is left out because a tag carries x and z alone.
    return std::hypot(static_cast<double>(a.x) - x, static_cast<double>(a.z) - z);
}

}  // namespace

void net::_add_feats(eng::Multiplayer& link) {
    link.set_handler("ev_feat", [this](int sender, const eng::VariantList& a) { _on_feat(sender, a[0].as_text()); });
    link.set_handler("ev_rob", [this](int sender, const eng::VariantList& a) {
        _on_rob(sender, a[0].as_int(), a[1].as_int());
    });
}

void net::send_feat(const std::string& text) {
    if (!can_send()) return;
    // The text is capped before the star goes on, and the receiver allows STAR_CHARS more, so a
    // feat of full length arrives whole.
    link_->call("ev_feat", {std::string(STAR) + eng::clean_text(text, FEAT_CAP)});
}

void net::send_rob(int spot, int64_t loot) {
    // The spot travels as an index that _on_rob looks up in its own rob_spots, so the peers' lists
    // must be in the same order.
    if (can_send()) link_->call("ev_rob", {spot, loot});
}

// Null for an unknown id, an avatar already gone, or one that no state has placed yet. The
// distance checks need the last case, since target_pos says nothing before the first state.
remote_player* net::_placed_avatar(int id) const {
    auto it = remotes.find(id);
    if (it == remotes.end()) return nullptr;
    remote_player* r = it->second.get();
    return r && r->has_state ? r : nullptr;
}

void net::_on_feat(int sender, const std::string& text) {
    // A line break or escape code would forge console or chat lines of its own.
    const std::string t = eng::clean_text(text, STAR_CHARS + FEAT_CAP);
    auto nm = names.find(sender);
    // A dedicated server logs the line and stops here, before mutes, tags and pay.
    if (dedicated) {
        eng::printf_line("[chat] {}: {}", nm != names.end() ? nm->second : std::to_string(sender), t);
        return;
    }
    if (muted.count(sender) || !t.starts_with(STAR)) return;
    const size_t share = t.find("[g:");
    // _may_share also records the share, so it is asked just for texts with a loot tag, and once
    // per message. A refusal takes away the pay but not the chat line.
    const bool pays = share == std::string::npos || _may_share(sender, t, share);
    _feat(nm != names.end() ? nm->second : "Alguien", t, pays);
}

bool net::_may_share(int sender, const std::string& t, size_t tag) {
    // The three fields are pay, x and z; a tag with fewer never pays.
    auto f = tag_fields(t, tag, 3);
    if (!f) return false;
    remote_player* r = _placed_avatar(sender);
    if (!r || flat_distance(r->target_pos, static_cast<double>((*f)[1]), static_cast<double>((*f)[2])) >
                  SHARE_SENDER_REACH)
        return false;
    const uint64_t now = eng::clock().ms_since_start();
    // Entries past the wait go first, so the emplace below fails just for a share that is still
    // too early. An entry later than the present clock is dropped as well, because the unsigned
    // subtraction would wrap.
    std::erase_if(shares_heard_, [now](const auto& e) { return now < e.second || now - e.second >= SHARE_AGAIN_MS; });
    // A repeat finds its key and is refused without renewing the time. With the first share heard
    // at 0 ms, one at 599,999 ms is refused and one at 600,000 ms counts. The entry is made even
    // when this player turns out to stand too far away to be paid.
    return shares_heard_.emplace(std::pair{sender, heist_name(t)}, now).second;
}

void net::_feat(const std::string& who, const std::string& text, bool pays) {
    hud* h = main ? main->hud.get() : nullptr;
    if (!h) return;
    const std::string t = eng::clean_text(text, STAR_CHARS + FEAT_CAP);
    const size_t from = t.starts_with(STAR) ? STAR.size() : 0;
    // The words between the star and the tag: "★ Golpe «Banco» [g:900:10:20]" gives "Golpe
    // «Banco»". A tag with nothing before it gives empty text.
    auto before = [&](size_t at) { return trimmed(std::string_view(t).substr(from, at > from ? at - from : 0)); };

    // Loot wins when a text holds both tags, and the words shown then end at the loot tag.
    const size_t g = t.find("[g:"), w = t.find("[w:");
    if (g != std::string::npos || w != std::string::npos) {
        const bool share = g != std::string::npos;
        const size_t at = share ? g : w;
        h->add_chat(fmt::format("★ {} {}", who, before(at)), ui::GOLD);
        auto f = tag_fields(t, at, share ? 3 : 2);
        // A broken tag still leaves its chat line but pays and marks nothing.
        if (!f) return;
        if (share)
            _share_loot(who, (*f)[0], (*f)[1], (*f)[2], pays);
        else
            _map_mark(who, (*f)[0], (*f)[1]);
        return;
    }
    // The invite is handed over whole, since racers reads the tag itself. Without racers the text
    // falls through and is shown like a plain feat.
    if (const size_t c = t.find("[c:"); c != std::string::npos) {
        if (racers* r = main->racers.get()) {
            r->on_invite(who, t);
            h->add_chat(fmt::format("★ {} {}", who, before(c)), ui::GOLD);
            return;
        }
    }
    if (t.starts_with(VERSION_PING)) {
        const std::string theirs = trimmed(std::string_view(t).substr(VERSION_PING.size()));
        // Equal versions stay silent; the ping speaks up just when the two differ.
        if (theirs == vq::main::GAME_VERSION) return;
        h->add_chat(fmt::format("{} tiene la versión {} y tú la {}. El que la tenga más vieja que la actualice en {}", who,
                                theirs, vq::main::GAME_VERSION, main->web_host),
                    ROB_ORANGE);
        h->show_msg(fmt::format("{} tiene otra versión ({})", who, theirs), ROB_ORANGE, 4.0);
        return;
    }
    const std::string_view body = std::string_view(t).substr(from);
    h->add_chat(fmt::format("★ {} {}", who, eng::clean_text(body, FEAT_CAP)), ui::GOLD);
    // The feed gets the same text as the chat, cut to the shorter FEED_CAP.
    h->add_feed(fmt::format("{} {}", who, eng::clean_text(body, FEED_CAP)), ui::GOLD);
}

// main and the hud are used unchecked here and in _map_mark: _feat calls both after it has
// returned for a missing hud.
void net::_share_loot(const std::string& who, int64_t pay, int64_t x, int64_t z, bool pays) {
    hud* h = main->hud.get();
    if (!pays) return;
    const player* p = main->player.get();
    if (p && flat_distance(p->global_position(), static_cast<double>(x), static_cast<double>(z)) <= SHARE_REACH) {
        // The pay is held to its range before the product, so a huge claim can't overflow. The top
        // share is 84,500 * 15 / 100 = 12,675; a pay of 6 rounds down to 0 and ends without a
        // message.
        const int64_t share = std::clamp<int64_t>(pay, 0, SHARE_PAY_CAP) * SHARE_PERCENT / 100;
        if (share <= 0) return;
        main->money = vq::main::add_capped(main->money, share, 0, SaveRecord::MAX_AMOUNT);
        // Unlike money, this total may stand below zero, hence the negative floor.
        main->stats["ganado"] = vq::main::add_capped(main->stat("ganado"), share, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
        h->big_screen("BOTÍN COMPARTIDO", fmt::format("{} te da tu parte: +{} €", who, vq::main::fmt(share)), SHARE_GREEN);
        return;
    }
    h->add_feed(fmt::format("{} ha dado un golpe (si estás cerca te llevas el 15 %)", who), ui::GOLD);
}

void net::_map_mark(const std::string& who, int64_t x, int64_t z) {
    if (bigmap* m = main->bigmap.get()) {
        const double lo = m->corner(), hi = lo + m->side();
        const double fx = static_cast<double>(x), fz = static_cast<double>(z);
        // A point off the map would send the GPS anywhere.
        if (fx >= lo && fx <= hi && fz >= lo && fz <= hi && !main->waypoint)
            m->set_waypoint(eng::Vec3(static_cast<float>(fx), 0.0f, static_cast<float>(fz)));
    }
    main->hud->add_feed(fmt::format("{} ha marcado un punto en el mapa", who), MARK_PINK);
}

void net::_on_rob(int sender, int64_t spot, int64_t gain) {
    if (!_with_player() || !main->city) return;
    auto& spots = main->city->rob_spots;
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (spot < 0 || static_cast<uint64_t>(spot) >= spots.size()) return;
    RobSpot& s = spots[static_cast<size_t>(spot)];
    // Only a robbery this peer could have seen happen closes a spot or pays.
    remote_player* r = _placed_avatar(sender);
    // A spot still cooling down ignores further reports, so one robbery can't be announced or paid
    // twice in that time.
    if (!r || s.cooldown > 0.0 || glm::distance(r->target_pos, s.pos) > ROBBER_REACH) return;
    // The spot closes here too, before any question of pay: it stays closed for this player even
    // when the gain is 0 or he is too far away to share.
    s.cooldown = s.cd;
    auto nm = names.find(sender);
    hud* h = main->hud.get();
    if (h) h->add_chat(fmt::format("¡{} ha atracado {}!", nm != names.end() ? nm->second : "Alguien", s.name), ROB_ORANGE);
    if (gain <= 0 || glm::distance(r->target_pos, main->player->global_position()) >= ROB_SHARE_REACH) return;
    // The claimed gain is held to one and a half times the spot's own maximum, then quartered.
    // With max 1000 and a claim of 2000, most is 1500 and the share 375.
    const int64_t most = static_cast<int64_t>(1.5 * static_cast<double>(std::max(0, s.max)));
    const int64_t share = std::min(gain, most) / 4;
    if (share <= 0) return;
    main->money = vq::main::add_capped(main->money, share, 0, SaveRecord::MAX_AMOUNT);
    main->stats["ganado"] = vq::main::add_capped(main->stat("ganado"), share, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    if (h)
        h->show_msg(fmt::format("Botín compartido con {}: +{} €", nm != names.end() ? nm->second : "tu colega",
                                vq::main::fmt(share)),
                    SHARE_GREEN, 3.0);
    if (sfx* a = main->sfx.get()) a->play("cash", -6.0);
}

}  // namespace vq
