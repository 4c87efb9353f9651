#pragma once
// Guns, ammunition, the vest and the weapon display: the gun table, the guns the
// player owns with their bullets, the gun in hand, aiming with zoom, the trigger,
// reloading, the gun and melee meshes on the player's body, the ammunition and
// vest line with the reticle, and the gun shop with its loss on arrest.
// Concerns: weapons.cpp (tables, creation, save, hand, reload, frame step),
// weapons_display.cpp (line and reticle), weapons_shop.cpp (shop and arrest),
// weapons_fire.cpp (the trigger pull, bullets and what they hit, rockets,
// gunfire noise and the police cars' fire).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/math.h"
#include "core/node3d.h"

namespace eng {
class CanvasLayer;
class Control;
class DrawList;
class DrawingSurface;
class Input;
class Label;
class MeshInstance3D;
class OmniLight3D;
}  // namespace eng

namespace vq {

class main;
class car;
class damageable;

struct GunDef {
    const char* id;
    const char* name;
    double dmg;      // per pellet
    double rate;     // seconds between shots
    int mag;         // magazine size
    double spread;   // aim scatter
    int pellets;     // rays per shot
    double range;    // metres
    bool automatic;  // fires while the trigger is held
    int64_t price;
    int rank;                     // index of the rank needed to buy it
    std::array<int64_t, 2> ammo;  // bullets per purchase, price of that purchase
    const char* snd;              // sound of the shot
    const char* desc;             // shop text
};

struct WeaponMod {
    const char* id;
    const char* name;
    const char* desc;
    int64_t price;
};

// One owned gun: bullets loaded and spare.
struct OwnedGun {
    int mag = 0;
    int64_t res = 0;
};

class weapons : public eng::Node3D {
public:
    static constexpr std::array<GunDef, 6> WEAPONS{{
        {"pistola", "Pistola", 34, 0.3, 12, 0.012, 1, 90, false, 2500, 0, {24, 300}, "shot",
         "Fiable y barata. 12 balas por cargador."},
        {"escopeta", "Escopeta", 13, 0.85, 6, 0.075, 7, 35, false, 5500, 1, {12, 400}, "shotgun",
         "7 perdigones. Brutal de cerca, inútil de lejos."},
        {"subfusil", "Subfusil", 16, 0.085, 30, 0.035, 1, 70, true, 7500, 2, {60, 500}, "smg",
         "Automático: mantén el clic. 30 balas."},
        {"fusil", "Fusil de asalto", 26, 0.12, 30, 0.02, 1, 120, true, 14000, 3, {60, 900}, "rifle",
         "Potente y de largo alcance. 30 balas."},
        {"francotirador", "Fusil de francotirador", 130, 1.3, 5, 0.0008, 1, 260, false, 22000, 4, {10, 1200},
         "rifle", "Apunta con clic derecho para hacer zoom. Un disparo, un problema menos."},
        // Its rocket does the arsenal's blast: dmg is never used.
        {"rpg", "Lanzacohetes", 0, 1.8, 1, 0, 1, 170, false, 50000, 5, {3, 2500}, "explosion",
         "Cohetes que explotan donde apuntes. Cuidado con no estar cerca."},
    }};
    // Cycling order: fists (the empty id) first.
    static constexpr std::array<const char*, 7> ORDER{"",      "pistola",       "escopeta", "subfusil",
                                                      "fusil", "francotirador", "rpg"};
    static constexpr std::array<const char*, 6> SHOP_LIST{"pistola", "escopeta", "subfusil",
                                                          "fusil",   "francotirador", "rpg"};
    static constexpr int64_t VEST_PRICE = 600;
    // A mod is fitted when stats "mod_<mod>_<gun>" is above 0; never removed.
    static constexpr std::array<WeaponMod, 3> MODS{{
        {"sil", "Silenciador", "Los disparos no asustan a nadie ni llaman a la policía.", 1800},
        {"mira", "Mira holográfica", "-40 % de dispersión.", 1500},
        {"carg", "Cargador ampliado", "+50 % de balas por cargador.", 1200},
    }};
    // Spare bullets never pass this, so gifts and purchases never overflow.
    static constexpr int64_t MAX_RES = 999'999'999;
    static constexpr const char* SHOP_TITLE = "ARMERÍA EL GATILLO";

