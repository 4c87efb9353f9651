/*
 * Shows the city from above: an orthographic camera draws the map layer into a texture, and marks
 * for places, job, destination and player lie over it in map coordinates. _input() turns the M
 * key, the wheel and presses into opening or closing, a wanted zoom and a waypoint. While the map
 * is open, _process() runs _follow(), which sets camera and marks from one shared zoom and centre;
 * both must change together or the marks drift off the picture. While it is closed, the texture is
 * not redrawn. The place labels are made in _ready(), so main and its city must be set by then.
 */
#include "interface/bigmap.h"

#include <algorithm>
#include <memory>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

#include "career/territory.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/touch.h"
#include "interface/ui.h"
#include "online/net.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/render_target.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/font.h"
#include "ui/ui.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr eng::Color BLACK{0, 0, 0, 1};
constexpr eng::Color WHITE{1, 1, 1, 1};
constexpr eng::Color DIM{0, 0, 0, 0.7f};
constexpr eng::Color TITLE_GOLD{1.0f, 0.72f, 0.25f};
constexpr eng::Color SPOT_GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color JOB_CYAN{0.4f, 0.9f, 1.0f};
constexpr eng::Color DEST_PINK{1.0f, 0.4f, 0.9f};
constexpr eng::Color BANNER_PINK{1.0f, 0.5f, 0.9f};
constexpr eng::Color ARROW_RED{1.0f, 0.25f, 0.2f};
// What the view shows where the map layer has nothing.
constexpr eng::Color GROUND{0.06f, 0.08f, 0.11f, 1.0f};
constexpr eng::Vec2 LABEL_SHIFT{-40.0f, -22.0f};
// Sits 16 units above JOB_SHIFT with the same x, so the two texts are set apart when they mark the
// same point.
constexpr eng::Vec2 DEST_SHIFT{-36.0f, -10.0f};
constexpr eng::Vec2 JOB_SHIFT{-36.0f, 6.0f};
constexpr float MARKER = 12.0f;
constexpr float TITLE_GAP = 36.0f;
// Room kept free above and below the frame on screens shorter than the map.
constexpr float SCREEN_MARGIN = 12.0f;
constexpr eng::KeyCode KEY_M = 'm';

// Half-open on both axes: 0 is inside, MAP itself is outside.
bool inside_square(eng::Vec2 p) {
    return p.x >= 0.0f && p.y >= 0.0f && p.x < bigmap::MAP && p.y < bigmap::MAP;
}

}  // namespace

// Builds the tree hidden and with the target disabled, so nothing is drawn before open(). The
// controls ignore the mouse because _input() tests presses against the view itself.
bigmap::bigmap() : eng::CanvasLayer(LAYER, "BigMap") {
    set_process_input(true);

    auto* r = make_child<eng::Control>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    r->theme = ui::theme();
    r->hide();
    root = r;

    // Presses on the dim are left to the game.
    auto* d = r->make_child<eng::ColorRect>(DIM, "Dim");
    d->set_anchors_preset(eng::LayoutPreset::FullRect);
    d->mouse_filter = eng::MouseFilter::Ignore;
    dim = d;

    auto* f = r->make_child<eng::Control>("Frame");
    f->mouse_filter = eng::MouseFilter::Ignore;
    f->set_anchors_preset(eng::LayoutPreset::Center);
    // Offsets of half a MAP around the centre anchor give a centred square; with the pivot in its
    // middle, _fit_frame() shrinks it in place.
    for (auto [s, v] : {std::pair{eng::kLeft, -MAP / 2}, {eng::kTop, -MAP / 2}, {eng::kRight, MAP / 2},
                        {eng::kBottom, MAP / 2}})
        f->set_offset(s, v);
    f->set_pivot_offset({MAP / 2, MAP / 2});
    frame = f;

    auto* v = f->make_child<eng::Control>("View");
    v->mouse_filter = eng::MouseFilter::Ignore;
    v->set_rect({0, 0, MAP, MAP});
    // Zoomed content reaches past the view and is cut here. The title hangs on the frame instead,
    // since it lies above the view and would be cut too.
    v->clip_contents = true;
    view = v;

    auto* tgt = make_child<eng::RenderTarget3D>(glm::ivec2(static_cast<int>(MAP), static_cast<int>(MAP)));
    tgt->clear_color = GROUND;
    tgt->update = eng::TargetUpdate::Disabled;
    auto env = std::make_shared<eng::Environment>();
    env->background = eng::Background::ClearColor;
    env->background_color = GROUND;
    tgt->environment = env;
    target = tgt;
    auto* c = tgt->make_child<eng::Camera3D>("MapCamera");
    c->projection = eng::Projection::Orthogonal;
    c->far = CAM_FAR;
    // Emptied first, so that the map's own layer is the one thing this camera draws.
    c->cull_mask = 0;
    c->set_cull_mask_value(MAP_RENDER_LAYER, true);
    c->set_rotation({-std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f});  // straight down, world -z up
    c->make_current();
    cam = c;

    auto* pic = v->make_child<eng::TextureRect>(tgt->texture(), "Picture");
    pic->mouse_filter = eng::MouseFilter::Ignore;
    pic->set_rect({0, 0, MAP, MAP});
    picture = pic;

    // This control is scaled and moved with the zoom. The picture beside it keeps its size, as its
    // zoom comes from the camera.
    auto* layer = v->make_child<eng::Control>("Content");
    layer->mouse_filter = eng::MouseFilter::Ignore;
    layer->set_rect({0, 0, MAP, MAP});
    content = layer;

    auto* t = f->make_child<eng::Label>(TITLE, "Title");
    t->mouse_filter = eng::MouseFilter::Ignore;
    t->add_theme_font_override("font", ui::font("big"));
    t->set_font_size(22);
    t->set_font_color(TITLE_GOLD);
    t->set_outline(6, BLACK);
    t->set_horizontal_alignment(eng::HAlign::Center);
    t->set_rect({0, -TITLE_GAP, MAP, 30});
    title = t;
}

