// Self-check steps of the pressure around the player: a shooting star (the third item of
// step 59), a speech bubble (89), a phone call (90), the chop list (93) and the news
// helicopter (95).
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/main.h"
#include "ui/label.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {
// The first n characters of a UTF-8 text, a line break shown as a space: a console line
// keeps its prefix.
std::string first_chars(const std::string& text, size_t n) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80 && chars++ == n) break;
        out += c == '\n' ? ' ' : text[i];
    }
    return out;
}
}  // namespace

eng::Task main::_test59_star() {
    // 3. One shooting-star update by night; the time of day is given back for the steps after.
    const double day = time_of_day;
    time_of_day = 0.72;
    for (int i = 0; i < 5; ++i) co_await tree()->next_frame();
    if (auto* k = mega.get()) {
        k->star_t = 0.0;
        k->_shooting_stars(0.1);
    }
    eng::printf_line("[prueba] t59 estrella fugaz ok noche={}", is_night);
    time_of_day = day;
    co_await tree()->next_frame();
}

eng::Task main::_test89() {
    vq::mega* k = mega.get();
    player->exit_vehicle();
    eng::Node3D* ped = nullptr;
    if (life && !life->peds.empty()) ped = dynamic_cast<eng::Node3D*>(life->peds.front().get());
    if (!k || !ped) {
        eng::print_line("[prueba] t89 bocadillo=false");
        co_return;
    }
    player->set_global_position(ped->global_position() + eng::Vec3(0.5f, 0.0f, 0.0f));
    k->talk_cd.clear();
    k->talk_t = 0.0;
    k->_ped_talk(0.1);
    bool label = false;
    for (const auto& c : ped->children()) label |= dynamic_cast<eng::Label3D*>(c.get()) != nullptr;
    eng::printf_line("[prueba] t89 bocadillo={}", label);
}

eng::Task main::_test90() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    set_wanted(0);
    // The only step that lifts the quiet flag, and only for this one call step.
    k->quiet = false;
    k->call_t = 0.0;
    k->_phone_calls(0.1);
    k->quiet = true;
    eng::printf_line("[prueba] t90 llamada siguiente en {} s · logros totales={}", static_cast<int64_t>(k->call_t),
                     LOGROS.size());
    co_return;
}

eng::Task main::_test93() {
    const std::vector<std::string> hot = mega ? mega->chop_list() : std::vector<std::string>{};
    player->exit_vehicle();
    set_wanted(0);
    eng::Vec3 at = player->global_position() + eng::Vec3(3.0f, 0.0f, 0.0f);
    if (city)
        for (const auto& poi : city->pois)
            if (poi.name == "DESGUACE") {
                at = poi.pos;
                break;
            }
    auto* c = _spawn_car(at + eng::Vec3(0.0f, 0.6f, 0.0f), 0.0f, false, origin::event,
                         hot.empty() ? std::string("berlina") : hot.front());
    cars.emplace_back(c);
    co_await tree()->next_frame();
    player->set_global_position(c->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    _enter_only(c);
    chop_cd = 0.0;
    open_place("desguace");
    eng::printf_line("[prueba] t93 lista=[{}] valor normal={} filas={}", fmt::join(hot, ", "), c->value(),
                     shop->items.size());
    shop->close();
    player->exit_vehicle();
}

eng::Task main::_test95() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    set_wanted(4);
    for (int i = 0; i < 30; ++i) co_await tree()->next_frame();
    const eng::Node3D* n = k->news_heli.get();
    const eng::Label* l = k->live_l.get();
    eng::printf_line("[prueba] t95 tele visible={} directo={} texto={}", n && n->visible(), l && l->visible(),
                     l ? first_chars(l->text(), 26) : std::string());
    set_wanted(0);
    for (int i = 0; i < 2; ++i) co_await tree()->next_frame();
    n = k->news_heli.get();
    eng::printf_line("[prueba] t95 sin estrellas oculto={}", !n || !n->visible());
}

}  // namespace vq
