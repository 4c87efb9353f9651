/*
 * Records each text message as a Line at the end of `lines`, in call order, with a kind and a
 * display time.
 */
#include "hud.h"

namespace vq {

void hud::show_msg(const std::string& text, eng::Color col, double seconds) {
    // Short messages become feed cards.
    if (seconds < 2.0) {
        // The caller's time is dropped here: 1.5 s becomes the feed's 5.0 s, while exactly 2.0 s
        // stays a "msg".
        add_feed(text, col);
        return;
    }
    lines.push_back({"msg", text, col, seconds});
}
void hud::add_feed(const std::string& text, eng::Color col) { lines.push_back({"feed", text, col, 5.0}); }
void hud::add_chat(const std::string& text, eng::Color col) { lines.push_back({"chat", text, col, 0.0}); }
void hud::big_screen(const std::string& title, const std::string& subtitle, eng::Color col) {
    lines.push_back({"big", subtitle.empty() ? title : title + " · " + subtitle, col, 4.0});
}
void hud::cinema(double) {}
void hud::shake(double) {}
void hud::flash_damage() {}
void hud::radio_popup(const std::string& name) { lines.push_back({"radio", name, {}, 2.5}); }
void hud::zone_flash(eng::Color) {}
void hud::hit_from(const eng::Vec3&, bool) {}

}  // namespace vq
