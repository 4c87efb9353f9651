#pragma once
// The in-game display (overlay layer 1) and its messaging functions: the
// only way the rest of the game tells the player something on screen.
// Each channel has its own clock: game time (banner, cards, caption, flash,
// arcs, shake, district pulse), headline time (real time in slow motion,
// still while time stands still) and the wall clock (letterbox bars).
// Every frame it reads the root's state with the player's, the vehicle's, the
// weapons' and the territories' and redraws its readouts; it owns no game state.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node.h"
#include "core/task.h"
#include "ui/control.h"

namespace eng {
class Camera3D;
class ColorRect;
class DrawingSurface;
class Image;
class Label;
class LineEdit;
class PanelContainer;
class ProgressBar;
class RenderTarget3D;
class RichTextLabel;
class ShaderMaterial;
class TextureRect;
class VBoxContainer;
class WorldEnvironment;
}  // namespace eng

namespace vq {

class main;
class gauge;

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
    // Photo mode keeps the letterbox bars up; the pause menu and the touch controls read it.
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

    // ---- readouts ----
    static constexpr double HELP_TIME = 14.0;
    static constexpr double MAP_SIZE = 170.0;  // metres from top to bottom of the minimap at rest
    static constexpr int MAP_W = 328, MAP_H = 186;
    // Prestige signs shown one by one up to here, then as a count.
    static constexpr int64_t PRESTIGE_SIGNS = 10;
    static constexpr std::array<const char*, 4> HELP_LINES{
        "WASD moverse · Ratón cámara · Shift correr / nitro · Espacio saltar o frenar",
        "E atracar / entrar · F coche · V cámara · Q puñetazo · H claxon · R radio",
        "M mapa · TAB ranking · 1-4 frases · T chat · N hablar (voz) · K móvil · J carrera criminal · Ctrl rodar · "
        "G granada · B tiempo bala",
        "Helicóptero: Espacio sube, Shift baja · Tanque: clic cañón · [E] en patrulla/autobús/camión = trabajos · "
        "F1 esta ayuda · Esc pausa"};
    // The flare sprites along the line from the sun through the screen centre.
    struct FlareRow {
        float t;
        float size;
        eng::Color color;
        float alpha;
    };
    static constexpr std::array<FlareRow, 5> FLARES{{
        {0.0f, 320.0f, {1.0f, 0.9f, 0.7f}, 0.55f},
        {0.45f, 70.0f, {0.5f, 0.9f, 1.0f}, 0.18f},
        {0.8f, 40.0f, {1.0f, 0.6f, 0.3f}, 0.2f},
        {1.3f, 110.0f, {0.6f, 1.0f, 0.7f}, 0.1f},
        {1.7f, 55.0f, {1.0f, 0.8f, 0.4f}, 0.16f},
    }};

    std::optional<int64_t> cash_seen;  // none before the first frame
    double cash_shown = 0.0;
    double cash_flash = 0.0;  // +1 after a gain, -1 after a loss, back to 0
    int wanted_seen = 0;
    double blink_t = 0.0;  // game seconds since creation
    double help_t = HELP_TIME;
    double rain = 0.0;  // eased amount of drops on the screen
    bool low_health = false;
    double map_size = MAP_SIZE;
    double lines_alpha = 0.0;  // speed lines
    bool sun_visible = false;  // this frame's answer
    std::array<float, 5> flare_alpha{};

    eng::Weak<eng::Label> cash_lbl, bank_lbl, stars_lbl, clock_lbl, rank_lbl, online_lbl;
    eng::Weak<eng::PanelContainer> help_box, prompt_box, objective_box;
    eng::Weak<eng::Label> help_lbl, prompt_lbl, objective_lbl, vehicle_lbl;
    eng::Weak<eng::ProgressBar> hold_bar, life_bar, armor_bar, car_bar, nitro_bar;
    eng::Weak<eng::ColorRect> map_frame;
    eng::Weak<eng::TextureRect> minimap, vignette, speed_lines;
    std::array<eng::Weak<eng::TextureRect>, 5> flare_sprites;
    eng::Weak<eng::Control> rain_rect;
    eng::Weak<eng::RenderTarget3D> map_view;
    eng::Weak<eng::Camera3D> map_cam;
    eng::Weak<gauge> speedo;
    // Marked failed (and never drawn) when its file is missing.
    std::shared_ptr<eng::ShaderMaterial> rain_shader;

