#pragma once
// Textures: shared objects over an Image, uploaded by the backend on first use.
#include <memory>
#include <utility>
#include <vector>

#include "render/gpu_slot.h"
#include "render/image.h"

namespace eng {

enum class TextureFilter : uint8_t { Nearest, Linear };

class Texture {
public:
    Texture() = default;
    explicit Texture(Image image, bool with_mipmaps = true) : mipmaps(with_mipmaps), image_(std::move(image)) {}
    static std::shared_ptr<Texture> from_image(Image image, bool mipmaps = true) {
        return std::make_shared<Texture>(std::move(image), mipmaps);
    }

    const Image& image() const { return image_; }
    // Replaces the picture; the backend uploads it again.
    void set_image(Image image) {
        image_ = std::move(image);
        ++version_;
    }
    // Call after editing pixels through mutable_image().
    Image& mutable_image() { return image_; }
    void mark_changed() { ++version_; }

    int width() const { return target_ ? target_size_.x : image_.width(); }
    int height() const { return target_ ? target_size_.y : image_.height(); }
    uint64_t version() const { return version_; }
    // True for the picture of an off-screen target (drawn by the backend, no Image).
    bool is_render_target() const { return target_; }

    bool mipmaps = true;
    float anisotropy = 1.0f;  // 1 = off; 16 is the usual top
    TextureFilter filter = TextureFilter::Linear;
    bool repeat = true;

    mutable GpuSlot gpu;

private:
    friend class RenderTarget3D;
    Image image_;
    uint64_t version_ = 1;
    bool target_ = false;
    glm::ivec2 target_size_{0};
};

// A colour ramp: stops sorted by offset, sampled linearly between them.
struct Gradient {
    std::vector<std::pair<float, Color>> stops;  // offset 0..1, colour

    Gradient() = default;
    Gradient(std::initializer_list<std::pair<float, Color>> s) : stops(s) {}
    void add(float offset, const Color& c);
    Color sample(float t) const;
};

enum class GradientFill : uint8_t { Linear, Radial };

// A picture of the gradient: linear from `from` to `to` (0..1 across the
// picture), or radial with `from` as centre and the distance to `to` as radius.
Image gradient_image(const Gradient& g, int width, int height, GradientFill fill = GradientFill::Linear,
                     Vec2 from = Vec2(0.0f, 0.0f), Vec2 to = Vec2(1.0f, 0.0f));
std::shared_ptr<Texture> make_gradient_texture(const Gradient& g, int width, int height,
                                               GradientFill fill = GradientFill::Linear,
                                               Vec2 from = Vec2(0.0f, 0.0f), Vec2 to = Vec2(1.0f, 0.0f));

}  // namespace eng
