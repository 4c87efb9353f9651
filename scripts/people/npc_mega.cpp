#include "people/npc_mega.h"

#include <cmath>

#include "career/mega.h"
#include "people/character.h"
#include "people/dog.h"
#include "root/main.h"

namespace vq {

namespace {

struct RoleDef {
    const char* id;
    double health;
};
constexpr RoleDef ROLES[] = {
    {"cop", 60},    {"swat", 130},  {"k9", 40},     {"robber", 35}, {"victim", 35},
    {"target", 110}, {"escort", 55}, {"rival", 55},  {"boxer", 55},
};

}  // namespace

npc_mega::npc_mega() : eng::Node3D("NpcMega") {}
npc_mega::~npc_mega() = default;

bool npc_mega::is_cop() const { return npc_role == "cop" || npc_role == "swat" || npc_role == "k9"; }

void npc_mega::_ready() {
    for (const auto& r : ROLES)
        if (npc_role == r.id) health = r.health;
}

void npc_mega::take_hit(double dmg, const eng::Vec3& from) {
    if (is_down || !std::isfinite(dmg) || !std::isfinite(from.x) || !std::isfinite(from.y) ||
        !std::isfinite(from.z))
        return;
    health -= dmg;
    stun_t = STUN_TIME;
    if (health <= 0.0) {
        is_down = true;
        down_t = DOWN_TIME;
        if (mega) mega->on_npc_down(this);
    } else if (is_cop() && mega) {
        mega->on_cop_hurt();
    }
}

void npc_mega::tick(double delta) {
    life_t += delta;
    if (is_down) {
        down_t -= delta;
        if (down_t <= 0.0) queue_free();
        return;
    }
    hit_cd -= delta;
    shoot_cd -= delta;
    if (stun_t > 0.0) stun_t -= delta;
}

}  // namespace vq
