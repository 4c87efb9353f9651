#include "interface/hud.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/ease.h"
#include "core/scene_tree.h"
#include "root/main.h"
#include "people/player.h"
#include "render/camera.h"
#include "interface/ui.h"
#include "ui/ui.h"

namespace vq {

namespace {

constexpr eng::Color BLACK{0, 0, 0, 1};
constexpr eng::Color RADIO_GOLD{1.0f, 0.85f, 0.35f};
constexpr eng::Color CARD_BG{0.03f, 0.035f, 0.05f, 0.8f};
constexpr eng::Color CARD_TEXT{0.95f, 0.95f, 0.95f};
constexpr eng::Color FLASH_RED{0.8f, 0.0f, 0.0f};
constexpr eng::Color ARC_HIT{1.0f, 0.12f, 0.08f};
constexpr eng::Color ARC_MISS{1.0f, 0.75f, 0.3f};
constexpr float FEED_WIDTH = 336.0f;
// The feed column ends above the minimap's frame (206 px high, 16 px off the corner).
constexpr float FEED_BOTTOM = 232.0f;
constexpr float EDGE = 16.0f;

// Timers snap to zero once float dust is all that is left of them.
double count_down(double t, double dt) {
    t -= dt;
    return t < 1e-9 ? 0.0 : t;
}

// Anchors a control to a band across the screen at a fraction of its height.
void place_band(eng::Control* c, float at, float half_height) {
    c->set_anchor(eng::kLeft, 0.0f);
    c->set_anchor(eng::kRight, 1.0f);
    c->set_anchor(eng::kTop, at);
    c->set_anchor(eng::kBottom, at);
    c->set_offset(eng::kLeft, 0.0f);
    c->set_offset(eng::kRight, 0.0f);
    c->set_offset(eng::kTop, -half_height);
    c->set_offset(eng::kBottom, half_height);
}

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

    // The bands lie under the other readouts; a banner shown beside a headline lies over it.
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
    zone->grow_horizontal = eng::GrowDirection::Begin;
    for (eng::Side s : {eng::kLeft, eng::kTop, eng::kRight, eng::kBottom}) zone->set_anchor(s, 1.0f);
    zone->set_offset(eng::kLeft, -420.0f);
    zone->set_offset(eng::kRight, -EDGE);
    zone->set_offset(eng::kTop, -58.0f);
    zone->set_offset(eng::kBottom, -24.0f);
    zone_lbl = zone;

    // Red damage flash over the readouts.
    auto* fl = r->make_child<eng::ColorRect>(FLASH_RED, "DamageFlash");
    fl->mouse_filter = eng::MouseFilter::Ignore;
    fl->set_anchors_preset(eng::LayoutPreset::FullRect);
    fl->hide();
    flash_rect = fl;

    // Letterbox bars lie outside the root, above it, so photo mode keeps them.
    auto* top = make_child<eng::ColorRect>(BLACK, "BarTop");
    top->mouse_filter = eng::MouseFilter::Ignore;
    top->set_anchors_preset(eng::LayoutPreset::TopWide);
    top->set_offset(eng::kBottom, 0.0f);
    auto* bottom = make_child<eng::ColorRect>(BLACK, "BarBottom");
    bottom->mouse_filter = eng::MouseFilter::Ignore;
    bottom->set_anchors_preset(eng::LayoutPreset::BottomWide);
    bottom->set_offset(eng::kTop, 0.0f);
    bar_top = top;
    bar_bottom = bottom;
}

// ---- messaging ---------------------------------------------------------------

void hud::show_msg(const std::string& text, eng::Color col, double seconds) {
    // Short messages become feed cards.
    if (!(seconds >= 2.0)) {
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
            old->hide();
            old->queue_free();
        }
        feed.erase(feed.begin());
    }
    lines.push_back({"feed", text, col, FEED_LIFE});
}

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
    // No markup may come from a text.
    std::string safe = text;
    std::replace(safe.begin(), safe.end(), '[', '(');
    chat_lines.push_back(fmt::format("[color=#{}]{}[/color]", hex6(col), safe));
    while (chat_lines.size() > CHAT_MAX) chat_lines.erase(chat_lines.begin());
    std::string all;
    for (size_t i = 0; i < chat_lines.size(); ++i) {
        if (i) all += '\n';
        all += chat_lines[i];
    }
    chat_log->set_text(std::move(all));
    lines.push_back({"chat", text, col, 0.0});
}

