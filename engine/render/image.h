#pragma once
// RGBA8 pictures made in code (facades, noise, gradients, glyph atlases) and
// read back from drawn frames.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math.h"

namespace eng {

class Image {
public:
    Image() = default;
    Image(int width, int height, const Color& fill = Color(0, 0, 0, 0));

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // Out-of-range reads give transparent black; out-of-range writes are ignored.
    Color get_pixel(int x, int y) const;
    void set_pixel(int x, int y, const Color& c);
    void fill(const Color& c);
    void fill_rect(int x, int y, int w, int h, const Color& c);
    // Copies src into this image with its top-left corner at (x, y), clipped.
    void blit(const Image& src, int x, int y);

    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    const std::vector<uint8_t>& bytes() const { return pixels_; }

    // Flips rows (read-back pictures come bottom-up).
    void flip_vertical();
    // Half-size copy, box filtered (one mip level down).
    Image half_size() const;
    // A normal map from the red channel taken as height; wraps at the edges so
    // seamless pictures stay seamless.
    Image to_normal_map(float strength) const;

    // Error text, empty on success.
    std::string save_png(const std::string& path) const;
    // Empty when the file is missing or not a picture; the reason goes to *error.
    static std::optional<Image> load(const std::string& path, std::string* error = nullptr);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

inline uint8_t to_byte(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace eng
