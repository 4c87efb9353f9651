#pragma once
// A started game with people on foot placed high over the city, where no wall is in the way,
// ticked by hand with the player standing still beside them.
#include <gtest/gtest.h>

#include <string>

#include "career/career_fixture.h"
#include "career/mega.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"

namespace vqtest {

struct Street : Career {
    static constexpr float SKY_Y = 400.0f;
    const eng::Vec3 at{120.0f, SKY_Y, 120.0f};
    vq::player* p = nullptr;
    eng::Random draws{7};

    Street() {
        p = g.m->player.get();
        k->people_rng = &draws;
        // The street starts empty of people on foot (the military zone posts its guards at the start).
        for (const auto& h : k->npcs)
            if (eng::Node* n = h.get()) n->queue_free();
        k->npcs.clear();
        stand(at);
    }
    ~Street() {
        if (k) k->people_rng = nullptr;
    }
    void stand(const eng::Vec3& pos) {
        p->set_global_position(pos);
        p->velocity = eng::Vec3(0.0f);
        p->health = 100.0;
    }
    // A person on foot at an offset from the player.
    vq::npc_mega* spawn(const std::string& role, const eng::Vec3& off, const std::string& tag = "") {
        return k->spawn_npc_ex(role, p->global_position() + off, tag, {0.85f, 0.1f, 0.1f, 1.0f});
    }
    // A car for the player to sit in, at an offset from him, moving at speed.
    vq::car* drive(const eng::Vec3& off, double speed) {
        vq::car* c = g.m->_spawn_car(p->global_position() + off, 0.0f, false, vq::origin::event, "berlina");
        c->speed = speed;
        p->vehicle = c;
        return c;
    }
    // Ticks a person for `seconds` at 60 frames a second, the player kept where he stands.
    static void run(vq::npc_mega* n, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0 + 0.5); ++i)
            if (!n->is_queued_for_deletion()) n->tick(1.0 / 60.0);
    }
    double flat_distance(const eng::Node3D* n) const {
        eng::Vec3 d = n->global_position() - p->global_position();
        return std::hypot(d.x, d.z);
    }
    int tracers() const {
        int n = 0;
        for (const auto& c : g.m->children())
            if (c->name() == "Tracer" && !c->is_queued_for_deletion()) ++n;
        return n;
    }
};

}  // namespace vqtest
