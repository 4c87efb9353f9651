/*
 * Flattens the tree into lists for one frame in a single depth-first pass. Global transform,
 * visibility and the enclosing off-screen view are handed down from parent to child. The lists
 * hold plain node pointers, so run() must be called again after nodes are removed and before the
 * lists are used.
 */
#include "render/scene_walk.h"

namespace eng {

namespace {
void walk(SceneWalk& w, Node* n, const Transform3D& parent, bool visible, RenderTarget3D* view) {
    ++w.node_count;
    Transform3D g = parent;
    if (auto* n3 = dynamic_cast<Node3D*>(n)) {
        g = parent * n3->transform();
        visible = visible && n3->visible();
        if (visible) {
            if (auto* gi = dynamic_cast<GeometryInstance3D*>(n))
                w.instances.push_back({gi, g});
            else if (auto* l = dynamic_cast<Light3D*>(n))
                w.lights.push_back({l, g});
        }
        // Cameras are listed even when hidden, unlike geometry and lights.
        if (auto* c = dynamic_cast<Camera3D*>(n)) w.cameras.push_back({c, g, view});
    } else if (auto* t = dynamic_cast<RenderTarget3D*>(n)) {
        w.targets.push_back(t);
        view = t;
    } else if (auto* fx = dynamic_cast<ScreenEffect*>(n)) {
        if (fx->visible && fx->material && !view) w.effects.push_back(fx);
    } else if (!w.environment) {
        // The first WorldEnvironment met in tree order wins and later ones are ignored.
        if (auto* e = dynamic_cast<WorldEnvironment*>(n)) w.environment = e;
    }
    for (auto& c : n->children()) walk(w, c.get(), g, visible, view);
}
}  // namespace

void SceneWalk::run(Node* root) {
    instances.clear();
    lights.clear();
    cameras.clear();
    targets.clear();
    effects.clear();
    environment = nullptr;
    node_count = 0;
    if (root) walk(*this, root, Transform3D(), true, nullptr);
}

// The answer points into the cameras list, so it is good only until the next run().
const WalkedCamera* SceneWalk::camera_for(const RenderTarget3D* view) const {
    const WalkedCamera* first = nullptr;
    for (auto& c : cameras) {
        if (c.view != view) continue;
        if (c.node->current()) return &c;
        if (!first) first = &c;
    }
    return first;
}

}  // namespace eng
