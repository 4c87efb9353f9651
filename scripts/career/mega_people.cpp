// People on foot: the spawner, the police on foot and what a knock-down means.
#include <cmath>
#include <limits>

#include "activities/crew.h"
#include "activities/fights.h"
#include "career/mega.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"

namespace vq {

npc_mega* mega::spawn_npc(const std::string& role, const eng::Vec3& pos) {
    return spawn_npc_ex(role, pos, std::string{}, eng::Color{0.85f, 0.1f, 0.1f, 1.0f});
}

npc_mega* mega::spawn_npc_ex(const std::string& role, const eng::Vec3& pos, const std::string& tag,
                             const eng::Color& col) {
    auto n = std::make_unique<npc_mega>();
    n->main = main;
    n->mega = this;
    n->npc_role = role;
    n->tag_text = tag;
    n->gang_color = col;
    n->base_y = pos.y > 1.0f ? pos.y + 0.08 : 0.08;
    n->set_position({pos.x, static_cast<float>(n->base_y), pos.z});
    eng::Node* parent = main ? static_cast<eng::Node*>(main) : static_cast<eng::Node*>(this);
    auto* made = static_cast<npc_mega*>(parent->add_child(std::move(n)));
    npcs.push_back(made->handle());
    return made;
}

std::vector<npc_mega*> mega::cops() const {
    std::vector<npc_mega*> out;
    for (const auto& h : npcs) {
        auto* n = dynamic_cast<npc_mega*>(h.get());
        if (n && !n->is_queued_for_deletion() && n->is_cop() && !n->is_down) out.push_back(n);
    }
    return out;
}

double mega::nearest_cop(const eng::Vec3& pos) const {
    double best = std::numeric_limits<double>::infinity();
    for (auto* n : cops()) {
        if (n->npc_role == "k9") continue;
        best = std::min(best, static_cast<double>(glm::distance(n->global_position(), pos)));
    }
    return best;
}

void mega::npc_shoot(eng::Node3D*, player*) {}

void mega::on_cop_hurt() {
    if (cop_hurt_cd > 0.0 || !main) return;
    cop_hurt_cd = 6.0;
    main->set_wanted(std::max(main->wanted + 1, 2));
}

void mega::on_npc_down(npc_mega* n) {
    if (!n || !main) return;
    const std::string& r = n->npc_role;
    if (r == "boxer") {
        if (auto* f = main->fights.get()) f->on_down(n);
    } else if (r == "target" || r == "escort" || r == "rival") {
        if (auto* c = main->crew.get()) c->on_hostile_down(n);
    } else if (n->is_cop()) {
        on_cop_hurt();
    }
}

bool mega::punch_npcs(const eng::Vec3& pos, double damage) {
    for (const auto& h : npcs) {
        auto* n = dynamic_cast<npc_mega*>(h.get());
        if (!n || n->is_queued_for_deletion() || n->is_down) continue;
        const eng::Vec3 d = n->global_position() - pos;
        if (std::hypot(d.x, d.z) > 1.7) continue;
        eng::Vec3 from = pos;
        if (main && main->player) from = main->player->global_position();
        n->take_hit(damage, from);
        return true;
    }
    return false;
}

void mega::_bubble(eng::Node3D*, const std::string&) {}

void mega::_cops(double delta) {
    cop_cd -= delta;
    cop_hurt_cd -= delta;
}

void mega::carjack_victim(car*) {}

void mega::_tick_people(double delta) {
    // A person freed during another's tick leaves the list too.
    for (size_t i = 0; i < npcs.size(); ++i) {
        auto* n = dynamic_cast<npc_mega*>(npcs[i].get());
        if (n && !n->is_queued_for_deletion()) n->tick(delta);
    }
    std::erase_if(npcs, [](const eng::NodeHandle& h) {
        auto* n = h.get();
        return !n || n->is_queued_for_deletion();
    });
}

}  // namespace vq
