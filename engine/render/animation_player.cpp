#include "render/animation_player.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Index of the key at or before t, and the blend toward the next one.
template <class T>
T sample_keys(const std::vector<float>& times, const std::vector<T>& values, double t,
              T (*mix)(const T&, const T&, float)) {
    size_t n = std::min(times.size(), values.size());
    // Compare in the keys' own precision: a double time just past the last float key
    // must not slip between the end checks (and a NaN time reads as the start).
    const float tf = static_cast<float>(t);
    if (n == 1 || !(tf > times[0])) return values[0];
    if (tf >= times[n - 1]) return values[n - 1];
    auto it = std::upper_bound(times.begin(), times.begin() + static_cast<long>(n), tf);
    // Keys from a file may be out of order: stay inside the list whatever the search says.
    size_t hi = std::clamp<size_t>(static_cast<size_t>(it - times.begin()), 1, n - 1), lo = hi - 1;
    float span = times[hi] - times[lo];
    float k = span > 0.0f ? std::clamp((tf - times[lo]) / span, 0.0f, 1.0f) : 0.0f;
    return mix(values[lo], values[hi], k);
}
Vec3 mix_vec(const Vec3& a, const Vec3& b, float k) { return a + (b - a) * k; }
Quat mix_quat(const Quat& a, const Quat& b, float k) { return glm::slerp(a, b, k); }
}  // namespace

BonePose Animation::sample(const AnimationTrack& tr, double t, const BonePose& rest) {
    BonePose p = rest;
    if (!tr.positions.empty() && !tr.position_times.empty())
        p.position = sample_keys<Vec3>(tr.position_times, tr.positions, t, mix_vec);
    if (!tr.rotations.empty() && !tr.rotation_times.empty())
        p.rotation = glm::normalize(sample_keys<Quat>(tr.rotation_times, tr.rotations, t, mix_quat));
    if (!tr.scales.empty() && !tr.scale_times.empty()) p.scale = sample_keys<Vec3>(tr.scale_times, tr.scales, t, mix_vec);
    return p;
}

const Animation* AnimationLibrary::find(const std::string& name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second.get();
}

void AnimationPlayer::bind(State& s) const {
    s.bones.clear();
    Skeleton3D* sk = skeleton_.get();
    if (!s.clip || !sk) return;
    for (const auto& tr : s.clip->tracks) s.bones.push_back(sk->find_bone(tr.bone));
}

bool AnimationPlayer::play(const std::string& name, double blend) {
    const Animation* clip = library_ ? library_->find(name) : nullptr;
    if (!clip) return false;
    if (current_.clip && blend > 0.0) {
        previous_ = current_;
        blend_total_ = blend_left_ = blend;
    } else {
        previous_ = State();
        blend_total_ = blend_left_ = 0.0;
    }
    current_ = State();
    current_.name = name;
    current_.clip = clip;
    current_.keep = library_;
    current_.running = true;
    bind(current_);
    // The first pose shows at once, before the next frame's step.
    advance(0.0);
    return true;
}

void AnimationPlayer::stop() {
    current_.running = false;
    previous_ = State();
    blend_left_ = 0.0;
}

void AnimationPlayer::step(State& s, double dt) const {
    if (!s.clip || !s.running) return;
    s.time += dt;
    double len = s.clip->length;
    if (len <= 0.0) {
        s.time = 0.0;
        return;
    }
    if (s.clip->loop) {
        s.time = std::fmod(s.time, len);
        if (s.time < 0.0) s.time += len;
    } else if (s.time >= len) {
        s.time = len;
        s.running = false;
    } else if (s.time < 0.0) {
        s.time = 0.0;
    }
}

void AnimationPlayer::pose_of(const State& s, std::vector<BonePose>& out) const {
    Skeleton3D* sk = skeleton_.get();
    out.resize(sk->bone_count());
    for (size_t i = 0; i < out.size(); ++i) out[i] = sk->bone_rest(static_cast<int>(i));
    if (!s.clip) return;
    for (size_t t = 0; t < s.clip->tracks.size() && t < s.bones.size(); ++t) {
        int b = s.bones[t];
        if (b < 0) continue;
        out[static_cast<size_t>(b)] = Animation::sample(s.clip->tracks[t], s.time, out[static_cast<size_t>(b)]);
    }
}

void AnimationPlayer::advance(double delta) {
    Skeleton3D* sk = skeleton_.get();
    if (!sk || !current_.clip) return;
    double dt = delta * speed_scale;
    step(current_, dt);
    float k = 1.0f;
    if (previous_.clip && blend_left_ > 0.0) {
        step(previous_, dt);
        // Blends count the player's own clock, so a frozen player stays mid-blend.
        blend_left_ = std::max(0.0, blend_left_ - std::fabs(dt));
        k = blend_total_ > 0.0 ? static_cast<float>(1.0 - blend_left_ / blend_total_) : 1.0f;
        if (blend_left_ <= 0.0) previous_ = State();
    }
    pose_of(current_, a_);
    if (previous_.clip && k < 1.0f) {
        pose_of(previous_, b_);
        for (size_t i = 0; i < a_.size(); ++i) a_[i] = BonePose::blend(b_[i], a_[i], k);
    }
    for (size_t i = 0; i < a_.size(); ++i) sk->set_bone_pose(static_cast<int>(i), a_[i]);
    sk->refresh();
}

}  // namespace eng
