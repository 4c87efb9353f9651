#pragma once
// A full-screen pass over the window's 3D picture, before the interface (the
// post-processing look). Its shader file has "#pragma screen" and reads the
// picture from u_screen at s.screen_uv; effects run in tree order.
#include <memory>

#include "core/node.h"
#include "render/material.h"

namespace eng {

class ScreenEffect : public Node {
public:
    ScreenEffect() = default;
    explicit ScreenEffect(std::shared_ptr<ShaderMaterial> m) : material(std::move(m)) {}

    std::shared_ptr<ShaderMaterial> material;
    bool visible = true;
};

}  // namespace eng
