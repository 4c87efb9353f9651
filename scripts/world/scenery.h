#pragma once
// The backdrop around the city: the port with its containers, cranes and ship,
// the lighthouse and its beam, the elevated highway and its cars, gulls, an
// airliner now and then, the club's searchlights, a rainbow after rain and
// fireworks over the sea. No colliders (the coast gives the quay and the rock
// theirs), no gameplay, nothing saved.
#include <array>
#include <memory>
#include <vector>

#include "career/mega.h"
#include "core/math.h"
#include "core/node.h"
#include "core/node3d.h"

namespace eng {
class Mesh;
class StandardMaterial;
class Material;
class Particles3D;
class OmniLight3D;
}  // namespace eng

namespace vq {

class main;
class city;

class scenery : public eng::Node3D, public firework_source {
public:
    scenery() : eng::Node3D("Scenery") {}

    // The build's own generators, so it never moves the world's sequence of draws.
    static constexpr uint64_t PORT_SEED = 31;
    static constexpr uint64_t HIGHWAY_SEED = 5;
    static constexpr uint64_t GULL_SEED = 12;
    static constexpr int HW_CARS = 28;
    static constexpr int GULLS = 14;
    static constexpr float HW_Z = -46.0f;
    static constexpr float HW_Y = 14.0f;
    static constexpr float FW_HEAR = 600.0f;
    static constexpr float RAINBOW_MAX = 0.16f;
    static constexpr double RAINBOW_AFTER = 70.0;

    vq::main* main = nullptr;
    eng::Weak<vq::city> city;
    float size = 574.0f;

    struct HwCar {
        eng::Node3D* node = nullptr;  // a child of ours
        float speed = 0.0f;           // signed, along x
        float x_start = 0.0f;
        float x_end = 0.0f;
    };
    std::vector<HwCar> hw_cars;

    struct Wing {
        eng::Node3D* pivot = nullptr;
        float side = 1.0f;
    };
    struct Gull {
        eng::Node3D* node = nullptr;
        eng::Vec3 centre{0.0f};
        float radius = 0.0f;
        float phase = 0.0f;
        std::array<Wing, 2> wings{};
        float speed = 0.0f;  // rad/s
    };
    std::vector<Gull> gulls;

    eng::Node3D* plane = nullptr;
    eng::Vec3 plane_dir{1.0f, 0.0f, 0.0f};
    double plane_t = 20.0;
    std::array<eng::Node3D*, 3> plane_lights{};  // left, right, belly

    eng::Node3D* beacon = nullptr;
    std::shared_ptr<eng::StandardMaterial> lh_lamp;

    double blink_t = 0.0;

    struct Beam {
        eng::Node3D* pivot = nullptr;
        float phase = 0.0f;
    };
    std::vector<Beam> beams;

    double fw_t = 8.0;

    eng::Node3D* rainbow = nullptr;
    std::vector<std::shared_ptr<eng::StandardMaterial>> rainbow_mats;
    float rainbow_a = 0.0f;
    bool was_raining = false;
    double rainbow_t = 0.0;

    // A burst in the sky and its flash, freed by the frame step.
    struct Burst {
        eng::Weak<eng::Particles3D> sparks;
        eng::Weak<eng::OmniLight3D> flash;
        double age = 0.0;
    };
    std::vector<Burst> bursts;

    void build();
    void _port();
    void _lighthouse();
    void _highway();
    void _gulls();
    void _plane();
    void _searchlights();
    void _rainbow();

    eng::Node3D* _box(const eng::Vec3& sz, const eng::Vec3& pos, std::shared_ptr<eng::Material> m,
                      eng::Node3D* parent = nullptr, bool shadow = true);
    eng::Node3D* _multi(const std::vector<eng::Transform3D>& xf, const eng::Vec3& sz,
                        std::shared_ptr<eng::Material> m);

    // The frame step; the tree calls it through _process.
    void step(double delta);
    void _night_show(double delta, bool night);
    void _start_plane();
    void _firework(const eng::Vec3& pos) override;

    bool _night() const;
    bool _raining() const;

    void _process(double delta) override { step(delta); }

private:
    eng::Node3D* _mesh(std::shared_ptr<eng::Mesh> mesh, const eng::Vec3& pos, std::shared_ptr<eng::Material> m,
                       eng::Node3D* parent, bool shadow);
    void _age_bursts(double delta);
};

}  // namespace vq
