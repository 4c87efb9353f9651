#pragma once
// A solo game made ready for a picture: no intro camera, no start menu, no banners or bars.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "interface/hud.h"
#include "interface/menu.h"
#include "render/camera.h"
#include "render/image.h"
#include "render/label3d.h"
#include "render/renderer.h"
#include "root/game_fixture.h"
#include "support/offscreen_gl.h"
#include "vehicles/car.h"
#include "world/life.h"

namespace vqtest {

// Returns the start error; on success the street is what the next frame draws.
inline std::string start_picture_game(Game& g) {
    std::string err = g.m->start_game("solo", "", "Ana");
    if (!err.empty()) return err;
    g.tree.tweens().clear();
    vq::main* m = g.m;
    // The start menu goes once play starts from it.
    if (auto* start = m->menu.get()) start->queue_free();
    vq::hud* h = m->hud.get();
    h->big_t = 0.0;
    h->msg_t = 0.0;
    h->bars_t = 0.0;
    return "";
}

// City life's walkers and traffic stay out of a shot whose pixels are counted: one standing
// between the camera and what is counted would hide it.
inline void clear_street(vq::main* m) {
    auto* l = m->life.get();
    if (!l) return;
    l->set_process(false);
    for (const auto& h : l->peds)
        if (auto* n = dynamic_cast<eng::Node3D*>(h.get())) n->set_visible(false);
    for (size_t i = 0; i < l->traffic.size(); ++i)
        if (auto* t = dynamic_cast<vq::car*>(l->traffic[i].get())) {
            t->remote_driven = true;
            t->set_global_position({1500.0f + 10.0f * static_cast<float>(i), 0.6f, 1500.0f});  // beyond the far plane
        }
}

// No walkers of city life at all, for tests that place their own beside the player.
inline void no_walkers(vq::main* m) {
    clear_street(m);
    if (auto* l = m->life.get()) {
        for (const auto& h : l->peds)
            if (eng::Node* n = h.get()) n->queue_free();
        l->peds.clear();
    }
}

// A camera of the shot's own, seeing the world layer only, made current.
inline eng::Camera3D* look_camera(vq::main* m, const eng::Vec3& from, const eng::Vec3& to, float fov, float far,
                                  const eng::Vec3& up = eng::Vec3(0, 1, 0)) {
    auto* cam = m->make_child<eng::Camera3D>("LookCamera");
    cam->cull_mask = 1u;
    cam->far = far;
    cam->fov = fov;
    cam->set_global_position(from);
    cam->look_at(to, up);
    cam->make_current();
    return cam;
}

// The root's floating labels (the start-of-play money popups among them) would hide the view.
inline void hide_popups(vq::main* m) {
    for (const auto& ch : m->children())
        if (auto* l = dynamic_cast<eng::Label3D*>(ch.get())) l->set_visible(false);
}

// The scene in the game's render settings, drawn `draws` times so the first draws' uploads are done.
inline std::optional<eng::Image> scene_shot(eng::Renderer* r, Game& g, int draws = 2) {
    r->settings = g.m->render_settings;
    for (int k = 0; k < draws; ++k) r->draw(g.tree);
    return r->capture();
}

// A picture of a game with the interface over it, on the process's shared hidden window;
// skipped where there is no GL.
class StreetPicture : public ::testing::Test {
protected:
    static constexpr int kW = 1280, kH = 720;
    static testing_support::OffscreenGlUi& gl() { return testing_support::shared_offscreen_gl_ui(kW, kH); }
    void SetUp() override {
        if (!gl().ui) GTEST_SKIP() << "no GL context: " << gl().error;
    }
    // The game's next frame with its interface, kept under `name`; returns the error.
    static std::string keep_shot(Game& g, const std::string& name) {
        std::optional<eng::Image> shot = testing_support::draw_with_interface(gl(), g.tree, kW, kH);
        if (!shot) return "nothing drawn";
        return testing_support::keep_picture(*shot, name);
    }
};

}  // namespace vqtest
