// The weapon display: the ammunition and vest line, and the reticle with its hit marks.
#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "combat/weapons.h"
#include "interface/hud.h"
#include "people/player.h"
#include "root/main.h"
#include "ui/basic.h"
#include "ui/label.h"

namespace vq {

namespace {

constexpr eng::Color LOW_AMMO{1.0f, 0.45f, 0.35f, 1.0f};
constexpr eng::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr eng::Color SHADOW{0.0f, 0.0f, 0.0f, 0.6f};

// Gun names are plain letters: capitals by byte are enough.
std::string caps(std::string s) {
    // toupper is undefined for negative values, which a plain char can hold, so each byte goes
    // through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void weapons::_hud() {
    // The line is built afresh from the current state on every call. A gun shows when it has a
    // table row and is owned, "PUÑOS" when guns are owned but none is in hand, and nothing when
    // the player has no gun.
    const GunDef* g = gun_def(cur);
    auto it = owned.find(cur);
    std::string line;
    eng::Color col = WHITE;
    if (g && it != owned.end()) {
        const OwnedGun& o = it->second;
        line = fmt::format("{}{}   {} / {}", caps(g->name), has_mod(cur, "sil") ? " (SIL)" : "", o.mag, o.res);
        if (reload_t > 0.0) {
            const double done = std::clamp(1.0 - reload_t / reload_time(cur), 0.0, 1.0);
            // Truncated, so a square fills when its tenth is complete: with 0.3 s left of 1.2 s,
            // done is 0.75 and seven squares are filled.
            const int k = static_cast<int>(10.0 * done);
            line += "   ";
            for (int i = 0; i < 10; ++i) line += i < k ? "■" : "□";
        }
        const int size = mag_size(cur);
        // A quarter of the magazine, rounded down but at least 1, turns the line red: 3 for a size
        // of 12, 7 for 30. Sizes of 1 and 2 are left out, as one loaded round would already count
        // as low.
        if (size > 2 && o.mag <= std::max(1, size / 4) && reload_t <= 0.0) col = LOW_AMMO;
    } else if (!owned.empty()) {
        line = "PUÑOS";
    }
    if (armor > 0.0) {
        if (!line.empty()) line += '\n';
        line += fmt::format("CHALECO {} %", static_cast<int64_t>(armor));
    }
    if (eng::Label* l = info.get()) {
        // Text, colour and visibility are compared first, so the label is left alone on frames
        // where nothing changed.
        if (l->text() != line) l->set_text(line);
        if (l->get_color("font_color") != col) l->set_font_color(col);
        const bool shown = main && main->game_started;
        if (l->visible() != shown) l->set_visible(shown);
    }

    // Photo mode hides the whole display, this layer with it.
    if (eng::CanvasLayer* cl = layer.get()) cl->visible = !(main && main->hud && main->hud->photo);

    player* p = main ? main->player.get() : nullptr;
    const bool on_foot = p && !p->in_vehicle();
    // This visibility is also the switch _draw_reticle reads. In a vehicle the reticle needs
    // aiming; on foot a usable gun is enough.
    if (eng::Control* c = cross.get()) c->set_visible(g && it != owned.end() && can_use() && (on_foot || aiming));
}

void weapons::_draw_reticle(eng::DrawList& dl) {
    eng::Control* flag = cross.get();
    eng::DrawingSurface* surf = reticle.get();
    if (!flag || !flag->visible() || !surf) return;
    const eng::Vec2 c = surf->size() * 0.5f;
    eng::Color col = WHITE;
    if (hit_marker > 0.0)
        col = {1.0f, 0.3f, 0.3f, 1.0f};
    else
        col.a = aiming ? 0.9f : 0.7f;
    // The gap widens with spread_vis: at 6 the ticks run from 11 to 19 units off the centre.
    const float gap = static_cast<float>(5.0 + spread_vis);
    const eng::Vec2 dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // The four wide dark strokes come before the coloured ones, so no shadow covers a tick.
    for (const eng::Vec2& d : dirs) dl.line(c + d * gap, c + d * (gap + 8.0f), SHADOW, 4.0f);
    for (const eng::Vec2& d : dirs) dl.line(c + d * gap, c + d * (gap + 8.0f), col, 2.0f);
    dl.circle(c, 1.6f, col);

    if (hit_marker > 0.0 || kill_marker > 0.0) {
        // A kill wins over a plain hit while both timers run, with longer, red strokes.
        const bool kill = kill_marker > 0.0;
        const float r = kill ? 14.0f : 10.0f;
        const eng::Color mark = kill ? eng::Color(1.0f, 0.15f, 0.1f, 1.0f) : WHITE;
        // Makes the diagonals unit vectors, so 5 and r are true distances from the centre.
        const float k = 1.0f / std::sqrt(2.0f);
        const eng::Vec2 diag[] = {{k, k}, {-k, k}, {k, -k}, {-k, -k}};
        for (const eng::Vec2& d : diag) dl.line(c + d * 5.0f, c + d * r, SHADOW, 4.0f);
        for (const eng::Vec2& d : diag) dl.line(c + d * 5.0f, c + d * r, mark, 2.2f);
    }
}

}  // namespace vq
