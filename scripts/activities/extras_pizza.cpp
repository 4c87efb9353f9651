// The pizzeria's menu and the delivery shift: a lent motorbike, five addresses
// against the clock, the pay into the bank at the end.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "activities/extras.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"

namespace vq {

namespace {
constexpr eng::Color MOTO_RED{0.85f, 0.12f, 0.1f};
constexpr eng::Color PIZZA_ORANGE{1.0f, 0.45f, 0.2f};
constexpr eng::Color MARK_ORANGE{1.0f, 0.55f, 0.15f};
constexpr eng::Color DRAWN_ORANGE{1.0f, 0.6f, 0.3f};
constexpr eng::Color PAID_GREEN{0.5f, 1.0f, 0.5f};
constexpr eng::Color COLD_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color DONE_ORANGE{1.0f, 0.6f, 0.3f};
constexpr eng::Color ENDED_ORANGE{1.0f, 0.6f, 0.4f};
// The map blip is put on this layer alone, so it is drawn just by cameras whose mask includes it,
// while the ground disc keeps its default layers.
constexpr int MAP_LAYER = 2;
constexpr float BLIP_HEIGHT = 92.0f;

// Height is dropped on purpose: a player above or below the mark still counts as being at it, and
// delivery times depend on ground distance alone.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

std::optional<eng::Vec3> extras::target() const {
    if (!pizza) return std::nullopt;
    return pizza->target;
}

// pizza->i counts finished pizzas, so the one under way is i + 1: with i = 2 the text reads pizza
// 3. Seconds are clamped at 0 and cut, not rounded, so 12.9 shows as 12.
std::string extras::pizza_text() const {
    if (!pizza) return {};
    const int left = static_cast<int>(std::max(pizza->t, 0.0));
    return fmt::format("REPARTO · pizza {}/{} · {} s · ganado {} €", pizza->i + 1, DELIVERIES, left,
                       main::fmt(pizza->earned));
}

// Rows are built from the state at the moment of opening, so a callback that keeps the shop on
// screen has to call this again to refresh them. The first row switches between starting and
// leaving, depending on whether a shift is running.
void extras::open_pizzeria() {
    if (!main || !main->shop) return;
    std::vector<PlaceItem> rows;
    if (!pizza) {
        rows.push_back({"Empezar turno de reparto",
                        fmt::format("Te dejamos una moto. {} pizzas por la ciudad, cuanto antes llegues más propina. "
                                    "Se cobra limpio, en el banco.",
                                    DELIVERIES),
                        -1, "Empezar", main->wanted == 0, [this] {
                            if (main->shop) main->shop->close();
                            start_pizza();
                        }});
    } else {
        rows.push_back({"Dejar el turno", fmt::format("Llevas {}/{} entregas.", pizza->i, DELIVERIES), -1, "Dejar", true,
                        [this] {
                            if (main->shop) main->shop->close();
                            end_pizza("Has dejado el turno de reparto");
                        }});
    }
    const auto* p = main->player.get();
    const bool hurt = p && p->health < 100.0;
    // Offered only to a hurt player who can pay. The price is also written out in the row's name,
    // so a change to SLICE_PRICE has to be made there too.
    rows.push_back({"Porción de pizza · 50 €", "Recupera 30 de vida.", -1, "Comer", hurt && main->money >= SLICE_PRICE,
                    [this] {
                        // The row's check may be stale by the time of the click, so healing waits
                        // for spend to succeed. Health is capped at 100: a slice at 85 gives 15,
                        // not 30.
                        if (main->spend(SLICE_PRICE))
                            if (auto* pl = main->player.get()) pl->health = std::min(100.0, pl->health + 30.0);
                        open_pizzeria();
                    }});
    rows.push_back(main->biz_item("pizzeria"));
    main->shop->show_place(
        "PIZZA VELOZ",
        fmt::format("Trabajo honrado (más o menos). Pizzas entregadas en total: {}.", main->stat("pizzas")),
        std::move(rows));
}

// Builds the marker once and keeps it for later shifts: _pizza_next moves and shows it,
// _pizza_clear just hides it.
void extras::_pizza_marker() {
    if (pizza_mark) return;
    auto* root = make_child<eng::Node3D>("PizzaMark");
    auto disc_m = std::make_shared<eng::StandardMaterial>(eng::Color{MARK_ORANGE.r, MARK_ORANGE.g, MARK_ORANGE.b, 0.45f});
    disc_m->unshaded = true;
    disc_m->transparent = true;
    auto* disc = root->make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(3.0f, 3.0f, 0.06f, 32), disc_m);
    disc->set_name("Disc");
    disc->cast_shadow = false;
    disc->set_position({0, 0.05f, 0});
    auto blip_m = std::make_shared<eng::StandardMaterial>(MARK_ORANGE);
    blip_m->unshaded = true;
    auto* blip = root->make_child<eng::MeshInstance3D>(eng::Mesh::box({8.0f, 0.5f, 8.0f}), blip_m);
    blip->set_name("MapMark");
    blip->cast_shadow = false;
    // Clears the default layers first; otherwise the blip would also show in the normal view,
    // floating high above the street.
    blip->layers = 0;
    blip->set_layer_mask_value(MAP_LAYER, true);
    blip->set_position({0, BLIP_HEIGHT, 0});
    // Hidden until _pizza_next has given it a position, or it would show at the node's origin.
    root->set_visible(false);
    pizza_mark = root;
}

void extras::start_pizza() {
    if (!main || pizza) return;
    const eng::Vec3 at = main->_poi_named("PIZZA") + eng::Vec3(0.0f, 0.6f, -14.3f);
    car* moto = main->_spawn_car(at, static_cast<float>(std::numbers::pi / 2.0), false, origin::export_car, "moto");
    // Leaves before the shift is created, so a running shift starts out with a motorbike.
    if (!moto) return;
    moto->set_paint(MOTO_RED);
    // Joins the shared list of cars; _pizza_clear has to take this entry out again before freeing
    // the motorbike.
    main->cars.emplace_back(moto);
    pizza = PizzaShift{};
    pizza->moto = moto;
    // Has to follow the creation of the shift, because _pizza_next returns at once when there is
    // none.
    _pizza_next();
    if (main->hud)
        main->hud->big_screen("PIZZA VELOZ", fmt::format("Súbete a la moto y reparte {} pizzas", DELIVERIES),
                              PIZZA_ORANGE);
    if (main->sfx) main->sfx->play("checkpoint");
}

// Draws the next address and restarts the clock. Both start from where the player stands now, not
// from the pizzeria, so a late pizza also leads on from the current spot.
void extras::_pizza_next() {
    if (!pizza || !main) return;
    const auto* p = main->player.get();
    const eng::Vec3 from = p ? p->global_position() : eng::Vec3(0.0f);
    pizza->target = main->_taxi_spot(from);
    pizza->t = delivery_time(flat_distance(from, pizza->target));
    _pizza_marker();
    if (auto* mk = pizza_mark.get()) {
        mk->set_global_position(pizza->target);
        mk->set_visible(true);
    }
    if (main->hud)
        main->hud->add_feed(fmt::format("Pizza {}/{}: entrega marcada en el mapa", pizza->i + 1, DELIVERIES),
                            DRAWN_ORANGE);
}

// One frame of the shift. The checks that cancel it come first, so a wrecked motorbike or a wanted
// level ends the shift even when the player is already at the door.
void extras::_pizza(double delta) {
    if (!pizza || !main) return;
    const car* moto = pizza->moto.get();
    if (!moto || moto->burnt) {
        end_pizza("La moto de reparto ha quedado destrozada");
        return;
    }
    if (main->wanted > 0) {
        end_pizza("La pizzería no quiere líos con la policía: turno cancelado");
        return;
    }
    // A NaN or infinite delta would spoil the clock for good, since every later subtraction builds
    // on it.
    if (std::isfinite(delta)) pizza->t -= delta;
    const auto* p = main->player.get();
    // Arrival is tested before the timeout, so reaching the address in the very frame the clock
    // runs out still counts as a delivery.
    if (p && flat_distance(p->global_position(), pizza->target) <= ARRIVE) {
        const int64_t pay = delivery_pay(pizza->t);
        const int64_t tip = pay - PIZZA_FEE;
        pizza->earned = main::add_capped(pizza->earned, pay, 0, SaveRecord::MAX_AMOUNT);
        ++pizza->i;
        main->stats["pizzas"] = main::add_capped(main->stat("pizzas"), 1, 0, SaveRecord::MAX_STAT);
        main->add_xp(40);
        if (main->sfx) main->sfx->play("cash");
        if (main->hud)
            main->hud->add_feed(
                fmt::format("Pizza entregada: +{} € (propina {} €)", main::fmt(pay), main::fmt(tip)), PAID_GREEN);
        // The bonus hangs on how the last pizza ends: delivered pays it, cold does not. Pizzas
        // that went cold earlier in the shift do not cancel it.
        if (pizza->i >= DELIVERIES) _pizza_done(true);
        else _pizza_next();
        // Needed because _pizza_done has emptied the shift by now, and the timeout check below
        // would read it.
        return;
    }
    if (pizza->t <= 0.0) {
        // A cold pizza uses up one of the deliveries without adding to the earnings or to the
        // saved total.
        ++pizza->i;
        if (main->hud) main->hud->add_feed("La pizza ha llegado fría: el cliente no paga", COLD_RED);
        if (pizza->i >= DELIVERIES) _pizza_done(false);
        else _pizza_next();
    }
}

// Pays out a shift that ran its full length. It uses main and the shift unchecked, so it may be
// called only where both are known to exist, as in _pizza.
void extras::_pizza_done(bool bonus) {
    const int64_t total = main::add_capped(pizza->earned, bonus ? PIZZA_BONUS : 0, 0, SaveRecord::MAX_AMOUNT);
    main->bank = main::add_capped(main->bank, total, 0, SaveRecord::MAX_AMOUNT);
    if (main->hud)
        main->hud->big_screen("TURNO TERMINADO",
                              bonus ? fmt::format("+{} € al banco (incluye {} € de bonus)", main::fmt(total),
                                                  main::fmt(PIZZA_BONUS))
                                    : fmt::format("+{} € al banco", main::fmt(total)),
                              DONE_ORANGE);
    _pizza_clear();
    main->_save();
}

// Early end, by choice or by cancellation: the pay earned so far still goes to the bank, without
// the bonus.
void extras::end_pizza(const std::string& why) {
    if (!pizza || !main) return;
    main->bank = main::add_capped(main->bank, pizza->earned, 0, SaveRecord::MAX_AMOUNT);
    if (main->hud)
        main->hud->add_feed(fmt::format("{} (cobras {} €)", why, main::fmt(pizza->earned)), ENDED_ORANGE);
    _pizza_clear();
    main->_save();
}

void extras::_pizza_clear() {
    if (!pizza) return;
    // Taken before the reset, which destroys the shift that holds it.
    car* moto = pizza->moto.get();
    pizza.reset();
    if (auto* mk = pizza_mark.get()) mk->set_visible(false);
    if (!moto || !main) return;
    // The player has to be out of the saddle before the motorbike is dropped from the list and
    // queued for deletion.
    if (auto* p = main->player.get(); p && p->vehicle.get() == moto) p->exit_vehicle();
    std::erase_if(main->cars, [moto](const eng::Weak<car>& w) { return w.get() == moto; });
    moto->queue_free();
}

}  // namespace vq
