/*
 * Builds the whole in-game display once in the constructor and then drives it from _process.
 * Message calls such as show_msg, big_screen and radio_popup store text and start a timer; the
 * per-frame steps show, fade and hide the nodes from those timers. The readouts work the other way
 * round: _refresh pulls money, health, vehicle and the rest from main each frame and copes with
 * main, the player or the vehicle being absent. Nodes are created back to front, so the order of
 * creation is the drawing order. Three clocks run side by side: game time for most effects, a
 * slow-motion-corrected one for the headline and wall time for the letterbox bars.
 */
#include "interface/hud.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "career/mega.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "core/ease.h"
#include "core/scene_tree.h"
#include "interface/gauge.h"
#include "interface/ui.h"
#include "online/net.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "physics/physics_world.h"
#include "render/camera.h"
#include "render/image.h"
#include "render/light.h"
#include "render/material.h"
#include "render/render_target.h"
#include "root/main.h"
#include "ui/text_layout.h"
#include "ui/ui.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {

constexpr eng::Color BLACK{0, 0, 0, 1};
constexpr eng::Color RADIO_GOLD{1.0f, 0.85f, 0.35f};
constexpr eng::Color CARD_BG{0.03f, 0.035f, 0.05f, 0.8f};
constexpr eng::Color CARD_TEXT{0.95f, 0.95f, 0.95f};
constexpr eng::Color FLASH_RED{0.8f, 0.0f, 0.0f};
constexpr eng::Color ARC_HIT{1.0f, 0.12f, 0.08f};
constexpr eng::Color ARC_MISS{1.0f, 0.75f, 0.3f};
// The same width as the minimap's frame, which also starts at EDGE, so the cards form a column
// flush with the map below them.
constexpr float FEED_WIDTH = 336.0f;
// The feed column ends above the minimap's frame (206 px high, 16 px off the corner).
constexpr float FEED_BOTTOM = 232.0f;
constexpr float EDGE = 16.0f;

// Timers snap to zero once float dust is all that is left of them.
double count_down(double t, double dt) {
    // Ten steps of 0.1 taken from 1.0 leave about 1.4e-16 in doubles, which would keep a "t > 0"
    // test true for one more frame. Overshoot below zero also ends at exactly 0, so callers need
    // no check of their own.
    t -= dt;
    return t < 1e-9 ? 0.0 : t;
}

// Anchors a control to a band across the screen at a fraction of its height.
void place_band(eng::Control* c, float at, float half_height) {
    // Top and bottom share one anchor, so the band keeps a fixed height of twice half_height while
    // its centre follows the screen height: at 720 px, 0.42 with 92 covers about y 210 to 394.
    c->set_anchor(eng::kLeft, 0.0f);
    c->set_anchor(eng::kRight, 1.0f);
    c->set_anchor(eng::kTop, at);
    c->set_anchor(eng::kBottom, at);
    c->set_offset(eng::kLeft, 0.0f);
    c->set_offset(eng::kRight, 0.0f);
    c->set_offset(eng::kTop, -half_height);
    c->set_offset(eng::kBottom, half_height);
}

// For labels whose size comes from their parent or from anchors set afterwards. The banner and the
// headline title pass an empty colour, because show_msg and big_screen set the real one with each
// text.
eng::Label* centred_label(eng::Node* parent, int px, std::shared_ptr<eng::UiFont> face, eng::Color col) {
    auto* l = parent->make_child<eng::Label>();
    l->mouse_filter = eng::MouseFilter::Ignore;
    l->set_horizontal_alignment(eng::HAlign::Center);
    l->set_vertical_alignment(eng::VAlign::Center);
    l->add_theme_font_override("font", std::move(face));
    l->set_font_size(px);
    l->set_font_color(col);
    return l;
}

// Gives the six digits a markup colour tag takes: {0.8, 0, 0} becomes "cc0000". Clamping first
// keeps each channel at two digits even for colours brighter than 1; alpha is dropped.
std::string hex6(eng::Color c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return fmt::format("{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
}

}  // namespace

hud::hud() : eng::CanvasLayer(1, "Hud") {
    face_big = eng::system_font({"Impact", "Arial Black", "Segoe UI"}, 800);
    face_ui = eng::system_font({"Bahnschrift", "Segoe UI", "Arial"}, 600);

    auto* r = make_child<eng::Control>("Root");
    r->set_anchors_preset(eng::LayoutPreset::FullRect);
    r->mouse_filter = eng::MouseFilter::Ignore;
    r->theme = ui::theme();
    root = r;
    set_process_unhandled_input(true);

    // Back to front: the full-screen effects under every readout; the boxes and
    // gauges under the messages, so a banner reads over the help.
    _build_effects(r);
    _build_readouts(r);

    // The bands lie under the log, the feed and the captions; a banner shown beside a headline lies over it.
    // Headline at 42 % of the height: title over subtitle.
    auto* hb = r->make_child<eng::ColorRect>(BLACK, "HeadlineBand");
    hb->mouse_filter = eng::MouseFilter::Ignore;
    place_band(hb, 0.42f, 92.0f);
    auto* stack = hb->make_child<eng::VBoxContainer>();
    stack->mouse_filter = eng::MouseFilter::Ignore;
    stack->alignment = eng::BoxAlign::Center;
    stack->add_theme_constant_override("separation", 0);
    stack->set_anchors_preset(eng::LayoutPreset::FullRect);
    auto* title = centred_label(stack, 110, face_big, {});
    title->set_outline(18, BLACK);
    auto* sub = centred_label(stack, 28, ui::font("ui"), {1, 1, 1, 1});
    sub->set_outline(5, BLACK);
    hb->hide();
    big_band = hb;
    big_title_lbl = title;
    big_sub_lbl = sub;

    // Centre banner at 30 % of the height over a full-width band.
    auto* band = r->make_child<eng::ColorRect>(BLACK, "BannerBand");
    band->mouse_filter = eng::MouseFilter::Ignore;
    // At 720 px this covers y 164 to 268 and so overlaps the headline's band. Being created after
    // it, the banner is the one that stays readable.
    place_band(band, 0.30f, 52.0f);
    auto* b = centred_label(band, 64, face_big, {});
    b->set_anchors_preset(eng::LayoutPreset::FullRect);
    b->set_outline(12, BLACK);
    b->set_shadow({0, 0, 0, 0.6f}, {3, 3});
    band->hide();
    banner_band = band;
    banner = b;

    // Chat log: left edge, just above the middle; no panel, no scrolling, no fading.
    auto* log = r->make_child<eng::RichTextLabel>("", "ChatLog");
    log->mouse_filter = eng::MouseFilter::Ignore;
    // Both vertical anchors sit at the middle of the screen, so the log is a fixed 190 px high and
    // ends 20 px above the middle at any resolution.
    log->set_anchor(eng::kTop, 0.5f);
    log->set_anchor(eng::kBottom, 0.5f);
    log->set_offset(eng::kLeft, EDGE);
    log->set_offset(eng::kRight, EDGE + 620.0f);
    log->set_offset(eng::kTop, -210.0f);
    log->set_offset(eng::kBottom, -20.0f);
    log->add_theme_font_size_override("normal_font_size", 18);
    log->add_theme_font_size_override("bold_font_size", 18);
    log->add_theme_constant_override("outline_size", 6);
    log->add_theme_color_override("font_outline_color", BLACK);
    chat_log = log;

    // Feed column: bottom left, aligned to its bottom so older cards move up.
    auto* col = r->make_child<eng::VBoxContainer>("Feed");
    col->mouse_filter = eng::MouseFilter::Ignore;
    col->alignment = eng::BoxAlign::End;
    col->add_theme_constant_override("separation", 6);
    col->set_anchor(eng::kTop, 1.0f);
    col->set_anchor(eng::kBottom, 1.0f);
    col->set_offset(eng::kLeft, EDGE);
    col->set_offset(eng::kRight, EDGE + FEED_WIDTH);
    // A fixed 520 px of room above the minimap. The cards are packed against the lower edge, so a
    // new card pushes the older ones up.
    col->set_offset(eng::kTop, -FEED_BOTTOM - 520.0f);
    col->set_offset(eng::kBottom, -FEED_BOTTOM);
    feed_box = col;

    // Radio caption: top centre.
    auto* radio = centred_label(r, 34, face_big, RADIO_GOLD);
    radio->set_outline(8, BLACK);
    radio->set_anchor(eng::kRight, 1.0f);
    radio->set_offset(eng::kTop, 18.0f);
    radio->set_offset(eng::kBottom, 68.0f);
    radio->hide();
    radio_lbl = radio;

    // District label: bottom right, filled by the display's refresh.
    auto* zone = r->make_child<eng::Label>("", "District");
    zone->mouse_filter = eng::MouseFilter::Ignore;
    zone->add_theme_font_override("font", face_ui);
    zone->set_font_size(24);
    zone->set_outline(5, BLACK);
    zone->set_horizontal_alignment(eng::HAlign::Right);
    // Anchored to the right edge and growing leftwards, so a long district name extends into the
    // screen rather than past its border. _district moves the label up while the player drives.
    zone->grow_horizontal = eng::GrowDirection::Begin;
    for (eng::Side s : {eng::kLeft, eng::kTop, eng::kRight, eng::kBottom}) zone->set_anchor(s, 1.0f);
    zone->set_offset(eng::kLeft, -420.0f);
    zone->set_offset(eng::kRight, -EDGE);
    zone->set_offset(eng::kTop, -58.0f);
    zone->set_offset(eng::kBottom, -24.0f);
    zone_lbl = zone;

    // Red damage flash over the readouts, under the minimap and its bars.
    auto* fl = r->make_child<eng::ColorRect>(FLASH_RED, "DamageFlash");
    fl->mouse_filter = eng::MouseFilter::Ignore;
    fl->set_anchors_preset(eng::LayoutPreset::FullRect);
    fl->hide();
    flash_rect = fl;

    _build_minimap(r);

    // Letterbox bars lie outside the root, above it, so photo mode keeps them.
    auto* top = make_child<eng::ColorRect>(BLACK, "BarTop");
    top->mouse_filter = eng::MouseFilter::Ignore;
    top->set_anchors_preset(eng::LayoutPreset::TopWide);
    // The bars start with no height; _bars_step opens them by moving the top bar's lower edge down
    // and the bottom bar's upper edge up by the same amount.
    top->set_offset(eng::kBottom, 0.0f);
    auto* bottom = make_child<eng::ColorRect>(BLACK, "BarBottom");
    bottom->mouse_filter = eng::MouseFilter::Ignore;
    bottom->set_anchors_preset(eng::LayoutPreset::BottomWide);
    bottom->set_offset(eng::kTop, 0.0f);
    bar_top = top;
    bar_bottom = bottom;

    _build_chat_and_photo(r);
}

