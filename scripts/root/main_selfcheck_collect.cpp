// Self-check steps of the collectibles: graffiti and a photo at the helipad (step 62),
// a port container and the VIP slot machine (step 66), the beach gallery (step 71).
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "activities/collect.h"
#include "activities/extras.h"
#include "combat/target.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "render/camera.h"
#include "root/main.h"

namespace vq {

eng::Task main::_test62() {
    CollectScript* c = collect.get();
    PlayerScript* p = player.get();
    if (!c || !p) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    eng::printf_line("[prueba] t62 grafitis pendientes={}", c->tags.size());

    int64_t before = money;
    if (!c->tags.empty()) {
        p->velocity = eng::Vec3(0.0f);
        p->set_global_position(c->tags.front().pos + eng::Vec3(0.0f, 0.5f, 0.0f));
        co_await tree()->next_physics_step();
        tree()->input().action_press("interact");
        for (int i = 0; i < 40 && c->count("grafitis_mask", collect::N_TAGS) < 1; ++i) co_await tree()->wait(0.1);
        tree()->input().action_release("interact");
    }
    eng::printf_line("[prueba] t62 grafiti firmado={} cobrado={}", c->count("grafitis_mask", collect::N_TAGS),
                     money - before);

    before = money;
    const eng::Vec3 pad = arsenal ? arsenal->pad : arsenal::PAD;
    p->velocity = eng::Vec3(0.0f);
    p->set_global_position(pad + eng::Vec3(3.0f, 0.5f, 0.0f));
    co_await tree()->next_physics_step();
    c->on_photo();
    eng::printf_line("[prueba] t62 foto helipuerto={} cobrado={}", c->count("fotos_mask", collect::N_PHOTOS),
                     money - before);
}

eng::Task main::_test66() {
    CollectScript* c = collect.get();
    PlayerScript* p = player.get();
    if (!c || !p) co_return;
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    stats["contenedor_cd"] = 0;
    c->_clear_container();
    c->_container(0.1);
    const int64_t before = money;
    if (c->cont) {
        p->velocity = eng::Vec3(0.0f);
        p->set_global_position(c->cont->pos + eng::Vec3(0.0f, 0.5f, 0.0f));
        co_await tree()->next_physics_step();
        tree()->input().action_press("interact");
        for (int i = 0; i < 80 && c->cont; ++i) co_await tree()->wait(0.1);
        tree()->input().action_release("interact");
    }
    eng::printf_line("[prueba] t66 contenedor cobrado={} estrellas={} muelle y={:.1f}", money - before, wanted,
                     p->global_position().y);
    set_wanted(0);

    ExtrasScript* x = extras.get();
    if (!x) co_return;
    money = 100000;
    xp = std::max<int64_t>(xp, 5000);
    stats["bote"] = 20000;
    x->open_casino();
    for (int i = 0; i < 20; ++i) x->slots(1000);
    eng::printf_line("[prueba] t66 bote tras 20 tiradas={}", stat("bote"));
    if (shop) shop->close();
}

eng::Task main::_test71() {
    CollectScript* c = collect.get();
    PlayerScript* p = player.get();
    WeaponsScript* w = weapons.get();
    if (!c || !p || !w) co_return;
    set_wanted(0);
    w->owned["pistola"] = OwnedGun{12, 200};
    w->select("pistola");
    c->start_gallery();
    co_await tree()->wait(3.0);
    int fired = 0;
    // One shot a frame at a standing target that is neither brand new nor about to go: a hit
    // target stands until the next frame and would stop a shot at one behind it.
    const eng::Camera3D* cam = p->camera.get();
    for (int shot = 0; shot < 6 && c->gallery && cam; ++shot) {
        target* t = nullptr;
        for (const auto& g : c->gallery->targets)
            if (target* x = g.node.get(); x && !x->hit && g.age >= 0.2 && g.age <= 2.0) {
                t = x;
                break;
            }
        if (!t) break;
        // Fired from 2.5 m before the target along the camera's line, so nothing on the beach
        // (or the player's own body) stands in the way.
        const eng::Vec3 eye = cam->global_position();
        eng::Vec3 d = t->global_position() - eye;
        const float len = glm::length(d);
        if (len < 1e-4f) break;
        d /= len;
        const eng::Vec3 from = t->global_position() - d * std::min(2.5f, len);
        w->_ray(from, d, from, 34.0, 90.0);
        ++fired;
        co_await tree()->next_frame();
    }
    eng::printf_line("[prueba] t71 dianas disparadas={} aciertos={} jugador y={:.1f}", fired,
                     c->gallery ? c->gallery->hits : 0, p->global_position().y);

    const int64_t before = money;
    if (c->gallery) c->gallery->t = 0.0;
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t71 premio={} record={}", money - before, stat("tiro_mejor"));
}

}  // namespace vq
