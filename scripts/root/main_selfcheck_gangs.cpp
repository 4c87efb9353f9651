#include "root/main.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "activities/collect.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "people/gang.h"
#include "people/player.h"
#include "root/street_hold.h"

namespace vq {

namespace {

// A point within reach of the wall's tagging spot and out of reach of every graffiti spot,
// so the graffiti's own prompt does not hold the interact key instead.
eng::Vec3 tagging_stand(const eng::Vec3& spot, const collect* c) {
    if (!c) return spot;
    for (float dz : {0.0f, -1.2f, -2.2f})
        for (float dx : {0.0f, 1.2f, -1.2f, 2.2f, -2.2f}) {
            const eng::Vec3 at{spot.x + dx, spot.y, spot.z + dz};
            if (std::hypot(dx, dz) > 2.5f) continue;
            bool clear = true;
            for (const auto& g : c->tags)
                if (std::hypot(g.pos.x - at.x, g.pos.z - at.z) <= 2.7f) clear = false;
            if (clear) return at;
        }
    return spot;
}

std::string zone_list(const std::vector<int>& zones) {
    std::string out;
    for (int z : zones) out += (out.empty() ? "" : ", ") + std::to_string(z);
    return "[" + out + "]";
}

}  // namespace

// ---- core-tour items of the gang fight and the tagging -----------------------------------

eng::Task main::_tour_gangs() {
    TerrScript* t = terr.get();
    PlayerScript* p = player.get();
    if (!t || !p) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    // No chase from an earlier item, and nothing of the city's bustle at the wall: traffic
    // would run him off the wall's reach, and a neighbour's or a service's prompt would hold the key.
    set_wanted(0);
    const eng::Vec3 spot = t->walls[0].pos;
    street_hold hold(*this);
    hold.clear_along(spot, spot, 30.0f);
    // The wall's face stands 1.2 m past the tagging spot on +z.
    const float face = spot.z + 1.2f;

    // 22. The first gang round the player, 1 m from its wall, all three standing: the count
    // is of this fight's knockouts, whatever an earlier item's driving knocked down.
    p->set_global_position({spot.x, spot.y + 0.1f, face - 1.0f});
    p->health = 100.0;
    stats["ko"] = 0;
    int k = 0;
    for (gang* g : t->zone_members(0)) {
        if (g->is_down) g->revive();
        g->is_hostile = true;
        g->set_global_position({spot.x - 0.8f + 0.8f * static_cast<float>(k++), gang::GROUND, face - 0.8f});
    }
    const double before = p->health;
    co_await tree()->wait(2.5);
    eng::printf_line("[prueba] pandilleros pegan: vida {} -> {}", static_cast<int64_t>(before),
                     static_cast<int64_t>(p->health));
    p->health = 100.0;
    for (int round = 0; round < 12; ++round)
        for (gang* g : t->zone_members(0))
            if (!g->is_down) on_punch(g->global_position());
    eng::printf_line("[prueba] ko={}", stat("ko"));

    // 23. The last 0.4 s of the tagging, then an attack beaten off at once.
    const eng::Vec3 stand = tagging_stand(spot, collect.get());
    p->set_global_position({stand.x, spot.y + 0.1f, stand.z});
    prompt.clear();
    t->paint_t = 7.6;
    tree()->input().action_press("interact");
    co_await tree()->wait(0.8);
    tree()->input().action_release("interact");
    eng::printf_line("[prueba] barrios propios={} · {}", zone_list(t->owned), t->zone_text());
    t->start_attack(0);
    eng::printf_line("[prueba] ataque={}", objective_text());
    for (gang* g : t->zone_members(0)) g->take_hit(999.0, spot);
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] defendido={} propios={}", !t->attack.has_value(), zone_list(t->owned));
    hold.put_back();
}

// ---- step 11: a gang member under fire from four sides ------------------------------------

void main::_check_gang_shots() {
    TerrScript* t = terr.get();
    WeaponsScript* w = weapons.get();
    gang* target = nullptr;
    if (t)
        for (size_t i = 0; i < t->members.size() && !target; ++i)
            for (gang* g : t->zone_members(static_cast<int>(i)))
                if (!g->is_friendly) {
                    target = g;
                    break;
                }
    const int64_t bajas = stat("bajas");
    if (target && w) {
        target->revive();
        // A member may stand against the back of his wall, where no bullet reaches him: the shots
        // are fired at his home spot from close by, and each aims where the last hit pushed him.
        target->set_position({target->home.x, gang::GROUND, target->home.z});
        for (const eng::Vec3 side :
             {eng::Vec3(1.5f, 0, 0), eng::Vec3(-1.5f, 0, 0), eng::Vec3(0, 0, 1.1f), eng::Vec3(0, 0, -1.5f)})
            for (int shot = 0; shot < 3 && !target->is_down; ++shot) {
                const eng::Vec3 at = target->global_position();
                const eng::Vec3 aim = at + eng::Vec3(0.0f, 1.0f, 0.0f);
                const eng::Vec3 from = at + side + eng::Vec3(0.0f, 1.2f, 0.0f);
                w->_ray(from, glm::normalize(aim - from), from, 34.0, 90.0);
            }
    }
    eng::printf_line("[prueba] pandillero a tiros: caido={} bajas={}", target && target->is_down,
                     stat("bajas") - bajas);
}

}  // namespace vq
