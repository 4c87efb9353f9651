#pragma once
// The in-game display and its messaging functions.
#include <string>
#include <vector>

#include "core/math.h"
#include "core/node.h"

namespace vq {

class main;

class hud : public eng::Node {
public:
    hud() : eng::Node("Hud") {}

    vq::main* main = nullptr;

    void show_msg(const std::string& text, eng::Color col = {}, double seconds = 2.0);
    void add_feed(const std::string& text, eng::Color col = {});
    void add_chat(const std::string& text, eng::Color col = {});
    void big_screen(const std::string& title, const std::string& subtitle, eng::Color col = {});
    void cinema(double seconds);
    void shake(double amount);
    void flash_damage();
    void radio_popup(const std::string& name);
    void zone_flash(eng::Color col);
    void hit_from(const eng::Vec3& pos, bool hit);

    // Every message shown, in order, so tests and the self-check can read them.
    struct Line {
        std::string kind;  // "msg", "feed", "chat", "big", "radio"
        std::string text;
        eng::Color color;
        double seconds = 0;
    };
    std::vector<Line> lines;
};

}  // namespace vq
