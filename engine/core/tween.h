#pragma once
// Tweens: any value moved over time through a setter. Steps run one after the
// other; parallel() lets the next step run beside the previous one. A tween
// counts game time unless it ignores the time scale, and a tween bound to a
// node dies with it.
//
//   auto tw = tree()->create_tween(this);
//   tw->tween_property([&] { return alpha; }, [&](float a) { alpha = a; }, 0.0f, 0.3, Ease::QuadOut)
//      .parallel().tween_value([&](Vec3 s) { set_scale(s); }, Vec3(1.2f), Vec3(1), 0.3)
//      .tween_interval(0.5)
//      .tween_callback([&] { queue_free(); });
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/ease.h"
#include "core/math.h"
#include "core/node.h"

namespace eng {

template <class T>
T tween_lerp(const T& a, const T& b, double k) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(std::lround(static_cast<double>(a) + (static_cast<double>(b) - a) * k));
    else if constexpr (std::is_arithmetic_v<T>)
        return static_cast<T>(a + (b - a) * k);
    else
        return a + (b - a) * static_cast<float>(k);  // glm vectors
}
inline Color tween_lerp(const Color& a, const Color& b, double k) {
    auto f = static_cast<float>(k);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

class Tween {
public:
    Tween() = default;

    // Moves a value from `from` to `to` through `set`.
    template <class T, class Set>
    Tween& tween_value(Set set, T from, T to, double duration, Ease curve = Ease::Linear) {
        Step s = make_step(duration, curve);
        s.apply = [set = std::move(set), from, to](double k) { set(tween_lerp(from, to, k)); };
        return add(std::move(s));
    }
    // Moves a value from what `get` reads when the step starts to `to`.
    template <class Get, class Set, class T>
    Tween& tween_property(Get get, Set set, T to, double duration, Ease curve = Ease::Linear) {
        Step s = make_step(duration, curve);
        auto from = std::make_shared<T>(to);
        s.on_start = [get = std::move(get), from] { *from = static_cast<T>(get()); };
        s.apply = [set = std::move(set), from, to](double k) { set(tween_lerp(*from, to, k)); };
        return add(std::move(s));
    }
    Tween& tween_interval(double seconds);
    Tween& tween_callback(std::function<void()> fn);

    // Start delay of the step added last.
    Tween& delay(double seconds);
    // The next step runs beside the one added last.
    Tween& parallel();
    // While on, every step runs beside the previous one.
    Tween& set_parallel(bool on = true);
    // The next step starts after everything before it, even while parallel is on.
    Tween& chain();

    Tween& set_ignore_time_scale(bool on = true);
    bool ignores_time_scale() const { return ignore_time_scale_; }
    // The tween dies (no more setter calls) when this node is freed.
    Tween& bind(const Node* node);
    Tween& on_finished(std::function<void()> fn);

    // Stops at once: no setter or callback runs after this.
    void kill() { killed_ = true; }
    bool is_running() const { return !killed_ && !finished_; }
    bool finished() const { return finished_; }
    double elapsed() const { return elapsed_; }
    // Sum of the groups' lengths.
    double total_duration() const;

    // Moves the tween by dt; false once it has finished or died.
    bool advance(double dt);

private:
    struct Step {
        double delay = 0.0;
        double duration = 0.0;
        Ease curve = Ease::Linear;
        std::function<void()> on_start;
        std::function<void(double)> apply;
        std::function<void()> call;
        bool started = false;
        bool done = false;
    };
    struct Group {
        std::vector<Step> steps;
        double length() const;
    };
    static Step make_step(double duration, Ease curve) {
        Step s;
        s.duration = duration > 0.0 ? duration : 0.0;
        s.curve = curve;
        return s;
    }
    Tween& add(Step s);
    bool alive() const;
    // Runs the steps of a group at local time t; true when the group is over.
    bool run_group(Group& g, double t);

    std::vector<Group> groups_;
    size_t current_ = 0;
    double group_time_ = 0.0;
    double elapsed_ = 0.0;
    bool next_parallel_ = false;
    bool parallel_mode_ = false;
    bool force_new_ = false;
    bool ignore_time_scale_ = false;
    bool bound_ = false;
    NodeHandle node_;
    bool killed_ = false;
    bool finished_ = false;
    std::vector<std::function<void()>> finished_callbacks_;
};

class TweenList {
public:
    std::shared_ptr<Tween> create(const Node* bound = nullptr);
    // Tweens made during the advance start at the next one.
    void advance(double game_delta, double real_delta);
    size_t size() const { return tweens_.size(); }
    void clear() { tweens_.clear(); }

private:
    std::vector<std::shared_ptr<Tween>> tweens_;
};

}  // namespace eng
