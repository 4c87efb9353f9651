// The dogs some pedestrians walk.
#include <array>
#include <memory>

#include "career/mega.h"
#include "combat/hittable.h"
#include "os/random.h"
#include "people/dog.h"
#include "people/player.h"
#include "root/main.h"
#include "world/life.h"

namespace vq {

namespace {

constexpr std::array<eng::Color, 5> DOG_COLOURS{{
    {0.45f, 0.3f, 0.18f},   // brown
    {0.9f, 0.85f, 0.75f},   // cream
    {0.1f, 0.1f, 0.1f},     // black
    {0.75f, 0.55f, 0.3f},   // tan
    {0.55f, 0.55f, 0.58f},  // grey
}};
constexpr size_t EVERY = 6;
constexpr double SHOWN_RANGE = 50.0;

}  // namespace

// Gives every sixth pedestrian a dog and notes its handle for _anim_walkers.
void mega::_walkers() {
    if (!main || !main->life) return;
    eng::Random& r = people_draws();
    size_t count = 0;
    for (const auto& h : main->life->peds) {
        auto* ped = dynamic_cast<eng::Node3D*>(h.get());
        if (!ped) continue;
        ++count;
        if (count % EVERY != 0) continue;
        auto d = std::make_unique<dog>();
        d->set_name("PedDog");
        // The sixth pedestrian gets 6 % 5 = 1, cream, and the twelfth gets 2, black. As 6 and 5
        // share no factor, all five colours take turns.
        d->color = DOG_COLOURS[count % DOG_COLOURS.size()];
        d->set_position({0.7f, 0.0f, -0.9f});
        d->set_scale(eng::Vec3(static_cast<float>(r.uniform(0.65, 1.0))));
        // The pedestrian owns the dog, which moves and is deleted with it. ped_dogs holds only a
        // handle, which must be resolved and checked before each use.
        auto* made = ped->add_child(std::move(d));
        ped_dogs.push_back(made->handle());
    }
}

void mega::_anim_walkers(double delta) {
    if (saver() || !main) return;
    player* p = main->player.get();
    if (!p) return;
    const eng::Vec3 pp = p->global_position();
    for (const auto& h : ped_dogs) {
        auto* d = dynamic_cast<dog*>(h.get());
        if (!d || d->is_queued_for_deletion()) continue;
        auto* ped = d->parent_3d();
        // Beyond this range a dog keeps its last pose and visibility.
        if (!ped || glm::distance(d->global_position(), pp) > SHOWN_RANGE) continue;
        hittable* walker = hittable::of(ped);
        // The dog is hidden while its walker is down. A parent that is not hittable counts as
        // standing.
        const bool shown = !(walker && walker->down());
        d->set_visible(shown);
        d->anim(shown && ped->tag("hands", 0.0) <= 0.0, delta, 3.0);
    }
}

}  // namespace vq