// ---- messaging ---------------------------------------------------------------

void hud::show_msg(const std::string& text, eng::Color col, double seconds) {
    // Short messages become feed cards.
    if (!(seconds >= 2.0)) {
        // The test is written as a negation so that a duration that is not a number also ends up
        // here, instead of setting a banner timer that no countdown could finish.
        add_feed(text, col);
        return;
    }
    // Banners replace each other at once; they are never queued.
    msg_text = eng::to_upper(text);
    msg_color = col;
    msg_t = seconds;
    banner->set_text(msg_text);
    banner->set_font_color(col);
    lines.push_back({"msg", text, col, seconds});
}

// Adds a card at alpha 0; _fade_texts brings it in and removes it when its life runs out. The
// panel is held weakly, so each later use checks that it still exists.
void hud::add_feed(const std::string& text, eng::Color col) {
    eng::StyleBox look = ui::box(CARD_BG, 10, {}, 0, 6, {12, 6, 10, 7});
    look.border_width[eng::kLeft] = 4;
    look.border_color = col;
    auto* card = feed_box->make_child<eng::PanelContainer>("Card");
    card->mouse_filter = eng::MouseFilter::Ignore;
    card->add_theme_stylebox_override("panel", look);
    card->set_alpha(0.0f);
    auto* l = card->make_child<eng::Label>(text);
    l->mouse_filter = eng::MouseFilter::Ignore;
    l->set_autowrap(true);
    l->set_font_size(17);
    l->set_font_color(CARD_TEXT);
    feed.push_back({card, FEED_LIFE, 0.0});
    while (feed.size() > FEED_MAX) {
        // The oldest goes at once, without fading.
        if (auto* old = feed.front().panel.get()) {
            // Hidden before it is queued for freeing, so it leaves the screen in this frame
            // whenever the node itself is destroyed.
            old->hide();
            old->queue_free();
        }
        feed.erase(feed.begin());
    }
    lines.push_back({"feed", text, col, FEED_LIFE});
}

// Shows title and subtitle and opens the letterbox for the same number of seconds. The two timers
// run on different clocks, though: _fade_texts counts the headline down and _bars_step counts the
// bars down in wall time, so they need not end together.
void hud::big_screen(const std::string& title, const std::string& subtitle, eng::Color col) {
    cinema(BIG_TIME);
    big_title = title;
    big_sub = subtitle;
    big_color = col;
    big_t = BIG_TIME;
    big_title_lbl->set_text(title);
    big_title_lbl->set_font_color(col);
    big_sub_lbl->set_text(subtitle);
    big_band->show();
    ui::punch(big_sub_lbl.get(), 0.12f);
    // A headline clears the banner; one shown after it stands beside it.
    msg_t = 0.0;
    banner_band->hide();
    lines.push_back({"big", subtitle.empty() ? title : title + " · " + subtitle, col, BIG_TIME});
}

void hud::add_chat(const std::string& text, eng::Color col) {
    // No markup may come from a text; its brackets show as they are.
    chat_lines.push_back(fmt::format("[color=#{}]{}[/color]", hex6(col), eng::escape_markup(text)));
    while (chat_lines.size() > CHAT_MAX) chat_lines.erase(chat_lines.begin());
    // The label holds one string, so the whole log is joined again from the kept lines. Dropping
    // old lines before joining keeps this work bounded by CHAT_MAX.
    std::string all;
    for (size_t i = 0; i < chat_lines.size(); ++i) {
        if (i) all += '\n';
        all += chat_lines[i];
    }
    chat_log->set_text(std::move(all));
    lines.push_back({"chat", text, col, 0.0});
}

// The amount is a fraction of SHAKE_MAX, and anything above 1 counts as 1. The stronger of the old
// and new level wins, so a burst of small knocks does not add up to a violent shake.
void hud::shake(double amount) {
    shake_amt = std::max(shake_amt, std::min(SHAKE_MAX, SHAKE_MAX * amount));
}

// Keeps the longer of the remaining and the requested time, so a short request cannot cut off bars
// that a headline is still using.
void hud::cinema(double seconds) { bars_t = std::max(bars_t, seconds); }

// Sets text and timer only; the caption becomes visible when _fade_texts next runs. A second call
// replaces the first and starts the full time again.
void hud::radio_popup(const std::string& name) {
    radio_text = "♪  " + name;
    radio_t = RADIO_TIME;
    radio_lbl->set_text(radio_text);
    lines.push_back({"radio", name, RADIO_GOLD, RADIO_TIME});
}

// Zero starts the pulse from its beginning, also in the middle of an earlier one; a negative
// zone_t means that no pulse is running. _zone_pulse does the rest.
void hud::zone_flash(eng::Color col) {
    zone_tint = ui::lighten(col, 0.2f);
    zone_t = 0.0;
}

// Sets the alpha instead of adding to it, so repeated damage cannot turn the screen solid red. At
// 0.8 per second the flash is gone after about 0.44 s.
void hud::flash_damage() { flash = 0.35f; }

void hud::hit_from(const eng::Vec3& pos, bool hit) {
    // The surface is made on the first shot, so the other methods must allow for arcs being null.
    // Its draw callback reads hit_dirs at drawing time, which is why changes to that list have to
    // be followed by queue_redraw.
    if (!arcs) {
        auto* s = make_child<eng::DrawingSurface>("ShotArcs");
        s->set_anchors_preset(eng::LayoutPreset::FullRect);
        s->on_draw = [this](eng::Control& c, eng::DrawList& dl) {
            eng::Vec2 centre = c.size() * 0.5f;
            float radius = 0.62f * 0.5f * std::min(c.size().x, c.size().y);
            // Each arc spans 0.56 radians, about 32°, centred on the angle _place_arcs stored. A
            // fresh hit draws at alpha 0.75 and a fresh miss at 0.55 × 0.5, about 0.28.
            for (const HitDir& h : hit_dirs) {
                float a = static_cast<float>(h.strength) * (h.hit ? 0.75f : 0.5f);
                eng::Color col = h.hit ? ARC_HIT : ARC_MISS;
                col.a = a;
                dl.arc(centre, radius, h.angle - 0.28f, h.angle + 0.28f, 17, col, 10.0f, true);
            }
        };
        arcs = s;
    }
    // A hit starts at 1.0 and a near miss at 0.55; losing 0.9 per second they last about 1.1 s and
    // 0.6 s. The angle 0 is a placeholder until _place_arcs fills it in, just below.
    hit_dirs.push_back({pos, hit ? 1.0 : 0.55, hit, 0.0f});
    while (hit_dirs.size() > HITS_MAX) hit_dirs.erase(hit_dirs.begin());
    _place_arcs();
    arcs->queue_redraw();
}

