/*
 * Runs multi-step heists chosen from a menu, with a cooldown for each. start turns a heist's
 * definition into a list of steps and a place; tick then tests the current step each frame, and
 * _next moves on until _complete pays and saves. The steps are small JSON objects whose tag "t"
 * drives the logic, the HUD text and the map target alike, so a new kind of step has to be handled
 * in all three. Hacking opens a timing panel that takes over the input until it closes. An empty
 * cur means no heist is running.
 */
#include "activities/heists.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr eng::Color AMBER{1.0f, 0.75f, 0.2f};
constexpr eng::Color RED{1.0f, 0.3f, 0.25f};
constexpr eng::Color GOLD{1.0f, 0.84f, 0.3f};
constexpr eng::Color GREEN{0.3f, 1.0f, 0.4f};

// Wall-clock seconds, so cooldowns keep running while the game is closed.
int64_t unix_now() { return static_cast<int64_t>(std::floor(eng::clock().unix_time())); }

float flat(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

std::string upper(std::string_view s) {
    // Spanish capitals of the accented letters our names use.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0xC3 && i + 1 < s.size()) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            out += static_cast<char>(c);
            // Works on the two-byte UTF-8 form: the capital's second byte is 0x20 lower. For
            // example ñ, C3 B1, becomes Ñ, C3 91.
            out += static_cast<char>(d >= 0xA0 && d <= 0xBE ? d - 0x20 : d);
            ++i;
        } else {
            out += static_cast<char>(std::toupper(c));
        }
    }
    return out;
}

}  // namespace

// Returns a pointer into the HEISTS table, or null for an unknown id.
const HeistDef* heists::find(std::string_view id) {
    for (const HeistDef& h : HEISTS)
        if (h.id == id) return &h;
    return nullptr;
}

// The car and helicopter steps appear only for heists that ask for them. The "go" step is always
// present, so the list is never empty and start may read its first entry.
nlohmann::json heists::_steps(const HeistDef& h) {
    nlohmann::json out = nlohmann::json::array();
    auto add = [&](const char* t, std::string txt) { out.push_back({{"t", t}, {"txt", std::move(txt)}}); };
    if (!h.car[0].empty()) add("car", fmt::format("Consigue {}", h.car_txt));
    add("go", "Ve hasta el objetivo");
    add("hack", "Hackea la seguridad: pulsa [E] en el sitio marcado");
    add("drill", "Revienta la caja: mantén [E]");
    if (h.heli) add("heli", "¡Huye en helicóptero! Alquílalo en el HELIPUERTO o usa el tuyo");
    add("escape", "Despista a la policía");
    add("deliver", "Lleva el botín a tu guarida");
    return out;
}

std::string heists::wait_text(int64_t left) {
    if (left <= 0) return {};
    // Rounds up to whole minutes: 60 s left gives 1 and 61 s gives 2, so the text never promises 0
    // minutes while the wait is still on.
    return fmt::format(" · disponible en {} min", (left + 59) / 60);
}

void heists::_ready() {
    if (main)
        for (const char* k : {"golpes_fases", "hacks", "hack_fallos"})
            if (!main->stats.contains(k)) main->stats[k] = 0;
    _build_hack_panel();
}

// Yields JSON null when no heist runs or the steps are used up; callers test is_object before
// reading it.
nlohmann::json heists::_step() const {
    if (!cur || cur->i >= cur->steps.size()) return nullptr;
    return cur->steps[cur->i];
}

// Picked by id, with the last return serving ids not listed above it. start stores the result in
// cur->pos, so the place stays fixed for the whole heist.
eng::Vec3 heists::_place(const HeistDef& h) const {
    const eng::Vec3 spawn = main && main->city ? main->city->spawn_point : eng::Vec3(0.0f);
    const std::string_view id = h.id;
    if (id == "joyeria") return main ? main->_spot_named("Joyería").pos : spawn;
    if (id == "casino") return (main ? main->_poi_named("CASINO") : spawn) + eng::Vec3(6.0f, 0.0f, 0.0f);
    if (id == "club") return {3 * city::CELL + city::ROAD + 16.0f, 0.0f, 5 * city::CELL + city::ROAD + 1.5f};
    if (id == "arte") return main && main->arsenal ? arsenal::_tower_door(2) + eng::Vec3(8.0f, 0.0f, 0.0f) : spawn;
    return {2 * city::CELL + city::ROAD + city::HALF - 8.0f, 0.0f, 3 * city::CELL + city::ROAD + 4.0f};
}