    // "%02d:%02d" of a time of day, 0 being 06:00.
    static std::string clock_text(double time_of_day);
    // Five signs, the empty ones first; empty at 0.
    static std::string stars_text(int wanted);
    // The signs of a prestige level: one per level up to PRESTIGE_SIGNS, a count above.
    static std::string prestige_text(int64_t level);
    // The generated screen textures: the dark rim and the speed streaks (their own generator, seed 3).
    static eng::Image vignette_image();
    static eng::Image speed_lines_image();

    void _process(double delta) override;
    // One frame of every channel with the steps of the three clocks.
    void _messages(double game_dt, double headline_dt, double wall_dt);
    eng::Camera3D* _camera() const;
    // The display's keys: P, C and Enter (photo mode), F1 (help, also under the
    // input lock), 1-4 (quick phrases), T (chat line).
    void _unhandled_input(const eng::InputEvent& ev) override;

    // ---- chat line, quick phrases and photo mode ----
    static constexpr int CHAT_CHARS = 120;
    static constexpr std::array<const char*, 4> QUICK{"¡Hola!", "¡Vamos a por el golpe!", "¡Sígueme!", "¡Jajaja!"};
    static constexpr const char* PHOTO_LINE =
        "MODO FOTO   ·   Enter: guardar foto   ·   C: filtro   ·   P: salir";
    static constexpr const char* PHOTO_FAILED = "No se pudo guardar la foto";
    static constexpr double PHOTO_NOTE_TIME = 2.5;  // real seconds the save's line stays
    // Colour adjustment of a filter; a negative value leaves the graded one alone.
    struct PhotoFilter {
        float saturation, contrast, brightness;
    };
    static constexpr std::array<PhotoFilter, 4> FILTERS{{
        {1.18f, 1.06f, 1.0f},   // normal
        {0.0f, 1.25f, -1.0f},   // black and white
        {0.45f, 1.1f, 1.08f},   // faded
        {1.6f, 1.15f, -1.0f},   // vivid
    }};
    int photo_filter = 0;  // 0 whenever photo mode is off
    eng::Weak<eng::LineEdit> chat_line;
    eng::Weak<eng::Label> photo_lbl;
    // The environment the filters write; when empty, the root's.
    eng::Weak<eng::WorldEnvironment> environment;
    // Saves waiting for their drawn frame: the line and the bars stay hidden meanwhile.
    int photos_pending = 0;
    // Every photo written this run, full paths in order (tests and the self-check read them).
    std::vector<std::string> photos_saved;

    void open_chat();
    void close_chat();
    // Photo mode on or off; the phone's camera and the touch photo button come here too.
    void _toggle_photo();
    // Writes photo_filter's values into the environment's colour adjustment.
    void _apply_filter();
    void save_photo();
    // "fotos" in the per-user folder, as a full path.
    static std::string photo_dir();
    // The file name for a local time, with "_2", "_3"... when that name is taken in dir.
    static std::string photo_name(const std::string& dir, int year, int month, int day, int hour, int minute,
                                  int second);

private:
    void _place_arcs();
    // The display's refresh of one frame in its fixed order.
    void _refresh(double dt, double head_dt, double wall_dt);
    void _cash(double dt);
    void _stars();
    void _vehicle(double dt);
    void _life_armor();
    void _low_health();
    void _rank();
    void _place_objective();
    void _district();
    void _flare();
    void _rain(double dt);
    void _speed_lines(double dt);
    void _map_frame();
    void _fov(double dt);
    void _map_camera(double dt);
    // Steps of the messaging channels, where the refresh puts them.
    void _fade_hits(double dt);
    void _fade_texts(double dt, double head_dt);
    void _zone_pulse(double dt);
    void _bars_step(double wall_dt);
    void _shake_step(double dt);
    void _build_readouts(eng::Control* r);
    void _build_effects(eng::Control* r);
    void _build_minimap(eng::Control* r);
    void _build_chat_and_photo(eng::Control* r);
    eng::WorldEnvironment* _environment() const;
    eng::Task _save_photo();
    // The photo line's own text once a save's note has stood its time.
    void _photo_note(const std::string& text);
    uint64_t photo_note_n_ = 0;
    bool filter_once_ = false;
    eng::Vec2 _screen_size() const;
    bool first_frame_ = true;
};

}  // namespace vq
