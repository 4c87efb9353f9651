#pragma once
// Internal: one walk over the tree gathering what a frame draws, with global
// transforms computed parent-first (not per node up the chain).
#include <vector>

#include "core/node.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/light.h"
#include "render/mesh_instance.h"
#include "render/render_target.h"
#include "render/screen_effect.h"

namespace eng {

struct WalkedInstance {
    GeometryInstance3D* node;
    Transform3D global;
};

struct WalkedLight {
    Light3D* node;
    Transform3D global;
};

struct WalkedCamera {
    Camera3D* node;
    Transform3D global;
    RenderTarget3D* view;  // null: the window
};

struct SceneWalk {
    std::vector<WalkedInstance> instances;
    std::vector<WalkedLight> lights;
    std::vector<WalkedCamera> cameras;
    std::vector<RenderTarget3D*> targets;
    std::vector<ScreenEffect*> effects;  // of the window's view, visible, in tree order
    WorldEnvironment* environment = nullptr;
    size_t node_count = 0;

    void run(Node* root);
    // The camera of a view: its current one, else its first.
    const WalkedCamera* camera_for(const RenderTarget3D* view) const;
};

}  // namespace eng