void hud::shake(double amount) {
    shake_amt = std::max(shake_amt, std::min(SHAKE_MAX, SHAKE_MAX * amount));
}

void hud::cinema(double seconds) { bars_t = std::max(bars_t, seconds); }

void hud::radio_popup(const std::string& name) {
    radio_text = "♪  " + name;
    radio_t = RADIO_TIME;
    radio_lbl->set_text(radio_text);
    lines.push_back({"radio", name, RADIO_GOLD, RADIO_TIME});
}

void hud::zone_flash(eng::Color col) {
    zone_tint = ui::lighten(col, 0.2f);
    zone_t = 0.0;
}

void hud::flash_damage() { flash = 0.35f; }

void hud::hit_from(const eng::Vec3& pos, bool hit) {
    if (!arcs) {
        auto* s = make_child<eng::DrawingSurface>("ShotArcs");
        s->set_anchors_preset(eng::LayoutPreset::FullRect);
        s->on_draw = [this](eng::Control& c, eng::DrawList& dl) {
            eng::Vec2 centre = c.size() * 0.5f;
            float radius = 0.62f * 0.5f * std::min(c.size().x, c.size().y);
            for (const HitDir& h : hit_dirs) {
                float a = static_cast<float>(h.strength) * (h.hit ? 0.75f : 0.5f);
                eng::Color col = h.hit ? ARC_HIT : ARC_MISS;
                col.a = a;
                dl.arc(centre, radius, h.angle - 0.28f, h.angle + 0.28f, 17, col, 10.0f, true);
            }
        };
        arcs = s;
    }
    hit_dirs.push_back({pos, hit ? 1.0 : 0.55, hit, 0.0f});
    while (hit_dirs.size() > HITS_MAX) hit_dirs.erase(hit_dirs.begin());
    _place_arcs();
    arcs->queue_redraw();
}

// ---- every frame ---------------------------------------------------------------

eng::Camera3D* hud::_camera() const {
    if (camera) return camera.get();
    if (main && main->player) return main->player->find_child_of_type<eng::Camera3D>();
    return nullptr;
}

void hud::_place_arcs() {
    eng::Camera3D* cam = _camera();
    if (!cam) return;
    eng::Transform3D xf = cam->global_transform();
    eng::Mat3 to_cam = glm::inverse(xf.basis);
    for (HitDir& h : hit_dirs) {
        eng::Vec3 v = to_cam * (h.pos - xf.origin);
        // Ahead shows at the top of the ring, to the right at the right, behind at the bottom.
        h.angle = std::atan2(v.x, -v.z) - std::numbers::pi_v<float> / 2.0f;
    }
}

void hud::_process(double delta) {
    eng::SceneTree* t = tree();
    double real = t ? t->real_delta() : delta;
    // The scale this frame's game step was taken with.
    double scale = real > 0.0 ? delta / real : (t ? t->time_scale().value() : 1.0);
    double headline = delta / std::max(scale, 0.05);
    double wall = first_frame_ ? 0.0 : std::min(real, 0.1);
    first_frame_ = false;
    _messages(delta, headline, wall);
}