std::vector<PlaceItem> heists::menu_items() {
    std::vector<PlaceItem> rows;
    if (!main) return rows;
    const int64_t now = unix_now();
    // The same clamp and the same 10 % per head as in _complete; the two must change together, or
    // the menu would promise a different sum from the one paid.
    const int64_t mates = std::clamp<int64_t>(main->stat("matones"), 0, 3);
    for (const HeistDef& h : HEISTS) {
        // The stat holds the moment the heist opens again, not a duration; a missing or past one
        // gives zero or less, meaning available.
        const int64_t left = main->stat(fmt::format("golpe_cd_{}", h.id)) - now;
        std::string why;
        // Only the first reason that applies is shown: rank, then cooldown, then a heist already
        // under way.
        if (main->rank() < h.rank)
            why = fmt::format(" · necesitas rango {}", main::RANKS[static_cast<size_t>(h.rank)].name);
        else if (left > 0)
            why = wait_text(left);
        else if (cur)
            why = " · ya tienes un golpe en marcha";
        PlaceItem row;
        row.name = std::string(h.name);
        row.desc = fmt::format("Botín {} € (+{} % por tus {} matones) · {} hackeos · {}★{}", main::fmt(h.pay),
                               10 * mates, mates, h.hack, h.stars, why);
        row.label = "Empezar";
        // A wanted level also locks the row, though the description gives no reason for it.
        row.enabled = why.empty() && main->wanted == 0;
        // h refers to the table entry itself, so the pointer stays good after the loop and the
        // callback can keep it.
        const HeistDef* def = &h;
        // The shop holds this callback, so it keeps a weak reference and gives up if the heists
        // node has gone by the time of the click.
        row.cb = [w = eng::Weak<heists>(this), def] {
            auto* self = w.get();
            if (!self || !self->main) return;
            if (self->main->shop) self->main->shop->close();
            self->start(*def);
        };
        rows.push_back(std::move(row));
    }
    const int64_t xleft = main->stat("export_cd") - now;
    PlaceItem ex;
    ex.name = "Exportación de lujo";
    ex.desc = "Roba un superdeportivo vigilado y llévalo al barco del puerto. Pago 12.000 € intacto (menos si llega "
              "dañado)" +
              wait_text(xleft);
    ex.label = "Aceptar";
    ex.enabled = xleft <= 0 && !cur && !xport && main->wanted == 0;
    ex.cb = [w = eng::Weak<heists>(this)] {
        auto* self = w.get();
        if (!self || !self->main) return;
        if (self->main->shop) self->main->shop->close();
        self->start_export();
    };
    rows.push_back(std::move(ex));
    if (cur) {
        PlaceItem ab;
        ab.name = "Abandonar el golpe actual";
        ab.label = "Abandonar";
        ab.cb = [w = eng::Weak<heists>(this)] {
            auto* self = w.get();
            if (!self || !self->main) return;
            self->fail("Has abandonado el golpe");
            if (self->main->mega) self->main->mega->open_menu("golpes");
        };
        rows.push_back(std::move(ab));
    }
    return rows;
}

void heists::start(const HeistDef& h) {
    HeistRun r;
    r.h = &h;
    r.steps = _steps(h);
    r.pos = _place(h);
    cur = std::move(r);
    if (!main) return;
    if (main->hud)
        main->hud->big_screen(upper(h.name), "Paso 1: " + cur->steps[0]["txt"].get<std::string>(), AMBER);
    if (main->sfx) main->sfx->play("checkpoint");
}

// Drops the run without pay and without setting a cooldown, so the heist can be tried again at
// once. The hacking panel is closed too, or it would stay open and hold the input.
void heists::fail(const std::string& why) {
    if (!cur) return;
    cur.reset();
    _hack_close();
    if (main && main->hud) main->hud->show_msg("GOLPE FALLIDO · " + why, RED, 3.5);
}

void heists::on_busted() { fail("te han detenido y han recuperado el botín"); }

std::string heists::text() const {
    if (xport) return _export_text();
    if (!cur) return {};
    const nlohmann::json s = _step();
    if (!s.is_object()) return {};
    const std::string t = s["t"].get<std::string>();
    std::string extra;
    if (t == "hack") extra = fmt::format(" ({}/{})", cur->hacks, cur->h->hack);
    if (t == "drill") extra = fmt::format(" {} %", static_cast<int>(cur->drill / cur->h->drill * 100.0));
    return fmt::format("GOLPE · {}{}", s["txt"].get<std::string>(), extra);
}

// The export's target wins when it has one; otherwise the heist's is used. The "car" and "escape"
// steps have no fixed place and give none.
std::optional<eng::Vec3> heists::target() const {
    if (xport)
        if (auto p = _export_target()) return p;
    if (!cur || !main) return std::nullopt;
    const nlohmann::json s = _step();
    if (!s.is_object()) return std::nullopt;
    const std::string t = s["t"].get<std::string>();
    if (t == "go" || t == "hack" || t == "drill") return cur->pos;
    if (t == "heli") return main->arsenal ? main->arsenal->pad : arsenal::PAD;
    if (t == "deliver") return main->_poi_named("TU GUARIDA");
    return std::nullopt;
}

