#pragma once
// Favours, hidden money bags and the gym.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/random.h"
#include "root/activity.h"

namespace eng {
class Label3D;
}

namespace vq {

class car;
class character;

class side : public activity {
public:
    side() : activity("Side") {}

    static constexpr int NPCS = 5;
    static constexpr int BAGS = 20;
    static constexpr int MAX_LVL = 5;
    static constexpr uint64_t BAG_SEED = 2311;
    static constexpr int64_t BAG_BITS = (int64_t{1} << BAGS) - 1;
    static constexpr std::array<const char*, NPCS> NAMES{"Doña Carmen", "Manolo", "Lucía", "Don Ramón", "Yeray"};
    static constexpr std::array<const char*, 3> KINDS{"paquete", "mascota", "coche"};
    static constexpr std::array<const char*, 3> NPC_SKINS{"skaterMaleA", "skaterFemaleA", "cyborgFemaleA"};
    static constexpr std::array<const char*, 3> CAR_TYPES{"compacto", "berlina", "muscle"};
    static constexpr double FAVOR_CD = 45.0;
    static constexpr double TALK_RANGE = 2.6;
    static constexpr double BAG_RANGE = 1.8;
    static constexpr double STEP_RANGE = 4.0;
    static constexpr float MARK_RADIUS = 2.5f;
    static constexpr int64_t TRAIN_PRICE = 400;
    static constexpr int64_t DRINK_PRICE = 80;

    static constexpr eng::Color BAG_GREEN{0.45f, 1.0f, 0.45f};
    static constexpr eng::Color AMBER{1.0f, 0.72f, 0.2f};
    static constexpr eng::Color STEP_BLUE{0.45f, 0.8f, 1.0f};
    static constexpr eng::Color FAVOR_BLUE{0.4f, 0.8f, 1.0f};
    static constexpr eng::Color CAT_ORANGE{1.0f, 0.75f, 0.4f};
    static constexpr eng::Color FAIL_RED{1.0f, 0.5f, 0.4f};
    static constexpr eng::Color TRAIN_GOLD{1.0f, 0.8f, 0.3f};
    static constexpr eng::Color FAVOR_PINK{0.95f, 0.4f, 0.7f};

    struct Neighbour {
        eng::Weak<character> node;
        eng::Weak<eng::Label3D> mark;  // the floating "!"
        eng::Vec3 pos{0.0f};
        double cd = 0.0;
        std::string name;
    };
    struct HiddenBag {
        eng::Weak<eng::Node3D> node;
        eng::Vec3 pos{0.0f};
        int i = 0;
    };
    struct FavourStep {
        std::optional<eng::Vec3> go;  // a point to reach
        bool car = false;             // get into the favour car
        bool in_car = false;          // the point counts only driving the favour car
        std::string txt;
    };
    struct Favour {
        int npc = 0;  // index into npcs
        std::string kind;
        size_t phase = 0;
        std::vector<FavourStep> steps;
        int64_t pay = 0;
    };

    std::vector<Neighbour> npcs;
    std::vector<HiddenBag> bags;
    std::optional<Favour> favor;
    eng::Weak<car> fav_car;
    eng::Weak<eng::Node3D> step_mark;

    // Ground point of bag i of the layout, drawing its four numbers from r.
    static eng::Vec3 bag_point(eng::Random& r);
    // Every bag's ground point, found or not, in order.
    static std::vector<eng::Vec3> bag_layout();
    static int64_t pay_for(const std::string& kind);
    static int melee_bonus(int64_t melee);

    // A stats key held to 0..MAX_LVL.
    int level(const char* key) const;

    void tick(double delta) override;
    std::string text() const override;
    std::optional<eng::Vec3> target() const override;
    void start_favor(Neighbour& n);
    void _end(Neighbour& n);
    void open_gym();
    double punch_damage() const;
    double sprint_bonus() const;
    double regen_mult() const;
    // Whether neighbour n shows its "!" (no favour runs and it has waited long enough).
    bool offers(const Neighbour& n) const;

    void _ready() override;

private:
    void _lay_bags();
    void _place(Neighbour& n);
    void _bags(double delta);
    void _neighbours(double delta);
    void _favour();
    void _step_done();
    void _complete();
    void _fail(const std::string& reason);
    void _show_mark();
    void _train(const char* key, const char* shown);
    eng::Vec3 _where() const;
};

}  // namespace vq
