#include "root/main.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/side.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/hittable.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace vq {

// =====================================================================================
// Stunts, drifts, skid marks, punches and pickpocketing
// =====================================================================================

namespace {
constexpr eng::Color STUNT_GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color DRIFT_ORANGE{1.0f, 0.6f, 0.2f};
constexpr eng::Color CASH_GREEN{0.45f, 1.0f, 0.45f};
constexpr eng::Color SEEN_ORANGE{1.0f, 0.55f, 0.3f};
constexpr eng::Color SKID_COLOR{0.03f, 0.03f, 0.03f, 0.65f};

constexpr double DRIFT_IDLE = 0.9;
constexpr int64_t DRIFT_MIN = 150;
// The vehicle's origin lies this far below its box and wheels; the mark floats
// this far over the ground so it never flickers into it.
constexpr float WHEEL_DROP = 0.1f;
constexpr float SKID_LIFT = 0.06f;
constexpr float PUNCH_REACH = 1.7f;
constexpr float PUNCH_PED_REACH = 1.5f;
constexpr float PUNCH_PED_HEIGHT = 3.0f;
constexpr float PUNCH_AVATAR_REACH = 1.8f;
constexpr double PUNCH_DAMAGE = 25.0;
constexpr float PICK_REACH = 2.2f;
constexpr double PICK_TIME = 1.0;

bool finite(const eng::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }

// The whole part of x, held where an amount can go, so no cast overflows.
int64_t whole(double x) {
    const double cap = static_cast<double>(SaveRecord::MAX_AMOUNT);
    return static_cast<int64_t>(std::clamp(x, -cap, cap));
}

eng::Node* live(const eng::NodeHandle& h) {
    eng::Node* n = h.get();
    return n && !n->is_queued_for_deletion() ? n : nullptr;
}

// A person on foot of a list who is standing, with its feet.
struct Standing {
    hittable* who = nullptr;
    eng::Node3D* body = nullptr;
    eng::Node* node = nullptr;
};
Standing standing(const eng::NodeHandle& h) {
    eng::Node* n = live(h);
    eng::Node3D* b = hittable::body(n);
    if (!b || hittable::of(n)->down()) return {};
    return {hittable::of(n), b, n};
}
}  // namespace

// ---- stunts and drifts ----------------------------------------------------------------