void heists::tick(double delta) {
    if (!main) return;
    _tick_export(delta);
    if (!cur) return;
    bool pressed = false, held = false, esc = false;
    if (auto* tr = tree()) {
        pressed = tr->input().is_action_just_pressed("interact");
        held = tr->input().is_action_pressed("interact");
        esc = tr->input().is_action_just_pressed("pause");
    }
    // While the panel is open the steps are not run, so one press of the key cannot act on both
    // the panel and the world.
    if (hack_open) {
        // The cursor covers 330 units a second at speed 1, so one crossing of the 474 takes about
        // 1.4 s; at speed 1.5 it takes just under 1 s. At either end it is put back on the edge
        // and turned round.
        hack_x += hack_dir * delta * 330.0 * hack_speed;
        if (hack_x > 474.0) hack_x = 474.0, hack_dir = -1.0;
        if (hack_x < 0.0) hack_x = 0.0, hack_dir = 1.0;
        _hack_frame(delta);
        // Leaving is tested before the press, so pause and interact in the same frame close the
        // panel without counting a hit or a miss.
        if (esc) {
            _hack_close();
            return;
        }
        if (pressed) press_hack(hack_ok());
        return;
    }
    _run_step(delta, pressed, held);
}

// Tests the current step against the player's position, vehicle and key. _next may finish the
// heist and empty cur, so nothing may read cur after calling it.
void heists::_run_step(double delta, bool pressed, bool held) {
    if (!cur || !main) return;
    const nlohmann::json s = _step();
    if (!s.is_object()) return;
    const std::string t = s["t"].get<std::string>();
    player* p = main->player.get();
    if (!p) return;
    car* v = p->vehicle.get();
    const eng::Vec3 at = p->global_position();
    const bool near = flat(at, cur->pos) < 4.0f;
    if (t == "car") {
        if (v)
            for (std::string_view id : cur->h->car)
                if (!id.empty() && v->type_id == id) return _next();
    } else if (t == "go") {
        if (flat(at, cur->pos) < 12.0f) _next();
    } else if (t == "hack") {
        // Hacking and drilling both have to be done on foot and within 4 of the place, closer than
        // the 12 that ends the "go" step.
        if (!near || v) return;
        main->prompt = "[E] Hackear la seguridad";
        if (pressed && !main->chat_open) _hack_open();
    } else if (t == "drill") {
        if (!near || v) return;
        main->prompt = fmt::format("Mantén [E] para reventar la caja · {} %",
                                   static_cast<int>(cur->drill / cur->h->drill * 100.0));
        if (!held || main->chat_open) return;
        // Zero progress marks the first moment of drilling, so the alarm goes off once. The wanted
        // level is only ever raised here, to one star below the heist's full number.
        if (cur->drill == 0.0) {
            if (main->wanted < cur->h->stars - 1) main->set_wanted(cur->h->stars - 1);
            if (main->sfx) main->sfx->play_at("alarm_big", cur->pos, 0.0, 4.0);
            if (main->hud) main->hud->add_feed("¡Salta la alarma! La policía va hacia allí", RED);
        }
        // Progress stays when the key is released, so drilling can be resumed where it stopped.
        cur->drill += delta;
        // Shakes during the first quarter of each second of drilling: at 2.1 s, 8.4 cuts to 8 and
        // 8 % 4 is 0, while at 2.3 s, 9 % 4 is 1 and the view stays still.
        if (static_cast<int64_t>(cur->drill * 4.0) % 4 == 0 && main->hud) main->hud->shake(0.05);
        if (cur->drill >= cur->h->drill) {
            if (main->wanted < cur->h->stars) main->set_wanted(cur->h->stars);
            main->_cash_burst(cur->pos + eng::Vec3(0.0f, 1.0f, 0.0f));
            _next();
        }
    } else if (t == "heli") {
        if (v && v->is_air() && v->global_position().y > 15.0f) _next();
    } else if (t == "escape") {
        if (main->wanted == 0) _next();
    } else if (t == "deliver") {
        if (flat(at, main->_poi_named("TU GUARIDA")) >= 8.0f) return;
        // The police were lost in the step before, but a new wanted level may have come up on the
        // way, so it is tested again here.
        if (main->wanted > 0) {
            main->prompt = "¡No lleves a la policía a tu guarida! Despístalos antes";
            return;
        }
        _next();
    }
}

void heists::_next() {
    if (!cur) return;
    ++cur->i;
    if (main && main->sfx) main->sfx->play("checkpoint", -4.0);
    // Past the last step there is no text left to show, so completion has to return first.
    if (cur->i >= cur->steps.size()) return _complete();
    if (main && main->hud) main->hud->show_msg(cur->steps[cur->i]["txt"].get<std::string>(), AMBER, 3.0);
}

