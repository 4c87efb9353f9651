#pragma once
// Skeletal clips and the player that poses one skeleton with them: looping or
// played once, a speed, and short blends from one clip to the next.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "render/skinned_mesh.h"

namespace eng {

// Keys of one bone; a component without keys keeps the bone's rest value.
struct AnimationTrack {
    std::string bone;
    std::vector<float> position_times;
    std::vector<Vec3> positions;
    std::vector<float> rotation_times;
    std::vector<Quat> rotations;
    std::vector<float> scale_times;
    std::vector<Vec3> scales;
};

struct Animation {
    std::string name;
    double length = 0.0;  // seconds
    bool loop = false;
    std::vector<AnimationTrack> tracks;

    // The track's pose at time t (seconds), starting from `rest`.
    static BonePose sample(const AnimationTrack& track, double t, const BonePose& rest);
};

// Clips under the names the game plays them by; shared by every player.
struct AnimationLibrary {
    std::map<std::string, std::shared_ptr<const Animation>, std::less<>> clips;

    const Animation* find(const std::string& name) const;
};

class AnimationPlayer : public Node {
public:
    static constexpr double kDefaultBlend = 0.15;

    AnimationPlayer() = default;

    void set_skeleton(Skeleton3D* s) { skeleton_ = s; }
    Skeleton3D* skeleton() const { return skeleton_.get(); }
    void set_library(std::shared_ptr<const AnimationLibrary> lib) { library_ = std::move(lib); }
    const AnimationLibrary* library() const { return library_.get(); }

    // Starts a clip from its beginning, blended from the pose playing now over
    // `blend` seconds. An unknown name changes nothing.
    bool play(const std::string& name, double blend = kDefaultBlend);
    void stop();

    // Multiplies the clock of every clip (0 freezes the pose).
    double speed_scale = 1.0;

    const std::string& current_animation() const { return current_.name; }
    double position() const { return current_.time; }
    // False once a clip played once has reached its end (its last pose stays).
    bool is_playing() const { return current_.clip && current_.running; }
    bool is_blending() const { return previous_.clip && blend_left_ > 0.0; }

    // Moves the clocks and poses the skeleton.
    void advance(double delta);
    void _process(double delta) override { advance(delta); }

private:
    struct State {
        std::string name;
        const Animation* clip = nullptr;
        std::shared_ptr<const AnimationLibrary> keep;
        std::vector<int> bones;  // track to skeleton bone
        double time = 0.0;
        bool running = false;
    };
    void bind(State& s) const;
    void step(State& s, double dt) const;
    void pose_of(const State& s, std::vector<BonePose>& out) const;

    Weak<Skeleton3D> skeleton_;
    std::shared_ptr<const AnimationLibrary> library_;
    State current_, previous_;
    double blend_total_ = 0.0, blend_left_ = 0.0;
    std::vector<BonePose> a_, b_;
};

}  // namespace eng
