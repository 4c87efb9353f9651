// Development modes: the test client that plays a short online script by itself,
// the single screenshot and the capture tour of staged shots.
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "root/main.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "online/voice.h"
#include "os/files.h"
#include "os/log.h"
#include "people/player.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr double PI_D = 3.14159265358979323846;
constexpr double BEAT = 1.5;
constexpr double CAPTURE_AT = 7.0;

// The frame in which play time t has just passed `at`.
bool passes(double t, double delta, double at) { return t >= at && t - delta < at; }

// Where a tour shot stands: the spawn point, a rob spot or a place, then moved.
enum class From { Spawn, Spot, Place };

struct ShotRow {
    const char* name;
    From from;
    const char* key;  // the spot's or place's name prefix
    // World-axis offsets, added after the anchor is found and not turned by the yaw. The two
    // "Banco" rows share one spot this way: one stands 15 units from it along -z, the other 1.5.
    float dx, dz;
    bool spawn_yaw;  // yaw is added to the spawn yaw, else it stands alone
    // Angles are in radians; the hour is a decimal clock time, so 19.2 means 19:12 and 22.5 means
    // 22:30.
    double yaw, pitch, hour;
};

constexpr ShotRow SHOTS[] = {
    {"1_calle_dia", From::Spawn, "", 0.0f, 0.0f, true, 0.0, -0.12, 13.0},
    {"2_supermercado", From::Spot, "Supermercado", 0.0f, 0.0f, false, PI_D, -0.25, 13.0},
    {"3_joyeria", From::Spot, "Joyer", 0.0f, 0.0f, false, PI_D, -0.25, 13.0},
    {"4_banco_vestibulo", From::Spot, "Banco", 0.0f, -15.0f, false, PI_D, -0.15, 13.0},
    {"5_camara_acorazada", From::Spot, "Banco", 0.0f, -1.5f, false, PI_D, -0.3, 13.0},
    {"6_atardecer", From::Spawn, "", 0.0f, 0.0f, true, 0.6, -0.05, 19.2},
    {"7_noche", From::Spawn, "", 0.0f, 0.0f, true, 0.0, -0.1, 23.0},
    {"8_rascacielos_dia", From::Spawn, "", -20.0f, 0.0f, true, 1.2, 0.33, 12.0},
    {"9_rascacielos_noche", From::Spawn, "", -20.0f, 0.0f, true, 1.2, 0.33, 22.5},
    {"10_discoteca", From::Place, "CLUB", 0.0f, -4.0f, false, PI_D, -0.2, 23.5},
    {"11_guarida", From::Place, "TU GUARIDA", 0.0f, -3.5f, false, PI_D, -0.2, 21.0},
    {"12_bar", From::Place, "BAR", 0.0f, -3.0f, false, PI_D, -0.15, 21.0},
};

}  // namespace

bool main::bot_beat(double t, double delta) { return delta > 0.0 && std::fmod(t, BEAT) < delta; }

// Runs once per frame with three kinds of trigger: a latch for the greeting, which can wait, the
// repeating beat, and passes(), whose moment comes once and is not retried. The player, the net
// and the other helpers may be null, so each step checks what it uses.
void main::_bot(double delta) {
    PlayerScript* p = player.get();
    NetScript* n = net.get();
    const bool online = n && n->can_send();

    // 1. The greeting waits for the link, however late it comes.
    if (!bot_said && run_t > 3.0 && online) {
        // Latched before sending, so the greeting and the two switches below act once per run,
        // even if the link drops and returns.
        bot_said = true;
        n->send_chat("¡Hola! Soy el bot de prueba");
        if (has_switch("--buscado")) set_wanted(3);
        if (has_switch("--hazana")) announce("ha completado «Golpe de prueba» (+1.000 €)");
    }

    // Beats fall on multiples of 1.5, so the first one past the 4 second mark comes at about 4.5.
    const bool beat = run_t > 4.0 && bot_beat(run_t, delta);
    // 2. Punches land locally too; the hook sends them on.
    if (beat && p && has_switch("--pegar")) on_punch(p->global_position() + eng::Vec3(0.0f, 0.0f, 0.6f));
    // 3. Shots need somebody to aim at; the pistol is handed over regardless.
    if (beat && has_switch("--disparar")) {
        if (WeaponsScript* w = weapons.get()) {
            // Written again on every beat, so whatever was spent since the last one is restored.
            w->owned["pistola"] = OwnedGun{12, 99};
            if (p && n) {
                const eng::Vec3 from = p->global_position() + eng::Vec3(0.0f, 1.5f, 0.0f);
                // One ray goes to every remote player on the same beat, not just to the nearest.
                for (const auto& [id, h] : n->remotes) {
                    remote_player* a = h.get();
                    if (!a) continue;
                    eng::Vec3 to = a->global_position() + eng::Vec3(0.0f, 1.0f, 0.0f);
                    eng::Vec3 d = to - from;
                    const float len = glm::length(d);
                    // Two players at nearly the same point give no direction; dividing by that
                    // length would put NaN or a wild vector into the ray.
                    if (len < 1e-4f) continue;
                    d /= len;
                    w->_ray(from, d, from, 34.0, 90.0);
                }
            }
        }
    }
    // 4. Offline the line only reaches the own chat.
    if (passes(run_t, delta, 6.0) && n) n->send_chat("Prueba de bocadillo");
    // 5-6. Voice and admin only mean something online.
    if (online && has_switch("--hablar") && run_t > 5.0 && run_t < 9.0 && voice) voice->send_test_tone();
    // If the link is down in the frame that crosses 7 seconds, this announcement is skipped for
    // the whole run, unlike the greeting.
    if (online && has_switch("--anunciar") && passes(run_t, delta, 7.0))
        n->admin_cmd("announce", 0, eng::Variant(std::string("Prueba de aviso del admin")));

    // 7. The status line.
    report_t += delta;
    if (report_t > 2.0) {
        report_t = 0.0;
        eng::printf_line("[bot] conectado={} jugadores={} vida={} ranking={} top={} dinero={} voz_recibida={} admin={}",
                         online, n ? n->player_count() : 1, p ? static_cast<int>(p->health) : 0,
                         n ? n->scores.size() : 0, n ? n->top.size() : 0, money, voice ? voice->received : 0,
                         n && n->is_admin());
    }
}

