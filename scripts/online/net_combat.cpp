// Punches, shots and knock-out bounties between players.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "combat/weapons.h"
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

namespace vq {

namespace {
constexpr eng::Color HURT_RED{1.0f, 0.4f, 0.35f};
constexpr float PUNCH_REACH = 1.8f;
constexpr double PUNCH_HURT = 12.0;
constexpr double PUNCH_PUSH = 6.0;
constexpr double PUNCH_LIFT = 3.0;
// A hit older than this gives its attacker no bounty.
constexpr double KO_WINDOW = 6.0;
// The attacker's own window plus the link's delay.
constexpr double HIT_MEMORY = 8.0;
// The strongest single bullet: the sniper rifle's 130 with the aim skill's 1.4.
constexpr double SHOT_CAP = 182.0;
constexpr double SHOT_HURT = 0.6;

// What a peer's punch or shot may claim: its fist is where its body is, a
// punch comes at most as often as the fist cools down, a bullet starts at its
// gun, passes by the one it hurts, flies no farther than the longest gun and
// the damage stays within what the strongest guns deal in a second.
constexpr float FIST_REACH = 2.5f;
constexpr double PUNCH_EVERY = 0.4;
constexpr float MUZZLE_REACH = 5.0f;
constexpr float RAY_MISS = 3.0f;
constexpr float RAY_LONGEST = 260.0f;
constexpr double SHOT_RATE = 300.0;
constexpr double SHOT_BURST = 300.0;
// Hits kept per peer: far above what one can land in HIT_MEMORY.
constexpr size_t HIT_LOG_CAP = 256;

double now_s() { return static_cast<double>(eng::clock().ms_since_start()) / 1000.0; }

float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

float distance_to_segment(const eng::Vec3& p, const eng::Vec3& a, const eng::Vec3& b) {
    const eng::Vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-8f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(p, a + t * ab);
}

// Senders' entries are kept a little past any use, and only swept once many
// peers have come and gone, so a long server run keeps no stale ones.
constexpr size_t SWEEP_AT = 64;
constexpr double STALE = 10.0;
void sweep(std::map<int, double>& m, double now) {
    if (m.size() >= SWEEP_AT) std::erase_if(m, [now](const auto& e) { return now - e.second > STALE; });
}
void sweep(std::map<int, std::pair<double, double>>& m, double now) {
    if (m.size() >= SWEEP_AT) std::erase_if(m, [now](const auto& e) { return now - e.second.second > STALE; });
}
void sweep(std::map<int, std::vector<double>>& m, double now) {
    if (m.size() >= SWEEP_AT)
        std::erase_if(m, [now](const auto& e) { return e.second.empty() || now - e.second.back() > STALE; });
}

// An avatar on foot whose position a state has told.
bool on_foot(const remote_player* r) { return r && r->has_state && !r->car.get(); }
}  // namespace

void net::_add_combat(eng::Multiplayer& link) {
    link.set_handler("ev_punch", [this](int sender, const eng::VariantList& a) { _on_punch(sender, a[0].as_vec3()); });
    link.set_handler("ev_shot", [this](int sender, const eng::VariantList& a) { _on_shot(sender, a); });
    link.set_handler("ev_ko", [this](int sender, const eng::VariantList& a) { _on_ko(sender, a[0].as_int()); });
}

void net::_hit_peer(int id, double now) {
    if (id <= 0) return;
    sweep(hurt_log, now);
    std::vector<double>& hits = hurt_log[id];
    std::erase_if(hits, [now](double t) { return now - t > HIT_MEMORY; });
    if (hits.size() >= HIT_LOG_CAP) hits.erase(hits.begin());
    hits.push_back(now);
}

void net::send_punch(const eng::Vec3& pos) {
    if (!can_send()) return;
    link_->call("ev_punch", {pos});
    const double now = now_s();
    for (const auto& [id, h] : remotes) {
        const remote_player* r = h.get();
        if (on_foot(r) && flat_distance(r->last_pos, pos) <= PUNCH_REACH) _hit_peer(id, now);
    }
}

void net::send_shot(const eng::Vec3& from, const eng::Vec3& to, int victim, double dmg) {
    if (!can_send()) return;
    link_->call("ev_shot", {from, to, victim, dmg});
    if (victim > 0 && dmg > 0.0) _hit_peer(victim, now_s());
}

void net::on_my_down() {
    const int to = last_hit_from;
    const double t = last_hit_t;
    last_hit_from = 0;
    last_hit_t = 0.0;
    if (!can_send() || to <= 0 || !(now_s() - t < KO_WINDOW)) return;
    link_->call("ev_ko", {main ? main->wanted : 0}, to);
}

void net::_on_punch(int sender, const eng::Vec3& pos) {
    if (!_with_player()) return;
    remote_player* r = _avatar(sender);
    if (r) r->punch_anim();
    player* p = main->player.get();
    const eng::Vec3 me = p->global_position();
    const float d = flat_distance(me, pos);
    if (main->bot_mode) eng::printf_line("[bot] puñetazo recibido de {} a {:.2f} m", sender, d);
    if (p->in_vehicle() || !(d <= PUNCH_REACH)) return;
    if (!on_foot(r) || !(flat_distance(r->last_pos, pos) <= FIST_REACH)) return;
    const double now = now_s();
    auto last = punch_ok_t.find(sender);
    if (last != punch_ok_t.end() && now - last->second < PUNCH_EVERY) return;
    sweep(punch_ok_t, now);
    punch_ok_t[sender] = now;

    last_hit_from = sender;
    last_hit_t = now;
    eng::Vec3 away(me.x - pos.x, 0.0f, me.z - pos.z);
    const float len = glm::length(away);
    if (len > 1e-4f) p->velocity += away * static_cast<float>(PUNCH_PUSH / len);
    p->velocity.y += static_cast<float>(PUNCH_LIFT);
    auto nm = names.find(sender);
    const std::string who = nm != names.end() ? nm->second : "Alguien";
    p->hurt(PUNCH_HURT * (main->has_up("chaleco") ? 0.6 : 1.0));
    if (main->sfx) main->sfx->play("punch", -2.0);
    if (main->hud) main->hud->show_msg(fmt::format("¡{} te ha pegado!", who), HURT_RED, 1.5);
}

void net::_on_shot(int sender, const eng::VariantList& a) {
    if (!_with_player() || !main->weapons) return;
    const eng::Vec3 from = a[0].as_vec3(), to = a[1].as_vec3();
    main->weapons->tracer(from, to);
    if (main->sfx) main->sfx->play_at("shot", from, 0.0, -4.0);
    if (!link_ || a[2].as_int() != link_->id()) return;
    player* p = main->player.get();
    _take_shot(sender, from, to, a[3].as_real());
    if (main->bot_mode) eng::printf_line("[bot] disparo recibido de {} vida={}", sender, static_cast<int>(p->health));
}

void net::_take_shot(int sender, const eng::Vec3& from, const eng::Vec3& to, double claimed) {
    const double dmg = std::min(claimed, SHOT_CAP);
    player* p = main->player.get();
    if (!(dmg > 0.0) || p->in_vehicle()) return;
    auto it = remotes.find(sender);
    const remote_player* r = it != remotes.end() ? it->second.get() : nullptr;
    const eng::Vec3 chest = p->global_position() + eng::Vec3(0.0f, 1.0f, 0.0f);
    if (!on_foot(r) || !(glm::distance(from, r->last_pos) <= MUZZLE_REACH) ||
        !(glm::distance(from, to) <= RAY_LONGEST) || !(distance_to_segment(chest, from, to) <= RAY_MISS))
        return;
    const double now = now_s();
    sweep(shot_bucket, now);
    auto b = shot_bucket.try_emplace(sender, SHOT_BURST, now).first;
    auto& [level, at] = b->second;
    level = std::min(SHOT_BURST, level + SHOT_RATE * std::max(0.0, now - at));
    at = now;
    const double taken = std::min(dmg, level);
    if (!(taken > 0.0)) return;
    level -= taken;

    last_hit_from = sender;
    last_hit_t = now;
    auto nm = names.find(sender);
    const std::string who = nm != names.end() ? nm->second : "Alguien";
    p->hurt(SHOT_HURT * taken);
    if (main->hud) main->hud->show_msg(fmt::format("¡{} te está disparando!", who), HURT_RED, 1.5);
}

void net::_on_ko(int sender, int64_t stars) {
    if (!_with_player()) return;
    // Only a peer this player hurt lately was knocked down by him, once per hit.
    auto log = hurt_log.find(sender);
    if (log == hurt_log.end()) return;
    const double now = now_s();
    std::vector<double>& hits = log->second;
    std::erase_if(hits, [now](double t) { return now - t > HIT_MEMORY; });
    if (hits.empty()) {
        hurt_log.erase(log);
        return;
    }
    hits.erase(hits.begin());
    auto it = remotes.find(sender);
    const remote_player* r = it != remotes.end() ? it->second.get() : nullptr;
    const int shown = r && r->has_state ? r->wanted : 0;
    const int s = std::min(static_cast<int>(std::clamp<int64_t>(stars, 0, 5)), std::clamp(shown, 0, 5));
    const int64_t bounty = 300 + 600 * int64_t{s};
    main->money = main::add_capped(main->money, bounty, 0, SaveRecord::MAX_AMOUNT);
    main->stats["ganado"] =
        main::add_capped(main->stat("ganado"), bounty, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    main->add_xp(100 + 50 * int64_t{s});
    auto nm = names.find(sender);
    const std::string who = nm != names.end() ? nm->second : "un rival";
    if (main->hud)
        main->hud->show_msg(fmt::format("¡Has tumbado a {}!  Recompensa +{} €", who, main::fmt(bounty)), ui::GOLD,
                            3.5);
    if (main->sfx) main->sfx->play("levelup");
}

}  // namespace vq
