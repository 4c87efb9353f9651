#pragma once
// Flat style boxes: a rounded background with borders per side, a soft shadow
// and the margins that keep a control's content off its edges.
#include "core/math.h"
#include "ui/rect2.h"

namespace eng {

enum Side : uint8_t { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

struct StyleBox {
    Color bg{0.6f, 0.6f, 0.6f, 1.0f};
    bool draw_center = true;
    float corner_radius = 0.0f;  // the same on all four corners
    int corner_detail = 8;       // segments per corner
    bool anti_aliased = true;
    float border_width[4] = {0, 0, 0, 0};  // left, top, right, bottom
    Color border_color{0.8f, 0.8f, 0.8f, 1.0f};
    float shadow_size = 0.0f;
    Color shadow_color{0, 0, 0, 0.6f};
    Vec2 shadow_offset{0.0f};
    float content_margin[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool empty = false;  // draws nothing; only its margins count

    static StyleBox flat(Color bg, float radius = 0.0f) {
        StyleBox s;
        s.bg = bg;
        s.corner_radius = radius;
        return s;
    }
    static StyleBox none() {
        StyleBox s;
        s.empty = true;
        return s;
    }
    StyleBox& set_border(float width, Color color) {
        for (float& w : border_width) w = width;
        border_color = color;
        return *this;
    }
    StyleBox& set_margins(float l, float t, float r, float b) {
        content_margin[0] = l;
        content_margin[1] = t;
        content_margin[2] = r;
        content_margin[3] = b;
        return *this;
    }
    StyleBox& set_margin_all(float m) { return set_margins(m, m, m, m); }

    float margin(Side s) const { return content_margin[s]; }
    Vec2 minimum_size() const {
        return {content_margin[0] + content_margin[2], content_margin[1] + content_margin[3]};
    }
    // The rectangle inside the margins.
    Rect2 content_rect(const Rect2& r) const {
        Vec2 p = r.position + Vec2(content_margin[0], content_margin[1]);
        return {p, glm::max(Vec2(0.0f), r.size - minimum_size())};
    }
    bool has_border() const {
        return border_width[0] > 0 || border_width[1] > 0 || border_width[2] > 0 || border_width[3] > 0;
    }
};

}  // namespace eng
