#pragma once
// The career layer and the street life around the player: set-up, the frame
// dispatcher, the money watch and popups, skills and prestige (mega*.cpp by concern).
#include <array>
#include <cstdint>
#include <map>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/input_event.h"
#include "root/activity.h"

namespace eng {
class CanvasLayer;
class Random;
class Control;
class Label;
class MeshInstance3D;
class Node3D;
class Particles3D;
}  // namespace eng

namespace vq {

class car;
class npc_mega;
class player;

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

    // ---- challenges ----------------------------------------------------------------
    // One challenge: the stats counter it watches, the new counts it asks for, its text, the pay.
    struct ChallengeDef {
        const char* key;
        int target;
        const char* text;
        int64_t reward;
    };
    // The row index is what the save stores: rows are only ever added at the end.
    static constexpr std::array<ChallengeDef, 14> RETOS{{
        {"robos", 3, "Atraca 3 tiendas o cajeros", 2500},
        {"coches", 5, "Roba 5 coches", 1800},
        {"escapes", 3, "Despista a la policía 3 veces", 2200},
        {"patrullas", 2, "Revienta 2 patrullas", 3000},
        {"carteras", 3, "Roba 3 carteras", 1200},
        {"saltos", 4, "Haz 4 saltos con el coche", 1500},
        {"bajas", 5, "Tumba a 5 pandilleros", 2000},
        {"cajeros", 2, "Revienta 2 cajeros", 1800},
        {"polis_pie", 3, "Reduce a 3 agentes a pie", 2600},
        {"heroe", 1, "Para a un atracador que huye", 1500},
        {"rachas", 2, "Consigue 2 rachas de caos de x3 o más", 2400},
        {"favores", 1, "Haz un favor a un vecino", 1300},
        {"bolsas", 2, "Encuentra 2 bolsas de dinero escondidas", 1600},
        {"carreras", 1, "Gana una carrera", 2000},
    }};
    static constexpr std::array<ChallengeDef, 10> SEMANA{{
        {"robos", 15, "Atraca 15 tiendas o cajeros", 12000},
        {"golpes_fases", 2, "Completa 2 golpes por fases", 20000},
        {"patrullas", 8, "Revienta 8 patrullas", 15000},
        {"contratos", 3, "Cumple 3 contratos de cazarrecompensas", 14000},
        {"carreras_ganadas", 3, "Gana 3 carreras callejeras contra rivales", 12000},
        {"exportados", 3, "Exporta 3 superdeportivos", 15000},
        {"casas", 8, "Roba en 8 casas de noche", 10000},
        {"polis_pie", 15, "Reduce a 15 agentes a pie", 12000},
        {"peleas_ganadas", 4, "Gana 4 peleas clandestinas", 10000},
        {"contenedores", 3, "Revienta 3 contenedores del puerto", 12000},
    }};
    static constexpr int64_t ALL_DAILY_BONUS = 5000;
    // What tells the daily set from the weekly one: keys, seed, pay and texts.
    struct ChallengeSet;
    // Local date as year x 10000 + month x 100 + day.
    int _day_num() const;
    // Unix weeks: a week runs from Thursday 00:00 UTC.
    int _week_num() const;
    // Three different positions of a pool of `pool` indices, one raw draw each, from a generator of
    // their own: every copy of the game draws the same set from the same seed.
    static std::array<int, 3> draw_three(uint64_t seed, int pool);
    void _check_day();
    void _check_week();
    // Progress of a slot (0..2) toward its target, 0..target.
    int reto_prog(int slot) const;
    int sem_prog(int slot) const;
    void _check_retos();
    void _check_semana();

