#pragma once
// Text standing in the world (signs, names over places). Readable from +z
// unless it turns toward the camera.
#include <string>
#include <vector>

#include "render/mesh_instance.h"
#include "text/font.h"

namespace eng {

enum class Billboard : uint8_t { Disabled, Enabled, FixedY };

class Label3D : public GeometryInstance3D {
public:
    Label3D() { cast_shadow = false; }
    explicit Label3D(std::string t) : Label3D() { text = std::move(t); }

    std::string text;
    int font_size = 32;           // pixels of the glyph pictures
    float pixel_size = 0.005f;    // metres per pixel
    bool fixed_size = false;      // keeps one screen pixel per glyph pixel at any distance
    int outline_size = 12;        // pixels around each glyph (0: none)
    Color modulate{1, 1, 1, 1};
    Color outline_modulate{0, 0, 0, 1};
    Billboard billboard = Billboard::Disabled;
    bool double_sided = true;
    bool no_depth_test = false;
    TextAlign horizontal_alignment = TextAlign::Center;
    float width = 0.0f;           // wrap width in pixels (0: no wrapping)
    std::vector<std::string> font_families{"Roboto", "DejaVu Sans"};
    int font_weight = 700;
    bool italic = false;          // an italic face of the families, else the upright one
    bool shaded = false;          // lit by the scene's lights like any surface
    int render_priority = 0;
};

}  // namespace eng
