/*
 * Keeps a picture as one block of bytes, four per pixel, row after row with no padding, and draws
 * on, filters, loads and saves it. A channel's byte sits at (y * width + x) * 4 + channel, a
 * layout the methods share. Colours are turned into bytes by to_byte, while blit and half_size
 * work on the bytes themselves.
 */
#include "render/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace eng {

// Negative sizes become 0, giving an empty image. width_ and height_ are declared before pixels_,
// so they are ready when its size is worked out.
Image::Image(int width, int height, const Color& fill_color)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) {
    fill(fill_color);
}

Color Image::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color(0, 0, 0, 0);
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}

void Image::set_pixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = to_byte(c.r);
    p[1] = to_byte(c.g);
    p[2] = to_byte(c.b);
    p[3] = to_byte(c.a);
}

void Image::fill(const Color& c) { fill_rect(0, 0, width_, height_, c); }

void Image::fill_rect(int x, int y, int w, int h, const Color& c) {
    const uint8_t b[4] = {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)};
    // Clipping comes first; a rectangle wholly outside leaves an empty range and draws nothing.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) std::copy(b, b + 4, &pixels_[(static_cast<size_t>(yy) * width_ + xx) * 4]);
}

void Image::blit(const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height_; ++sy) {
        int dy = y + sy;
        if (dy < 0 || dy >= height_) continue;
        for (int sx = 0; sx < src.width_; ++sx) {
            int dx = x + sx;
            if (dx < 0 || dx >= width_) continue;
            // Replaces all four bytes, alpha included; nothing is blended.
            const uint8_t* s = &src.pixels_[(static_cast<size_t>(sy) * src.width_ + sx) * 4];
            std::copy(s, s + 4, &pixels_[(static_cast<size_t>(dy) * width_ + dx) * 4]);
        }
    }
}

void Image::flip_vertical() {
    size_t row = static_cast<size_t>(width_) * 4;
    // Stops at the middle, or each pair would be swapped back; with 5 rows, row 2 stays in place.
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(pixels_.begin() + y * row, pixels_.begin() + (y + 1) * row,
                         pixels_.begin() + (height_ - 1 - y) * row);
}

Image Image::half_size() const {
    int w = std::max(1, width_ / 2), h = std::max(1, height_ / 2);
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0, n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp serves sides of one pixel, where both samples read the same
                        // line. An odd side loses its last line: 5 columns give 2, taken from
                        // columns 0 to 3.
                        int sx = std::min(width_ - 1, x * 2 + dx), sy = std::min(height_ - 1, y * 2 + dy);
                        sum += pixels_[(static_cast<size_t>(sy) * width_ + sx) * 4 + c];
                        ++n;
                    }
                // Adding half of n rounds to nearest: a sum of 10 gives (10 + 2) / 4 = 3.
                out.pixels_[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + n / 2) / n);
            }
    return out;
}

Image Image::to_normal_map(float strength) const {
    Image out(width_, height_);
    if (empty()) return out;
    auto height_at = [&](int x, int y) {
        // The second modulo handles negatives: x = -1 in a width of 4 gives (-1 + 4) % 4 = 3.
        x = (x % width_ + width_) % width_;
        y = (y % height_ + height_) % height_;
        return pixels_[(static_cast<size_t>(y) * width_ + x) * 4] / 255.0f;
    };
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            float dx = (height_at(x + 1, y) - height_at(x - 1, y)) * 0.5f * strength;
            float dy = (height_at(x, y + 1) - height_at(x, y - 1)) * 0.5f * strength;
            // Level ground gives (0, 0, 1), stored as bytes 128, 128, 255.
            Vec3 n = glm::normalize(Vec3(-dx, -dy, 1.0f));
            out.set_pixel(x, y, Color(n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1.0f));
        }
    return out;
}

std::string Image::save_png(const std::string& path) const {
    if (empty()) return "la imagen está vacía";
    if (!stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4))
        return "no se pudo escribir " + path;
    return {};
}

std::optional<Image> Image::load(const std::string& path, std::string* error) {
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes the decoder expand the picture to RGBA; n, the count in the
    // file, isn't needed.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        if (error) *error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
        return std::nullopt;
    }
    Image img;
    img.width_ = w;
    img.height_ = h;
    img.pixels_.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return img;
}

}  // namespace eng