    // ---- stock market ----------------------------------------------------------------
    struct StockDef {
        const char* ticker;
        const char* name;
        double price;  // starting price of one share, euros
    };
    // The index is in the save keys: companies are only ever added at the end.
    static constexpr std::array<StockDef, 5> STOCKS{{
        {"BSM", "Banco Sombra", 320},
        {"NEO", "Neón Motors", 180},
        {"PTL", "Puerto Logística", 95},
        {"FAR", "Seguros Faro", 140},
        {"PZV", "Pizza Veloz", 40},
    }};
    static constexpr double PRICE_MIN = 5.0;
    static constexpr double PRICE_MAX = 9000.0;
    static constexpr double STOCK_STEP = 30.0;
    // Euros per share, 5..9,000; the table's prices until the set-up restores the saved ones.
    std::array<double, STOCKS.size()> prices = [] {
        std::array<double, STOCKS.size()> p{};
        for (size_t i = 0; i < p.size(); ++i) p[i] = STOCKS[i].price;
        return p;
    }();
    // Pushes from the news, landing in the next price steps; never saved.
    std::array<double, STOCKS.size()> trend{};
    double stock_t = STOCK_STEP;
    double reto_t = 1.0;
    // Shares of company i held (a negative count from an edited save reads 0).
    int64_t shares(int i) const;
    void market_news(int i, double pct, const std::string& why);
    void _buy(int i, int n);
    void _sell(int i);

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
    // ---- people on foot (mega_people.cpp) ---------------------------------------------
    // Every person on foot is made here, in creation order; freed ones drop out after each frame.
    npc_mega* spawn_npc(const std::string& role, const eng::Vec3& pos);
    // The same with the tag and colour set before the person enters the scene (marks use them).
    npc_mega* spawn_npc_ex(const std::string& role, const eng::Vec3& pos, const std::string& tag,
                           const eng::Color& col);
    // Police persons (cop, swat, k9) still standing.
    std::vector<npc_mega*> cops() const;
    // Distance to the nearest cop or SWAT officer on foot (dogs excluded); infinity when none.
    double nearest_cop(const eng::Vec3& pos) const;
    // One shot of a person on foot or a gang member at the player.
    void npc_shoot(eng::Node3D* shooter, player* p);
    void on_cop_hurt();
    void on_npc_down(npc_mega* n);
    // The root's punch offers its hit here first; true when a person on foot took it.
    bool punch_npcs(const eng::Vec3& pos, double damage);
    void _bubble(eng::Node3D* n, const std::string& text);
    double cop_cd = 0.0;
    double cop_hurt_cd = 0.0;
    // Police on foot allowed at a wanted level and difficulty: min(2 x stars + diff - 1, 8).
    static int cop_limit(int stars, int difficulty);
    // The chance that a shot at the player misses, 0.25..0.85.
    static double miss_chance(double dist, bool driving, bool rolling);
    // What a hit on the player on foot takes before the player's own damage rules.
    static double shot_damage(std::string_view role, int stars);
    // The people on foot draw from this generator when set (tests), else from the game's.
    eng::Random* people_rng = nullptr;
    eng::Random& people_draws() const;
    // The chop shop's three wanted types of today, the same all day (mega_pressure.cpp).
    static constexpr std::array<const char*, 9> CHOP_TYPES{"compacto", "berlina", "todoterreno",
                                                           "furgoneta", "muscle",  "deportivo",
                                                           "taxi",     "moto",    "camion"};
    virtual std::vector<std::string> chop_list() const;
    void car_alarm(car* c);
    virtual void carjack_victim(car* c);
    void start_event(const std::string& kind);
    void _spawn_patrol(const eng::Vec3& pp);
    void _activate(car* patrol);
    void _service_spawn(const std::string& kind, const eng::Vec3& place, eng::NodeHandle target);
    void bolt();
    void drone_drop(const std::string& kind);

    // ---- the career menu (mega_menu.cpp) -----------------------------------------------
    struct TabDef {
        const char* id;
        const char* label;
    };
    static constexpr std::array<TabDef, 10> TABS{{
        {"guia", "Qué hago"},
        {"habilidades", "Habilidades"},
        {"golpes", "Golpes"},
        {"retos", "Retos"},
        {"bolsa", "Bolsa"},
        {"stats", "Estadísticas"},
        {"prestigio", "Prestigio"},
        {"ayuda", "Ayuda"},
        {"ajustes", "Ajustes"},
        {"creditos", "Créditos"},
    }};
    static constexpr const char* MENU_TITLE = "CARRERA CRIMINAL";
    // Shows the menu at a tab and remembers it; an unknown id shows the skills.
    void open_menu(const std::string& page);