void bigmap::_ready() { _make_labels(); }

// World metres across the whole map: the city's size plus a border of 5 on each side. Without a
// city the size follows from the block constants.
float bigmap::side() const {
    const float size = main && main->city ? main->city->size : city::BLOCKS * city::CELL + city::ROAD;
    return size + 10.0f;
}

// World x and z of the map's top left corner. A city of 500 has a side of 510, so the corner is
// (500 - 510) / 2 = -5.
float bigmap::corner() const {
    const float size = side() - 10.0f;
    return (size - side()) / 2.0f;
}

eng::Vec2 bigmap::world_to_map(const eng::Vec3& p) const {
    const float s = side(), o = corner();
    return {(p.x - o) / s * MAP, (p.z - o) / s * MAP};
}

// Inverse of world_to_map(): map y becomes world z, and the height is lost, so the result lies at
// 0.
eng::Vec3 bigmap::map_to_world(eng::Vec2 m) const {
    const float s = side(), o = corner();
    return {m.x / MAP * s + o, 0.0f, m.y / MAP * s + o};
}

std::string bigmap::spot_text(const std::string& name) {
    return std::string_view(name).starts_with("Cajero") ? "€" : name;
}

// The position is in unzoomed map units; the parent's scale adds the zoom, so fixed labels need no
// update later.
eng::Label* bigmap::_label(eng::Control* parent, const std::string& text, const eng::Vec3& pos, eng::Color col) {
    if (!parent) return nullptr;
    auto* l = parent->make_child<eng::Label>(text, "MapLabel");
    l->mouse_filter = eng::MouseFilter::Ignore;
    l->set_font_size(13);
    l->set_font_color(col);
    l->set_outline(5, BLACK);
    l->set_position(world_to_map(pos) + LABEL_SHIFT);
    return l;
}

eng::Label* bigmap::add_label(const std::string& text, const eng::Vec3& pos, eng::Color col) {
    eng::Control* layer = job_mark ? job_mark->parent_control() : content.get();
    return _label(layer, text, pos, col);
}

