// A game root on a flat test ground high above the city, where nothing else stands,
// with the local player far away: the set-up of the driving and AI suites.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/scene_tree.h"
#include "os/files.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "root/main.h"
#include "world/city.h"

namespace vqtest {

// The top of the test ground: a 400 m box centred over city position (300, 300).
constexpr float kGroundTop = 500.5f;

template <class Root = vq::main>
class TestGround : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vq_ground_XXXXXX";
        dir_ = mkdtemp(tmpl);
        eng::set_user_data_dir(dir_);
        before_root();
        auto g = std::make_unique<Root>();
        m = g.get();
        tree.root()->add_child(std::move(g));
        auto ground = std::make_unique<eng::StaticBody3D>(
            m->city->world(), std::vector<eng::Shape>{eng::Shape::box({400, 1, 400})});
        ground->set_position({300, kGroundTop - 0.5f, 300});
        m->add_child(std::move(ground));
        auto p = std::make_unique<vq::player>();
        p->main = m;
        me = static_cast<vq::player*>(m->add_child(std::move(p)));
        m->player = me;
        me->set_global_position({1300.0f, kGroundTop - 0.1f, 1300.0f});
    }
    void TearDown() override {
        tree.root()->remove_child(m).reset();
        eng::set_user_data_dir("");
        eng::remove_path(dir_, true);
    }
    // Runs before the root is made (seeding, say).
    virtual void before_root() {}

    // A solid box of the given size centred at `at`.
    void solid(const eng::Vec3& size, const eng::Vec3& at) {
        auto w = std::make_unique<eng::StaticBody3D>(m->city->world(), std::vector<eng::Shape>{eng::Shape::box(size)});
        w->set_position(at);
        m->add_child(std::move(w));
    }
    void steps(int n, double frame = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) loop.step(frame);
    }

    eng::SceneTree tree;
    eng::MainLoop loop{tree};
    Root* m = nullptr;
    vq::player* me = nullptr;
    std::string dir_;
};

}  // namespace vqtest