    // ---- deals, changelog, clothes rows, suggestions (mega_offers.cpp) -----------------
    static constexpr std::array<const char*, 6> DEAL_GUNS{"pistola", "escopeta", "subfusil",
                                                          "fusil",   "francotirador", "rpg"};
    static constexpr std::array<const char*, 9> DEAL_CARS{"compacto", "berlina",  "todoterreno",
                                                          "moto",     "muscle",   "deportivo",
                                                          "camion",   "superdeportivo", "helicoptero"};
    // Today's deal: a gun id for "arma", else a vehicle type id; the same for every player.
    std::string deal(const std::string& kind) const;
    // The price to ask: 30 % off for today's deal of that kind.
    virtual int64_t deal_price(const std::string& kind, const std::string& id, int64_t price) const;
    static constexpr int64_t NEWS_VERSION = 100;
    // The changelog; put off while another screen holds the input.
    void show_news();
    bool news_pending_ = false;
    double news_free_ = 0.0;
    bool _news_busy() const;
    void _news_poll();
    // The clothes shop's last three rows.
    std::optional<PlaceItem> quick_change_item();
    std::optional<PlaceItem> mask_item();
    std::optional<PlaceItem> helmet_item();
    // A cop on foot or a live police car this near sees the player.
    static constexpr double SEEN_RANGE = 40.0;
    bool _seen() const;
    struct Suggestion {
        std::string title;
        std::string hint;
    };
    std::vector<Suggestion> suggestions() const;
    // The robber's mask on the player's model, and "robos" as the mask last saw it.
    eng::Weak<eng::MeshInstance3D> mask_node;
    int64_t robos_mask = -1;

    // ---- emergency services, engine fire, patrols in traffic (mega_services.cpp) -------
    // One emergency vehicle on its way, kept under its kind: "fuego" or "heridos".
    struct ServiceCall {
        eng::Weak<vq::car> vehicle;
        eng::NodeHandle target;  // the burnt-out car or the pedestrian
        double t = 70.0;         // seconds the call may still last
        bool done = false;
        double work = 0.0;       // seconds spent within reach of the target
    };
    std::map<std::string, ServiceCall> services;
    double emer_t = 2.0;
    // The vehicle burning under the player, seconds until it blows, and the fire put on it.
    eng::Weak<vq::car> fire_car;
    double fire_t = 0.0;
    eng::Weak<eng::Particles3D> fire_fx;
    eng::Weak<eng::Node3D> fire_glow;
    // Police cars driving with the traffic, quiet until they see the player.
    std::vector<eng::Weak<vq::car>> patrols;
    double patrol_t = 3.0;
    double red_cd = 0.0;
    std::optional<glm::ivec2> last_cell;

    // ---- vehicle hints, armed clerks, the daily newspaper (mega_watch.cpp) --------------
    eng::Weak<vq::car> last_vehicle;
    bool clerk_robbing = false;
    // Clerks still out, with the game time they stepped out at; they leave once the player does.
    struct Clerk {
        eng::NodeHandle npc;
        double since = 0.0;
    };
    std::vector<Clerk> clerks;
    static constexpr std::array<const char*, 9> PAPER_KEYS{"robos",    "coches",    "patrullas",  "escapes",
                                                           "golpes_fases", "furgones", "polis_pie", "exportados",
                                                           "contratos"};
    std::array<int64_t, PAPER_KEYS.size()> paper{};
    double tod_prev = 0.0;
    // Frames of play the newspaper has seen, counting to 2.
    int paper_frames = 0;

    // The running street event (kind "chase" while the police chase a fugitive); null when none.
    nlohmann::json ev;

    // ---- chaos combo, districts and police radio (mega_combo.cpp) ---------------------
    static constexpr std::array<const char*, 4> DISTRICTS{"El Puerto", "Distrito Neón", "Las Torres",
                                                          "Barrio Viejo"};
    static constexpr double COMBO_WINDOW = 14.0;
    static constexpr double RADIO_PERIOD = 18.0;
    // The quarter of a point: beyond half the city's size on x, on z, or both.
    std::string district(const eng::Vec3& p) const;
    double snap_t = 0.2;
    int64_t combo = 0;
    double combo_t = 0.0;
    int last_wanted = 0;
    double radio_t = RADIO_PERIOD;
    double help_cd = 0.0;
    void _end_combo();
    void _slowmo();