// Runs once, with job_mark as the sign that it has. A run without main still sets job_mark, so a
// later call would not add the places.
void bigmap::_make_labels() {
    eng::Control* layer = content.get();
    if (!layer || job_mark) return;
    if (main && main->city) {
        for (const Poi& p : main->city->pois) _label(layer, p.name, p.pos, p.color);
        for (const RobSpot& s : main->city->rob_spots) _label(layer, spot_text(s.name), s.pos, SPOT_GOLD);
    }
    if (const territory* t = main ? main->terr.get() : nullptr)
        for (size_t i = 0; i < territory::ZONES.size(); ++i) {
            const auto& z = territory::ZONES[i];
            // Moved 60 m toward -z, which is up on the map: a centre at z 200 puts the text at z
            // 140. `walls` must run parallel to ZONES.
            eng::Label* l = _label(layer, eng::to_upper(z.name), t->walls[i].map_center - eng::Vec3(0.0f, 0.0f, 60.0f),
                                   territory::lightened(z.color, 0.3f));
            l->set_font_size(20);
        }
    auto* jm = _label(layer, "◆ ENCARGO", {}, JOB_CYAN);
    jm->hide();
    job_mark = jm;

    auto* mk = layer->make_child<eng::Control>("PlayerMarker");
    mk->mouse_filter = eng::MouseFilter::Ignore;
    mk->set_rect({0, 0, MARKER, MARKER});
    mk->set_pivot_offset({MARKER / 2, MARKER / 2});
    auto* arrow = mk->make_child<eng::Label>("▲", "Arrow");
    arrow->mouse_filter = eng::MouseFilter::Ignore;
    arrow->set_font_size(22);
    arrow->set_font_color(ARROW_RED);
    arrow->set_outline(6, WHITE);
    arrow->set_horizontal_alignment(eng::HAlign::Center);
    arrow->set_vertical_alignment(eng::VAlign::Center);
    // A 40-unit box from -14 to 26 has its middle at 6, the marker's pivot, so the arrow turns on
    // the spot.
    arrow->set_rect({MARKER / 2 - 20, MARKER / 2 - 20, 40, 40});
    player_marker = mk;
}

bool bigmap::is_open() const { return root && root->visible(); }

void bigmap::open(bool show_pointer) {
    if (!root || is_open()) return;
    root->show();
    pointer_shown_ = false;
    const bool touch_pad = main && main->touch && main->touch->active;
    if (show_pointer && !touch_pad && tree()) {
        eng::Gui::of(*tree()).set_mouse_captured(false);
        pointer_shown_ = true;
    }
    // Must follow show(), since it reads the root's visibility.
    _sync_drawing();
    // Everything catches up at once, not a frame late.
    _follow(0.0);
}

void bigmap::close() {
    // Also keeps a stray call from capturing the mouse while the map is closed.
    if (!is_open()) return;
    root->hide();
    const bool touch_pad = main && main->touch && main->touch->active;
    if (!touch_pad && tree()) eng::Gui::of(*tree()).set_mouse_captured(true);
    pointer_shown_ = false;
    _sync_drawing();
}

// Stores the point as given in main->waypoint; only the mark is clamped to the map. An empty value
// clears the waypoint and hides the mark, without banner or sound.
void bigmap::set_waypoint(std::optional<eng::Vec3> pos) {
    if (main) main->waypoint = pos;
    if (!dest_mark && content) {
        auto* l = _label(content.get(), "✚ DESTINO", {}, DEST_PINK);
        dest_mark = l;
    }
    if (dest_mark) dest_mark->set_visible(pos.has_value());
    if (!pos) return;
    // A point outside the city's square keeps its mark on the square's edge.
    const eng::Vec2 m = glm::clamp(world_to_map(*pos), eng::Vec2(0.0f), eng::Vec2(MAP));
    if (dest_mark) dest_mark->set_position(m + DEST_SHIFT);
    if (main && main->hud) main->hud->show_msg(WAYPOINT_TEXT, BANNER_PINK, 2.5);
    if (main && main->sfx) main->sfx->play("checkpoint", -8.0);
}

void bigmap::_sync_drawing() {
    if (target) target->update = is_open() ? eng::TargetUpdate::Always : eng::TargetUpdate::Disabled;
}

void bigmap::_fit_frame() {
    auto* f = frame.get();
    if (!f || !tree()) return;
    // Short screens (720 px is common) get the whole map and its title, shrunk.
    const float need = MAP + 2.0f * (TITLE_GAP + SCREEN_MARGIN);
    const eng::Vec2 vp = eng::Gui::of(*tree()).viewport_size();
    // The tighter direction decides: a viewport half as tall as `need`, and wide enough, gives
    // 0.5. The cap of 1 prevents enlarging, and the floor keeps the scale above zero.
    const float s = std::clamp(std::min(vp.y / need, vp.x / (MAP + 2.0f * SCREEN_MARGIN)), 0.1f, 1.0f);
    if (f->scale().x != s) f->set_scale({s, s});
}

void bigmap::_process(double delta) {
    _sync_drawing();
    if (!is_open()) return;
    _fit_frame();
    _follow(delta);
}

