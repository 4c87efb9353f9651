/*
 * Builds the shop rows for buying cars and for managing garage slots, together with the callbacks
 * that carry them out. The shared state lives in main: garage holds the active car's JSON record,
 * garajes holds the parked ones, and a value that is not an object means no car. A purchase pays
 * first, then parks the old car, installs the new record, saves and opens the dealer again. The
 * garage rows move records between the active place and the slots, or sell another slot. Callbacks
 * run after the rows were built, so they look up the slot again by index.
 */
#include <algorithm>

#include <fmt/format.h>

#include "activities/crew.h"
#include "career/mega.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/json.h"
#include "os/random.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"

namespace vq {

namespace {

constexpr eng::Color LIGHT_BLUE{0.6f, 0.85f, 1.0f};

// Gives "?" for a record that is not an object or whose type is unknown, so messages can be built
// from an empty slot too.
std::string type_name(const nlohmann::json& rec) {
    const std::string id = rec.is_object() ? eng::json_str(rec, "type") : std::string();
    const VehicleType* t = car::find_type(id);
    return t ? std::string(t->name) : std::string("?");
}

}  // namespace

// Counts the slots beside the active car. The stat is clamped to 0..2, so a stored 5 still gives 2
// and loops over garajes stay at indexes 0 and 1.
int crew::places() const { return main ? static_cast<int>(std::clamp<int64_t>(main->stat("plazas"), 0, 2)) : 0; }

// Picks the paint at random from car::COLORS and falls back to white when that list is empty,
// because index needs a non-empty range.
nlohmann::json crew::new_car_record(const std::string& type) {
    const auto& cols = car::COLORS;
    const std::string paint = cols.empty() ? "ffffff" : html_color(cols[eng::rng().index(static_cast<uint32_t>(cols.size()))]);
    return nlohmann::json{{"type", type},
                          {"paint", paint},
                          {"tune", {{"motor", 0}, {"frenos", 0}, {"blindaje", 0}, {"nitro", 0}}},
                          {"neon", ""}};
}

// Moves the active car to the first free slot. With no free slot it changes nothing, and the
// caller's next set_garage then replaces the active car.
void crew::_park_active() {
    if (!main || !main->garage.is_object()) return;
    const int n = places();
    for (int i = 0; i < n; ++i) {
        auto& slot = main->garajes[static_cast<size_t>(i)];
        if (slot.is_object()) continue;
        // The name is read before set_garage(nullptr) clears the record it comes from.
        const std::string name = type_name(main->garage);
        slot = main->garage;
        main->set_garage(nullptr);
        // The active car counts as place 1, so slot index 0 is shown as place 2.
        if (main->hud) main->hud->add_feed(fmt::format("Tu {} pasa a la plaza {}", name, i + 2), LIGHT_BLUE);
        return;
    }
}

void crew::open_dealer() {
    if (!main || !main->shop) return;
    vq::main& m = *main;
    std::vector<PlaceItem> items;
    for (const auto& c : CARS) {
        const VehicleType* t = car::find_type(c.id);
        if (!t) continue;
        const int64_t price = m.mega ? m.mega->deal_price("coche", c.id, c.price) : c.price;
        std::string name(t->name);
        if (price < c.price) name += "  · OFERTA -30 %";
        const std::string type(c.id);
        // The factor 3.6 turns metres per second into km/h, so a speed_max of 50 is shown as 180.
        items.push_back({std::move(name),
                         fmt::format("{} km/h máx · vida {} · se entrega en tu garaje (sustituye al que tengas)",
                                     static_cast<int>(t->speed_max * 3.6f), t->hp),
                         price, "Comprar", true, [this, type, price] {
                             if (main->spend(price)) {
                                 // Must come before set_garage, which would otherwise overwrite
                                 // the old car even when a slot is free.
                                 _park_active();
                                 main->set_garage(new_car_record(type));
                                 main->stats["coches_comprados"] = main->stat("coches_comprados") + 1;
                                 if (main->hud)
                                     main->hud->big_screen(
                                         "¡COCHE NUEVO!",
                                         fmt::format("{} en tu garaje · sácalo en la guarida o pide al mecánico (móvil)",
                                                     type_name(main->garage)),
                                         LIGHT_BLUE);
                                 if (main->sfx) main->sfx->play("levelup", -4.0);
                                 main->_save();
                             }
                             // Runs after a failed payment too, and rebuilds the rows with current
                             // prices.
                             open_dealer();
                         }});
    }
    items.push_back(m.biz_item("concesionario"));
    m.shop->show_place("SOMBRA MOTORS", "Concesionario oficial: coches a estrenar, con papeles y sin estrellas.",
                       std::move(items));
}

std::vector<PlaceItem> crew::garage_items() {
    std::vector<PlaceItem> items;
    if (!main) return items;
    const int n = places();
    // Captured by value in the callbacks below, since this local is gone by the time they run.
    auto reopen = [this] { main->open_place("guarida"); };
    for (int i = 0; i < n; ++i) {
        const auto& slot = main->garajes[static_cast<size_t>(i)];
        if (slot.is_object()) {
            const std::string active =
                main->garage.is_object() ? fmt::format(" ({})", type_name(main->garage)) : std::string();
            items.push_back({fmt::format("Plaza {}: {}", i + 2, type_name(slot)),
                             fmt::format("Cámbialo por tu coche activo{}.", active), -1, "Usar", true, [this, i, reopen] {
                                 auto& s = main->garajes[static_cast<size_t>(i)];
                                 // The active record is copied out before set_garage replaces it.
                                 // Without an active car a null goes into the slot, which leaves
                                 // the slot free.
                                 nlohmann::json old = main->garage.is_object() ? main->garage : nlohmann::json();
                                 main->set_garage(s);
                                 s = std::move(old);
                                 main->_save();
                                 reopen();
                             }});
        } else {
            items.push_back({fmt::format("Plaza {} vacía", i + 2), "Guarda aquí tu coche activo para tener otro.", -1,
                             "Guardar", main->garage.is_object(), [this, i, reopen] {
                                 auto& s = main->garajes[static_cast<size_t>(i)];
                                 // Checked again at click time: storing over an occupied slot
                                 // would lose the car in it, and storing without an active car
                                 // would save nothing useful.
                                 if (main->garage.is_object() && !s.is_object()) {
                                     s = main->garage;
                                     main->set_garage(nullptr);
                                     main->_save();
                                 }
                                 reopen();
                             }});
        }
    }
    if (n < 2) {
        // The price grows with the slots owned: the first costs PLACE_PRICE and the second twice
        // that.
        const int64_t price = PLACE_PRICE * (n + 1);
        items.push_back({fmt::format("Ampliar el garaje (plaza {})", n + 2), "Más sitio para tu colección de coches.",
                         price, "Ampliar", true, [this, n, price, reopen] {
                             // The count must still match the one this row was built for, so a
                             // stale row neither charges again nor sets the stat back.
                             if (places() == n && main->spend(price)) {
                                 main->stats["plazas"] = n + 1;
                                 main->_save();
                             }
                             reopen();
                         }});
    }
    return items;
}

}  // namespace vq
