#pragma once
// The career layer and the street life around the player: set-up, the frame
// dispatcher, the money watch and popups, skills and prestige (mega*.cpp by concern).
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/input_event.h"
#include "root/activity.h"

namespace eng {
class CanvasLayer;
class Control;
class Label;
}  // namespace eng

namespace vq {

class car;

// Anything the root owns that can light a firework in the sky (the scenery around the city).
class firework_source {
public:
    virtual ~firework_source() = default;
    virtual void _firework(const eng::Vec3& pos) = 0;
};

class mega : public activity {
public:
    mega() : activity("Mega") {}

    // ---- skills ------------------------------------------------------------------
    struct SkillDef {
        const char* id;
        const char* name;
        const char* desc;
    };
    static constexpr int MAX_SK = 5;
    static constexpr std::array<SkillDef, 6> SKILLS{{
        {"volante", "Volante", "+5 % velocidad y aceleración en cualquier vehículo por nivel"},
        {"punteria", "Puntería", "+8 % de daño con armas por nivel"},
        {"sigilo", "Sigilo", "La policía te pierde 1 s antes por nivel"},
        {"labia", "Labia", "-4 % en todas las compras por nivel"},
        {"aguante", "Aguante", "-6 % de daño recibido por nivel"},
        {"manolarga", "Mano larga", "+10 % de botín en atracos por nivel"},
    }};
    // The counters that feed the chaos combo, in the order it reads them.
    static constexpr std::array<const char*, 13> CRIMES{"robos",    "coches",    "patrullas", "bajas", "escapes",
                                                        "carteras", "cajeros",   "furgones",  "ko",    "controles",
                                                        "polis_pie", "golpes", "fugitivos"};

    // Holds back everything that would start on its own (self-check, capture).
    bool quiet = false;
    // The career menu tab last opened; the career key reopens it.
    std::string tab = "habilidades";
    std::map<std::string, int64_t> snap;
    double fog_extra = 0.0;
    double eclipse_mult = 1.0;
    std::vector<eng::NodeHandle> npcs;
    std::vector<eng::NodeHandle> ped_dogs;
    // How long the wanted level has stayed at 5 without a break.
    double t5 = 0.0;
    // The money watch.
    int64_t cash_last = 0;
    int64_t cash_acc = 0;
    double cash_t = 0.0;
    int64_t xp_last = 0;
    int64_t robos_last = 0;
    double fest_fw = 20.0;
    // The combo overlay (filled by the chaos combo): the column and its labels.
    eng::Weak<eng::CanvasLayer> combo_layer;
    eng::Weak<eng::Control> combo_box;
    eng::Weak<eng::Label> combo_title;
    eng::Weak<eng::Label> combo_sub;
    eng::Weak<eng::Control> combo_fill;

    // ---- the skill API -------------------------------------------------------------
    // The level of a skill: stats "sk_" + id, 0 when absent, held to 0..5.
    int sk(const std::string& id) const;
    int points_total() const;
    int points_free() const;
    double dmg_mult() const;
    double stealth() const;
    double toughness() const;
    // The price after the "labia" skill: price x (1 - 0.04 x level), to the nearest euro.
    int64_t discount(int64_t price) const;
    int diff() const;
    int64_t prest() const;
    void prestige_up();
    bool fiesta() const;
    bool saver() const;
    void buzz(int ms);
    void _learn(const std::string& id);
    void _skills_apply();
    void _fiesta_tick(double delta);

    // ---- money watch and floating texts ----------------------------------------------
    // Euros of this frame's gain that earn no bonus (share sales, casino payouts).
    void bonus_exempt(int64_t euros);
    void _money_popups(double delta);
    void _float_text(const eng::Vec3& pos, const std::string& text, const eng::Color& col, int size = 56,
                     double rise = 1.4, double dur = 1.3);
    void dmg_number(const eng::Vec3& pos, double damage);
    void map_poi(const std::string& name, const eng::Vec3& pos, const eng::Color& col, bool blip = true);
    void _snapshot();

    // ---- services other areas call; their bodies come with their own work ------------
    virtual int64_t deal_price(const std::string& /*kind*/, const std::string& /*id*/, int64_t price) const {
        return price;
    }
    double nearest_cop(const eng::Vec3& /*pos*/) const { return std::numeric_limits<double>::infinity(); }
    bool punch_npcs(const eng::Vec3& /*pos*/, double /*damage*/) { return false; }
    virtual std::vector<std::string> chop_list() const { return {}; }
    void car_alarm(car* c);
    virtual void carjack_victim(car* c);
    void start_event(const std::string& kind);
    void _spawn_patrol();
    void _activate(car* patrol);
    void _service_spawn(const std::string& kind, const eng::Vec3& place, eng::NodeHandle target);
    void bolt();
    std::optional<PlaceItem> quick_change_item() { return std::nullopt; }
    std::optional<PlaceItem> mask_item() { return std::nullopt; }
    std::optional<PlaceItem> helmet_item() { return std::nullopt; }
    void open_menu(const std::string& page);
    void drone_drop(const std::string& kind);
    void show_news();
    void _check_day();

    // The running street event (kind "chase" while the police chase a fugitive); null when none.
    nlohmann::json ev;

    void _ready() override;
    void tick(double delta) override;
    void _unhandled_input(const eng::InputEvent& e) override;

    // ---- the frame steps, in the dispatcher's order -----------------------------------
    void _combo(double delta);
    void _police_radio(double delta);
    void _cops(double delta);
    void _heli_sniper(double delta);
    void _lightning();
    void _stocks(double delta);
    void _events(double delta);
    void _armed_clerk();
    void _update_event(double delta);
    void _anim_walkers(double delta);
    void _newspaper();
    void _vehicle_hints();
    void _emergency(double delta);
    void _version_ping();
    void _shooting_stars(double delta);
    void _weather_events(double delta);
    void _dj(double delta);
    void _patrols(double delta);
    void _engine_fire(double delta);
    void _ped_talk(double delta);
    void _phone_calls(double delta);
    void _news_heli(double delta);
    void _ammo_boxes(double delta);
    void _rain_splash();
    void _cleanup(double delta);
    void _five_stars(double delta);
    void _mask_tick();
    void _tick_people(double delta);
    void _roll();

private:
    void _build_hud();
    void _walkers();
    void _map_extras();
    int64_t stat(const std::string& key) const;

    int64_t exempt_ = 0;
    mutable bool fiesta_cached_ = false;
    mutable uint64_t fiesta_ms_ = 0;
    mutable bool fiesta_known_ = false;
};

}  // namespace vq
