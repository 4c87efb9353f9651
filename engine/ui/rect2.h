/*
 * Holds a position and a size and derives edges, hit tests and overlaps from them.
 */
#pragma once
// Axis-aligned rectangles in pixels, y down.
#include <algorithm>

#include "core/math.h"

namespace eng {

struct Rect2 {
    Vec2 position{0.0f};
    Vec2 size{0.0f};

    constexpr Rect2() = default;
    constexpr Rect2(Vec2 p, Vec2 s) : position(p), size(s) {}
    constexpr Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

    Vec2 end() const { return position + size; }
    Vec2 center() const { return position + size * 0.5f; }
    // The right and bottom edges are outside, so rectangles side by side never both hold a point.
    bool has_point(Vec2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
    }
    Rect2 grown(float by) const { return {position - Vec2(by), size + Vec2(2 * by)}; }
    Rect2 intersection(const Rect2& o) const {
        Vec2 a = glm::max(position, o.position), b = glm::min(end(), o.end());
        // Rectangles that don't overlap give size zero, not a negative one.
        return {a, glm::max(b - a, Vec2(0.0f))};
    }
    bool operator==(const Rect2&) const = default;
};

}  // namespace eng
