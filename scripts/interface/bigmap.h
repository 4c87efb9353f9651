#pragma once
// The full-screen city map (overlay layer 12): a top-down view of the map
// layer with labels of the places, rob spots and districts, the player's
// arrow, the job's and the GPS destination's marks, zoom on the wheel. A
// click or tap on it sets the GPS destination. M opens and closes it; the
// game runs on behind it and it takes no input lock.
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"
#include "ui/control.h"

namespace eng {
class Camera3D;
class ColorRect;
class Label;
class RenderTarget3D;
class TextureRect;
}  // namespace eng

namespace vq {

class main;

class bigmap : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 12;
    // Side of the square view in pixels; every map point is in these pixels.
    static constexpr float MAP = 760.0f;
    static constexpr double ZOOM_MIN = 1.0, ZOOM_MAX = 4.0;
    static constexpr double ZOOM_IN = 1.25, ZOOM_OUT = 0.8;
    // The camera: straight down from this height, drawing the map layer only.
    static constexpr float CAM_HEIGHT = 300.0f;
    static constexpr float CAM_FAR = 500.0f;
    static constexpr int MAP_RENDER_LAYER = 2;
    static constexpr const char* TITLE = "DEVAZO VORUVU   ·   [M] cerrar   ·   rueda = zoom";
    static constexpr const char* WAYPOINT_TEXT =
        "Destino marcado: el GPS te lleva (vuelve a tocar el mapa para cambiarlo)";
    static constexpr const char* MARK_FEAT = "ha marcado un punto en el mapa [w:{}:{}]";

    bigmap();

    vq::main* main = nullptr;

    // ---- the screen ----
    eng::Weak<eng::Control> root;  // shown = the map is open; the phone opens it so too
    eng::Weak<eng::ColorRect> dim;
    eng::Weak<eng::Control> frame;    // the view and its title, centred, fitted to short screens
    eng::Weak<eng::Control> view;     // the 760 px square, clipping what lies outside it
    eng::Weak<eng::TextureRect> picture;
    eng::Weak<eng::Control> content;  // labels and the player marker, scaled and moved with the zoom
    eng::Weak<eng::Label> title;
    eng::Weak<eng::Label> job_mark;
    eng::Weak<eng::Label> dest_mark;  // made on the first set_waypoint
    eng::Weak<eng::Control> player_marker;
    eng::Weak<eng::RenderTarget3D> target;
    eng::Weak<eng::Camera3D> cam;

    double zoom = 1.0;    // shown
    double zoom_t = 1.0;  // asked for
    // The world point at the middle of the view.
    eng::Vec3 centre{0.0f};

    // Feats the map handed to the network layer, in order (for tests and the self-check).
    std::vector<std::string> feats;

    bool is_open() const;
    // Opening by key shows the mouse pointer; the phone's map app leaves it captured.
    void open(bool show_pointer = true);
    void close();

    // The GPS destination, a world position or none to clear it.
    void set_waypoint(std::optional<eng::Vec3> pos);

    // Side and corner of the world square the map covers.
    float side() const;
    float corner() const;
    eng::Vec2 world_to_map(const eng::Vec3& p) const;
    // A map point back to the world, at height 0.
    eng::Vec3 map_to_world(eng::Vec2 m) const;

    // A 13 px outlined label with its top left corner at the map point of pos moved by (-40, -22).
    eng::Label* _label(eng::Control* parent, const std::string& text, const eng::Vec3& pos, eng::Color col);
    // A label on the marker layer, beside the places' labels (the career layer's own marks).
    eng::Label* add_label(const std::string& text, const eng::Vec3& pos, eng::Color col);
    // The text a rob spot shows under: "€" for a cash machine.
    static std::string spot_text(const std::string& name);

    void _ready() override;
    void _process(double delta) override;
    void _input(const eng::InputEvent& ev) override;
    // One open frame: marker, zoom, centre, camera, content, job mark.
    void _follow(double delta);

private:
    void _make_labels();
    void _fit_frame();
    void _sync_drawing();
    // A press at a screen point: true when it fell on the map and set the destination.
    bool _tap(eng::Vec2 screen);
    void _click();
    bool pointer_shown_ = false;
};

}  // namespace vq
