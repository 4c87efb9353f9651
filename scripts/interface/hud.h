#pragma once
// The in-game display (overlay layer 1) and its messaging functions: the
// only way the rest of the game tells the player something on screen.
// Each channel has its own clock: game time (banner, cards, caption, flash,
// arcs, shake, district pulse), headline time (real time in slow motion,
// still while time stands still) and the wall clock (letterbox bars).
#include <memory>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node.h"
#include "ui/control.h"

namespace eng {
class Camera3D;
class ColorRect;
class DrawingSurface;
class Label;
class PanelContainer;
class RichTextLabel;
class VBoxContainer;
}  // namespace eng

namespace vq {

class main;

class hud : public eng::CanvasLayer {
public:
    hud();

    vq::main* main = nullptr;

    // ---- messaging ----
    // Under 2 s the text becomes a feed card instead.
    void show_msg(const std::string& text, eng::Color col = {}, double seconds = 2.0);
    void add_feed(const std::string& text, eng::Color col = {});
    void big_screen(const std::string& title, const std::string& subtitle, eng::Color col = {});
    void add_chat(const std::string& text, eng::Color col = {});
    void shake(double amount);
    void cinema(double seconds);
    void radio_popup(const std::string& name);
    void zone_flash(eng::Color col);
    void flash_damage();
    void hit_from(const eng::Vec3& pos, bool hit = true);

    static constexpr size_t FEED_MAX = 4;
    static constexpr size_t CHAT_MAX = 7;
    static constexpr size_t HITS_MAX = 6;
    static constexpr double FEED_LIFE = 5.0;
    static constexpr double BIG_TIME = 4.0;
    static constexpr double RADIO_TIME = 2.5;
    static constexpr double SHAKE_MAX = 1.2;
    static constexpr float BAR_HEIGHT = 90.0f;

    // ---- channel state ----
    std::string msg_text;  // as shown (upper case)
    eng::Color msg_color{};
    double msg_t = 0.0;  // game time
    std::string big_title, big_sub;
    eng::Color big_color{};
    double big_t = 0.0;   // headline time
    double bars_t = 0.0;  // wall clock
    float bar_h = 0.0f;
    struct FeedCard {
        eng::Weak<eng::PanelContainer> panel;
        double life = FEED_LIFE;
        double age = 0.0;
    };
    std::vector<FeedCard> feed;           // oldest first
    std::vector<std::string> chat_lines;  // markup, oldest first
    std::string radio_text;
    double radio_t = 0.0;
    float flash = 0.0f;  // alpha of the red overlay
    double shake_amt = 0.0;
    double shake_t = 0.0;  // phase of the waves, never reset
    eng::Vec2 shake_offset{0.0f};  // what the camera gets this frame
    struct HitDir {
        eng::Vec3 pos{0.0f};
        double strength = 1.0;
        bool hit = true;
        float angle = 0.0f;  // on screen, placed anew every frame
    };
    std::vector<HitDir> hit_dirs;  // oldest first
    double zone_t = -1.0;          // game seconds since the district pulse began, < 0 when none
    eng::Color zone_tint{};
    // Photo mode keeps the letterbox bars up.
    bool photo = false;
    // The camera that shakes and that the shot arcs are placed from; when empty,
    // the first camera under the player.
    eng::Weak<eng::Camera3D> camera;

    // ---- controls ----
    eng::Weak<eng::Control> root;  // everything photo mode hides
    eng::Weak<eng::ColorRect> banner_band;
    eng::Weak<eng::Label> banner;
    eng::Weak<eng::ColorRect> big_band;
    eng::Weak<eng::Label> big_title_lbl, big_sub_lbl;
    eng::Weak<eng::VBoxContainer> feed_box;
    eng::Weak<eng::RichTextLabel> chat_log;
    eng::Weak<eng::Label> radio_lbl;
    eng::Weak<eng::Label> zone_lbl;
    eng::Weak<eng::ColorRect> flash_rect;
    eng::Weak<eng::ColorRect> bar_top, bar_bottom;
    eng::Weak<eng::DrawingSurface> arcs;  // made on the first shot

    // The display's faces.
    std::shared_ptr<eng::UiFont> face_big, face_ui;

    // Every message shown, in order, so tests and the self-check can read them.
    struct Line {
        std::string kind;  // "msg", "feed", "chat", "big", "radio"
        std::string text;
        eng::Color color;
        double seconds = 0;
    };
    std::vector<Line> lines;

    void _process(double delta) override;
    // One frame of every channel with the steps of the three clocks.
    void _messages(double game_dt, double headline_dt, double wall_dt);
    eng::Camera3D* _camera() const;

private:
    void _place_arcs();
    bool first_frame_ = true;
};

}  // namespace vq
