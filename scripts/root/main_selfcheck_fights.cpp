// Self-check step of an underground fight, a disqualification and the guard dog (step 32).
#include <cmath>

#include <fmt/format.h>

#include "activities/fights.h"
#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/dog.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"

namespace vq {

eng::Task main::_test32() {
    FightsScript* f = fights.get();
    if (!f || !player || !mega) co_return;
    player->exit_vehicle();
    set_wanted(0);
    player->health = 100.0;
    player->velocity = eng::Vec3(0.0f);
    player->set_global_position(_poi_named("GIMNASIO") + eng::Vec3(0.0f, 0.5f, 0.0f));
    co_await tree()->next_physics_step();
    // Has to cover both purchases of this step, 300 for the fight and 3500 for the dog.
    money = 90000;
    open_place("gimnasio");
    f->open_menu();
    if (shop) shop->close();
    // The stake is paid first and the same 300 is handed to the fight, which starts only if the
    // payment went through.
    if (spend(300)) f->start(0, 300);
    co_await tree()->wait(1.5);
    const npc_mega* rival = f->fight ? f->fight->npc.get() : nullptr;
    eng::printf_line("[prueba] t32 pelea={} rival vida={} mi vida={}", f->fight.has_value(), rival ? rival->health : 0.0,
                     static_cast<int64_t>(player->health));

    // Taken after the stake was paid, so the printed prize is what the win paid out, without
    // subtracting the 300.
    const int64_t before = money;
    // At most 12 punches, each aimed at where the rival stands now. The fight is tested again
    // every turn because a knockout ends it and removes the record that holds the rival.
    for (int i = 0; i < 12 && f->fight; ++i) {
        if (const npc_mega* o = f->fight->npc.get()) on_punch(o->global_position());
        co_await tree()->wait(0.1);
    }
    eng::printf_line("[prueba] t32 ganada={} premio={} cinturon={}", stat("peleas_ganadas"), money - before,
                     stat("cinturon"));

    f->start(1, 700);
    // Raising the shot counter stands in for firing a gun in the ring, so it must follow the start
    // of the fight. The short wait lets the fight notice it.
    stats["disparos"] = stat("disparos") + 1;
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] t32 descalificado={} perdidas={}", !f->fight, stat("peleas_perdidas"));

    if (spend(3500)) {
        stats["perro"] = 1;
        f->_spawn_dog();
    }
    co_await tree()->wait(1.0);
    const vq::dog* d = f->dog.get();
    // Prints -1.0 when there is no dog, which no real distance can be.
    const double near = d ? glm::distance(d->global_position(), player->global_position()) : -1.0;
    eng::printf_line("[prueba] t32 perro={} cerca={:.1f}", d != nullptr, near);

    const eng::Vec3 at = player->global_position() + eng::Vec3(5.0f, 0.0f, 0.0f);
    npc_mega* foe = mega->spawn_npc_ex("rival", {at.x, 0.0f, at.z}, "PRUEBA", {0.9f, 0.1f, 0.1f, 1.0f});
    const double start_health = foe ? foe->health : 0.0;
    if (foe) foe->is_hostile = true;
    // The foe may be killed and deleted during the wait, so from here on he is reached only
    // through this weak pointer.
    eng::Weak<npc_mega> foe_w(foe);
    co_await tree()->wait(2.5);
    const npc_mega* now = foe_w.get();
    // Any loss against the starting health counts as a bite, and so does a foe that is down or
    // already removed.
    const bool bitten = !now || now->is_queued_for_deletion() || now->is_down || now->health < start_health;
    eng::printf_line("[prueba] t32 perro muerde={}", bitten);
    if (npc_mega* n = foe_w.get()) n->queue_free();
}

}  // namespace vq