// ---- every frame ---------------------------------------------------------------

eng::Camera3D* hud::_camera() const {
    // A camera set on the display itself comes first, then the player's own, and last a camera
    // found among the player's children. Callers must accept null, which is the result without a
    // player.
    if (camera) return camera.get();
    player* p = main ? main->player.get() : nullptr;
    if (!p) return nullptr;
    if (eng::Camera3D* cam = p->camera.get()) return cam;
    return p->find_child_of_type<eng::Camera3D>();
    return nullptr;
}

// Recomputes the angles from the stored world positions, so an arc keeps pointing at the shooter
// while the camera turns. Without a camera the old angles stay, and _fade_hits hides the surface.
void hud::_place_arcs() {
    eng::Camera3D* cam = _camera();
    if (!cam) return;
    eng::Transform3D xf = cam->global_transform();
    // The inverse basis turns a world offset into camera space, where -z is ahead and +x is right.
    // A shot from straight ahead gives atan2(0, 1) = 0, less a quarter turn -90°, the top of the
    // ring; one from the right gives 0°, the right side.
    eng::Mat3 to_cam = glm::inverse(xf.basis);
    for (HitDir& h : hit_dirs) {
        eng::Vec3 v = to_cam * (h.pos - xf.origin);
        // Ahead shows at the top of the ring, to the right at the right, behind at the bottom.
        h.angle = std::atan2(v.x, -v.z) - std::numbers::pi_v<float> / 2.0f;
    }
}

void hud::_process(double delta) {
    eng::SceneTree* t = tree();
    // Real time is needed beside the scaled delta to work out the time scale. Outside a tree the
    // delta stands in for it, which makes the scale 1.
    double real = t ? t->real_delta() : delta;
    // The scale this frame's game step was taken with.
    double scale = real > 0.0 ? delta / real : (t ? t->time_scale().value() : 1.0);
    // Undoes slow motion for the headline: at scale 0.3 a real frame of 0.02 s arrives as 0.006
    // and is turned back into 0.02. The floor of 0.05 avoids a division by zero, and with the game
    // stopped the delta of 0 holds the headline still.
    double headline = delta / std::max(scale, 0.05);
    // The first frame counts as 0 and later ones as at most 0.1 s, so a long loading frame cannot
    // use up the letterbox time or make the bars jump.
    double wall = first_frame_ ? 0.0 : std::min(real, 0.1);
    _refresh(delta, headline, wall);
    // After the day-night grading and the rain, so the chosen filter holds.
    // Filter 0 once more in the frame photo mode ends, so the frame drawn shows it.
    if ((photo && photo_filter != 0) || filter_once_) _apply_filter();
    // Cleared after the filter step has looked at it, so the request lasts for exactly one frame.
    filter_once_ = false;
    first_frame_ = false;
}

void hud::_messages(double dt, double head_dt, double wall_dt) {
    _fade_hits(dt);
    _fade_texts(dt, head_dt);
    _zone_pulse(dt);
    _bars_step(wall_dt);
    _shake_step(dt);
}

void hud::_fade_hits(double dt) {
    // Damage flash.
    flash = std::max(0.0f, flash - 0.8f * static_cast<float>(dt));
    flash_rect->set_visible(flash > 0.0f);
    flash_rect->set_alpha(flash);

    // Shot arcs.
    if (!hit_dirs.empty()) {
        // Order matters here: strengths drop first, spent entries go next, and only then are the
        // remaining angles recomputed and drawn. The callback therefore never sees a strength of
        // zero or less.
        for (HitDir& h : hit_dirs) h.strength -= 0.9 * dt;
        std::erase_if(hit_dirs, [](const HitDir& h) { return h.strength <= 0.0; });
        _place_arcs();
        if (arcs) arcs->queue_redraw();
    }
    if (arcs) arcs->set_visible(_camera() != nullptr);
}

// Steps the banner, headline, feed and radio caption together. Everything but the headline uses
// game time, so those texts last longer on a real clock in slow motion.
void hud::_fade_texts(double dt, double head_dt) {
    // Centre banner.
    msg_t = count_down(msg_t, dt);
    banner_band->set_visible(msg_t > 0.0);
    if (msg_t > 0.0) {
        // Full strength until half a second is left, then a linear fade; the band follows the text
        // but never gets darker than 0.55.
        float a = static_cast<float>(std::min(1.0, 2.0 * msg_t));
        banner->set_alpha(a);
        banner_band->set_color({0, 0, 0, 0.55f * a});
    }

    // Headline.
    big_t = count_down(big_t, head_dt);
    big_band->set_visible(big_t > 0.0);
    if (big_t > 0.0) {
        // The headline fades over its last two thirds of a second, since 1.5 × 0.667 is 1.
        float a = static_cast<float>(std::min(1.0, 1.5 * big_t));
        big_band->set_color({0, 0, 0, 0.6f * a});
        big_title_lbl->set_alpha(a);
        big_sub_lbl->set_alpha(a);
        eng::Label* title = big_title_lbl.get();
        // Scaling works around the pivot, so it is set to the centre from the current size each
        // frame. The title starts enlarged and settles: with 4.0 s left the scale is 1.2, and from
        // 3.6 s down it is 1.
        title->set_pivot_offset(title->size() * 0.5f);
        title->set_scale(eng::Vec2(static_cast<float>(1.0 + 0.5 * std::max(0.0, big_t - 3.6))));
        // The subtitle's pulse began before its new text was laid out: keep it centred.
        eng::Label* sub = big_sub_lbl.get();
        sub->set_pivot_offset(sub->size() * 0.5f);
    }

    // Feed cards: in over 0.25 s, out over their last second.
    for (FeedCard& c : feed) {
        // The alpha is the smaller of age / 0.25 and the life left, held to 0 to 1. A card of age
        // 0.1 s shows at 0.4 going in, and one with 0.4 s left shows at 0.4 going out.
        c.life = count_down(c.life, dt);
        c.age += dt;
        if (auto* p = c.panel.get())
            p->set_alpha(static_cast<float>(std::clamp(std::min(c.age / 0.25, c.life), 0.0, 1.0)));
    }
    for (auto it = feed.begin(); it != feed.end();) {
        if (it->life > 0.0) {
            ++it;
            continue;
        }
        if (auto* p = it->panel.get()) {
            p->hide();
            p->queue_free();
        }
        // erase returns the entry after the removed one, so the loop must not advance here as
        // well; that would skip a card.
        it = feed.erase(it);
    }

    // Radio caption.
    radio_t = count_down(radio_t, dt);
    radio_lbl->set_visible(radio_t > 0.0);
    if (radio_t > 0.0) radio_lbl->set_alpha(static_cast<float>(std::min(1.0, 2.0 * radio_t)));
}

void hud::_shake_step(double dt) {
    // Amplitude follows the level squared.
    if (shake_amt > 0.0) {
        shake_t += dt;
        // Squaring makes weak shakes very soft: half the level gives a quarter of the swing. Two
        // sines of unrelated speed on each axis keep the motion from looking like a plain loop.
        double k = shake_amt * shake_amt;
        double s = shake_t;
        shake_offset = {static_cast<float>((std::sin(41.0 * s) + 0.6 * std::sin(27.3 * s + 1.7)) * 0.3 * k),
                        static_cast<float>((std::sin(37.0 * s + 0.9) + 0.6 * std::sin(23.1 * s)) * 0.3 * k)};
        shake_amt = std::max(0.0, shake_amt - 2.2 * dt);
    } else {
        shake_offset = eng::Vec2(0.0f);
    }
    // Written in every frame, also at rest, because the zero offset is what brings the camera back
    // after a shake. Another writer of this field would be overwritten here.
    if (eng::Camera3D* cam = _camera()) cam->h_offset_v_offset = shake_offset;
}