void heists::_complete() {
    if (!cur || !main) return;
    const HeistDef& h = *cur->h;
    const int64_t mates = std::clamp<int64_t>(main->stat("matones"), 0, 3);
    // For example, a pay of 10000 with 2 matones gives 10000 * 1.2 = 12000.
    const int64_t pay = static_cast<int64_t>(std::floor(static_cast<double>(h.pay) * (1.0 + 0.1 * static_cast<double>(mates))));
    main->money = main::add_capped(main->money, pay, 0, INT64_MAX / 4);
    main->add_xp(800);
    ++main->stats["golpes_fases"];
    ++main->stats[fmt::format("golpe_ok_{}", h.id)];
    // Stores when the heist opens again; menu_items builds the same key to read it, so both have
    // to match.
    main->stats[fmt::format("golpe_cd_{}", h.id)] = unix_now() + h.cd;
    main->dramatic("GOLPE COMPLETADO", fmt::format("{} · +{} €", h.name, main::fmt(pay)), GOLD);
    eng::Vec3 at = main->player ? main->player->global_position() : eng::Vec3(0.0f);
    // The tag at the end carries the pay and the player's floored x and z as plain whole numbers.
    main->announce(fmt::format("ha completado «{}» (+{} €) [g:{}:{}:{}]", h.name, main::fmt(pay), pay,
                               static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.z))));
    if (main->sfx) main->sfx->play("levelup");
    cur.reset();
    main->save_now();
}

// ---- hacking panel ------------------------------------------------------------------

std::pair<double, double> heists::hack_zone() const {
    // The zone shrinks by 12 for each system already hacked and by 8 for each hit in this round,
    // down to 40 at the least. With 2 systems and 2 hits it is 90 - 24 - 16 = 50.
    const int done = cur ? cur->hacks : 0;
    const double w = std::max(40.0, 90.0 - 12.0 * done - 8.0 * hack_hits);
    return {zone_left, w};
}

bool heists::hack_ok() const {
    const auto [l, w] = hack_zone();
    // Tests a point 3 to the right of the cursor's left edge, both ends included: with the zone at
    // 200 and 90 wide, hack_x from 197 to 287 is a hit.
    const double c = hack_x + 3.0;
    return c >= l && c <= l + w;
}

void heists::_new_zone() {
    const int done = cur ? cur->hacks : 0;
    // The same width as in hack_zone. It limits the random offset so that the zone ends at least
    // 10 before the end of the bar.
    const double w = std::max(40.0, 90.0 - 12.0 * done - 8.0 * hack_hits);
    zone_left = HACK_LEFT + eng::rng().randf() * std::max(0.0, HACK_BAR - w - 10.0 - HACK_LEFT);
}

void heists::_hack_open() {
    if (!main) return;
    hack_open = true;
    // Locks other input while the panel is up; _hack_close gives it back through
    // release_input_lock.
    main->chat_open = true;
    hack_hits = 0;
    hack_speed = 1.0;
    // Comes after the hits are zeroed, because the zone's width depends on them.
    _new_zone();
    _hack_show(true);
}

void heists::_hack_close() {
    // Makes closing harmless when no panel is open, as when fail is called outside the hacking
    // step.
    if (!hack_open) return;
    hack_open = false;
    _hack_show(false);
    if (main) main->release_input_lock();
}

// Three hits in a row hack one system and close the panel; a heist that needs more has the player
// open it again. Each hit adds 0.25 to the speed, which goes back to 1 when the panel is next
// opened.
void heists::press_hack(bool ok) {
    if (!hack_open || !cur || !main) return;
    _hack_flash(ok);
    if (ok) {
        ++hack_hits;
        hack_speed += 0.25;
        if (main->sfx) main->sfx->play("click");
        if (hack_hits >= 3) {
            ++main->stats["hacks"];
            ++cur->hacks;
            _hack_close();
            if (main->hud)
                main->hud->show_msg(fmt::format("Sistema hackeado ({}/{})", cur->hacks, cur->h->hack), GREEN, 2.0);
            if (cur->hacks >= cur->h->hack) _next();
            // The panel is closed and the step may have moved on, so no new zone is drawn.
            return;
        }
    } else {
        ++main->stats["hack_fallos"];
        if (main->sfx) main->sfx->play("empty");
        if (main->hud) main->hud->flash_damage();
        hack_hits = 0;
        // Misses alone raise the wanted level to 2 at most; a higher level from elsewhere is left
        // as it is.
        if (main->wanted < 2) {
            main->set_wanted(main->wanted + 1);
            if (main->hud) main->hud->add_feed("¡Fallo en el hackeo! Salta una alarma silenciosa", RED);
        }
    }
    // Drawn after a hit or a miss once hack_hits is up to date, so that position and width agree.
    _new_zone();
}

}  // namespace vq