    // The row of a gun id; null for an id the table lacks.
    static const GunDef* gun_def(std::string_view id);
    static const WeaponMod* mod_def(std::string_view id);
    // Reload time of a gun.
    static double reload_time(std::string_view id) { return id == "escopeta" ? 1.6 : 1.2; }
    // Spare bullets after adding n, held to 0..MAX_RES.
    static int64_t add_res(int64_t res, int64_t n);

    weapons() : eng::Node3D("Weapons") {}

    vq::main* main = nullptr;

    std::map<std::string, OwnedGun> owned;
    std::string cur;  // the gun in hand, empty for fists
    double armor = 0.0;
    double cd = 0.0;
    double reload_t = 0.0;
    bool aiming = false;
    double heat = 0.0;
    double police_cd = 2.0;
    double cop_hit_cd = 0.0;
    double hit_marker = 0.0;
    double kill_marker = 0.0;
    double spread_vis = 0.0;
    double recoil_acc = 0.0;
    // The camera pivot's sideways place while aiming, over the arm's own.
    double pivot_side = 0.0;
    // Whether this frame's trigger let a shot leave.
    bool trigger_on = false;

    eng::Weak<eng::CanvasLayer> layer;
    eng::Weak<eng::Label> info;
    eng::Weak<eng::Control> cross;
    eng::Weak<eng::DrawingSurface> reticle;
    eng::Weak<eng::MeshInstance3D> gun;
    eng::Weak<eng::MeshInstance3D> melee_mesh;
    eng::Weak<eng::OmniLight3D> flash;

    // Binds "shoot", "aim", "weapon" and "reload"; called once at start-up.
    static void setup_input(eng::Input& in);

    void update(double delta);
    bool can_use() const;
    // Gun `id` in hand when owned, fists for ""; any other id changes nothing.
    void select(const std::string& id);
    // The weapons' part of the save: {"owned": {id: {"mag", "res"}}, "cur", "armor"}.
    nlohmann::json to_data() const;
    // Restores a record; anything but a dictionary changes nothing, values are held to range.
    void from_data(const nlohmann::json& d);
    void on_busted();
    // The part of a damage to the player that the vest does not take.
    double absorb(double amount);
    // One trigger pull with the gun in hand; checks only the magazine itself.
    void fire();
    static constexpr eng::Color TRACER{1.0f, 0.85f, 0.4f, 1.0f};
    // A bullet trace from a to b that fades out in 0.08 s.
    void tracer(const eng::Vec3& a, const eng::Vec3& b, const eng::Color& col = TRACER);
    void open_shop();
    int mag_size(const std::string& id) const;
    bool has_mod(const std::string& id, const std::string& mod) const;
    // The vest's full value: 200 with the heavy vest, else 100.
    double full_armor() const;
    void refresh_melee();
    // One bullet from origin along the unit direction dir, drawn from muzzle.
    void _ray(const eng::Vec3& origin, const eng::Vec3& dir, const eng::Vec3& muzzle, double dmg, double rng);
    // How far along the ray it passes a person standing at feet, or -1.
    static double _person_hit(const eng::Vec3& origin, const eng::Vec3& dir, const eng::Vec3& feet, double max_d);
    // A bullet of dmg on a damageable body (blasts on chase cars pass their damage / 0.45).
    void _hit_car(damageable* c, double dmg);
    void _rocket(const eng::Vec3& origin, const eng::Vec3& fwd, const eng::Vec3& muzzle);
    void _spark(const eng::Vec3& pos);
    void _boom(const eng::Vec3& pos);
    // Gunfire heard at pos.
    void _noise(const eng::Vec3& pos);
    void _police_fire(double delta);
    // Where the last rocket burst, for tests.
    std::optional<eng::Vec3> last_burst;

    void _cycle();
    void _start_reload();
    void _finish_reload();
    void _hud();
    void _draw_reticle(eng::DrawList& dl);

    void _ready() override;

private:
    void _make_sounds();
    void _make_display();
    void _make_meshes();
    void _camera(double delta);
    bool _on_foot() const;
    // Pays a shop row, then saves; false (and the menu rebuilt) when it could not.
    bool _pay(int64_t price);
};

}  // namespace vq
