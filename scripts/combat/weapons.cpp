/*
 * Keeps the player's guns, ammunition and vest, and turns input into reloads, aiming and shots.
 * _ready() builds the sounds, the on-screen display and the meshes; after that update() does the
 * work of a frame in a fixed order: timers, meshes, keys, reload, camera, trigger. The methods
 * share `cur`, the id of the gun in hand (empty for bare hands), and `owned`, which holds the
 * bullets by id; a gun counts as held only when both agree. `reload_t` is the running reload, and
 * changing weapon or loading a save cancels it. to_data() and from_data() carry the lasting part
 * of this state.
 */
#include "combat/weapons.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "interface/touch.h"
#include "os/random.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/material.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/basic.h"
#include "ui/gui.h"
#include "ui/label.h"
#include "vehicles/car.h"

namespace vq {

namespace {

constexpr double TAU = 6.283185307179586;

double noise() { return eng::rng().uniform(-1.0, 1.0); }

// X eases toward T at rate k.
double ease(double x, double t, double k, double delta) { return x + (t - x) * std::min(1.0, k * delta); }

// A saved value as a real: anything but a finite number reads 0.
double number_or_zero(const nlohmann::json& v) {
    if (!v.is_number()) return 0.0;
    const double d = v.get<double>();
    // A NaN would slip through std::clamp, as its comparisons are all false, and reach the integer
    // casts in from_data().
    return std::isfinite(d) ? d : 0.0;
}

// The answer points into `obj`, so it lasts only as long as that value stays unchanged. A
// non-object gives null, which lets from_data() probe malformed entries without an exception.
const nlohmann::json* field(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

// ---- tables ---------------------------------------------------------------------------

const GunDef* weapons::gun_def(std::string_view id) {
    // Null means no such gun; update() and _cycle() treat that as bare hands.
    for (const GunDef& g : WEAPONS)
        if (id == g.id) return &g;
    return nullptr;
}

const WeaponMod* weapons::mod_def(std::string_view id) {
    for (const WeaponMod& m : MODS)
        if (id == m.id) return &m;
    return nullptr;
}

// Both inputs are clamped before the addition, so huge values can't overflow it. A reserve of 10
// with n = -30 ends at 0, not at a debt of 20.
int64_t weapons::add_res(int64_t res, int64_t n) {
    res = std::clamp<int64_t>(res, 0, MAX_RES);
    n = std::clamp<int64_t>(n, -MAX_RES, MAX_RES);
    return std::clamp<int64_t>(res + n, 0, MAX_RES);
}

// ---- input ----------------------------------------------------------------------------

void weapons::setup_input(eng::Input& in) {
    using B = eng::InputBinding;
    struct Row {
        const char* action;
        int mouse;
        int key;
        int pad;
    };
    // A 0 under mouse or key means no binding of that kind; the pad button is bound in every row.
    static constexpr Row ROWS[] = {
        {"shoot", eng::kMouseLeft, 0, eng::kPadRightStick},
        {"aim", eng::kMouseRight, 0, eng::kPadUp},
        {"weapon", eng::kMouseWheelUp, 'x', eng::kPadRight},
        {"reload", 0, 'r', eng::kPadDown},
    };
    for (const Row& r : ROWS) {
        // An action that already exists is kept and gets these bindings as well.
        if (!in.has_action(r.action)) in.add_action(r.action);
        if (r.mouse) in.bind(r.action, B::mouse_button(r.mouse));
        if (r.key) in.bind(r.action, B::key(r.key));
        in.bind(r.action, B::joy_button(r.pad));
    }
}

// ---- creation -------------------------------------------------------------------------

void weapons::_ready() {
    _make_sounds();
    _make_display();
    _make_meshes();
}

void weapons::_make_sounds() {
    sfx* bank = main ? main->sfx.get() : nullptr;
    if (!bank) return;
    // `fn` gives the sample at t seconds. The lambdas capture nothing, so they convert to plain
    // function pointers and the table can be constexpr.
    struct Recipe {
        const char* name;
        double seconds;
        double (*fn)(double);
    };
    static constexpr Recipe RECIPES[] = {
        {"shot", 0.35,
         [](double t) {
             // Noise plus a falling tone can reach 1.5, hence the clamp. As t is also inside the
             // bracket, the pitch drops twice as fast as it reads: 160 - 520t Hz, about 108 Hz at
             // 0.1 s.
             return std::clamp(0.9 * noise() * std::exp(-28.0 * t) +
                                   0.6 * std::sin(TAU * (160.0 - 260.0 * t) * t) * std::exp(-16.0 * t),
                               -1.0, 1.0);
         }},
        {"smg", 0.16,
         [](double t) {
             return 0.7 * noise() * std::exp(-40.0 * t) + 0.4 * std::sin(TAU * 210.0 * t) * std::exp(-30.0 * t);
         }},
        {"shotgun", 0.7,
         [](double t) {
             // The noise takes about 0.26 s to fall to a tenth, against 0.08 s in "shot", which
             // makes this the longer boom.
             return std::clamp(noise() * std::exp(-9.0 * t) +
                                   0.7 * std::sin(TAU * (90.0 - 60.0 * t) * t) * std::exp(-7.0 * t),
                               -1.0, 1.0);
         }},
        {"empty", 0.07, [](double t) { return 0.25 * std::sin(TAU * 2400.0 * t) * std::exp(-60.0 * t); }},
        {"reload", 0.5,
         [](double t) {
             double v = 0.3 * std::sin(TAU * 900.0 * t) * std::exp(-50.0 * t);
             // The second click runs on its own clock from 0.32 s, so its sine starts at zero and
             // the wave doesn't jump.
             if (t > 0.32) v += 0.35 * std::sin(TAU * 700.0 * (t - 0.32)) * std::exp(-45.0 * (t - 0.32));
             return v;
         }},
        {"ricochet", 0.4,
         [](double t) { return 0.2 * std::sin(TAU * (2600.0 - 3000.0 * t) * t) * std::exp(-8.0 * t); }},
    };
    // A name already present in `real` keeps its sound; only the others get a synthesized stream.
    for (const Recipe& r : RECIPES)
        if (!bank->real.count(r.name)) bank->streams[r.name] = sfx::_make(r.seconds, r.fn, false);
}

void weapons::_make_display() {
    auto* l = add_child(std::make_unique<eng::CanvasLayer>(5, "WeaponsLayer"));
    auto* cl = static_cast<eng::CanvasLayer*>(l);
    layer = cl;

    auto lbl = std::make_unique<eng::Label>("WeaponInfo");
    // Both side anchors sit on the right edge, so the label stays 436 wide and 24 short of that
    // edge at any screen width.
    lbl->set_anchor(eng::kLeft, 1.0f);
    lbl->set_anchor(eng::kRight, 1.0f);
    lbl->set_offset(eng::kLeft, -460.0f);
    lbl->set_offset(eng::kRight, -24.0f);
    lbl->set_offset(eng::kTop, 214.0f);
    lbl->set_offset(eng::kBottom, 272.0f);
    lbl->set_horizontal_alignment(eng::HAlign::Right);
    lbl->set_font_size(22);
    lbl->set_outline(6, {0.0f, 0.0f, 0.0f, 1.0f});
    lbl->mouse_filter = eng::MouseFilter::Ignore;
    lbl->hide();
    info = static_cast<eng::Label*>(cl->add_child(std::move(lbl)));

    auto flag = std::make_unique<eng::Control>("Cross");
    flag->set_anchors_preset(eng::LayoutPreset::Center);
    flag->mouse_filter = eng::MouseFilter::Ignore;
    flag->hide();
    cross = static_cast<eng::Control*>(cl->add_child(std::move(flag)));

    auto surf = std::make_unique<eng::DrawingSurface>("Reticle");
    surf->set_anchors_preset(eng::LayoutPreset::FullRect);
    // Capturing `this` bare relies on ownership: the surface hangs under a layer that is a child
    // of this node, so it doesn't outlive it. update() queues the redraw every frame.
    surf->on_draw = [this](eng::Control&, eng::DrawList& dl) { _draw_reticle(dl); };
    reticle = static_cast<eng::DrawingSurface*>(cl->add_child(std::move(surf)));
}

void weapons::_make_meshes() {
    // The player and its model must exist by now. Otherwise the handles stay empty, and the later
    // methods skip whatever was not made.
    player* p = main ? main->player.get() : nullptr;
    eng::Node3D* m = p ? p->model.get() : nullptr;
    if (m) {
        auto mat = std::make_shared<eng::StandardMaterial>(eng::Color(0.08f, 0.08f, 0.09f));
        mat->metallic = 0.7f;
        auto g = std::make_unique<eng::MeshInstance3D>(eng::Mesh::box({0.08f, 0.14f, 0.4f}), mat);
        g->set_name("Gun");
        g->set_position({-0.28f, 1.12f, 0.38f});
        g->set_visible(false);
        gun = static_cast<eng::MeshInstance3D*>(m->add_child(std::move(g)));

        auto mm = std::make_unique<eng::MeshInstance3D>(eng::Mesh::box({0.07f, 0.07f, 0.85f}));
        mm->set_name("Melee");
        mm->set_position({-0.3f, 1.0f, 0.25f});
        mm->set_rotation({-0.6f, 0.0f, 0.0f});
        mm->set_visible(false);
        melee_mesh = static_cast<eng::MeshInstance3D*>(m->add_child(std::move(mm)));
    }
    // Has to follow the creation of the melee mesh, since it returns at once without one; it also
    // sets the real size and material.
    refresh_melee();
    if (p) {
        auto light = std::make_unique<eng::OmniLight3D>("MuzzleFlash");
        light->color = {1.0f, 0.8f, 0.4f};
        light->range = 7.0f;
        // Dark at rest; update() drains whatever energy it is given.
        light->energy = 0.0f;
        flash = static_cast<eng::OmniLight3D*>(p->add_child(std::move(light)));
    }
}

// Rebuilds the melee mesh from the "melee" stat, so it must be called again whenever that stat
// changes. Level 0 hides it, 1 is the bat, anything above is the katana.
void weapons::refresh_melee() {
    eng::MeshInstance3D* mm = melee_mesh.get();
    if (!mm) return;
    const int64_t level = main ? main->stat("melee") : 0;
    if (level <= 0) {
        mm->set_visible(false);
        return;
    }
    eng::Vec3 size;
    auto mat = std::make_shared<eng::StandardMaterial>();
    if (level == 1) {  // baseball bat
        size = {0.07f, 0.07f, 0.85f};
        mat->albedo_color = {0.6f, 0.42f, 0.22f, 1.0f};
    } else {  // katana
        size = {0.03f, 0.08f, 1.0f};
        mat->albedo_color = {0.85f, 0.87f, 0.9f, 1.0f};
        mat->metallic = 0.9f;
        mat->roughness = 0.15f;
    }
    mm->mesh = eng::Mesh::box(size);
    mm->material_override = mat;
    eng::Vec3 pos = mm->position();
    // Shifts the centre with the length so that the grip stays near the hand: the bat's centre
    // goes to 0.59 and the katana's to 0.65, which puts their near ends at about 0.17 and 0.15
    // before the tilt.
    pos.z = 0.25f + 0.4f * size.z;
    mm->set_position(pos);
    // Shown even with a gun in hand; the next update() hides it again if so.
    mm->set_visible(true);
}

// ---- save -----------------------------------------------------------------------------

nlohmann::json weapons::to_data() const {
    // Made an object explicitly, so that owning no guns saves as {} and not as null.
    nlohmann::json guns = nlohmann::json::object();
    for (const auto& [id, g] : owned) guns[id] = {{"mag", g.mag}, {"res", g.res}};
    return {{"owned", guns}, {"cur", cur}, {"armor", armor}};
}

// Replaces the whole state, except that data which isn't an object changes nothing. The stats must
// be loaded first: mag_size() and full_armor() read them, and without the magazine mod a saved 15
// of a 10-round gun would be cut to 10.
void weapons::from_data(const nlohmann::json& d) {
    if (!d.is_object()) return;
    owned.clear();
    if (const nlohmann::json* o = field(d, "owned"); o && o->is_object()) {
        for (auto it = o->begin(); it != o->end(); ++it) {
            // Ids that aren't in the gun table are dropped.
            if (!gun_def(it.key())) continue;
            OwnedGun g;
            const nlohmann::json* m = field(it.value(), "mag");
            const nlohmann::json* r = field(it.value(), "res");
            // Held to range: an edited save can't overfill a magazine or owe bullets.
            g.mag = static_cast<int>(std::clamp(m ? number_or_zero(*m) : 0.0, 0.0, double(mag_size(it.key()))));
            g.res = static_cast<int64_t>(std::clamp(r ? number_or_zero(*r) : 0.0, 0.0, double(MAX_RES)));
            owned[it.key()] = g;
        }
    }
    const nlohmann::json* c = field(d, "cur");
    cur = c && c->is_string() ? c->get<std::string>() : std::string();
    // Needs `owned` filled already; a selected gun that was not kept falls back to bare hands.
    if (!owned.count(cur)) cur.clear();
    const nlohmann::json* a = field(d, "armor");
    armor = std::clamp(a ? number_or_zero(*a) : 0.0, 0.0, full_armor());
    reload_t = 0.0;
    refresh_melee();
}

// ---- mods, vest and the use gate -------------------------------------------------------

bool weapons::has_mod(const std::string& id, const std::string& mod) const {
    // The key puts the mod before the gun, the reverse of the arguments: has_mod("rpg", "carg")
    // reads "mod_carg_rpg".
    return main && main->stat(fmt::format("mod_{}_{}", mod, id)) > 0;
}

int weapons::mag_size(const std::string& id) const {
    const GunDef* g = gun_def(id);
    if (!g) return 0;
    // The cast drops the fraction, so a magazine of 7 grows to 10.
    return has_mod(id, "carg") ? static_cast<int>(g->mag * 1.5) : g->mag;
}

double weapons::full_armor() const { return main && main->stat("chaleco_pesado") > 0 ? 200.0 : 100.0; }

// The vest takes 70% of a hit while it lasts, and the part left for the player is returned. With
// armor 100 a hit of 20 leaves 86 and returns 6.
double weapons::absorb(double amount) {
    if (armor <= 0.0) return amount;
    double taken = 0.7 * amount;
    armor -= taken;
    if (armor < 0.0) {
        // Armor is negative here by what the vest could not cover, so adding it hands that part
        // back. With armor 50 and a hit of 100, 70 - 20 = 50 is absorbed and 50 returned.
        taken += armor;
        armor = 0.0;
        if (main && main->hud) main->hud->show_msg("¡Tu chaleco antibalas se ha roto!", {1.0f, 0.6f, 0.4f}, 1.5);
    }
    return amount - taken;
}

bool weapons::can_use() const {
    if (!main || main->chat_open) return false;
    if (shop* s = main->shop.get(); s && s->open_now()) return false;
    // Touch play decides on its own, before the mouse test, because it doesn't depend on a
    // captured pointer.
    if (touch* t = main->touch.get(); t && t->active) return !t->menu_open();
    return tree() && eng::Gui::of(*tree()).mouse_captured();
}

bool weapons::_on_foot() const {
    player* p = main ? main->player.get() : nullptr;
    return p && !p->in_vehicle();
}

// ---- the hand and the reload ------------------------------------------------------------

void weapons::select(const std::string& id) {
    // An empty id is valid and means bare hands; a gun that isn't owned leaves the hand and any
    // reload as they were.
    if (!id.empty() && !owned.count(id)) return;
    cur = id;
    reload_t = 0.0;
}

void weapons::_cycle() {
    size_t at = 0;
    for (size_t i = 0; i < ORDER.size(); ++i)
        if (cur == ORDER[i]) at = i;
    // Tries the entries after the current one, wrapping round, and comes to the current one last.
    // With 3 entries and `at` 2, step 1 looks at index 0. An empty entry is bare hands and needs
    // no ownership.
    for (size_t step = 1; step <= ORDER.size(); ++step) {
        const char* id = ORDER[(at + step) % ORDER.size()];
        if (*id == '\0' || owned.count(id)) {
            cur = id;
            break;
        }
    }
    reload_t = 0.0;
    if (main && main->sfx) main->sfx->play("click");
    const GunDef* g = gun_def(cur);
    if (main && main->hud) main->hud->show_msg(fmt::format("Arma: {}", g ? g->name : "Puños"), {0.9f, 0.9f, 0.9f}, 1.0);
}

void weapons::_start_reload() {
    auto it = owned.find(cur);
    // Refusing while a reload runs keeps repeated presses from restarting the countdown.
    if (cur.empty() || it == owned.end() || reload_t > 0.0) return;
    if (it->second.res <= 0 || it->second.mag >= mag_size(cur)) return;
    // Only the countdown starts here. Bullets move in _finish_reload(), so a reload cut short by a
    // weapon change costs none.
    reload_t = reload_time(cur);
    if (sfx* bank = main ? main->sfx.get() : nullptr)
        bank->play(cur == "escopeta" && bank->has("reload_shotgun") ? "reload_shotgun" : "reload", -4.0);
}

void weapons::_finish_reload() {
    reload_t = 0.0;
    auto it = owned.find(cur);
    if (cur.empty() || it == owned.end()) return;
    OwnedGun& g = it->second;
    // Moves what fits or what is left, whichever is less: size 12, 5 loaded and 4 in reserve gives
    // n = 4, so 9 and 0.
    const int64_t n = std::min<int64_t>(mag_size(cur) - g.mag, g.res);
    if (n <= 0) return;
    g.mag += static_cast<int>(n);
    g.res -= n;
}

// ---- the frame step -----------------------------------------------------------------------

void weapons::update(double delta) {
    player* p = main ? main->player.get() : nullptr;
    car* v = p ? p->vehicle.get() : nullptr;
    const GunDef* g = gun_def(cur);
    if (g && !owned.count(cur)) g = nullptr;
    const bool on_foot = p && !v;
    const bool usable = can_use();

    // 1-2. Timers, heat and the reticle's gap.
    cd -= delta;
    hit_marker -= delta;
    kill_marker -= delta;
    // One unit of heat is gone after 0.4 s.
    heat = std::max(0.0, heat - 2.5 * delta);
    // A gun spread of 0.02 gives a gap of 5.2, or 2.34 when aiming, plus 9 per unit of heat.
    // `aiming` is still last frame's value here.
    const double spread_target = (g ? g->spread : 0.0) * 260.0 * (aiming ? 0.45 : 1.0) + heat * 9.0;
    // Closes about 23% of the distance per frame at 60 frames a second. The cap inside ease()
    // makes a long frame land on the target, not beyond it.
    spread_vis = ease(spread_vis, spread_target, 14.0, delta);

    // 3. Recoil comes back down.
    if (recoil_acc > 0.0 && p) {
        // Limited to what recoil_acc still holds, so the view gives back the recorded kick and no
        // more; 0.09 takes half a second.
        const double back = std::min(recoil_acc, 0.18 * delta);
        p->pitch -= back;
        recoil_acc -= back;
    }

    // 4. Reticle and muzzle light.
    if (auto* r = reticle.get()) r->queue_redraw();
    if (auto* f = flash.get()) f->energy = std::max(0.0f, f->energy - static_cast<float>(60.0 * delta));

    // 5-6. Meshes on the body.
    if (auto* m = gun.get()) {
        m->set_visible(g && on_foot);
        // One box serves for every gun and is stretched along z for length: 0.4 times 2.6 makes
        // the "francotirador" 1.04 long.
        eng::Vec3 s(1.0f);
        if (cur == "escopeta") s = {1.0f, 1.0f, 1.6f};
        else if (cur == "subfusil") s = {1.2f, 1.2f, 1.3f};
        else if (cur == "fusil") s = {1.25f, 1.3f, 2.0f};
        else if (cur == "francotirador") s = {1.1f, 1.2f, 2.6f};
        else if (cur == "rpg") s = {2.4f, 2.4f, 2.4f};
        m->set_scale(s);
    }
    if (auto* mm = melee_mesh.get(); mm && main && main->stat("melee") > 0) mm->set_visible(!g && on_foot);

    // 7. Weapon and reload keys.
    const eng::Input* in = tree() ? &tree()->input() : nullptr;
    if (usable && in) {
        // Weapon before reload, so that both keys in one frame reload the newly chosen gun.
        // Switching also works in a vehicle, while starting a reload doesn't.
        if (in->is_action_just_pressed("weapon")) _cycle();
        if (on_foot && in->is_action_just_pressed("reload")) _start_reload();
    }
    // Looked up again because _cycle() may have changed `cur`.
    g = gun_def(cur);
    if (g && !owned.count(cur)) g = nullptr;

    // 8. The reload countdown, in a vehicle too.
    if (reload_t > 0.0) {
        // Doesn't depend on `usable`, so a reload goes on while a menu is open. Ending before the
        // trigger step, it allows a shot in the same frame.
        reload_t -= delta;
        if (reload_t <= 0.0) _finish_reload();
    }

    // 9-11. Aiming, field of view, camera.
    aiming = g && usable && in && in->is_action_pressed("aim");
    _camera(delta);

    // 12. The trigger: at most one shot a frame; never from the tank.
    trigger_on = false;
    if (g && usable && in && !(v && v->type_id == "tanque")) {
        // Automatic guns fire for as long as the button is held. The others need a new press, and
        // one made during the cooldown or a reload is lost, not queued.
        const bool pulled = g->automatic ? in->is_action_pressed("shoot") : in->is_action_just_pressed("shoot");
        if (pulled && cd <= 0.0 && reload_t <= 0.0) {
            trigger_on = true;
            fire();
        }
    }

    // 13-14.
    _police_fire(delta);
    _hud();
}

void weapons::_camera(double delta) {
    player* p = main ? main->player.get() : nullptr;
    if (!p) return;
    car* v = p->vehicle.get();
    if (eng::Camera3D* cam = p->camera.get()) {
        double base = 70.0;
        // Speed widens the view by up to 10 degrees, reached at 45, and boosting by 6 more: 22.5
        // gives 75, full speed with boost 86.
        if (v) base += 10.0 * std::min(std::abs(v->speed) / 45.0, 1.0) + (v->boosting ? 6.0 : 0.0);
        const double target = aiming ? (cur == "francotirador" ? 16.0 : 48.0) : base;
        // Zooms in at rate 10 but returns at 3, so leaving the aim is gentler than taking it.
        cam->fov = static_cast<float>(ease(cam->fov, target, aiming ? 10.0 : 3.0, delta));
    }
    // The arm length and the shoulder shift below apply only on foot.
    if (v) return;
    if (aiming) {
        p->spring_length = ease(p->spring_length, 2.4, 10.0, delta);
        pivot_side = ease(pivot_side, 0.2, 10.0, delta);
    } else {
        pivot_side = ease(pivot_side, 0.0, 10.0, delta);
        // Only a shortened arm is let out again; one already longer than 4.5 is left alone.
        if (p->spring_length < 4.5) p->spring_length = ease(p->spring_length, 4.5, 6.0, delta);
    }
    // Sideways to the view, whatever way it looks; the height stays the head bob's.
    if (eng::Node3D* pv = p->pivot.get()) {
        eng::Vec3 pos = pv->position();
        // (cos yaw, -sin yaw) is the sideways direction on the ground: at yaw 0 the shift goes
        // along +x, after a quarter turn along -z.
        pos.x = static_cast<float>(std::cos(p->yaw) * pivot_side);
        pos.z = static_cast<float>(-std::sin(p->yaw) * pivot_side);
        pv->set_position(pos);
    }
}

}  // namespace vq