    // ---- street events, car alarms and lightning (mega_events.cpp) ----------------------
    // Tag of a car the player takes out of traffic, set before its traffic flag clears.
    static constexpr const char* TAKEN_FROM_TRAFFIC = "de_trafico";
    static constexpr std::array<const char*, 7> EVENT_KINDS{"robber", "chase", "crash", "fuga",
                                                            "billetes", "vip", "racers"};
    // Seconds to the next event; runs only between events.
    double ev_t = 60.0;
    // A node of an event as `ev` holds it, and back (null once freed).
    static nlohmann::json ev_ref(const eng::Node* n);
    static eng::Node* ev_node(const nlohmann::json& ref);
    template <class T>
    static T* ev_get(const nlohmann::json& ref) {
        return dynamic_cast<T*>(ev_node(ref));
    }
    // The chase's police car while a chase runs; null otherwise.
    car* ev_cop() const;
    eng::Node3D* _cash_pickup(const eng::Vec3& p, bool briefcase = false);
    eng::Vec3 _near_spot(const eng::Vec3& pp) const;
    // What an event left standing near the player, freed once it lies beyond its distance.
    struct Leftover {
        eng::NodeHandle node;
        double range = 40.0;
    };
    std::vector<Leftover> leftovers;
    void _free_leftovers();
    // The storm's flash as the last frame saw it.
    double flash_last = 0.0;
    eng::Weak<eng::Node3D> bolt_node;

    // ---- weather events and small city extras (mega_extras.cpp) -------------------------
    struct WeatherEvent {
        std::string kind;  // "niebla" or "eclipse"
        double t = 0.0;    // seconds left
    };
    std::optional<WeatherEvent> wx;
    double wx_t = 600.0;
    void start_weather(const std::string& kind);
    double star_t = 20.0;
    double dj_t = 90.0;
    // "robos" and "patrullas" at the last DJ line; none before the first.
    std::optional<std::pair<int64_t, int64_t>> dj_snap;
    eng::Weak<eng::Node3D> ammo_box;
    double ammo_t = 120.0;
    eng::Weak<eng::Particles3D> splash;
    double clean_t = 10.0;
    bool ver_sent = false;
    size_t peers_seen = 0;

    // ---- the sniper, the news helicopter, phone calls and chatter (mega_pressure.cpp) ---
    double heli_cd = 3.0;
    eng::Weak<eng::Label> live_l;
    double live_t = 0.0;
    eng::Weak<eng::Node3D> news_heli;
    eng::Weak<eng::Node3D> news_rotor;
    double news_ang = 0.0;
    double call_t = 300.0;
    struct Caller {
        const char* who;
        std::array<const char*, 4> owns;  // suggestion titles; empty slots are null
    };
    static constexpr std::array<Caller, 4> CALLERS{{
        {"El Gato", {"Historia de El Gato", "Tu primer atraco", "Monta tu banda", "Coche propio"}},
        {"La Reina", {"La Reina del Puerto", "Golpe a la Joyería", "Vuela", "El tanque"}},
        {"El Comisario", {"El Comisario", nullptr, nullptr, nullptr}},
        {"Rocío «Gata»", {"Retos de hoy", "Grafitis", "Retos de foto", "Saltos únicos"}},
    }};
    // The caller who owns a suggestion title; empty when none does.
    static std::string caller_of(const std::string& title);
    double talk_t = 0.3;
    // Per pedestrian (by node id): the play time before which it says nothing more.
    std::map<uint32_t, double> talk_cd;
    void _make_news_heli();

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
    void _check_set(const ChallengeSet& set, int64_t now);
    int _prog(const ChallengeSet& set, int slot) const;
    void _pay_set(const ChallengeSet& set);
    void _restore_prices();

    int64_t exempt_ = 0;
    mutable bool fiesta_cached_ = false;
    mutable uint64_t fiesta_ms_ = 0;
    mutable bool fiesta_known_ = false;
};

}  // namespace vq