// A delta of 0, as open() passes, places everything at the current zoom without easing it. Without
// a player the view stays as it was.
void bigmap::_follow(double delta) {
    vq::player* p = main ? main->player.get() : nullptr;
    if (!p) return;
    const eng::Vec3 at = p->global_position();
    // 1. The player's arrow, pointing where the player faces.
    if (auto* mk = player_marker.get()) {
        mk->set_position(world_to_map(at) - eng::Vec2(MARKER / 2));
        // Yaw 0 leaves the arrow pointing up, toward world -z. The sign flips because screen y
        // runs down, which reverses the sense of a turn.
        mk->set_rotation(static_cast<float>(-p->yaw));
    }
    // 2. The zoom eases toward the one asked for.
    zoom += (zoom_t - zoom) * std::min(1.0, 8.0 * delta);
    // 3. The view follows the player but never leaves the city's square.
    const float s = side(), o = corner();
    const float half = s / 2.0f / static_cast<float>(zoom);
    // With side 510 and corner -5, zoom 2 shows 255 m, so the centre may run from 122.5 to 377.5.
    // At zoom 1 both bounds are 250 and the view stands still. The max() keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow.
    centre = {std::clamp(at.x, o + half, std::max(o + half, o + s - half)), 0.0f,
              std::clamp(at.z, o + half, std::max(o + half, o + s - half))};
    // 4. The camera over that centre.
    if (auto* c = cam.get()) {
        c->size = s / static_cast<float>(zoom);
        c->set_position({centre.x, CAM_HEIGHT, centre.z});
    }
    // 5. The content so the centre's map point lies at the middle of the view.
    if (auto* layer = content.get()) {
        const float z = static_cast<float>(zoom);
        layer->set_scale({z, z});
        // A map point p appears at position + p * z, so this puts the centre's point at MAP / 2.
        // At zoom 2 over the middle of the map the position is MAP / 2 - MAP = -MAP / 2. It relies
        // on the content scaling from its top left corner.
        layer->set_position(eng::Vec2(MAP / 2) - world_to_map(centre) * z);
    }
    // 6. The job's destination.
    if (auto* jm = job_mark.get()) {
        // main needs no test here: without it there is no player and the method has already
        // returned.
        std::optional<eng::Vec3> goal = main->job_target();
        jm->set_visible(goal.has_value());
        if (goal) jm->set_position(world_to_map(*goal) + JOB_SHIFT);
    }
}

void bigmap::_click() {
    if (main && main->sfx) main->sfx->play("click");
}

// Returns whether the press hit the map, so that _input() can leave other presses to the game. The
// view tells whether the visible square was hit, the content which map point: at zoom 2 over the
// middle, the view's top left corner is map point MAP / 4 on both axes.
bool bigmap::_tap(eng::Vec2 screen) {
    auto* v = view.get();
    auto* layer = content.get();
    if (!v || !layer) return false;
    if (!inside_square(v->to_local(screen))) return false;
    const eng::Vec2 m = layer->to_local(screen);
    if (!inside_square(m)) return false;
    const eng::Vec3 w = map_to_world(m);
    set_waypoint(w);
    // The waypoint is already set by now, so it works offline; just the shared message depends on
    // the connection.
    if (main && main->net && main->net->can_send()) {
        // Whole metres, cut toward zero.
        std::string text = fmt::format(fmt::runtime(MARK_FEAT), static_cast<int>(w.x), static_cast<int>(w.z));
        feats.push_back(text);
        main->net->send_feat(text);
    }
    return true;
}

void bigmap::_input(const eng::InputEvent& ev) {
    if (!tree()) return;
    // Tested before is_open(), since the key also opens the map. Echoes are skipped, or holding
    // the key would flip it open and shut.
    if (ev.type == eng::InputEventType::Key && ev.pressed && !ev.echo && ev.physical_key() == KEY_M) {
        // An M typed into the chat must not toggle the map.
        if (main && main->chat_open) return;
        if (is_open())
            close();
        else
            open();
        _click();
        return;
    }
    if (!is_open()) return;
    if (ev.type == eng::InputEventType::MouseWheel && ev.wheel != 0.0f) {
        // Changes just the wanted zoom; _follow() eases the real one toward it. The wheel event is
        // marked as handled, so it does not act on the game as well.
        zoom_t = std::clamp(zoom_t * (ev.wheel > 0.0f ? ZOOM_IN : ZOOM_OUT), ZOOM_MIN, ZOOM_MAX);
        tree()->set_input_as_handled();
        return;
    }
    const bool press = (ev.type == eng::InputEventType::MouseButton && ev.pressed && ev.button == 1) ||
                       (ev.type == eng::InputEventType::TouchPress && ev.pressed);
    if (press && _tap(ev.position)) tree()->set_input_as_handled();
}

}  // namespace vq
