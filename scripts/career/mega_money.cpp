/*
 * Compares money and XP with the values stored on the previous call, pays percentage bonuses on
 * the net gain and shows the changes as floating texts. Since the stored totals carry over from
 * frame to frame, an amount given to bonus_exempt counts for the next run of _money_popups and no
 * later one. Money, XP and damage all show through _float_text, which is silent in saving mode.
 * The map labels at the end share none of this state.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "core/tween.h"
#include "interface/hud.h"
#include "os/random.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "activities/arsenal.h"
#include "interface/bigmap.h"
#include "world/coast.h"

namespace vq {

namespace {
constexpr eng::Color MANO_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color GAIN_GREEN{0.45f, 1.0f, 0.45f};
constexpr eng::Color LOSS_RED{1.0f, 0.45f, 0.4f};
constexpr eng::Color XP_BLUE{0.55f, 0.8f, 1.0f};
constexpr eng::Color HIT_RED{1.0f, 0.35f, 0.25f};
constexpr eng::Color HIT_YELLOW{1.0f, 0.9f, 0.5f};
constexpr eng::Color EXPORT_BLUE{0.4f, 0.8f, 1.0f};
constexpr int MAP_LAYER = 2;

// A share of a gain in whole euros, worked out in floating point so no level overflows it.
int64_t share_of(int64_t base, double fraction) {
    // The negated test also sends NaN to 0, and the cap comes before the cast so the value fits.
    // Fractions are dropped: 10 % of 255 gives 25, and 10 % of 9 gives nothing.
    const double v = std::floor(static_cast<double>(base) * fraction);
    if (!(v > 0.0)) return 0;
    return v >= static_cast<double>(SaveRecord::MAX_AMOUNT) ? SaveRecord::MAX_AMOUNT : static_cast<int64_t>(v);
}
}  // namespace

// Amounts add up until the next _money_popups, which subtracts them from the bonus base. Zero and
// negative amounts are ignored.
void mega::bonus_exempt(int64_t euros) {
    if (euros > 0) exempt_ = main->add_capped(exempt_, euros, 0, SaveRecord::MAX_AMOUNT);
}

void mega::_money_popups(double delta) {
    if (!main) return;
    const int64_t cap = 2 * SaveRecord::MAX_AMOUNT;
    // Cash and bank are summed, so a deposit or withdrawal changes nothing and triggers neither
    // bonus nor popup.
    auto total = [&] { return main->add_capped(main->money, main->bank, -cap, cap); };
    // 1. The frame's net change, whatever caused it.
    int64_t d = total() - cash_last;
    cash_last = total();
    // What was reported exempt comes off the base of the bonuses, never below 0.
    const int64_t base = std::max<int64_t>(d - exempt_, 0);
    // Cleared on every run, used or not. With a gain of 1000 and 300 exempt, bonuses work on 700
    // while the popup still counts 1000.
    exempt_ = 0;
    int64_t earned = base;
    // Moves cash_last past the bonus; otherwise the next frame would take it for a new gain and
    // pay a bonus on it again.
    auto pay = [&](int64_t extra) {
        main->money = main->add_capped(main->money, extra, 0, SaveRecord::MAX_AMOUNT);
        cash_last = total();
        d = main->add_capped(d, extra, -cap, cap);
        earned = main->add_capped(earned, extra, 0, cap);
    };
    // 2. Mano larga on a frame in which a robbery was counted.
    const int64_t robos = stat("robos");
    if (robos > robos_last && sk("manolarga") > 0 && earned > 0) {
        // Level 2 on a gain of 1000 pays 200. Prestige 2 without fiesta then works on 1200 and
        // pays 240, so the order of the two steps matters.
        const int64_t extra = share_of(earned, 0.1 * sk("manolarga"));
        if (extra > 0) {
            pay(extra);
            if (main->hud) main->hud->add_feed(fmt::format("Mano larga: +{} €", main->fmt(extra)), MANO_GREEN);
        }
    }
    // Updated even when nothing was paid, so a robbery counted in a frame without a gain earns no
    // extra later.
    robos_last = robos;
    // 3. Prestige and fiesta, on the gain including the Mano larga extra.
    const double f = 0.1 * static_cast<double>(prest()) + (fiesta() ? 0.25 : 0.0);
    if (f > 0.0 && earned > 0) {
        const int64_t bonus = share_of(earned, f);
        if (bonus > 0) pay(bonus);
    }
    // 4-5. One popup for the change of the last quarter of a second.
    auto* p = main->player.get();
    // Each change restarts the wait, so +300 followed 0.1 s later by -100 shows as a single +200.
    if (d != 0) {
        cash_acc = main->add_capped(cash_acc, d, -cap, cap);
        cash_t = 0.25;
    }
    if (cash_t > 0.0) {
        cash_t -= delta;
        if (cash_t <= 0.0) {
            cash_t = 0.0;
            // A total under 5 is not shown but stays in cash_acc: 3 and later 4 appear together as
            // +7.
            if (std::abs(cash_acc) >= 5) {
                if (p) {
                    const eng::Vec3 at = p->global_position() + eng::Vec3(0, 2.3f, 0);
                    if (cash_acc > 0)
                        _float_text(at, "+" + main->fmt(cash_acc) + " €", GAIN_GREEN, cash_acc >= 1000 ? 80 : 60);
                    else
                        _float_text(at, "-" + main->fmt(-cash_acc) + " €", LOSS_RED, 50);
                }
                cash_acc = 0;
            }
        }
    }
    // 6. Experience.
    const int64_t xd = main->xp - xp_last;
    // XP isn't accumulated: gains under 20 and losses, such as a reset, are passed over for good.
    xp_last = main->xp;
    if (xd >= 20 && p)
        _float_text(p->global_position() + eng::Vec3(0.6f, 1.9f, 0), fmt::format("+{} XP", xd), XP_BLUE, 40, 1.0,
                    1.0);
}

void mega::_float_text(const eng::Vec3& pos, const std::string& text, const eng::Color& col, int size, double rise,
                       double dur) {
    if (saver() || !main || !tree()) return;
    auto* l = main->make_child<eng::Label3D>(text);
    l->billboard = eng::Billboard::Enabled;
    l->no_depth_test = true;
    l->fixed_size = true;
    l->pixel_size = 0.0009f;
    l->outline_size = 12;
    l->font_size = size;
    l->modulate = col;
    l->set_global_position(pos);
    dur = std::max(dur, 0.01);
    const eng::Vec3 to = pos + eng::Vec3(static_cast<float>(eng::rng().uniform(-0.3, 0.3)), static_cast<float>(rise), 0);
    // The label can be freed before its tween ends, so the callbacks hold a weak handle and check
    // it.
    eng::Weak<eng::Label3D> w = l;
    auto tw = tree()->create_tween(l);
    tw->tween_value([w](eng::Vec3 v) { if (auto* n = w.get()) n->set_global_position(v); }, pos, to, dur,
                    eng::Ease::QuadOut);
    // The fade starts halfway through the rise and lasts dur itself. With dur 1.0 it runs from 0.5
    // to 1.5 s, and the label is freed after that.
    tw->parallel()
        .tween_value([w](float a) { if (auto* n = w.get()) n->modulate.a = a; }, col.a, 0.0f, dur)
        .delay(dur * 0.5);
    tw->chain().tween_callback([w] { if (auto* n = w.get()) n->queue_free(); });
}

void mega::dmg_number(const eng::Vec3& pos, double damage) {
    if (!std::isfinite(damage)) return;
    // Clamped first, as casting a double outside the int64_t range is undefined. Decimals are cut:
    // 59.9 shows as a yellow 59.
    const int64_t whole = static_cast<int64_t>(std::clamp(damage, -1e12, 1e12));
    if (damage >= 60.0)
        _float_text(pos, fmt::format("¡{}!", whole), HIT_RED, 64, 0.9, 0.7);
    else
        _float_text(pos, fmt::format("{}", whole), HIT_YELLOW, 46, 0.9, 0.7);
}

void mega::map_poi(const std::string& name, const eng::Vec3& pos, const eng::Color& col, bool blip) {
    if (!main) return;
    if (blip) {
        static const auto box = eng::Mesh::box({9, 1, 9});
        auto* mi = main->make_child<eng::MeshInstance3D>();
        mi->set_name("MapPoi");
        mi->mesh = box;
        auto m = std::make_shared<eng::StandardMaterial>(col);
        m->emission_enabled = true;
        m->emission = col;
        m->emission_energy = 2.5f;
        mi->material_override = m;
        mi->cast_shadow = false;
        // Clears the default layers so that the marker is on MAP_LAYER alone.
        mi->layers = 0;
        mi->set_layer_mask_value(MAP_LAYER, true);
        // The height is fixed and pos.y ignored, so markers all lie on one plane.
        mi->set_global_position({pos.x, 91.0f, pos.z});
    }
    if (auto* m = main->bigmap.get()) m->add_label(name, pos, col);
}

void mega::_map_extras() {
    // The arsenal's places (helipad, military zone, safe houses, jump doors) join with the arsenal.
    if (!main || !main->arsenal) return;
    // The label's z follows the coast: a size of 1000 puts it at 1140. Without a coast there is no
    // label.
    if (auto* c = main->coast.get()) map_poi("MUELLE (EXPORTACIÓN)", {400.0f, 0.0f, c->size + 140.0f}, EXPORT_BLUE, false);
}

}  // namespace vq
