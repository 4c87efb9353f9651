#pragma once
// The admin's own menu (F10): cheats for himself, the world's time and rain,
// the connected players with the admin commands for each, an announcement,
// the megaphone and where the key lies. It also shows the talking indicator
// of voice chat for every player.
#include <functional>
#include <string>
#include <vector>

#include "core/math.h"
#include "ui/control.h"

namespace eng {
class Button;
class Label;
class LineEdit;
class OptionButton;
class TabContainer;
class VBoxContainer;
struct InputEvent;
}  // namespace eng

namespace vq {

class main;
class car;

class admin : public eng::CanvasLayer {
public:
    admin();

    static constexpr int LAYER = 25;
    static constexpr eng::Color GOLD{1.0f, 0.75f, 0.2f};
    static constexpr double REFRESH_EVERY = 2.0;

    vq::main* main = nullptr;

    // God mode of the panel: the hurt pipeline ignores every damage.
    bool god = false;
    bool no_police = false;
    // Set by the admin command "freeze": the player and his vehicle are held still.
    bool frozen = false;

    eng::Weak<eng::Control> root;
    eng::Weak<eng::TabContainer> tabs;
    eng::Weak<eng::VBoxContainer> players_box;
    eng::Weak<eng::OptionButton> car_opt;
    eng::Weak<eng::OptionButton> place_opt;
    eng::Weak<eng::LineEdit> announce_in;
    eng::Weak<eng::Label> talk_label;
    eng::Weak<eng::Label> info_l;
    double refresh_t = 0.0;
    // The places of `place_opt`, by item.
    std::vector<eng::Vec3> places;

    bool is_open() const { return open_; }
    void open();
    void close();

    // In a vehicle the vehicle moves (1 m up, stopped), on foot the player (0.5 m up).
    void teleport(const eng::Vec3& pos);
    void set_rain(bool on);
    car* _spawn_car(const std::string& tid, bool police);

    // The players page from the network object's names.
    void _rebuild_players();
    // Time and rain: for everybody online, on the own game offline.
    void _set_time(double hour);
    void _rain(bool on);
    // The texts of the info line and of every label of the players list, for tests.
    std::vector<std::string> player_lines() const;

    void _process(double delta) override;
    void _unhandled_input(const eng::InputEvent& ev) override;

private:
    void _build_me(eng::Control* page);
    void _build_world(eng::Control* page);
    void _build_server(eng::Control* page);
    void _fill_places();
    eng::Button* _button(eng::Node* parent, const std::string& text, std::function<void()> action);
    eng::Button* _toggle(eng::Node* parent, const std::string& text, std::function<void(bool)> action);
    void _click();
    bool open_ = false;
    // A rebuild asked for after a mute or a kick, in seconds; 0 when none.
    double rebuild_in_ = 0.0;
};

}  // namespace vq
