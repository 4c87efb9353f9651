/*
 * Builds each situation by hand, lets the game run for some frames or calls a step function
 * directly, then prints the outcome as a log line; nothing is asserted, so the printed values are
 * the result. The stages share the one live game state and their order matters: the money set at
 * the start has to cover the car at the end, and the mate from the second stage does the shooting
 * in the fourth. The squad, the owned zones, the aiming flag and the wanted level are put back
 * once their stage is done.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "activities/crew.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/mate.h"
#include "people/npc_mega.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/camera.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

// ---- step 28: the agency, a mate, a contract, a squad, a robbery, the dealer --------------

eng::Task main::_test28() {
    CrewScript* c = crew.get();
    PlayerScript* p = player.get();
    // 1.
    if (p->in_vehicle()) p->exit_vehicle();
    set_wanted(0);
    p->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    money = 90'000;
    bool office = false, dealer = false;
    for (const auto& poi : city->pois) {
        office |= poi.name == "EL SABUESO";
        dealer |= poi.name == "SOMBRA MOTORS";
    }
    eng::printf_line("[prueba] t28 sabueso={} concesionario={}", office, dealer);
    // Comes after the map lookup on purpose: the two places are reported even when there is no
    // crew object to test.
    if (!c) co_return;

    // 2. The first mate, on the house.
    open_place("sabueso");
    if (c->mates.empty()) c->_make_mate(0);
    c->mates_made_ = true;
    // Raises the saved count to at least 1 to match the mate made by hand, and never lowers a
    // higher count.
    stats["matones"] = std::max<int64_t>(stat("matones"), 1);
    co_await tree()->wait(0.5);
    mate* first = c->mates.empty() ? nullptr : c->mates.front().get();
    // A distance of -1.0 in the log means there was no mate to measure, since a real distance
    // cannot be negative.
    const double follow = first ? glm::distance(first->global_position(), p->global_position()) : -1.0;
    eng::printf_line("[prueba] t28 matones={} sigue={:.1f}", c->mates.size(), follow);
    shop->close();

    // 3. A contract won at once.
    c->accept(0);
    // These values are read before the target is hit, because a won contract is cleared and could
    // no longer be asked.
    const bool target = c->contract && c->contract->npc.get();
    const size_t escorts = c->contract ? c->contract->esc.size() : 0;
    const bool gps = job_target().has_value();
    std::string line = c->text();
    // Counts 30 characters, not bytes: after each lead byte the inner loop skips the continuation
    // bytes (10xxxxxx). For "é" (C3 A9) cut goes from 0 to 1, then to 2, and one character is
    // counted.
    size_t cut = 0;
    for (int chars = 0; cut < line.size() && chars < 30; ++chars) {
        ++cut;
        while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
    }
    eng::printf_line("[prueba] t28 contrato={} escoltas={} gps={} texto={}", target, escorts, gps, line.substr(0, cut));
    const int64_t before = money;
    if (c->contract)
        if (auto* t = dynamic_cast<npc_mega*>(c->contract->npc.get())) t->take_hit(999.0, p->global_position());
    eng::printf_line("[prueba] t28 cobrado={} contratos={} libre={}", money - before, stat("contratos"),
                     !c->contract.has_value());

    // 4. A squad beside the mate.
    if (terr) terr->set_owned({0});
    c->send_rivals();
    eng::printf_line("[prueba] t28 sicarios={}", c->rivals.size());
    // A copy of the handles, so the checks and the cleanup below still reach the whole squad if
    // the crew's own list changes while frames run.
    std::vector<eng::NodeHandle> squad = c->rivals;
    double first_hp = 0.0;
    if (!squad.empty())
        if (auto* n = dynamic_cast<npc_mega*>(squad.front().get())) first_hp = n->health;
    // The mate's cooldown is zeroed on the first frame only, so later shots follow his own timing.
    // Rivals still standing are put back 6 m from him every frame, which keeps them from walking
    // off or closing in.
    for (int f = 0; f < 240; ++f) {
        if (first && f == 0) first->shoot_cd = 0.0;
        if (first)
            for (const auto& h : squad)
                if (auto* n = dynamic_cast<npc_mega*>(h.get()); n && !n->is_down)
                    n->set_global_position(first->global_position() + eng::Vec3(6.0f, 0.0f, 0.0f));
        co_await tree()->next_frame();
    }
    bool hit = false;
    for (const auto& h : squad) {
        auto* n = dynamic_cast<npc_mega*>(h.get());
        // A rival that is gone, about to be deleted or down counts as hit; the null test must come
        // first because the others read the node.
        hit |= !n || n->is_queued_for_deletion() || n->is_down || n->health < 55.0;
    }
    eng::printf_line("[prueba] t28 matón dispara={} (vida sicario {})", hit, first_hp);
    for (const auto& h : squad)
        if (eng::Node* n = h.get(); n && !n->is_queued_for_deletion()) n->queue_free();
    c->rivals.clear();
    if (terr) terr->set_owned({});

    // 5. A pedestrian robbed at gunpoint.
    weapons->owned["pistola"] = {12, 24};
    weapons->select("pistola");
    const int64_t robbed = stat("atracos_calle");
    pedestrian* ped = nullptr;
    if (life && !life->peds.empty()) ped = dynamic_cast<pedestrian*>(life->peds.front().get());
    if (ped) ped->set_tag("robado", 0.0);  // the tour's pickpocketing emptied the same pockets
    // The pedestrian is moved back in front of the camera and kept on his feet on every turn, so
    // he cannot flee out of aim. Up to 100 calls of 0.02 feed the robbery 2.0 in total.
    for (int f = 0; f < 100 && ped; ++f) {
        ped->down_t = 0.0;
        if (const eng::Camera3D* cam = p->camera.get()) {
            const eng::Transform3D view = cam->global_transform();
            eng::Vec3 fwd = -view.basis[2];
            fwd.y = 0.0f;
            // Looking straight up or down leaves no horizontal part, and normalizing a zero vector
            // would give NaN positions.
            if (glm::length(fwd) > 1e-4f) fwd = glm::normalize(fwd);
            eng::Vec3 at = view.origin + fwd * 9.0f;
            at.y = p->global_position().y - 0.9f;
            // The height never drops below 0.08: with the player at y 0.9 the result is 0.0 and is
            // raised to 0.08.
            ped->set_global_position({at.x, std::max(0.08f, at.y), at.z});
        }
        p->pitch = -0.05;
        weapons->aiming = true;
        c->_street_robbery(0.02);
        co_await tree()->next_frame();
    }
    weapons->aiming = false;
    eng::printf_line("[prueba] t28 atraco a peatón={}", stat("atracos_calle") - robbed);
    set_wanted(0);

    // 6. A car from the dealer, out of the garage.
    open_place("concesionario");
    // Emptied first, so a car already in the garage cannot pass for the bought one if the payment
    // is refused.
    set_garage(nullptr);
    if (spend(24000))
        set_garage({{"type", "deportivo"},
                    {"paint", "ffffff"},
                    {"tune", {{"motor", 0}, {"frenos", 0}, {"blindaje", 0}, {"nitro", 0}}},
                    {"neon", ""},
                    {"kit", {{"aleron", 0}, {"llantas", 0}, {"tintado", 0}, {"rebaje", 0}}}});
    shop->close();
    _take_car();
    co_await tree()->next_frame();
    const CarScript* own = my_car.get();
    eng::printf_line("[prueba] t28 coche comprado={}", own && own->type_id == "deportivo");
}

}  // namespace vq
