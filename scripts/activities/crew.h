#pragma once
// The gang agency: hired mates, contracts, raids and the car dealer.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/node.h"
#include "root/activity.h"

namespace vq {

class npc_mega;
class mate;
class pedestrian;

// One of the agency's three bounty offers.
struct ContractOffer {
    std::string name;
    std::string zone;  // a district's name
    int esc = 1;       // escorts
    int64_t pay = 0;
};

// The bounty hunt running.
struct Contract {
    eng::NodeHandle npc;
    std::vector<eng::NodeHandle> esc;
    int64_t pay = 0;
    std::string name;
    double t = 420.0;  // seconds left
};

class crew : public activity {
public:
    crew();
    ~crew() override;

    // A contract target, bodyguard or rival gunman was knocked out.
    virtual void on_hostile_down(npc_mega* n);
    // An armed person's shot aimed at the hired mates; at the player while no mate is in reach.
    virtual void shoot_mate(npc_mega* n);

    // The mates' names by hiring order.
    static constexpr std::array<const char*, 3> NAMES{"Toni «el Martillo»", "Rocío «Gata»", "Chema «Bisagra»"};
    // A mate's target near `from`: the nearest enemy strictly within 30 m, or null.
    virtual eng::Node3D* pick_target(const eng::Vec3& from);
    // The crew's training level, 0 to 5.
    virtual int level() const;
    // A mate was knocked out: it comes back 120 s later.
    virtual void on_mate_down(mate* m);

    static constexpr std::array<int64_t, 3> HIRE{1500, 3000, 5000};
    static constexpr std::array<int64_t, 5> TRAIN{2000, 4000, 7000, 11000, 16000};
    static constexpr std::array<const char*, 10> FIRST{"Vicente", "Lola",  "El Rata", "Paco", "Marga",
                                                       "El Suizo", "Nando", "Celia",   "Gus",  "La Rubia"};
    static constexpr std::array<const char*, 8> LAST{"«Navaja»",      "Cortés", "«Dos Caras»",     "Salgado",
                                                     "«el Notario»", "Ferrer", "«Ojo de Halcón»", "Vidal"};
    // The four districts, split at half the city, in quadrant order.
    static constexpr std::array<const char*, 4> DISTRICTS{"El Puerto", "Distrito Neón", "Las Torres", "Barrio Viejo"};
    static constexpr double CONTRACT_TIME = 420.0;
    static constexpr double MATE_RETURN = 120.0;
    static constexpr double PICK_RANGE = 30.0;
    static constexpr double MATE_SHOT_RANGE = 34.0;
    static constexpr double ROB_HOLD = 1.5;

    std::vector<eng::Weak<vq::mate>> mates;
    // Mate index -> seconds until it comes back.
    std::map<int, double> dead_t;
    std::vector<ContractOffer> offers;
    std::optional<Contract> contract;
    std::vector<eng::NodeHandle> rivals;
    double rival_t = 240.0;
    eng::NodeHandle aim_ped;
    double aim_t = 0.0;

    // Hired mates and level, held to their ranges whatever the save says.
    int hired() const;
    void tick(double delta) override;
    std::string text() const override;
    std::optional<eng::Vec3> target() const override;
    void accept(int i);
    void send_rivals();
    void _draw_offers();
    void _make_mate(int i);
    void _revivals(double delta);
    void _contract(double delta);
    void _clear_contract(npc_mega* keep = nullptr);
    void _squads(double delta);
    void _street_robbery(double delta);
    void _release_aim();
    // The district of a position (half the city's size splits it).
    std::string district_of(const eng::Vec3& p) const;
    // The survival challenge's row of the agency menu, when it offers one.
    virtual std::optional<PlaceItem> surv_row();
    void _ready() override;
    // The saved mates were made (one frame after the agency).
    bool mates_made_ = false;

    void open_office();
    // ---- hideout raids, survival waves and business raids ----
    struct BizPoi {
        const char* id;
        const char* prefix;  // the beginning of its place's name
    };
    static constexpr std::array<BizPoi, 7> BIZ_POI{{{"lavanderia", "LAVANDER"},
                                                    {"bar", "BAR EL"},
                                                    {"club", "CLUB"},
                                                    {"pizzeria", "PIZZA"},
                                                    {"gimnasio", "GIMNASIO"},
                                                    {"concesionario", "SOMBRA MOTORS"},
                                                    {"casino", "CASINO"}}};
    struct SurvivalRun {
        int wave = 0;
        eng::Vec3 base{0.0f};
        std::vector<eng::NodeHandle> enemies;
        double pause = 3.0;
    };
    struct BusinessRaid {
        std::string id, name;
        eng::Vec3 pos{0.0f};
        std::vector<eng::NodeHandle> npcs;
        double t = 120.0;
    };
    static constexpr double RAID_RETRY = 30.0;
    static constexpr double RAID_NEAR = 70.0;
    static constexpr int64_t RAID_PAY = 3500;
    static constexpr int64_t BRAID_PAY = 2500;
    static constexpr int64_t WAVE_PAY = 1500;
    static constexpr double BRAID_TIME = 120.0;
    static constexpr double SURV_LOW = 18.0;
    static constexpr double SURV_RANGE = 90.0;
    std::vector<eng::NodeHandle> raid;
    double raid_t = 420.0;
    std::optional<SurvivalRun> surv;
    std::optional<BusinessRaid> braid;
    double braid_t = 900.0;
    // Rivals of a wave and their health.
    static int wave_size(int wave) { return 2 + 2 * wave; }
    static double wave_health(int wave) { return 45.0 + 6.0 * wave; }
    void start_raid();
    void start_biz_raid(const std::string& id);
    PlaceItem surv_item();
    void start_survival();
    std::string surv_text() const;
    void _raid(double delta);
    void _survival(double delta);
    void _biz_raid(double delta);
    void _spawn_wave();
    void _end_survival(bool low);
    // Held back in quiet mode and while the city events are switched off.
    bool _events_off() const;

    // ---- the car dealer and the extra garage places ----
    struct DealerCar {
        const char* id;
        int64_t price;
    };
    static constexpr std::array<DealerCar, 11> CARS{{{"compacto", 4000},
                                                     {"berlina", 6500},
                                                     {"taxi", 5500},
                                                     {"furgoneta", 7000},
                                                     {"todoterreno", 9500},
                                                     {"moto", 9000},
                                                     {"muscle", 15000},
                                                     {"deportivo", 24000},
                                                     {"camion", 12000},
                                                     {"superdeportivo", 85000},
                                                     {"helicoptero", 60000}}};
    static constexpr int64_t PLACE_PRICE = 15000;
    void open_dealer();
    // Rows appended to the hideout menu: the bought places and the extension.
    std::vector<PlaceItem> garage_items();
    // Moves the active stored car to the first empty bought place.
    void _park_active();
    // Extra places bought, held to 0..2 whatever the save says.
    int places() const;
    // A new stored car of a type: random body colour, nothing fitted.
    static nlohmann::json new_car_record(const std::string& type);
};

}  // namespace vq