void hud::_messages(double dt, double head_dt, double wall_dt) {
    // Centre banner.
    msg_t = count_down(msg_t, dt);
    banner_band->set_visible(msg_t > 0.0);
    if (msg_t > 0.0) {
        float a = static_cast<float>(std::min(1.0, 2.0 * msg_t));
        banner->set_alpha(a);
        banner_band->set_color({0, 0, 0, 0.55f * a});
    }

    // Headline.
    big_t = count_down(big_t, head_dt);
    big_band->set_visible(big_t > 0.0);
    if (big_t > 0.0) {
        float a = static_cast<float>(std::min(1.0, 1.5 * big_t));
        big_band->set_color({0, 0, 0, 0.6f * a});
        big_title_lbl->set_alpha(a);
        big_sub_lbl->set_alpha(a);
        eng::Label* title = big_title_lbl.get();
        title->set_pivot_offset(title->size() * 0.5f);
        title->set_scale(eng::Vec2(static_cast<float>(1.0 + 0.5 * std::max(0.0, big_t - 3.6))));
        // The subtitle's pulse began before its new text was laid out: keep it centred.
        eng::Label* sub = big_sub_lbl.get();
        sub->set_pivot_offset(sub->size() * 0.5f);
    }

    // Feed cards: in over 0.25 s, out over their last second.
    for (FeedCard& c : feed) {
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
        it = feed.erase(it);
    }

    // Radio caption.
    radio_t = count_down(radio_t, dt);
    radio_lbl->set_visible(radio_t > 0.0);
    if (radio_t > 0.0) radio_lbl->set_alpha(static_cast<float>(std::min(1.0, 2.0 * radio_t)));

    // Damage flash.
    flash = std::max(0.0f, flash - 0.8f * static_cast<float>(dt));
    flash_rect->set_visible(flash > 0.0f);
    flash_rect->set_alpha(flash);

    // Shot arcs.
    if (!hit_dirs.empty()) {
        for (HitDir& h : hit_dirs) h.strength -= 0.9 * dt;
        std::erase_if(hit_dirs, [](const HitDir& h) { return h.strength <= 0.0; });
        _place_arcs();
        if (arcs) arcs->queue_redraw();
    }
    if (arcs) arcs->set_visible(_camera() != nullptr);

    // Camera shake: amplitude follows the level squared.
    if (shake_amt > 0.0) {
        shake_t += dt;
        double k = shake_amt * shake_amt;
        double s = shake_t;
        shake_offset = {static_cast<float>((std::sin(41.0 * s) + 0.6 * std::sin(27.3 * s + 1.7)) * 0.3 * k),
                        static_cast<float>((std::sin(37.0 * s + 0.9) + 0.6 * std::sin(23.1 * s)) * 0.3 * k)};
        shake_amt = std::max(0.0, shake_amt - 2.2 * dt);
    } else {
        shake_offset = eng::Vec2(0.0f);
    }
    if (eng::Camera3D* cam = _camera()) cam->h_offset_v_offset = shake_offset;

    // District pulse: up in 0.15 s, hold 1.2 s, back in 0.4 s; the tint fades over the last second.
    if (zone_t >= 0.0) {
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
        zl->set_pivot_offset({zl->size().x, zl->size().y * 0.5f});
        zl->set_scale(eng::Vec2(static_cast<float>(sc)));
        zl->set_modulate(ui::blend({1, 1, 1, 1}, zone_tint, tint));
        if (z >= 2.35) {
            zone_t = -1.0;
            zl->set_scale(eng::Vec2(1.0f));
            zl->set_modulate({1, 1, 1, 1});
        }
    }

    // Letterbox bars on the wall clock.
    bars_t = count_down(bars_t, wall_dt);
    float target = (bars_t > 0.0 || photo) ? BAR_HEIGHT : 0.0f;
    bar_h += (target - bar_h) * static_cast<float>(std::min(1.0, 6.0 * wall_dt));
    if (std::abs(target - bar_h) < 0.01f) bar_h = target;
    bar_top->set_offset(eng::kBottom, bar_h);
    bar_bottom->set_offset(eng::kTop, -bar_h);
    bar_top->set_visible(bar_h > 0.0f);
    bar_bottom->set_visible(bar_h > 0.0f);
}

}  // namespace vq
