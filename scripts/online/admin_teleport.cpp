// Moving the player or the vehicle he sits in, for the panel, admins and the taxi.
#include "online/admin.h"

#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"

namespace vq {

void admin::teleport(const eng::Vec3& pos) {
    if (!main || !main->player) return;
    player* p = main->player.get();
    if (car* c = p->vehicle.get()) {
        c->set_global_position(pos + eng::Vec3(0.0f, 1.0f, 0.0f));
        c->velocity = eng::Vec3(0.0f);
        c->speed = 0.0;
        return;
    }
    p->set_global_position(pos + eng::Vec3(0.0f, 0.5f, 0.0f));
    p->velocity = eng::Vec3(0.0f);
}

}  // namespace vq
