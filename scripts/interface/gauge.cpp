/*
 * Eases a reported speed into a needle position and draws the dial from it. The owner fills in the
 * public fields and then calls step once a frame; step moves shown and glow and asks for a redraw,
 * and _draw reads them without changing anything. Arcs, ticks and needle share one mapping from a
 * 0 to 1 fraction to an angle, so they stay in line with each other. Readings that are not finite
 * count as 0.
 */
#include "interface/gauge.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "interface/ui.h"
#include "ui/font.h"

namespace vq {

namespace {

constexpr eng::Color GLOW_BLUE{0.3f, 0.6f, 1.0f};
constexpr eng::Color ZONE_RED{1.0f, 0.2f, 0.15f, 0.7f};
constexpr eng::Color ARC_GREEN{0.35f, 0.95f, 0.5f};
constexpr eng::Color ARC_AMBER{1.0f, 0.8f, 0.2f};
constexpr eng::Color ARC_RED{1.0f, 0.25f, 0.2f};
constexpr eng::Color NITRO_FILL{0.35f, 0.7f, 1.0f};
constexpr eng::Color NEEDLE{1.0f, 0.4f, 0.3f};
constexpr eng::Color GEAR_BLUE{0.4f, 0.75f, 1.0f};
constexpr eng::Color GEAR_AMBER{1.0f, 0.8f, 0.3f};

// A value a vehicle reports, with anything that is not a number read as 0.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// Angles grow clockwise because y points down the screen: 0 gives 135° (lower left), 0.5 gives
// 270° (straight up), 1 gives 405° (lower right). Nothing is clamped here, so callers must pass 0
// to 1.
float dial_angle(double f) {
    double deg = gauge::DIAL_FROM + (gauge::DIAL_TO - gauge::DIAL_FROM) * f;
    return static_cast<float>(deg * std::numbers::pi / 180.0);
}

eng::Color with_alpha(eng::Color c, float a) {
    c.a = a;
    return c;
}

// One line of text centred across at x with its baseline at y.
void centred_text(eng::DrawList& dl, const std::string& text, float x, float baseline, int px, eng::Color col,
                  int outline, eng::Color outline_col) {
    auto font = eng::default_font();
    if (!font || px <= 0) return;
    float w = font->measure(text, px);
    dl.text(text, {std::round(x - 0.5f * w), std::round(baseline - font->ascent(px))}, font, px, col, outline,
            outline_col);
}

}  // namespace

double gauge::fraction() const {
    double full = finite_or_zero(max_kmh);
    if (full <= 0.0) return 0.0;
    return std::clamp(finite_or_zero(shown) / full, 0.0, 1.0);
}

// A speed exactly on a threshold stays in the lower gear: 25 gives "1", while 60 passes 25 and 50
// but not 79 and gives "3". The search stops at 6 before it reads the last threshold.
std::string gauge::gear_text(double kmh) {
    kmh = finite_or_zero(kmh);
    if (kmh < 2.0) return "N";
    int g = 1;
    while (g < 6 && kmh > GEARS[static_cast<size_t>(g)]) ++g;
    return std::to_string(g);
}

// A scale of 220 gives twelve ticks, 0 to 220. The clamp comes before the cast because converting
// a double outside the range of int is undefined.
std::vector<int> gauge::ticks(double full) {
    std::vector<int> out;
    full = finite_or_zero(full);
    if (full <= 0.0) return out;
    // A full scale past any vehicle's reach is not a dial anyone reads.
    int top = static_cast<int>(std::clamp(full, 0.0, 2000.0));
    for (int v = 0; v <= top; v += 20) out.push_back(v);
    return out;
}

void gauge::step(double dt) {
    dt = std::max(0.0, finite_or_zero(dt));
    double target = std::max(0.0, finite_or_zero(speed_kmh));
    // Closes a share of the gap each frame, 16 % at 0.02 s. From 0.125 s up the share is held at
    // 1, so a long frame lands on the target instead of swinging past it.
    shown += (target - shown) * std::min(1.0, 8.0 * dt);
    if (!std::isfinite(shown)) shown = 0.0;
    double to = boosting ? 1.0 : 0.0;
    double move = 4.0 * dt;
    // Linear, a quarter of a second from dark to full; the min and max stop it exactly on the
    // target.
    glow = glow < to ? std::min(to, glow + move) : std::max(to, glow - move);
    queue_redraw();
}

void gauge::_draw(eng::DrawList& dl) {
    const eng::Vec2 c = size() * 0.5f;
    const float r = 0.5f * std::min(size().x, size().y) - 6.0f;
    if (r <= 20.0f) return;
    const float from = dial_angle(0.0), to = dial_angle(1.0);
    const float g = static_cast<float>(std::clamp(glow, 0.0, 1.0));
    const double f = fraction();

    // Boost glow, then the face.
    if (g > 0.01f) dl.circle(c, r + 10.0f, with_alpha(GLOW_BLUE, 0.18f * g));
    dl.circle(c, r + 4.0f, {0, 0, 0, 0.6f});
    // Track and red zone.
    dl.arc(c, r, from, to, 49, {1, 1, 1, 0.12f}, 8.0f);
    dl.arc(c, r + 5.0f, dial_angle(0.85), to, 13, ZONE_RED, 3.0f);
    // Speed arc: green at rest, amber at half scale, red at full scale.
    if (f > 0.005) {
        float ff = static_cast<float>(f);
        // Two blends in a row: at 0.25 the colour is halfway from green to amber and the second
        // blend adds nothing; at 0.75 the first is fully amber and the second is halfway to red.
        eng::Color col = ui::blend(ARC_GREEN, ARC_AMBER, std::min(1.0f, 2.0f * ff));
        col = ui::blend(col, ARC_RED, std::clamp(2.0f * ff - 1.0f, 0.0f, 1.0f));
        dl.arc(c, r, from, dial_angle(f), 49, col, 8.0f);
    }
    // Ticks, the long ones every 60 km/h.
    double full = finite_or_zero(max_kmh);
    if (full > 0.0) {
        for (int v : ticks(full)) {
            float a = dial_angle(v / full);
            eng::Vec2 dir{std::cos(a), std::sin(a)};
            float inner = v % 60 == 0 ? r - 20.0f : r - 16.0f;
            dl.line(c + dir * (r - 14.0f), c + dir * inner, {1, 1, 1, 0.5f}, 2.0f);
        }
    }
    // Nitro ring.
    dl.arc(c, r - 26.0f, from, to, 41, with_alpha(GLOW_BLUE, 0.15f), 5.0f);
    double n = std::clamp(finite_or_zero(nitro), 0.0, 1.0);
    if (n > 0.01) dl.arc(c, r - 26.0f, from, dial_angle(n), 41, NITRO_FILL, 5.0f);
    // Needle.
    float a = dial_angle(f);
    dl.line(c, c + eng::Vec2(std::cos(a), std::sin(a)) * (r - 10.0f), NEEDLE, 3.0f);
    dl.circle(c, 6.0f, NEEDLE);
    // The figures tell the true speed, past full scale too.
    centred_text(dl, fmt::format("{}", static_cast<long long>(std::lround(std::min(finite_or_zero(shown), 1e9)))),
                 c.x, c.y + 0.55f * r, static_cast<int>(0.42f * r), {1, 1, 1, 1}, 4, {0, 0, 0, 0.8f});
    int gear_px = static_cast<int>(0.24f * r);
    auto font = eng::default_font();
    float mid = font ? 0.5f * (font->ascent(gear_px) - font->descent(gear_px)) : 0.0f;
    centred_text(dl, gear_text(shown), c.x, c.y + 0.82f * r + mid, gear_px,
                 glow > 0.5 ? GEAR_BLUE : GEAR_AMBER, 0, {0, 0, 0, 1});
}

}  // namespace vq
