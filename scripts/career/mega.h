#pragma once
// The career layer and the street life around the player.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "root/activity.h"

namespace vq {

class car;

class mega : public activity {
public:
    mega() : activity("Mega") {}

    // Holds back everything that would start on its own (self-check, capture).
    bool quiet = false;
    double fog_extra = 0.0;
    double eclipse_mult = 1.0;
    std::vector<eng::NodeHandle> npcs;

    // The level of a skill: stats "sk_" + id, 0 when absent.
    int sk(const std::string& id) const;
    // The price after the "labia" skill: price x (1 - 0.04 x level), to the nearest euro.
    int64_t discount(int64_t price) const;
    double stealth() const { return 0.0; }
    double toughness() const { return 1.0; }
    double dmg_mult() const { return 1.0; }
    int64_t deal_price(const std::string& /*kind*/, const std::string& /*id*/, int64_t price) const { return price; }
    double nearest_cop(const eng::Vec3& /*pos*/) const { return std::numeric_limits<double>::infinity(); }
    bool punch_npcs(const eng::Vec3& /*pos*/, double /*damage*/) { return false; }
    virtual std::vector<std::string> chop_list() const { return {}; }
    void dmg_number(const eng::Vec3& pos, double damage);
    void buzz(int ms);
    void car_alarm(car* c);
    virtual void carjack_victim(car* c);
    void start_event(const std::string& kind);
    void _spawn_patrol();
    void _activate(car* patrol);
    void _service_spawn(const std::string& kind, const eng::Vec3& place, eng::NodeHandle target);
    void _skills_apply();
    void _engine_fire();
    void bolt();
    void map_poi(const std::string& name, const eng::Vec3& pos, const eng::Color& col, bool blip = true);
    std::optional<PlaceItem> quick_change_item() { return std::nullopt; }
    std::optional<PlaceItem> mask_item() { return std::nullopt; }
    std::optional<PlaceItem> helmet_item() { return std::nullopt; }
    void open_menu(const std::string& page);
    void drone_drop(const std::string& kind);

    void _ready() override;

    // The running street event (kind "chase" while the police chase a fugitive); null when none.
    nlohmann::json ev;
    struct SkillRow {
        const char* id;
    };
    static constexpr std::array<SkillRow, 0> SKILLS{};
};

}  // namespace vq
