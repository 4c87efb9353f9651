#include "ui/basic.h"

#include <algorithm>
#include <cmath>

namespace eng {

void ColorRect::_draw(DrawList& dl) {
    dl.blend = blend;
    dl.rect(Rect2(Vec2(0.0f), size()), color_);
    dl.blend = BlendMode::Mix;
}

TextureRect::TextureRect(std::shared_ptr<Texture> tex, std::string name)
    : Control(std::move(name)), texture_(std::move(tex)) {
    mouse_filter = MouseFilter::Pass;
}

void TextureRect::set_texture(std::shared_ptr<Texture> t) {
    texture_ = std::move(t);
    update_minimum_size();
    queue_redraw();
}

Vec2 TextureRect::_minimum_size() const {
    if (!expand_to_texture || !texture_) return Vec2(0.0f);
    return {static_cast<float>(texture_->width()), static_cast<float>(texture_->height())};
}

void TextureRect::_draw(DrawList& dl) {
    if (!texture_) return;
    Vec2 ts(std::max(1, texture_->width()), std::max(1, texture_->height()));
    Vec2 s = size();
    Rect2 r(Vec2(0.0f), s);
    Rect2 uv(0, 0, 1, 1);
    switch (stretch) {
        case StretchMode::Scale: break;
        case StretchMode::KeepCentered: r = Rect2(glm::floor((s - ts) * 0.5f), ts); break;
        case StretchMode::KeepAspect:
        case StretchMode::KeepAspectCentered: {
            float k = std::min(s.x / ts.x, s.y / ts.y);
            Vec2 d = ts * k;
            r = Rect2(stretch == StretchMode::KeepAspect ? Vec2(0.0f) : glm::floor((s - d) * 0.5f), d);
            break;
        }
        case StretchMode::KeepAspectCovered: {
            float k = std::max(s.x / ts.x, s.y / ts.y);
            Vec2 shown = s / (ts * k);  // fraction of the texture in view
            uv = Rect2((Vec2(1.0f) - shown) * 0.5f, shown);
            break;
        }
    }
    if (flip_h) {
        uv.position.x += uv.size.x;
        uv.size.x = -uv.size.x;
    }
    if (flip_v) {
        uv.position.y += uv.size.y;
        uv.size.y = -uv.size.y;
    }
    dl.blend = blend;
    dl.texture_rect(texture_, r, Color(1, 1, 1, 1), uv);
    dl.blend = BlendMode::Mix;
}

Vec2 Separator::_minimum_size() const {
    float sep = get_constant("separation", 4.0f);
    return vertical_ ? Vec2(sep, 0.0f) : Vec2(0.0f, sep);
}

void Separator::_draw(DrawList& dl) {
    float t = get_constant("thickness", 1.0f);
    Color c = get_color("color", Color(1, 1, 1, 0.15f));
    if (vertical_)
        dl.rect(Rect2(std::floor((size().x - t) * 0.5f), 0.0f, t, size().y), c);
    else
        dl.rect(Rect2(0.0f, std::floor((size().y - t) * 0.5f), size().x, t), c);
}

}  // namespace eng