void hud::_zone_pulse(double dt) {
    // Up in 0.15 s, hold 1.2 s, back in 0.4 s; the tint fades over the last second.
    if (zone_t < 0.0) return;
    // Scale and tint follow one time value. At 1.55 s the scale is halfway back, 1.175, and the
    // tint is at 0.8; at 2.35 s the tint reaches zero, the label gets its plain look back and
    // zone_t becomes -1, which stops this step.
    zone_t += dt;
    double z = zone_t;
    double sc = 1.0;
    if (z < 0.15)
        sc = 1.0 + 0.35 * eng::ease(eng::Ease::QuadOut, z / 0.15);
    else if (z < 1.35)
        sc = 1.35;
    else if (z < 1.75)
        sc = 1.35 - 0.35 * eng::ease(eng::Ease::SineInOut, (z - 1.35) / 0.4);
    float tint = z < 1.35 ? 1.0f : static_cast<float>(std::max(0.0, 1.0 - (z - 1.35) / 1.0));
    eng::Label* zl = zone_lbl.get();
    // The pivot is the right edge at half height, so the enlarged name grows into the screen and
    // keeps its distance from the border.
    zl->set_pivot_offset({zl->size().x, zl->size().y * 0.5f});
    zl->set_scale(eng::Vec2(static_cast<float>(sc)));
    zl->set_modulate(ui::blend({1, 1, 1, 1}, zone_tint, tint));
    if (z >= 2.35) {
        zone_t = -1.0;
        zl->set_scale(eng::Vec2(1.0f));
        zl->set_modulate({1, 1, 1, 1});
    }
}

// Runs on wall time, so the bars move at normal speed in slow motion. They stay open while bars_t
// lasts or photo mode is on, and close the rest of the time.
void hud::_bars_step(double wall_dt) {
    bars_t = count_down(bars_t, wall_dt);
    float target = (bars_t > 0.0 || photo) ? BAR_HEIGHT : 0.0f;
    bar_h += (target - bar_h) * static_cast<float>(std::min(1.0, 6.0 * wall_dt));
    // Easing by a share of the gap only ever gets close to the target. Without this snap the
    // height would stay a hair above 0 and the bars would remain visible.
    if (std::abs(target - bar_h) < 0.01f) bar_h = target;
    bar_top->set_offset(eng::kBottom, bar_h);
    bar_bottom->set_offset(eng::kTop, -bar_h);
    // A photo waiting for its frame keeps them out of the picture.
    bar_top->set_visible(bar_h > 0.0f && photos_pending == 0);
    bar_bottom->set_visible(bar_h > 0.0f && photos_pending == 0);
}

// ---- readouts ----------------------------------------------------------------

namespace {

constexpr eng::Color CASH_WHITE{0.95f, 0.97f, 0.95f};
constexpr eng::Color CASH_GREEN{0.35f, 1.0f, 0.45f};
constexpr eng::Color CASH_RED{1.0f, 0.35f, 0.3f};
constexpr eng::Color STAR_GREY{0.6f, 0.62f, 0.68f};
constexpr eng::Color STAR_DIM{1.0f, 1.0f, 1.0f, 0.55f};
constexpr eng::Color STAR_RED{1.0f, 0.35f, 0.3f};
constexpr eng::Color WHITE{1, 1, 1, 1};
constexpr eng::Color RANK_GOLD{1.0f, 0.82f, 0.35f};
constexpr eng::Color ONLINE_GREEN{0.6f, 1.0f, 0.7f};
constexpr eng::Color HOLD_GOLD{1.0f, 0.78f, 0.15f};
constexpr eng::Color LIFE_GREEN{0.36f, 0.78f, 0.36f};
constexpr eng::Color LIFE_RED{0.9f, 0.25f, 0.2f};
constexpr eng::Color ARMOR_BLUE{0.3f, 0.6f, 0.95f};
constexpr eng::Color NITRO_BLUE{0.3f, 0.65f, 1.0f};
constexpr eng::Color CAR_GREEN{0.4f, 1.0f, 0.4f};
constexpr eng::Color CAR_AMBER{1.0f, 0.8f, 0.3f};
constexpr eng::Color CAR_RED{1.0f, 0.3f, 0.3f};
constexpr eng::Color FRAME_RED{0.85f, 0.1f, 0.1f, 0.9f};
constexpr eng::Color FRAME_BLUE{0.1f, 0.3f, 0.95f, 0.9f};
constexpr eng::Color FRAME_BLACK{0.0f, 0.0f, 0.0f, 0.8f};
constexpr eng::Color PULSE_RED{1.0f, 0.25f, 0.2f};
constexpr eng::Color HELP_BG{0.03f, 0.035f, 0.05f, 0.78f};
constexpr eng::Color HELP_EDGE{0.55f, 0.6f, 0.7f};
constexpr eng::Color PROMPT_BG{0.03f, 0.035f, 0.05f, 0.84f};
constexpr eng::Color OBJECTIVE_BG{0.02f, 0.05f, 0.1f, 0.72f};
constexpr eng::Color OBJECTIVE_EDGE{0.35f, 0.7f, 1.0f};
constexpr eng::Color OBJECTIVE_TEXT{0.85f, 0.93f, 1.0f};
constexpr float TOP = 22.0f;
constexpr float MAP_FRAME_W = 336.0f, MAP_FRAME_H = 206.0f;

// A value that is not a number reads as 0.
double num(double v) { return std::isfinite(v) ? v : 0.0; }

// Moves by at most one step and lands exactly on the target: from 0.95 toward 1.0 by 0.08 gives
// 1.0, not 1.03. step must not be negative.
double toward(double v, double target, double step) {
    if (v < target) return std::min(target, v + step);
    return std::max(target, v - step);
}

// Arguments go left, top, right, bottom, as they do in offsets below. Anchors are fractions of the
// parent, so (1, 1, 1, 1) pins a control to the bottom right corner.
void anchor_all(eng::Control* c, float l, float t, float r, float b) {
    c->set_anchor(eng::kLeft, l);
    c->set_anchor(eng::kTop, t);
    c->set_anchor(eng::kRight, r);
    c->set_anchor(eng::kBottom, b);
}

// Pixels counted from the anchors, positive to the right and down. A control pinned to the right
// or bottom edge therefore needs negative values to lie on the screen.
void offsets(eng::Control* c, float l, float t, float r, float b) {
    c->set_offset(eng::kLeft, l);
    c->set_offset(eng::kTop, t);
    c->set_offset(eng::kRight, r);
    c->set_offset(eng::kBottom, b);
}

// A text readout: black outline of 8 px from 30 px up, 5 px below.
eng::Label* readout(eng::Node* parent, const char* name, int px, std::shared_ptr<eng::UiFont> face, eng::Color col,
                    eng::HAlign align = eng::HAlign::Right) {
    auto* l = parent->make_child<eng::Label>("", name);
    l->mouse_filter = eng::MouseFilter::Ignore;
    if (face) l->add_theme_font_override("font", std::move(face));
    l->set_font_size(px);
    l->set_font_color(col);
    l->set_outline(px >= 30 ? 8 : 5, BLACK);
    l->set_horizontal_alignment(align);
    return l;
}

// Called every frame with a colour that is mostly unchanged, so it compares first and leaves the
// label's theme alone when nothing differs.
void set_tint(eng::Label* l, eng::Color c) {
    if (l->get_color("font_color") != c) l->set_font_color(c);
}

// An empty text hides the label, which is how the readouts switch themselves off: they pass {}.
// The test reads the label's text back because the argument has already been moved from.
void set_text(eng::Label* l, std::string text) {
    l->set_text(std::move(text));
    l->set_visible(!l->text().empty());
}

// A bar shows no percentage; its background is its fill darkened to a fifth.
void bar_look(eng::ProgressBar* b, eng::Color fill) {
    eng::StyleBox back = ui::box({fill.r * 0.2f, fill.g * 0.2f, fill.b * 0.2f, 0.85f}, 5, {0, 0, 0, 0.6f}, 1, 0,
                                 {0, 0, 0, 0});
    b->add_theme_stylebox_override("background", back);
    b->add_theme_stylebox_override("fill", ui::box(fill, 5, ui::CLEAR, 0, 0, {0, 0, 0, 0}));
}

// Only a colour that differs from the current one restyles the bar.
void set_bar_fill(eng::ProgressBar* b, eng::Color fill) {
    // Compares with the background colour of the "fill" box, so bar_look has to store the fill
    // there unchanged for this check to work.
    if (b->get_stylebox("fill").bg != fill) bar_look(b, fill);
}

eng::ProgressBar* make_bar(eng::Node* parent, const char* name, eng::Color fill, double max, double step = 0.0) {
    auto* b = parent->make_child<eng::ProgressBar>(name);
    b->mouse_filter = eng::MouseFilter::Ignore;
    b->show_percentage = false;
    b->set_min(0.0);
    b->set_max(max);
    b->set_step(step);
    bar_look(b, fill);
    return b;
}

// Clamps to the bar's current maximum, so set_max has to come before this when the scale changes.
// A value that is not finite empties the bar, and no change signal is sent.
void set_bar_value(eng::ProgressBar* b, double v) { b->set_value_no_signal(std::clamp(num(v), 0.0, b->max_value())); }

// A dark box with a coloured left edge and word-wrapped text.
eng::PanelContainer* edged_box(eng::Node* parent, const char* name, eng::Color bg, eng::Color edge, float width,
                               int px, eng::Color text_col, eng::Weak<eng::Label>& label) {
    eng::StyleBox look = ui::box(bg, 12, {}, 0, 10, {18, 10, 16, 12});
    look.border_width[eng::kLeft] = 5;
    look.border_color = edge;
    auto* box = parent->make_child<eng::PanelContainer>(name);
    box->mouse_filter = eng::MouseFilter::Ignore;
    box->add_theme_stylebox_override("panel", look);
    // Top and bottom offsets are equal, so the height is left to the wrapped text inside.
    // _place_objective reads the resulting height to stack the boxes.
    offsets(box, TOP, TOP, TOP + width, TOP);
    auto* l = box->make_child<eng::Label>();
    l->mouse_filter = eng::MouseFilter::Ignore;
    l->set_autowrap(true);
    l->set_font_size(px);
    l->set_font_color(text_col);
    l->set_outline(5, BLACK);
    label = l;
    return box;
}

// Takes a string rather than a char because the star signs take several bytes each in UTF-8. A
// count of zero or less gives an empty string.
std::string repeat(std::string_view sign, int64_t n) {
    std::string out;
    for (int64_t i = 0; i < n; ++i) out += sign;
    return out;
}

// White, alpha 1 at the centre, 0.25 at a quarter of the radius and 0 at the rim.
std::shared_ptr<eng::Texture> flare_texture() {
    // Built on first use and then shared by all the flare sprites, which differ only in size,
    // colour and alpha.
    static std::shared_ptr<eng::Texture> tex = [] {
        constexpr int n = 64;
        eng::Image img(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = (x + 0.5f) / n * 2.0f - 1.0f, dy = (y + 0.5f) / n * 2.0f - 1.0f;
                float d = std::sqrt(dx * dx + dy * dy);
                // The two slopes meet at a quarter of the radius: 1 - 3 × 0.25 and 0.25 × 0.75 /
                // 0.75 are both 0.25. The max keeps the corners of the square, which lie beyond
                // the rim, at 0.
                float a = d < 0.25f ? 1.0f - 3.0f * d : std::max(0.0f, 0.25f * (1.0f - d) / 0.75f);
                img.set_pixel(x, y, {1, 1, 1, a});
            }
        return eng::Texture::from_image(std::move(img), false);
    }();
    return tex;
}

}  // namespace