void main::on_stunt(double t) {
    if (!std::isfinite(t) || t < 0.0) return;
    const int64_t gain = whole(t * 300.0);
    money = add_capped(money, gain, 0, SaveRecord::MAX_AMOUNT);
    stats["saltos"] = add_capped(stat("saltos"), 1, 0, SaveRecord::MAX_STAT);
    stats["ganado"] = add_capped(stat("ganado"), gain, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    stats["salto_max"] = std::max(stat("salto_max"), whole(t * 10.0));
    add_xp(whole(t * 30.0));
    if (hud) {
        hud->show_msg(fmt::format("¡SALTO!  {:.1f} s  +{} €", t, gain), STUNT_GOLD, 2.5);
        hud->shake(0.5);
    }
    if (sfx) sfx->play("hit", -6.0);
}

void main::on_drift(double delta, double spd) {
    if (!std::isfinite(delta) || !std::isfinite(spd)) return;
    const double gain = std::abs(spd) * delta * 10.0;
    drift_score = std::clamp(drift_score + gain, 0.0, static_cast<double>(SaveRecord::MAX_AMOUNT));
    drift_idle = 0.0;
}

void main::_end_drift() {
    const int64_t pts = whole(drift_score);
    drift_score = 0.0;
    drift_idle = 0.0;
    if (pts < DRIFT_MIN) return;
    const int64_t gain = pts / 8;
    money = add_capped(money, gain, 0, SaveRecord::MAX_AMOUNT);
    stats["ganado"] = add_capped(stat("ganado"), gain, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    stats["derrape_max"] = std::max(stat("derrape_max"), pts);
    add_xp(pts / 60);
    if (hud) hud->show_msg(fmt::format("DERRAPE  {} pts  +{} €", pts, gain), DRIFT_ORANGE, 2.0);
}

// ---- skid marks -----------------------------------------------------------------------

void main::add_skid(const eng::Vec3& pos, float rot) {
    if (!finite(pos) || !std::isfinite(rot)) return;
    if (skids.empty()) {
        const auto mesh = eng::Mesh::box({0.3f, 0.01f, 0.7f});
        auto mat = std::make_shared<eng::StandardMaterial>(SKID_COLOR);
        mat->transparent = true;
        mat->unshaded = true;
        skids.reserve(SKID_MARKS);
        for (size_t i = 0; i < SKID_MARKS; ++i) {
            auto* mark = make_child<eng::MeshInstance3D>(mesh, mat);
            mark->set_name("SkidMark");
            mark->cast_shadow = false;
            mark->set_visible(false);
            skids.emplace_back(mark);
        }
    }
    skid_i %= skids.size();
    eng::Node3D* mark = skids[skid_i].get();
    skid_i = (skid_i + 1) % skids.size();
    if (!mark) return;
    // On the ground under the wheel, wherever that ground lies: a street, a bridge, a ramp.
    mark->set_global_position({pos.x, pos.y + WHEEL_DROP + SKID_LIFT, pos.z});
    mark->set_rotation({0.0f, rot, 0.0f});
    mark->set_visible(true);
}

// ---- the punch ------------------------------------------------------------------------

void main::on_punch(const eng::Vec3& pos) {
    if (!finite(pos)) return;
    double damage = side ? side->punch_damage() : PUNCH_DAMAGE;
    if (!std::isfinite(damage)) damage = PUNCH_DAMAGE;
    const eng::Vec3 from = player ? player->global_position() : pos;
    bool hit = false;

    // 1. The career layer's people on foot.
    if (mega && mega->punch_npcs(pos, damage)) hit = true;

    // 2. Every hostile or neutral gang member in reach, not only the first.
    if (terr)
        for (const auto& zone : terr->members)
            for (const auto& h : zone) {
                const Standing s = standing(h);
                if (!s.who || s.who->friendly() || flat_distance(s.body->global_position(), pos) > PUNCH_REACH)
                    continue;
                s.who->take_hit(damage, from);
                hit = true;
            }

    // 3. Nobody else hit: the first standing pedestrian in reach goes down and drops cash.
    if (!hit && life)
        for (const auto& h : life->peds) {
            const Standing s = standing(h);
            if (!s.who) continue;
            const eng::Vec3 at = s.body->global_position();
            if (std::abs(at.y - pos.y) > PUNCH_PED_HEIGHT || flat_distance(at, pos) > PUNCH_PED_REACH) continue;
            s.who->take_hit(damage, from);  // a pedestrian answers a hit by being knocked down
            const int64_t drop = eng::rng().range(5, 40);
            money = add_capped(money, drop, 0, SaveRecord::MAX_AMOUNT);
            if (hud) hud->show_msg(fmt::format("+{} €", drop), CASH_GREEN, 1.2);
            life->alarm(pos);
            if (eng::rng().chance(0.5) && wanted < 1) set_wanted(1);
            hit = true;
            break;
        }

    // 4. The other players' games decide what it does to them.
    if (net) net->send_punch(pos);

    // 5. Another player on foot in reach sounds like a hit.
    bool sounds_hit = hit;
    if (net)
        for (const auto& [id, w] : net->remotes) {
            const remote_player* a = w.get();
            if (!a || a->is_queued_for_deletion() || a->car) continue;
            if (flat_distance(a->global_position(), pos) <= PUNCH_AVATAR_REACH) sounds_hit = true;
        }

    // 6.
    if (sfx) sfx->play(sounds_hit ? "punch" : "swing", -4.0);
    if (sounds_hit && hud) hud->shake(0.25);
}

// ---- pickpocketing --------------------------------------------------------------------

void main::_update_pickpocket(double delta) {
    // Takes back the bar it showed, leaving any other action's alone.
    auto stop = [this] {
        pp_t = 0.0;
        if (pp_ratio > 0.0 && rob_ratio == pp_ratio) rob_ratio = 0.0;
        pp_ratio = 0.0;
    };
    // 1. Every other action comes first.
    PlayerScript* p = player.get();
    const bool other_hold = rob_progress > 0.0 || (rob_ratio > 0.0 && rob_ratio != pp_ratio);
    const bool free_prompt = prompt.empty() || std::string_view(prompt).starts_with("Pulsa [F]");
    if (!p || p->in_vehicle() || chat_open || other_hold || !free_prompt || !std::isfinite(delta)) {
        stop();
        return;
    }

    // 2. The first standing pedestrian in reach who still has a wallet.
    const eng::Vec3 at = p->global_position();
    Standing target;
    if (life)
        for (const auto& h : life->peds) {
            const Standing s = standing(h);
            if (!s.who || s.node->tag("robado") != 0.0) continue;
            if (glm::distance(s.body->global_position(), at) > PICK_REACH) continue;
            target = s;
            break;
        }
    if (!target.who) {
        stop();
        return;
    }

    // 4. Letting go loses the progress.
    const bool held = tree() && tree()->input().is_action_pressed("interact");
    if (!held) {
        stop();
        prompt = "Mantén [E] para robarle la cartera";
        return;
    }

    // 3. Holding.
    pp_t += std::max(0.0, delta);
    prompt = "Robando la cartera…";
    rob_ratio = std::min(1.0, pp_t / PICK_TIME);
    pp_ratio = rob_ratio;
    if (pp_t < PICK_TIME) return;

    stop();
    rob_ratio = 0.0;
    target.node->set_tag("robado");
    target.who->alarm(at);
    int64_t gain = eng::rng().range(15, 90);
    if (has_up("bolsa")) gain = whole(static_cast<double>(gain) * 1.5);
    money = add_capped(money, gain, 0, SaveRecord::MAX_AMOUNT);
    stats["carteras"] = add_capped(stat("carteras"), 1, 0, SaveRecord::MAX_STAT);
    stats["ganado"] = add_capped(stat("ganado"), gain, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    add_xp(15);
    if (sfx) sfx->play("cash", -8.0);
    if (eng::rng().chance(0.3)) {
        if (wanted < 1) set_wanted(1);
        if (hud) hud->show_msg(fmt::format("+{} €  ¡Te ha visto!", gain), SEEN_ORANGE, 2.0);
    } else if (hud) {
        hud->show_msg(fmt::format("+{} €  cartera limpia", gain), CASH_GREEN, 2.0);
    }
}

}  // namespace vq
