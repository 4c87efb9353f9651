#include "root/main.h"

#include <algorithm>
#include <string>
#include <vector>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "os/log.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

// The driver of a taken traffic car steps out beside it.
eng::Task main::_test94() {
    PlayerScript* p = player.get();
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    // Away from the cars earlier steps left about.
    if (city) p->set_global_position(city->spawn_point);
    const eng::Vec3 at = p->global_position();
    CarScript* c = spawn_traffic_car(at + eng::Vec3(4.0f, 0.6f, 0.0f), 0.0f);
    co_await tree()->next_physics_step();
    const size_t before = mega ? mega->npcs.size() : 0;
    if (c && !c->is_queued_for_deletion()) {
        // Of its two sides, the one no other car is nearer to.
        const eng::Transform3D xf = c->global_transform();
        const eng::Vec3 side = glm::normalize(xf.basis[0]) * 1.5f;
        auto others = [&](const eng::Vec3& spot) {
            float best = 1e9f;
            for (const auto* list : {&cars, &police_cars})
                for (const auto& w : *list)
                    if (CarScript* o = w.get(); o && o != c) best = std::min(best, glm::distance(o->global_position(), spot));
            return best;
        };
        const eng::Vec3 left = xf.origin - side, right = xf.origin + side;
        p->set_global_position(others(left) >= others(right) ? left : right);
    }
    co_await tree()->next_physics_step();
    p->try_enter();
    co_await tree()->next_frame();
    std::vector<std::string> roles;
    std::vector<eng::NodeHandle> added;
    if (mega)
        for (size_t i = before; i < mega->npcs.size(); ++i)
            if (auto* n = dynamic_cast<npc_mega*>(mega->npcs[i].get())) {
                roles.push_back(n->npc_role);
                added.push_back(n->handle());
            }
    std::string text;
    for (const auto& r : roles) text += (text.empty() ? "" : ",") + r;
    eng::printf_line("[prueba] t94 conductor={}", text);
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    // The owner would follow the player into the next steps.
    for (const auto& h : added)
        if (auto* n = h.get(); n && !n->is_queued_for_deletion()) n->queue_free();
}

}  // namespace vq