std::string hud::clock_text(double tod) {
    // The day starts at six: 0 shows "06:00", 0.5 shows "18:00" and 0.75 shows "00:00". Whole days
    // drop out through fmod.
    double h = std::fmod(num(tod) * 24.0 + 6.0, 24.0);
    // fmod keeps the sign of its input, so times before the first day need a turn added. A tiny
    // negative value can round up to exactly 24 here; the hours % 24 below turns that into 00.
    if (h < 0.0) h += 24.0;
    int hours = static_cast<int>(h);
    int minutes = std::clamp(static_cast<int>((h - hours) * 60.0), 0, 59);
    return fmt::format("{:02d}:{:02d}", hours % 24, minutes);
}

// Empty stars come first and filled ones last, so a level of 2 gives "☆☆☆★★" and the row fills
// from the right, the side the label is aligned to.
std::string hud::stars_text(int wanted) {
    wanted = std::clamp(wanted, 0, 5);
    if (wanted == 0) return {};
    return repeat("☆", 5 - wanted) + repeat("★", wanted);
}

std::string hud::prestige_text(int64_t level) {
    if (level <= 0) return {};
    // Up to PRESTIGE_SIGNS the stars are written out; beyond that a count takes over, so a very
    // high level cannot make the rank line endless.
    if (level <= PRESTIGE_SIGNS) return repeat("★", level);
    return fmt::format("★×{}", level);
}

eng::Image hud::vignette_image() {
    constexpr int w = 160, h = 90;
    eng::Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = -1.0f + 2.0f * x / (w - 1), dy = -1.0f + 2.0f * y / (h - 1);
            // Distance from the centre with the width weighted less. It stays clear up to 0.75;
            // the middle of the top edge has d = 1 and alpha 0.225, while a corner has about 1.34
            // and reaches the cap of 0.45.
            float d = std::sqrt(0.8f * dx * dx + dy * dy);
            img.set_pixel(x, y, {0, 0, 0, std::clamp((d - 0.75f) * 0.9f, 0.0f, 0.45f)});
        }
    return img;
}

eng::Image hud::speed_lines_image() {
    constexpr int w = 480, h = 270;
    eng::Image img(w, h);
    // A generator of its own: the look never depends on what else drew before.
    eng::Random r(3);
    constexpr double two_pi = 2.0 * std::numbers::pi;
    for (int k = 0; k < 140; ++k) {
        // The fixed seed gives the same picture on each run only while these draws keep their
        // order and number; an extra draw would change all the streaks after it.
        double a = r.uniform(0.0, two_pi);
        double r0 = r.uniform(0.55, 0.75);
        double r1 = r0 + r.uniform(0.2, 0.45);
        for (int i = 0; i < 80; ++i) {
            double rr = r0 + (r1 - r0) * i / 80.0;
            int x = static_cast<int>(w * 0.5 + std::cos(a) * w * 0.5 * rr);
            int y = static_cast<int>(h * 0.5 + std::sin(a) * h * 0.5 * rr);
            // Radii are in halves of the picture and reach up to 1.2, so the outer part of many
            // streaks falls outside and has to be skipped before set_pixel.
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            // Half a sine wave along the streak: clear at the start, 0.35 in the middle and almost
            // clear at the end, so no streak has a hard tip.
            img.set_pixel(x, y, {1, 1, 1, static_cast<float>(0.35 * std::sin(std::numbers::pi * i / 80.0))});
        }
    }
    return img;
}

// Called before the other build steps so that these full-screen layers lie beneath all readouts.
// Apart from the vignette they start hidden, and _flare, _rain and _speed_lines show them when
// needed.
void hud::_build_effects(eng::Control* r) {
    auto* vig = r->make_child<eng::TextureRect>(eng::Texture::from_image(vignette_image(), false), "Vignette");
    vig->mouse_filter = eng::MouseFilter::Ignore;
    vig->set_anchors_preset(eng::LayoutPreset::FullRect);
    vignette = vig;

    for (size_t i = 0; i < FLARES.size(); ++i) {
        auto* f = r->make_child<eng::TextureRect>(flare_texture(), "Flare");
        f->mouse_filter = eng::MouseFilter::Ignore;
        f->blend = eng::BlendMode::Add;
        f->set_size({FLARES[i].size, FLARES[i].size});
        f->hide();
        flare_sprites[i] = f;
    }

    rain_shader = eng::ShaderMaterial::load("raindrops");
    auto* drops = r->make_child<eng::Control>("Raindrops");
    drops->mouse_filter = eng::MouseFilter::Ignore;
    drops->set_anchors_preset(eng::LayoutPreset::FullRect);
    // The callback keeps its own handle to the shader, so it does not need the display to draw.
    // When the shader failed to load it draws nothing, and _rain keeps the node hidden too.
    drops->on_draw = [shader = rain_shader](eng::Control& c, eng::DrawList& dl) {
        if (!shader->failed()) dl.shader_rect(shader, eng::Rect2(eng::Vec2(0.0f), c.size()));
    };
    drops->hide();
    rain_rect = drops;

    auto* streaks = r->make_child<eng::TextureRect>(eng::Texture::from_image(speed_lines_image(), false), "SpeedLines");
    streaks->mouse_filter = eng::MouseFilter::Ignore;
    streaks->set_anchors_preset(eng::LayoutPreset::FullRect);
    streaks->set_alpha(0.0f);
    streaks->hide();
    speed_lines = streaks;
}

