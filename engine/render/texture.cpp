/*
 * Samples colour ramps and paints them into images and textures. Sampling walks the stops in order
 * and relies on them being sorted, which add() maintains; stops supplied any other way must
 * already be in order.
 */
#include "render/texture.h"

#include <algorithm>
#include <cmath>

namespace eng {

// The stable sort keeps stops with equal offsets in the order they were added, which makes a hard
// colour edge.
void Gradient::add(float offset, const Color& c) {
    stops.emplace_back(offset, c);
    std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
}

Color Gradient::sample(float t) const {
    if (stops.empty()) return Color(0, 0, 0, 1);
    // Outside the stops the end colours hold; an empty ramp is opaque black.
    if (t <= stops.front().first) return stops.front().second;
    if (t >= stops.back().first) return stops.back().second;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const auto& [o0, c0] = stops[i - 1];
            const auto& [o1, c1] = stops[i];
            // Between stops at 0.2 and 0.6, t = 0.3 gives f = 0.25.
            float f = o1 > o0 ? (t - o0) / (o1 - o0) : 1.0f;
            return Color(lerpf(c0.r, c1.r, f), lerpf(c0.g, c1.g, f), lerpf(c0.b, c1.b, f), lerpf(c0.a, c1.a, f));
        }
    }
    return stops.back().second;
}

Image gradient_image(const Gradient& g, int width, int height, GradientFill fill, Vec2 from, Vec2 to) {
    Image img(width, height);
    Vec2 d = to - from;
    float len2 = glm::dot(d, d);
    float radius = std::sqrt(len2);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Samples at pixel centres: a width of 4 gives 0.125, 0.375, 0.625, 0.875.
            Vec2 p((x + 0.5f) / static_cast<float>(width), (y + 0.5f) / static_cast<float>(height));
            float t = 0.0f;
            if (fill == GradientFill::Linear)
                t = len2 > 0 ? glm::dot(p - from, d) / len2 : 0.0f;
            else
                t = radius > 0 ? glm::length(p - from) / radius : 0.0f;
            img.set_pixel(x, y, g.sample(t));
        }
    return img;
}

std::shared_ptr<Texture> make_gradient_texture(const Gradient& g, int width, int height, GradientFill fill,
                                               Vec2 from, Vec2 to) {
    auto tex = Texture::from_image(gradient_image(g, width, height, fill, from, to), false);
    // Without this, filtering would mix opposite edges.
    tex->repeat = false;
    return tex;
}

}  // namespace eng
