/*
 * Asks the touch pad which buttons it would show a player on foot, first without grenades and then
 * with two, and prints the answers.
 */
#include "root/main.h"

#include <map>

#include <fmt/format.h>

#include "core/scene_tree.h"
#include "interface/touch.h"
#include "os/log.h"
#include "people/player.h"

namespace vq {

// ---- which touch buttons show -----------------------------------------------------------

eng::Task main::_test48() {
    if (PlayerScript* p = player.get(); p && p->in_vehicle()) p->exit_vehicle();
    co_await tree()->next_frame();
    TouchScript* t = touch.get();
    std::map<std::string, TouchButton> by_name;
    if (t)
        for (const TouchButton& b : t->buttons) by_name[b.name] = b;
    // Also the case when there is no touch object at all.
    if (by_name.empty()) {
        eng::print_line("[prueba] t48 tactil sin botones (no activo en PC) · logica:");
        // The rule reads only the name, so bare records show what the pad would.
        for (const char* n : {"granada", "claxon", "rodar"}) by_name[n].name = n;
    }
    // Asks anew at each call, so a changed stat takes effect at once. Without a touch object every
    // answer is true.
    auto shows = [&](const char* n) { return t ? t->_shown(by_name[n]) : true; };
    stats["granadas"] = 0;
    eng::printf_line("[prueba] t48 granada sin granadas={} claxon a pie={} rodar a pie={}", shows("granada"),
                     shows("claxon"), shows("rodar"));
    stats["granadas"] = 2;
    eng::printf_line("[prueba] t48 granada con granadas={}", shows("granada"));
}

}  // namespace vq