// Creates the corner readouts with their fixed places; texts, values and visibility come from
// _refresh and its steps. Those steps use the labels and bars without a null check, so all of them
// must be made here, also the ones that start hidden.
void hud::_build_readouts(eng::Control* r) {
    // Top right, a right-aligned column.
    auto* col = r->make_child<eng::VBoxContainer>("Status");
    col->mouse_filter = eng::MouseFilter::Ignore;
    col->add_theme_constant_override("separation", 0);
    anchor_all(col, 1, 0, 1, 0);
    offsets(col, -560.0f, 14.0f, -TOP, 14.0f);
    col->grow_horizontal = eng::GrowDirection::Begin;
    cash_lbl = readout(col, "Cash", 46, face_big, CASH_WHITE);
    bank_lbl = readout(col, "Bank", 18, nullptr, WHITE);
    stars_lbl = readout(col, "Stars", 40, nullptr, WHITE);
    stars_lbl->hide();
    clock_lbl = readout(col, "Clock", 22, nullptr, WHITE);
    rank_lbl = readout(col, "Rank", 17, nullptr, RANK_GOLD);
    online_lbl = readout(col, "Online", 16, nullptr, ONLINE_GREEN);
    online_lbl->hide();

    // Top left: the help or the prompt in the same place, the objective under them.
    std::string help;
    for (const char* line : HELP_LINES) help += (help.empty() ? "" : "\n") + std::string(line);
    // Help and prompt share one position and _refresh shows at most one of them. The last argument
    // receives the label inside the box, while the call returns the box itself.
    help_box = edged_box(r, "Help", HELP_BG, HELP_EDGE, 520.0f, 17, {1, 1, 1, 0.92f}, help_lbl);
    help_lbl->set_text(help);
    prompt_box = edged_box(r, "Prompt", PROMPT_BG, ui::GOLD, 520.0f, 21, WHITE, prompt_lbl);
    prompt_box->hide();
    objective_box = edged_box(r, "Objective", OBJECTIVE_BG, OBJECTIVE_EDGE, 440.0f, 17, OBJECTIVE_TEXT, objective_lbl);
    objective_box->hide();

    // Bottom centre: the hold-progress bar.
    auto* hold = make_bar(r, "Hold", HOLD_GOLD, 1.0, 0.001);
    anchor_all(hold, 0.5f, 1, 0.5f, 1);
    offsets(hold, -240.0f, -130.0f, 240.0f, -114.0f);
    hold->hide();
    hold_bar = hold;

    // Bottom right, in a vehicle: the speedometer over the vehicle line and its two bars.
    auto* veh = readout(r, "Vehicle", 18, nullptr, WHITE);
    anchor_all(veh, 1, 1, 1, 1);
    // From here down, measured from the lower edge: the vehicle line from 58 to 36, its health bar
    // from 32 to 25 and the nitro bar from 20 to 13. The dial sits above at 274 to 104, which
    // leaves a gap for the district label while driving.
    offsets(veh, -620.0f, -58.0f, -TOP, -36.0f);
    veh->grow_horizontal = eng::GrowDirection::Begin;
    veh->hide();
    vehicle_lbl = veh;
    auto* health = make_bar(r, "VehicleHealth", CAR_GREEN, 100.0);
    anchor_all(health, 1, 1, 1, 1);
    offsets(health, -TOP - 220.0f, -32.0f, -TOP, -25.0f);
    health->hide();
    car_bar = health;
    auto* nitro = make_bar(r, "Nitro", NITRO_BLUE, 100.0);
    anchor_all(nitro, 1, 1, 1, 1);
    offsets(nitro, -TOP - 220.0f, -20.0f, -TOP, -13.0f);
    nitro->hide();
    nitro_bar = nitro;
    auto* g = r->make_child<gauge>();
    anchor_all(g, 1, 1, 1, 1);
    // A square of 170 px, which gives the dial a radius of 170 / 2 - 6 = 79 px.
    offsets(g, -TOP - 170.0f, -104.0f - 170.0f, -TOP, -104.0f);
    g->hide();
    speedo = g;
}