void main::_capture() {
    // Without a tree the latch stays open, so a later call can still start the capture.
    if (captured || run_t < CAPTURE_AT || !tree()) return;
    captured = true;
    if (has_switch("--tour")) {
        tree()->start(_tour(), this);
        return;
    }
    tree()->start(_capture_shot(), this);
}

// Returns an empty string on success and the reason otherwise. An unset capture hook, no image and
// an empty image all give the same message.
std::string main::_save_screen(const std::string& path) {
    std::optional<eng::Image> shot;
    if (capture_screen) shot = capture_screen();
    if (!shot || shot->empty()) return "no hay pantalla";
    return shot->save_png(path);
}

eng::Task main::_capture_shot() {
    // The screen is read only after drawing ends, so the picture holds a finished frame.
    co_await tree()->end_of_drawing();
    // The per-user folder: the game's own folder may be installed read-only.
    const std::string path = eng::user_path("captura.png");
    std::string err = _save_screen(path);
    // The exit code tells a calling script the result: 1 for a failed save, 0 for a written
    // picture. The co_return keeps the success path from running after quit(1).
    if (!err.empty()) {
        eng::printf_line("[captura] no se pudo guardar «{}»: {}", path, err);
        quit(1);
        co_return;
    }
    eng::printf_line("[captura] guardada en {}", path);
    eng::printf_line("[captura] jugadores={}", net ? net->player_count() : 1);
    quit(0);
}

// Resolves the table into world positions and final angles, in table order. Row 6 looks along the
// spawn yaw plus 0.6, while the spot and place rows use their yaw as it stands. Without a city the
// spawn falls back to the origin with yaw 0.
std::vector<main::TourShot> main::tour_shots() const {
    const eng::Vec3 spawn = city ? city->spawn_point : eng::Vec3(0.0f);
    const double spawn_yaw = city ? city->spawn_yaw : 0.0;
    std::vector<TourShot> out;
    for (const ShotRow& r : SHOTS) {
        eng::Vec3 at = spawn;
        if (r.from == From::Spot) at = _spot_named(r.key).pos;
        if (r.from == From::Place) at = _poi_named(r.key);
        at += eng::Vec3(r.dx, 0.0f, r.dz);
        out.push_back({r.name, at, r.spawn_yaw ? spawn_yaw + r.yaw : r.yaw, r.pitch, r.hour});
    }
    return out;
}

// Visits the shots one after another in a single coroutine. The waits alone take 12 times 1.6,
// about 19 seconds.
eng::Task main::_tour() {
    const std::string dir = eng::user_path("capturas");
    std::string err = eng::make_dirs(dir);
    if (!err.empty()) {
        eng::printf_line("[captura] no se pudo guardar «{}»: {}", dir, err);
        quit(1);
        co_return;
    }
    if (hud) hud->help_t = 0.0;
    if (capture_mouse) capture_mouse(false);
    for (const TourShot& s : tour_shots()) {
        // The hour must be set before the daylight update, which is passed zero elapsed time.
        time_of_day = hour_to_time_of_day(s.hour);
        _update_daylight(0.0);
        // Fetched anew for each shot, because a pointer kept across the waits below could outlive
        // the player.
        if (PlayerScript* p = player.get()) {
            p->set_global_position(s.pos + eng::Vec3(0.0f, 0.3f, 0.0f));
            // Speed left from before would carry the player off the mark during the wait.
            p->velocity = eng::Vec3(0.0f);
            p->yaw = s.yaw;
            p->pitch = s.pitch;
            // The model is turned half a circle from the view yaw, so a shot with yaw PI gives it
            // a full turn, the same as 0.
            if (p->model) p->model->set_rotation(eng::Vec3(0.0f, static_cast<float>(s.yaw + PI_D), 0.0f));
        }
        co_await tree()->wait(1.6);
        co_await tree()->end_of_drawing();
        const std::string path = (std::filesystem::path(dir) / (s.name + ".png")).string();
        err = _save_screen(path);
        // The first failed save ends the tour with code 1; pictures already written stay in the
        // folder.
        if (!err.empty()) {
            eng::printf_line("[captura] no se pudo guardar «{}»: {}", path, err);
            quit(1);
            co_return;
        }
        eng::print_line("[tour] " + s.name);
    }
    if (capture_mouse) capture_mouse(false);
    co_await tree()->next_frame();
    quit(0);
}

}  // namespace vq
