#include "activities/crew.h"

#include "career/mega.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"

namespace vq {

void crew::shoot_mate(npc_mega* n) {
    if (!main || !n) return;
    if (main->mega) main->mega->npc_shoot(n, main->player.get());
}

}  // namespace vq