void hud::_build_minimap(eng::Control* r) {
    // The map is rendered into a target of its own, a child of the display and not of the root.
    // The picture made further down shows that target's texture, so moving map_cam is enough to
    // update the minimap.
    auto* view = make_child<eng::RenderTarget3D>(glm::ivec2(MAP_W, MAP_H));
    view->set_name("MinimapView");
    auto* cam = view->make_child<eng::Camera3D>("MinimapCamera");
    cam->projection = eng::Projection::Orthogonal;
    cam->size = static_cast<float>(MAP_SIZE);
    cam->far = 400.0f;
    // The map layer alone.
    cam->cull_mask = 0;
    cam->set_cull_mask_value(2, true);
    cam->set_position({0.0f, 200.0f, 0.0f});
    // The view direction is vertical, so the usual upward vector would be parallel to it and leave
    // the rotation undefined; -z is given as up instead.
    cam->look_at({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    cam->make_current();
    map_view = view;
    map_cam = cam;

    auto* frame = r->make_child<eng::ColorRect>(FRAME_BLACK, "MinimapFrame");
    frame->mouse_filter = eng::MouseFilter::Ignore;
    anchor_all(frame, 0, 1, 0, 1);
    offsets(frame, EDGE, -EDGE - MAP_FRAME_H, EDGE + MAP_FRAME_W, -EDGE);
    map_frame = frame;
    auto* pic = frame->make_child<eng::TextureRect>(view->texture(), "Minimap");
    pic->mouse_filter = eng::MouseFilter::Ignore;
    offsets(pic, 4.0f, 4.0f, 4.0f + MAP_W, 4.0f + MAP_H);
    minimap = pic;
    // The lower strip: life and armour side by side.
    auto* life_b = make_bar(frame, "Life", LIFE_GREEN, 100.0);
    // Life and armour are both 162 px wide with 4 px between them, and they end 4 px above the
    // frame's lower edge.
    offsets(life_b, 4.0f, 194.0f, 166.0f, 202.0f);
    life_bar = life_b;
    auto* armor_b = make_bar(frame, "Armor", ARMOR_BLUE, 100.0);
    offsets(armor_b, 170.0f, 194.0f, 332.0f, 202.0f);
    armor_bar = armor_b;
}

eng::Vec2 hud::_screen_size() const {
    if (eng::SceneTree* t = tree()) return eng::Gui::of(*t).viewport_size();
    // Stands in while the display is not in a tree, so the flare arithmetic still has a size that
    // is not zero to divide by.
    return {1280.0f, 720.0f};
}

// Every frame, in this order; the messaging channels step where they stand.
void hud::_refresh(double dt, double head_dt, double wall_dt) {
    // A broken or negative delta becomes 0 here, so the steps below can only hold still or go
    // forward.
    dt = std::max(0.0, num(dt));
    blink_t += dt;
    vq::main* m = main;
    _cash(dt);
    _stars();
    set_text(clock_lbl.get(), m ? clock_text(m->time_of_day) : std::string());
    // Prompt and help: the help gives way to any prompt while its time runs on.
    std::string prompt = m ? m->prompt : std::string();
    prompt_lbl->set_text(prompt);
    prompt_box->set_visible(!prompt.empty());
    // Runs down under a prompt as well, so a prompt uses up help time instead of postponing it.
    help_t = std::max(0.0, help_t - dt);
    help_box->set_visible(prompt.empty() && help_t > 0.0);
    // Online line.
    net* link = m ? m->net.get() : nullptr;
    // Shown only while the link can send; otherwise the empty text hides the line.
    set_text(online_lbl.get(),
             link && link->can_send() ? fmt::format("● ONLINE · {} jugadores", link->player_count()) : std::string());
    // Hold bar.
    double hold = m ? num(m->rob_ratio) : 0.0;
    hold_bar->set_visible(hold > 0.0);
    set_bar_value(hold_bar.get(), hold);
    _vehicle(dt);
    set_text(bank_lbl.get(), m ? fmt::format("Banco  {} €", main::fmt(m->bank)) : std::string());
    _life_armor();
    _fade_hits(dt);
    _low_health();
    _rank();
    // Has to come after the prompt and help boxes were shown or hidden above, because it places
    // the objective below whichever of them is visible.
    _place_objective();
    _district();
    _zone_pulse(dt);
    _fade_texts(dt, head_dt);
    _flare();
    _bars_step(wall_dt);
    _rain(dt);
    _speed_lines(dt);
    _map_frame();
    _shake_step(dt);
    _fov(dt);
    _map_camera(dt);
}

// Three things happen when the money changes: the figure runs toward the new amount, the colour
// flashes green or red, and changes of 50 € or more make the label jump.
void hud::_cash(double dt) {
    eng::Label* l = cash_lbl.get();
    if (!main) {
        set_text(l, {});
        return;
    }
    int64_t money = main->money;
    if (!cash_seen) {
        // With nothing seen before, the figure starts at the real amount, so a loaded game neither
        // counts up from zero nor flashes green.
        cash_shown = static_cast<double>(money);
    } else if (money != *cash_seen) {
        // Counted in whole euros so huge amounts never overflow.
        long double change = static_cast<long double>(money) - static_cast<long double>(*cash_seen);
        cash_flash = change > 0 ? 1.0 : -1.0;
        if (std::fabs(change) >= 50.0L) ui::punch(l, 0.06f);
    }
    cash_seen = money;
    // The sign carries the direction, above 0 for a gain and below for a loss, and the flash fades
    // to plain white in 1.25 s.
    cash_flash = toward(cash_flash, 0.0, 0.8 * dt);
    double gap = static_cast<double>(money) - cash_shown;
    // At 0.02 s a frame closes 14 % of the gap, so 1000 € to go moves by 140. Below one euro it
    // jumps to the exact amount, because easing alone would never arrive.
    cash_shown = std::fabs(gap) < 1.0 ? static_cast<double>(money) : cash_shown + gap * std::min(1.0, 7.0 * dt);
    set_text(l, main::fmt(static_cast<int64_t>(std::llround(cash_shown))) + " €");
    eng::Color tint = CASH_WHITE;
    if (cash_flash > 0.0) tint = ui::blend(CASH_WHITE, CASH_GREEN, static_cast<float>(cash_flash));
    if (cash_flash < 0.0) tint = ui::blend(CASH_WHITE, CASH_RED, static_cast<float>(-cash_flash));
    set_tint(l, tint);
}

void hud::_stars() {
    eng::Label* l = stars_lbl.get();
    int wanted = main ? std::clamp(main->wanted, 0, 5) : 0;
    if (wanted > wanted_seen) ui::punch(l, 0.35f);
    // Stored before the early return at zero, so losing all stars is remembered and the next first
    // star makes the label jump again.
    wanted_seen = wanted;
    if (wanted == 0) {
        set_text(l, {});
        return;
    }
    std::string text = stars_text(wanted);
    double escape = num(main->escape_ratio);
    if (escape > 0.0) {
        // Escaping: slow grey blink and the progress, cut toward zero.
        text += fmt::format("  {} %", static_cast<int>(std::clamp(escape, 0.0, 1.0) * 100.0));
        // The parity of the scaled time makes the blink: at 1.5 each colour holds for two thirds
        // of a second, and at 3.0, used when not escaping, for one third.
        bool on = static_cast<int64_t>(blink_t * 1.5) % 2 == 0;
        set_tint(l, on ? STAR_GREY : STAR_DIM);
    } else {
        bool on = static_cast<int64_t>(blink_t * 3.0) % 2 == 0;
        set_tint(l, on ? WHITE : STAR_RED);
    }
    set_text(l, std::move(text));
}

void hud::_vehicle(double dt) {
    player* p = main ? main->player.get() : nullptr;
    car* v = p ? p->vehicle.get() : nullptr;
    gauge* g = speedo.get();
    for (eng::Control* c : {static_cast<eng::Control*>(g), static_cast<eng::Control*>(vehicle_lbl.get()),
                            static_cast<eng::Control*>(nitro_bar.get()), static_cast<eng::Control*>(car_bar.get())})
        c->set_visible(v != nullptr);
    if (!v) {
        // The hidden dial is still stepped with a speed of 0, so its needle runs back and does not
        // show the last ride's speed when the player gets in again.
        g->speed_kmh = 0.0;
        g->boosting = false;
        g->step(dt);
        return;
    }
    double cap = num(v->nitro_cap());
    double tank = std::max(0.0, num(v->nitro));
    // Metres per second to km/h; the absolute value makes reversing count upward as well.
    g->speed_kmh = std::fabs(num(v->speed)) * 3.6;
    // Full scale lies 30 % above the vehicle's top speed and is never below 160: 50 m/s gives 234,
    // while 30 m/s would give 140.4 and is raised to 160.
    g->max_kmh = std::max(160.0, num(v->max_speed) * 3.6 * 1.3);
    // The floor of 0.01 prevents a division by zero for a vehicle without a tank.
    g->nitro = std::clamp(tank / std::max(0.01, cap), 0.0, 1.0);
    g->boosting = v->boosting;
    g->step(dt);
    set_bar_value(nitro_bar.get(), cap > 0.0 ? tank / cap * 100.0 : 0.0);
    std::string line = v->type_name();
    if (v->flat) line += "  ·  ¡RUEDA PINCHADA!";
    // Index 0 and anything outside the table add no station, so the lookup stays within RADIOS.
    if (main->radio_i > 0 && main->radio_i < static_cast<int>(main::RADIOS.size()))
        line += fmt::format("  ·  ♪ {}", main::RADIOS[static_cast<size_t>(main->radio_i)]);
    vehicle_lbl->set_text(std::move(line));
    double health = num(v->health);
    set_bar_value(car_bar.get(), health);
    // The limits belong to the worse colour: exactly 60 is already amber and exactly 30 already
    // red.
    set_bar_fill(car_bar.get(), health > 60.0 ? CAR_GREEN : health > 30.0 ? CAR_AMBER : CAR_RED);
}

void hud::_life_armor() {
    player* p = main ? main->player.get() : nullptr;
    double hp = p ? num(p->health) : 0.0;
    set_bar_value(life_bar.get(), hp);
    set_bar_fill(life_bar.get(), hp > 30.0 ? LIFE_GREEN : LIFE_RED);
    weapons* w = main ? main->weapons.get() : nullptr;
    // The heavy vest doubles the scale from the moment it is owned.
    double scale = main && main->stat("chaleco_pesado") > 0 ? 200.0 : 100.0;
    eng::ProgressBar* a = armor_bar.get();
    // The maximum goes first because set_bar_value clamps to it; the other way round, an armour of
    // 150 would be cut to 100 in the frame the scale grows to 200.
    if (a->max_value() != scale) a->set_max(scale);
    set_bar_value(a, w ? w->armor : 0.0);
}

void hud::_low_health() {
    player* p = main ? main->player.get() : nullptr;
    double hp = p ? num(p->health) : 0.0;
    eng::TextureRect* v = vignette.get();
    // At 0 the pulse stops, so a dead player, like a missing one, gets the plain vignette.
    if (hp > 0.0 && hp < 35.0) {
        double ms = static_cast<double>(eng::clock().ms_since_start());
        // The less health, the faster the beat: 4 radians per second close to 35 and almost 9
        // close to 0. It reads the clock rather than the game delta, so slow motion does not slow
        // it.
        double w = 9.0 - 5.0 * hp / 35.0;
        double beat = 0.5 + 0.5 * std::sin(w * ms / 1000.0);
        eng::Color tint = ui::blend(PULSE_RED, WHITE, static_cast<float>(0.6 * hp / 35.0));
        tint.a = static_cast<float>(1.0 + 0.6 * beat);
        v->set_modulate(tint);
        low_health = true;
    } else if (low_health) {
        // The flag makes this reset happen once on recovery instead of in every healthy frame.
        v->set_modulate(WHITE);
        low_health = false;
    }
}

void hud::_rank() {
    if (!main) {
        set_text(rank_lbl.get(), {});
        return;
    }
    std::string signs = prestige_text(main->stat("prestigio"));
    std::string text = fmt::format("{}{} · {} XP", main->rank_name(), signs.empty() ? "" : "  " + signs,
                                   main::fmt(main->xp));
    int64_t next = main->next_rank_xp();
    // A negative value means there is no further rank, and the line then shows the XP without a
    // goal.
    if (next >= 0) text += " / " + main::fmt(next);
    set_text(rank_lbl.get(), std::move(text));
}

void hud::_place_objective() {
    std::string text = main ? main->objective_text() : std::string();
    objective_lbl->set_text(text);
    objective_box->set_visible(!text.empty());
    float top = TOP;
    // A chase's live caption holds the top left corner while it shows.
    if (const auto* k = main ? main->mega.get() : nullptr)
        if (const eng::Label* live = k->live_l.get(); live && live->is_visible_in_tree())
            top = std::max(top, live->position().y + std::max(live->size().y, 52.0f) + 10.0f);
    // At most one of the two boxes is visible, hence the else. With a prompt 60 px high the
    // objective moves to 22 + 60 + 10 = 92.
    if (prompt_box->visible())
        top += prompt_box->size().y + 10.0f;
    else if (help_box->visible())
        top += help_box->size().y + 10.0f;
    // Touched only on a change, which spares the layout work in the frames where nothing moved.
    // Both offsets get the same value, so the text keeps deciding the height.
    if (objective_box->offset(eng::kTop) != top) {
        objective_box->set_offset(eng::kTop, top);
        objective_box->set_offset(eng::kBottom, top);
    }
}

void hud::_district() {
    territory* t = main ? main->terr.get() : nullptr;
    eng::Label* l = zone_lbl.get();
    l->set_text(t ? t->zone_text() : std::string());
    // Clear of the vehicle line while driving.
    bool driving = main && main->player && main->player->in_vehicle();
    // Driving lifts the label to 96 to 62 px above the lower edge, between the dial, which ends at
    // 104, and the vehicle line, which starts at 58.
    float top = driving ? -96.0f : -58.0f;
    if (l->offset(eng::kTop) != top) {
        l->set_offset(eng::kTop, top);
        l->set_offset(eng::kBottom, top + 34.0f);
    }
}

void hud::_flare() {
    eng::Camera3D* cam = _camera();
    eng::DirectionalLight3D* sun = main ? main->sun.get() : nullptr;
    eng::Vec2 screen = _screen_size();
    eng::Vec2 centre = screen * 0.5f;
    eng::Vec2 p{0.0f};
    // The order of the tests matters: sun is null whenever main is, so main->is_night is read only
    // once sun is known to exist.
    bool seen = cam && sun && !main->is_night && sun->energy > 0.3f;
    if (seen) {
        eng::Vec3 eye = cam->global_transform().origin;
        // A light shines along its -z axis, so the third column of its basis points back toward
        // the sun.
        eng::Vec3 to_sun = glm::normalize(sun->global_transform().basis[2]);
        eng::Vec3 far_point = eye + to_sun * 800.0f;
        // Checked before projecting, because a point behind the camera would otherwise come out as
        // a mirrored position on the screen.
        seen = !cam->is_position_behind(far_point);
        if (seen) {
            p = cam->unproject_position(far_point, screen);
            // The 200 px margin keeps the flare alive while the sun is just past the border, so it
            // does not cut out right at the edge.
            seen = p.x >= -200.0f && p.y >= -200.0f && p.x <= screen.x + 200.0f && p.y <= screen.y + 200.0f;
        }
        // Anything of the world between the eye and the sun hides it.
        city* c = seen ? main->city.get() : nullptr;
        if (c && c->world().ray(eye, eye + to_sun * 600.0f, eng::layer::world)) seen = false;
    }
    sun_visible = seen;
    // 1 with the sun in the middle and 0.5 with it in a corner, as the distance is measured
    // against the full diagonal.
    float edge = seen ? 1.0f - std::min(1.0f, glm::length(p - centre) / glm::length(screen)) : 0.0f;
    for (size_t i = 0; i < FLARES.size(); ++i) {
        // The row's t places the sprite on the line from the sun through the centre: 0 is on the
        // sun, 1 at the centre and more than 1 on the far side.
        const FlareRow& row = FLARES[i];
        float target = seen ? row.alpha * edge : 0.0f;
        // A step per frame, not per second.
        flare_alpha[i] = static_cast<float>(toward(flare_alpha[i], target, 0.08));
        eng::TextureRect* s = flare_sprites[i].get();
        s->set_visible(flare_alpha[i] > 0.01f);
        eng::Color col = row.color;
        col.a = flare_alpha[i];
        s->set_modulate(col);
        // A fading sprite keeps its last place.
        if (seen) s->set_position(p + (centre - p) * row.t - eng::Vec2(row.size * 0.5f));
    }
}

void hud::_rain(double dt) {
    life* l = main ? main->life.get() : nullptr;
    bool driving = main && main->player && main->player->in_vehicle();
    double target = l && l->raining ? (driving ? 0.6 : 1.0) : 0.0;
    // From dry to full takes about 3.3 s. Getting into a vehicle eases the drops down to 0.6 at
    // the same pace rather than switching at once.
    rain = toward(rain, target, 0.3 * dt);
    rain_shader->set_param("amount", static_cast<float>(rain));
    rain_rect->set_visible(rain > 0.01 && !rain_shader->failed());
}

void hud::_speed_lines(double dt) {
    player* p = main ? main->player.get() : nullptr;
    car* v = p ? p->vehicle.get() : nullptr;
    double s = v ? std::fabs(num(v->speed)) : 0.0;
    // Starts at 22 m/s (about 79 km/h) and is complete at 40 m/s (144 km/h). At 31 m/s the factor
    // is 0.5, giving 0.175, or 0.4 with the boost on.
    double target = std::clamp((s - 22.0) / 18.0, 0.0, 1.0) * (v && v->boosting ? 0.8 : 0.35);
    lines_alpha = toward(lines_alpha, target, 2.0 * dt);
    speed_lines->set_alpha(static_cast<float>(lines_alpha));
    speed_lines->set_visible(lines_alpha > 0.0);
}

void hud::_map_frame() {
    eng::Color c = FRAME_BLACK;
    // While the player is wanted the frame changes between red and blue every 0.4 s of game time,
    // whatever the number of stars.
    if (main && main->wanted > 0) c = static_cast<int64_t>(blink_t / 0.4) % 2 == 0 ? FRAME_RED : FRAME_BLUE;
    if (map_frame->color() != c) map_frame->set_color(c);
}

void hud::_fov(double dt) {
    player* p = main ? main->player.get() : nullptr;
    car* v = p ? p->vehicle.get() : nullptr;
    eng::Camera3D* cam = p ? p->camera.get() : nullptr;
    // On foot this step leaves the field of view as it is.
    if (!v || !cam) return;
    // The weapons ease the same value toward their own target while aiming.
    if (weapons* w = main->weapons.get(); w && w->aiming) return;
    // 70° at a standstill, 77° at 15 m/s and 84° from 30 m/s up. The easing works on the camera's
    // own value, so after aiming it goes on from wherever the weapons left it.
    double target = 70.0 + 14.0 * std::min(1.0, std::fabs(num(v->speed)) / 30.0);
    cam->fov += static_cast<float>((target - cam->fov) * std::min(1.0, 4.0 * dt));
}

void hud::_map_camera(double dt) {
    player* p = main ? main->player.get() : nullptr;
    eng::Camera3D* cam = map_cam.get();
    if (!p || !cam) return;
    car* v = p->vehicle.get();
    // Speed widens the view by up to 90, reached at 30 m/s, so more of the road ahead fits on the
    // map.
    double target = MAP_SIZE + (v ? 90.0 * std::min(1.0, std::fabs(num(v->speed)) / 30.0) : 0.0);
    map_size += (target - map_size) * std::min(1.0, 2.0 * dt);
    cam->size = static_cast<float>(map_size);
    // The facing points up the minimap, with a look-ahead along it.
    float yaw = static_cast<float>(num(p->yaw));
    eng::Vec3 ahead{-std::sin(yaw), 0.0f, -std::cos(yaw)};
    eng::Vec3 at = p->global_position();
    eng::Vec3 pos{at.x, 200.0f, at.z};
    // Moves the camera ahead of the player by 18 % of the view size, which puts the player below
    // the middle and scales along with the zoom.
    pos += ahead * static_cast<float>(0.18 * map_size);
    eng::Mat3 basis;
    // The three columns must stay perpendicular and right-handed: at yaw 0 right is +x and up on
    // the map is -z, and their cross product is +y, the axis pointing back from a camera that
    // looks down.
    basis[0] = {std::cos(yaw), 0.0f, -std::sin(yaw)};  // right on the map
    basis[1] = ahead;                                  // up on the map
    basis[2] = {0.0f, 1.0f, 0.0f};                     // the camera looks straight down
    cam->set_global_transform({basis, pos});
}

}  // namespace vq
