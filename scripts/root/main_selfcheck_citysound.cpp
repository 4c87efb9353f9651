// The self-check's radio item: the bank's radio plays once its loops are composed.
#include "core/scene_tree.h"
#include "os/log.h"
#include "root/main.h"
#include "sound/sfx.h"

namespace vq {

eng::Task main::_tour_radio() {
    SfxScript* s = sfx.get();
    if (!s) {
        eng::printf_line("[prueba] radio sonando=false emisoras=[false, false, false]");
        co_return;
    }
    s->radio(2);
    for (int i = 0; i < 30 && sfx && !sfx->has("radio3"); ++i) co_await tree()->wait(0.5);
    co_await tree()->wait(0.3);
    s = sfx.get();
    if (!s) co_return;
    const bool playing = s->radio_player && s->radio_player->is_playing();
    eng::printf_line("[prueba] radio sonando={} emisoras=[{}, {}, {}]", playing, s->has("radio1"), s->has("radio2"),
                     s->has("radio3"));
}

}  // namespace vq
