#pragma once
// The city's bustle held away from one self-check try, then put back as it
// was: every vehicle that moves on its own parked out of the city and still,
// and whatever stands near the try's path (a standing vehicle, a walker, a
// career walker, a neighbour and the spot he talks from) moved out with it.
#include <vector>

#include "core/math.h"
#include "core/node3d.h"

namespace vq {

class main;
class car;

class street_hold {
public:
    explicit street_hold(main& m) : main_(m) {}

    // Holds what stands within `reach` of the segment a-b, and every moving vehicle;
    // `keep` (the try's own vehicle) and the player's stay. May be called again.
    void clear_along(const eng::Vec3& a, const eng::Vec3& b, float reach, const car* keep = nullptr);
    // Everything held goes back where it was, moving as it moved.
    void put_back();
    size_t held() const { return held_.size(); }

private:
    struct Held {
        eng::Weak<eng::Node3D> node;
        eng::Vec3 pos{0.0f};
        eng::Vec3 rot{0.0f};
        bool is_car = false;
        double speed = 0.0;
        eng::Vec3 velocity{0.0f};
        bool remote = false;
        int neighbour = -1;  // its index in the neighbours, whose talking spot moves with him
        eng::Vec3 spot{0.0f};
    };
    bool _holds(const eng::Node3D* n) const;
    eng::Vec3 _away();
    void _hold_car(car* c);
    void _hold_body(eng::Node3D* n, int neighbour = -1);

    main& main_;
    std::vector<Held> held_;
};

}  // namespace vq
