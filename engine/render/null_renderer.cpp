/*
 * Each draw walks the tree, counts its nodes, credits the enabled off-screen targets with a frame
 * and measures the time since the previous draw.
 */
#include <chrono>

#include "render/renderer.h"
#include "render/scene_walk.h"

namespace eng {

namespace {
// Keeps the tree working with no display: walks it for the figures, draws nothing.
class NullRenderer final : public Renderer {
public:
    bool is_null() const override { return true; }

    void draw(SceneTree& tree) override {
        auto now = std::chrono::steady_clock::now();
        walk_.run(tree.root());
        stats_ = {};
        stats_.node_count = walk_.node_count;
        // Crediting a frame turns a Once target to Disabled, so it is counted here one time and
        // then skipped.
        for (auto* t : walk_.targets)
            if (t->update != TargetUpdate::Disabled) t->note_drawn();
        // The first draw has no earlier time to measure from, so its frame time and fps stay 0.
        // Later, a gap of 20 ms gives 50 fps.
        if (last_.time_since_epoch().count() != 0) {
            stats_.frame_time_ms = std::chrono::duration<double, std::milli>(now - last_).count();
            stats_.fps = stats_.frame_time_ms > 0 ? 1000.0 / stats_.frame_time_ms : 0.0;
        }
        last_ = now;
    }
    std::optional<Image> capture() override { return std::nullopt; }
    std::optional<Image> capture_target(const RenderTarget3D&) override { return std::nullopt; }

private:
    SceneWalk walk_;
    std::chrono::steady_clock::time_point last_{};
};
}  // namespace

std::unique_ptr<Renderer> Renderer::create_null() { return std::make_unique<NullRenderer>(); }

}  // namespace eng
