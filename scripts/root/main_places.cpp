/*
 * Turns standing near a place into a prompt and then a menu, and carries out what is bought, sold,
 * stored or collected there. _update_pois finds the place, and open_place either passes its kind
 * to the object that owns it or calls a builder here, which hands rows with callbacks to the shop.
 * The rows are a snapshot of the root's money, bank, stats, garage and biz, so callbacks test the
 * state again where it may have moved and reopen the place to show the result. Cars pass between
 * the garage record and a live vehicle through _store_car, _take_car and _recycle_car. Business
 * boxes fill in _update_business and are emptied into the bank by _collect_biz.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "activities/arsenal.h"
#include "activities/crew.h"
#include "activities/extras.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "online/net.h"
#include "os/json.h"
#include "people/character.h"
#include "people/player.h"
#include "sound/sfx.h"
#include "ui/font.h"
#include "vehicles/car.h"
#include "world/city.h"
#include "world/coast.h"
#include "world/life.h"

namespace vq {

// =====================================================================================
// Places and their menus, the garage, the chop shop and the businesses
// =====================================================================================

namespace {
using Json = nlohmann::json;

constexpr eng::Color BOUGHT_GREEN{0.5f, 1.0f, 0.6f};
constexpr eng::Color SOLD_GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color GARAGE_BLUE{0.6f, 0.85f, 1.0f};
constexpr eng::Color BIZ_GOLD{1.0f, 0.82f, 0.3f};

constexpr int64_t SKIN_PRICE = 500;
constexpr int64_t ACC_PRICE = 300;
constexpr int64_t INSURANCE_PRICE = 5000;
constexpr int64_t HEAL_PRICE = 150;
constexpr int64_t REPAIR_PRICE = 300;
constexpr int64_t WITHDRAWAL = 1000;
// Seconds. _sell_car starts chop_cd at this value and _update_pois counts it down.
constexpr double CHOP_WAIT = 45.0;
// The cap is given in minutes of income rather than in euros, so it rises with the level of the
// business.
constexpr double BOX_MINUTES = 15.0;
// Seconds between the saves that store the slowly filling boxes.
constexpr double BIZ_SAVE_EVERY = 30.0;
constexpr int CROWN_LOGROS = 50;
constexpr float HALF_TURN = 1.57079632679f;  // the own car's yaw at the hideout

// Kinds that are used from inside a vehicle. _update_pois gives walkers a hint at these and passes
// over the other kinds while the player drives.
bool vehicle_kind(std::string_view kind) { return kind == "desguace" || kind == "taller" || kind == "carreras"; }

// The foot-hint a vehicle place shows to a player who walks up to it.
const char* foot_hint(std::string_view kind) {
    if (kind == "desguace") return "Trae aquí un coche robado para venderlo";
    if (kind == "taller") return "Trae aquí un coche para tunearlo";
    // Stands for "carreras": the caller has already tested vehicle_kind, so no other kind gets
    // this far.
    return "Ven en coche para correr";
}

// The arguments are title, description, price, button label, enabled flag and callback. Rows that
// charge nothing pass -1 as the price.
constexpr auto& row = place_row;

// Boxes hold fractions of a euro but payments are whole: 12.75 gives 12. The upper limit is
// applied while the value is still a double, because casting one too large for int64_t is
// undefined.
int64_t whole_euros(double cash) {
    // NaN fails every ordered comparison, so the test against zero alone would let it through to
    // the cast.
    if (!std::isfinite(cash) || cash <= 0.0) return 0;
    return static_cast<int64_t>(std::min(std::floor(cash), static_cast<double>(SaveRecord::MAX_AMOUNT)));
}

// Shared by the chop shop's text and by _sell_car, so the errand the row promises is the one that
// gets completed. A job that is not an object counts as no car errand.
bool errand_is_car(const Json& job) { return job.is_object() && eng::json_str(job, "type") == "car"; }
}  // namespace

// ---- place lookups --------------------------------------------------------------------

double main::_poi_radius(std::string_view kind) {
    // Places reached by car get a wider circle than the 3.2 used for the others, as a vehicle
    // stops less precisely than a walker.
    if (kind == "taller" || kind == "carreras") return 7.0;
    if (kind == "desguace") return 5.0;
    return 3.2;
}

// The first name in list order that starts with the prefix wins. A miss gives the spawn point, and
// with no city the result is the origin.
eng::Vec3 main::_poi_named(std::string_view prefix) const {
    if (!city) return eng::Vec3(0.0f);
    for (const Poi& p : city->pois)
        if (std::string_view(p.name).starts_with(prefix)) return p.pos;
    return city->spawn_point;
}

// Unlike _poi_named, this compares the whole kind and falls back to the origin, not to the spawn
// point, when nothing matches.
eng::Vec3 main::_poi_pos(std::string_view kind) const {
    if (city)
        for (const Poi& p : city->pois)
            if (p.kind == kind) return p.pos;
    return eng::Vec3(0.0f);
}

// Returns a copy. On a miss, only the position of the default spot is filled in, with the spawn
// point; with no city even that keeps its default.
RobSpot main::_spot_named(std::string_view prefix) const {
    RobSpot none;
    if (!city) return none;
    for (const RobSpot& s : city->rob_spots)
        if (std::string_view(s.name).starts_with(prefix)) return s;
    none.pos = city->spawn_point;
    return none;
}

eng::Vec3 main::_taxi_spot(const eng::Vec3& far_from) const {
    // Draws random blocks until one lies more than 120 and less than 420 from the given point. The
    // limit of 30 tries keeps the loop finite when few or no blocks qualify.
    for (int i = 0; i < 30; ++i) {
        const int64_t bx = eng::rng().range(0, CityScript::BLOCKS - 1);
        const int64_t bz = eng::rng().range(0, CityScript::BLOCKS - 1);
        const eng::Vec3 o = CityScript::block_origin(static_cast<int>(bx), static_cast<int>(bz));
        // The middle of the block's -z side, on its pavement.
        const eng::Vec3 p = o + eng::Vec3(CityScript::BLOCK * 0.5f, 0.1f, 1.2f);
        const float d = glm::distance(p, far_from);
        if (d > 120.0f && d < 420.0f) return p;
    }
    // The fallback ignores the distance limits, so callers can't count on the result being far
    // away.
    return city ? city->spawn_point : eng::Vec3(0.0f);
}

// Minutes, seconds and tenths. Zero, negative and non-finite times all read as 0:00.0.
std::string main::_fmt_time(double t) {
    // Rounding first, so 59.96 s reads 1:00.0 and never 0:60.0.
    if (!std::isfinite(t) || t <= 0.0) return "0:00.0";
    // The ceiling of 1e12 seconds keeps the tenths well inside int64_t for the cast below.
    const double tenths_d = std::round(std::min(t, 1e12) * 10.0);
    const int64_t tenths = static_cast<int64_t>(tenths_d);
    // A minute has 600 tenths. 83.46 s becomes 835 tenths, which is 1 minute and 235 tenths, so
    // 1:23.5. The width of four pads the seconds, so 605 tenths read 1:00.5.
    return fmt::format("{}:{:04.1f}", tenths / 600, static_cast<double>(tenths % 600) / 10.0);
}

// ---- finding the place ------------------------------------------------------------------

void main::_update_pois(double delta) {
    // Counted down before the early returns, so the chop shop's wait also passes while the chat is
    // open or there is no player.
    chop_cd = std::max(0.0, chop_cd - delta);
    if (chat_open || rob_ratio > 0.0) return;
    PlayerScript* p = player.get();
    if (!city || !p) return;
    const bool driving = p->in_vehicle();
    const eng::Vec3 at = p->global_position();
    for (const Poi& poi : city->pois) {
        // Height is left out, so the circle is really a column: a player above or below the place
        // is still at it.
        const double d = glm::distance(glm::vec2(at.x, at.z), glm::vec2(poi.pos.x, poi.pos.z));
        if (d > _poi_radius(poi.kind)) continue;
        if (vehicle_kind(poi.kind)) {
            if (!driving) {
                // A hint doesn't end the search. A later place in the list that can be used on
                // foot replaces this prompt and can be opened.
                prompt = foot_hint(poi.kind);
                continue;
            }
        } else if (driving) {
            continue;
        }
        prompt = fmt::format("Pulsa [E] · {}", poi.name);
        if (tree() && tree()->input().is_action_just_pressed("interact")) open_place(poi.kind, poi.id);
        // The first usable place in list order wins, not the nearest. Stopping here also keeps one
        // key press from opening two overlapping places.
        return;
    }
}

// ---- the menus the root builds ----------------------------------------------------------

namespace {

// Callbacks hold the root by reference and run long after this function returns, so the root has
// to outlive the open menu. Like the other builders here, this one uses m.shop unchecked and
// relies on open_place having tested it.
void open_hideout(main& m) {
    std::vector<PlaceItem> items;
    // Story rows are optional twice over: the module may be absent, and a present one may have no
    // row to offer.
    if (m.extras)
        if (auto r = m.extras->story_item()) items.push_back(std::move(*r));
    if (m.story2)
        if (auto r = m.story2->item()) items.push_back(std::move(*r));
    if (m.story3)
        if (auto r = m.story3->item()) items.push_back(std::move(*r));
    if (m.story4)
        if (auto r = m.story4->item()) items.push_back(std::move(*r));

    // The amount is worked out when the row is pressed, not when it is built. With 1000 € in hand
    // and room for 300 in the bank, 300 move and 700 stay in hand.
    items.push_back(row("Guardar todo en el banco", "Lo del banco no se pierde si te detienen.", -1, "Guardar",
                        m.money > 0, [&m] {
                            // What the bank cannot hold stays in hand.
                            const int64_t moved =
                                std::clamp<int64_t>(m.money, 0, SaveRecord::MAX_AMOUNT - std::max<int64_t>(m.bank, 0));
                            m.bank = main::add_capped(m.bank, moved, 0, SaveRecord::MAX_AMOUNT);
                            m.money -= moved;
                            m._save();
                            m.open_place("guarida");
                        }));
    items.push_back(row(fmt::format("Sacar {} €", main::fmt(WITHDRAWAL)), "Para pagar en efectivo.", -1, "Sacar",
                        m.bank >= WITHDRAWAL, [&m] {
                            // The enabled flag dates from when the menu was built, and the bank
                            // may have changed since, so the balance is tested again.
                            if (m.bank < WITHDRAWAL) return m.open_place("guarida");
                            // Limited to the room left in hand, so that the bank doesn't lose more
                            // than the hand can take in.
                            const int64_t moved =
                                std::min<int64_t>(WITHDRAWAL, SaveRecord::MAX_AMOUNT - std::max<int64_t>(m.money, 0));
                            m.bank -= moved;
                            m.money = main::add_capped(m.money, moved, 0, SaveRecord::MAX_AMOUNT);
                            m._save();
                            m.open_place("guarida");
                        }));
    const std::string job_text = m.job.is_object() ? eng::json_str(m.job, "text", "-") : "-";
    const int64_t job_bonus = m.job.is_object() ? eng::json_int(m.job, "bonus") : 0;
    items.push_back(row("Cambiar de encargo",
                        fmt::format("Encargo actual: {} (+{} €)", job_text, main::fmt(job_bonus)), -1, "Otro", true,
                        [&m] {
                            m.new_job();
                            m.open_place("guarida");
                        }));
    if (m.garage.is_object()) {
        GarageCar g;
        from_json(m.garage, g);
        // A type missing from the vehicle table still gets its row, under the raw type id.
        const VehicleType* t = car::find_type(g.type);
        const std::string type_name = t ? std::string(t->name) : g.type;
        items.push_back(row("Sacar tu coche del garaje",
                            fmt::format("{} con motor {}, frenos {} y blindaje {}. Aparece en la puerta.", type_name,
                                        g.tune["motor"], g.tune["frenos"], g.tune["blindaje"]),
                            -1, "Sacar", true, [&m] { m._take_car(); }));
    }
    if (m.crew)
        for (auto& r : m.crew->garage_items()) items.push_back(std::move(r));
    // on_player_down reads this stat: with 2000 € in hand the bill is 100 with insurance and 400
    // without. The row is left out once the stat is set.
    if (m.stat("seguro") == 0)
        items.push_back(row("Seguro médico",
                            "Si acabas en el hospital, la factura baja del 20 % al 5 % de lo que llevas.",
                            INSURANCE_PRICE, "Contratar", true, [&m] {
                                if (m.spend(INSURANCE_PRICE)) {
                                    m.stats["seguro"] = 1;
                                    m._save();
                                }
                                m.open_place("guarida");
                            }));
    bool owns = false;
    int64_t waiting = 0;
    for (const auto& b : main::NEGOCIOS)
        if (m.biz.count(b.id)) {
            owns = true;
            // Each box is rounded down before adding, just as _collect_biz pays them. Two boxes of
            // 10.6 show 20, not 21.
            waiting = main::add_capped(waiting, whole_euros(m._biz_cash(b.id)), 0, SaveRecord::MAX_AMOUNT);
        }
    if (owns)
        items.push_back(row("Cobrar la caja de tus negocios",
                            fmt::format("Hay {} € esperando. Va directo al banco (dinero limpio).", main::fmt(waiting)),
                            -1, "Cobrar", waiting > 0, [&m] {
                                // An empty id means every owned business. _collect_biz does its
                                // own saving.
                                m._collect_biz("");
                                m.open_place("guarida");
                            }));
    // The big bank heist's two rows stand here.
    items.push_back(m.heist_item());
    const bool online = m.net && m.net->can_send();
    items.push_back(row("Descansar hasta el día siguiente",
                        "Pasa el tiempo hasta las 8:00 (solo en partida de un jugador).", -1, "Dormir", !online, [&m] {
                            // Tested again at the press, because a session may have started while
                            // the menu was open, and moving the clock is reserved for single
                            // player.
                            if (m.net && m.net->can_send()) return m.open_place("guarida");
                            m.time_of_day = 1.0 / 12.0;
                            if (m.shop) m.shop->close();
                        }));
    m.shop->show_place("TU GUARIDA",
                       fmt::format("En mano: {} €   ·   Banco: {} €   ·   Rango: {}", main::fmt(m.money),
                                   main::fmt(m.bank), m.rank_name()),
                       std::move(items));
}

void open_market(main& m) {
    std::vector<PlaceItem> items;
    for (const auto& u : main::UPGRADES) {
        // The id, price and name are copied into the callback, which runs after this loop and its
        // variables are gone.
        const std::string id = u.id;
        if (m.has_up(id)) {
            items.push_back(row(u.name, u.desc, -1, "Lo tienes", false, [] {}));
            continue;
        }
        const int64_t price = u.price;
        const std::string name = u.name;
        items.push_back(row(u.name, u.desc, price, "Comprar", true, [&m, id, price, name] {
            // spend comes first and reports whether the price was paid; if not, nothing is
            // recorded and the menu just opens again.
            if (m.spend(price)) {
                m.upgrades[id] = true;
                m._save();
                if (m.hud) m.hud->show_msg(fmt::format("Comprado: {}", name), BOUGHT_GREEN, 2.5);
            }
            m.open_place("mercado");
        }));
    }
    m.shop->show_place("MERCADO NEGRO",
                       "Material que no venden en ninguna tienda. Pagas con lo que llevas y, si no llega, con el "
                       "banco.",
                       std::move(items));
}

// Has to run after the skin or accessories have changed, because the look code is taken from the
// root at this moment.
void send_look(main& m) {
    if (m.net) m.net->send_skin(m.look_code());
}

void open_clothes(main& m) {
    std::vector<PlaceItem> items;
    for (const auto& s : main::SKIN_NAMES) {
        const std::string id = s.id;
        if (m.skin == id) {
            items.push_back(row(s.name, "", -1, "Puesto", false, [] {}));
            continue;
        }
        // Skins are not kept once bought. Just the one being worn is free, so going back to an
        // earlier skin costs SKIN_PRICE again, while accessories stay owned.
        items.push_back(row(s.name, "", SKIN_PRICE, "Comprar", true, [&m, id] {
            if (m.spend(SKIN_PRICE)) {
                // The skin lives in three places: the root's copy, which this menu compares, the
                // player's, and the visible body's. They have to change together.
                m.skin = id;
                if (m.player) {
                    m.player->skin = id;
                    if (auto* b = m.player->body.get()) b->set_skin(id);
                }
                send_look(m);
                m._remember_skin();
                m._save();
            }
            m.open_place("ropa");
        }));
    }
    // The map can hold entries set to false, so its size would count achievements that are not yet
    // earned.
    const int64_t logros_done = static_cast<int64_t>(
        std::count_if(m.logros.begin(), m.logros.end(), [](const auto& kv) { return kv.second; }));
    for (const auto& a : character::ACCS) {
        const std::string id = a.id;
        if (id == "aureola" && m.stat("prestigio") < 1) {
            items.push_back(row(a.name, "Se desbloquea con el prestigio 1 (menú J > Prestigio).", -1, "Bloqueada",
                                false, [] {}));
            continue;
        }
        if (id == "corona" && logros_done < CROWN_LOGROS) {
            items.push_back(row(a.name, fmt::format("Se desbloquea con {} logros (llevas {}).", CROWN_LOGROS, logros_done),
                                -1, "Bloqueada", false, [] {}));
            continue;
        }
        // Bought accessories are stored among the upgrades under a "compra_" prefix, apart from
        // the market's ids. The crown and halo are earned, not sold: only a player who passed the
        // checks above gets here with them, so they count as owned.
        const bool owned = m.has_up("compra_" + id) || id == "corona" || id == "aureola";
        const bool worn = std::find(m.accs.begin(), m.accs.end(), id) != m.accs.end();
        std::string name = a.name;
        if (worn) name += " (puesta)";
        const char* label = owned ? (worn ? "Quitar" : "Poner") : "Comprar";
        // One button does two jobs: an unowned piece is bought and put on in the same press, an
        // owned one is switched on or off. The rebuilt menu then carries the new value of owned.
        items.push_back(row(name, "", owned ? -1 : ACC_PRICE, label, true, [&m, id, owned] {
            if (!owned) {
                if (!m.spend(ACC_PRICE)) return m.open_place("ropa");
                m.upgrades["compra_" + id] = true;
            }
            // Searched again instead of relying on worn, which describes the list as it was when
            // the row was built.
            auto it = std::find(m.accs.begin(), m.accs.end(), id);
            if (it != m.accs.end())
                m.accs.erase(it);
            else
                m.accs.push_back(id);
            if (m.player)
                if (auto* b = m.player->body.get()) b->set_accessories(m.accs);
            send_look(m);
            m._save();
            m.open_place("ropa");
        }));
    }
    if (m.mega) {
        if (auto r = m.mega->quick_change_item()) items.push_back(std::move(*r));
        if (auto r = m.mega->mask_item()) items.push_back(std::move(*r));
        if (auto r = m.mega->helmet_item()) items.push_back(std::move(*r));
    }
    m.shop->show_place("ROPA URBANA", "Cambia de aspecto para que no te reconozcan (y para ir con estilo).",
                       std::move(items));
}

void open_hospital(main& m) {
    // With no player the health counts as full, which leaves the row disabled.
    const double health = m.player ? m.player->health : 100.0;
    std::vector<PlaceItem> items;
    items.push_back(row("Curarte", fmt::format("Te dejamos al 100 % (vida: {} %).", static_cast<int>(health)),
                        HEAL_PRICE, "Curar", health < 100.0, [&m] {
                            // spend stands last in the condition, so a player who is already
                            // healed is not charged.
                            if (m.player && m.player->health < 100.0 && m.spend(HEAL_PRICE)) m.player->health = 100.0;
                            m.open_place("hospital");
                        }));
    m.shop->show_place("HOSPITAL", "Si caes herido despiertas aquí (y pagas la factura).", std::move(items));
}

// Works on the vehicle the player sits in. With none, no menu appears.
void open_chop(main& m) {
    car* c = m.player ? m.player->vehicle.get() : nullptr;
    if (!c) return;
    const std::vector<std::string> hot = m.mega ? m.mega->chop_list() : std::vector<std::string>{};
    const bool is_hot = std::find(hot.begin(), hot.end(), c->type_id) != hot.end();
    int64_t value = std::max<int64_t>(c->value(), 0);
    // Doubled by a capped addition, so a very high value stops at MAX_AMOUNT instead of
    // overflowing.
    if (is_hot) value = main::add_capped(value, value, 0, SaveRecord::MAX_AMOUNT);
    std::string names;
    for (const auto& t : hot) {
        const VehicleType* vt = car::find_type(t);
        names += (names.empty() ? "" : ", ") + (vt ? std::string(vt->name) : t);
    }
    std::vector<PlaceItem> items;
    items.push_back(row("Lista de hoy: " + names, "Estos modelos se pagan AL DOBLE hasta mañana.", -1, "—", false, {}));
    // The value is fixed when the row is built, so the amount shown is the amount _sell_car
    // receives. Police cars and a running wait disable the row.
    items.push_back(row(std::string("Vender este coche") + (is_hot ? "  · ¡DE LA LISTA, x2!" : ""),
                        fmt::format("Te pagamos {} € en mano{}.", main::fmt(value),
                                    errand_is_car(m.job) ? " y cumples el encargo" : ""),
                        -1, "Vender", m.chop_cd <= 0.0 && !c->is_police, [&m, value] {
                            // The player may have left the car or changed vehicle since the menu
                            // opened, so the vehicle is read again along with the other
                            // conditions.
                            car* now = m.player ? m.player->vehicle.get() : nullptr;
                            if (!now || now->is_police || m.chop_cd > 0.0) return m.open_place("desguace");
                            m._sell_car(value);
                        }));
    // A weak handle, because the car can be freed while the menu is up; a raw pointer in the
    // callback would then dangle.
    eng::Weak<car> cw(c);
    items.push_back(row("Reparar el coche",
                        fmt::format("Lo dejamos como nuevo (vida: {} %).", static_cast<int>(c->health)), REPAIR_PRICE,
                        "Reparar", c->health < 100.0, [&m, cw] {
                            car* now = cw.get();
                            if (now && now->health < 100.0 && m.spend(REPAIR_PRICE)) now->repair();
                            m.open_place("desguace");
                        }));
    std::string info = "Aquí no hacemos preguntas.";
    if (m.chop_cd > 0.0) info += fmt::format(" Vuelve en {} s para vender otro.", static_cast<int>(m.chop_cd));
    m.shop->show_place("DESGUACE", info, std::move(items));
}

// An id missing from the business table opens nothing. Otherwise the menu takes one of two forms,
// for sale or owned, and buying moves it from the first to the second on reopening.
void open_business(main& m, const std::string& id) {
    const BusinessRow* def = main::_biz_def(id);
    if (!def) return;
    std::vector<PlaceItem> items;
    std::string info;
    if (!m.biz.count(id)) {
        info = "Un negocio tapadera: dinero limpio que entra solo.";
        const std::string name = def->name;
        const int64_t price = def->price;
        items.push_back(row("Comprar el negocio",
                            fmt::format("Genera {} € por minuto mientras juegas. Cobras la caja aquí o en tu guarida.",
                                        main::fmt(def->income)),
                            price, "Comprar", true, [&m, id, name, price] {
                                // Ownership is tested before spend, so a second press can't pay
                                // again or reset the level and box.
                                if (!m.biz.count(id) && m.spend(price)) {
                                    // These are the two fields that _biz_level and _biz_cash read
                                    // back.
                                    m.biz[id] = Json{{"lvl", 1}, {"cash", 0.0}};
                                    if (m.hud) m.hud->show_msg(fmt::format("¡{} es tuyo!", name), BIZ_GOLD, 3.0);
                                    if (m.sfx) m.sfx->play("levelup");
                                    m._save();
                                }
                                m.open_place("negocio", id);
                            }));
    } else {
        // Already includes the level. A base of 100 € at level 2 gives 150 per minute and a box of
        // 2250.
        const double income = m.biz_income(id);
        info = fmt::format("Tuyo  ·  {} € por minuto  ·  caja máxima {} €", main::fmt(static_cast<int64_t>(income)),
                           main::fmt(static_cast<int64_t>(income * BOX_MINUTES)));
        const int64_t waiting = whole_euros(m._biz_cash(id));
        items.push_back(row("Cobrar la caja", fmt::format("Hay {} € (va directo al banco).", main::fmt(waiting)), -1,
                            "Cobrar", waiting >= 1, [&m, id] {
                                m._collect_biz(id);
                                m.open_place("negocio", id);
                            }));
        const int lvl = m._biz_level(id);
        const bool top = lvl >= 3;
        // Whole part of price x 0.6 x level, in exact arithmetic.
        const int64_t price = def->price * 6 * lvl / 10;
        items.push_back(row(fmt::format("Ampliar el negocio  (nivel {}/3)", lvl),
                            "Cada nivel da un 50 % más por minuto.", top ? -1 : price, top ? "Al máximo" : "Ampliar",
                            !top, [&m, id, price] {
                                // The level is read again at the press, so the step starts from
                                // the current one and can't pass 3.
                                const int now = m._biz_level(id);
                                if (m.biz.count(id) && now < 3 && m.spend(price)) {
                                    m.biz[id]["lvl"] = now + 1;
                                    if (m.sfx) m.sfx->play("levelup");
                                    m._save();
                                }
                                m.open_place("negocio", id);
                            }));
    }
    m.shop->show_place(eng::to_upper(def->name), info, std::move(items));
}

}  // namespace

// ---- opening a place --------------------------------------------------------------------

void main::open_place(const std::string& kind, const std::string& id) {
    // Also plays when a callback reopens the place it belongs to.
    if (sfx) sfx->play("door");
    // Places owned by other objects: their opener does the rest.
    if (kind == "armeria") {
        if (weapons) weapons->open_shop();
    } else if (kind == "casino") {
        if (extras) extras->open_casino();
    } else if (kind == "pizzeria") {
        if (extras) extras->open_pizzeria();
    } else if (kind == "sabueso") {
        if (crew) crew->open_office();
    } else if (kind == "concesionario") {
        if (crew) crew->open_dealer();
    } else if (kind == "gimnasio") {
        if (side) side->open_gym();
    } else if (kind == "helipuerto") {
        if (arsenal) arsenal->open_pad();
    } else if (kind == "pesca") {
        if (coast) coast->open_shop();
    } else if (kind == "nautica") {
        if (coast) coast->open_nautica();
    }
    // Kinds handled above reach this point too but match none of the branches below. The builders
    // in this file depend on this test.
    if (!shop) return;
    if (kind == "guarida")
        open_hideout(*this);
    else if (kind == "mercado")
        open_market(*this);
    else if (kind == "ropa")
        open_clothes(*this);
    else if (kind == "hospital")
        open_hospital(*this);
    else if (kind == "desguace")
        open_chop(*this);
    else if (kind == "negocio")
        open_business(*this, id);
    else if (kind == "taller")
        _open_tuning();
    else if (kind == "carreras")
        _open_races();
}

// ---- chop shop and garage ---------------------------------------------------------------

void main::_sell_car(int64_t value) {
    // Taken before exit_vehicle, after which the player no longer leads to the car. A non-null
    // result also proves that there is a player.
    CarScript* c = player ? player->vehicle.get() : nullptr;
    if (!c) return;
    value = std::max<int64_t>(value, 0);
    if (shop) shop->close();
    player->exit_vehicle();
    // Paid in hand, not into the bank, so an arrest or a hospital bill can still take part of it.
    money = add_capped(money, value, 0, SaveRecord::MAX_AMOUNT);
    chop_cd = CHOP_WAIT;
    stats["coches"] = add_capped(stat("coches"), 1, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    stats["ganado"] = add_capped(stat("ganado"), value, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    add_xp(80);
    if (hud) hud->show_msg(fmt::format("Coche vendido: +{} €", fmt(value)), SOLD_GOLD, 3.0);
    if (sfx) sfx->play("cash");
    // Only while the record in the garage is still the one this car came from.
    if (c == my_car.get() && own_car_linked()) set_garage(nullptr);
    // Has to follow the garage test above, because recycling the own car resets my_car and the
    // comparison would no longer match.
    _recycle_car(c);
    if (errand_is_car(job)) _job_done();
    // Saved last, so that the money, the emptied garage and a finished errand are stored together.
    _save();
}

// Strips and repairs a car the player has given up, then sends it one of three ways: the own car
// is deleted, a parked car returns to its spot, and the rest go back to traffic.
void main::_recycle_car(CarScript* c) {
    if (!c) return;
    // Levels are zeroed before apply_stats, which would otherwise work from the old tuning and
    // leave it on a car that goes back to the street.
    for (auto& [part, level] : c->tune) level = 0;
    c->repair();
    c->apply_stats();
    if (c == my_car.get()) {
        std::erase_if(cars, [c](const eng::Weak<CarScript>& w) { return w.get() == c; });
        c->queue_free();
        // Deletion is deferred, so the handle would still find the car for the rest of the frame;
        // it is reset by hand.
        my_car.reset();
        return;
    }
    // The id doubles as the index of the parking spot. The sign is tested before the cast, which
    // would turn a negative id into a huge index.
    if (city && c->car_id >= 0 && static_cast<size_t>(c->car_id) < city->parked_spots.size()) {
        const ParkedSpot& spot = city->parked_spots[static_cast<size_t>(c->car_id)];
        // Motion is cleared along with the move, or the car would carry its old speed into the
        // parking spot.
        c->velocity = eng::Vec3(0.0f);
        c->speed = 0.0;
        c->set_global_position(spot.pos);
        c->set_rotation(eng::Vec3(0.0f, spot.rot, 0.0f));
        if (net) net->send_car_exit(c);
        return;
    }
    if (life) life->respawn_traffic(c);
}

void main::_store_car() {
    CarScript* c = player ? player->vehicle.get() : nullptr;
    if (!c) return;
    // The record is written first, since _recycle_car sets every tune level to zero. It replaces
    // whatever the garage held.
    set_garage(c->to_data());
    if (shop) shop->close();
    player->exit_vehicle();
    _recycle_car(c);
    if (hud) hud->show_msg("Coche guardado en tu garaje", GARAGE_BLUE, 3.0);
    _save();
}

// Builds a live car from the garage record. The record itself stays, and the link set near the end
// ties the two together.
void main::_take_car() {
    if (!garage.is_object()) return;
    // Never more than one own car.
    if (CarScript* old = my_car.get()) {
        // The driver gets out before the old car is queued for deletion, so he isn't left sitting
        // in it.
        if (player && player->vehicle.get() == old) player->exit_vehicle();
        std::erase_if(cars, [old](const eng::Weak<CarScript>& w) { return w.get() == old; });
        old->queue_free();
    }
    my_car.reset();

    GarageCar g;
    from_json(garage, g);
    auto made = std::make_unique<CarScript>();
    made->type_id = g.type;
    made->car_id = origin::garage;
    made->main = this;
    // An unreadable colour leaves the vehicle to choose its own.
    if (auto p = parse_html_color(eng::json_str(garage, "paint"))) made->paint = eng::Color(p->r, p->g, p->b, 1.0f);
    // The raw pointer is taken before add_child, because the move leaves made empty and the tree
    // owning the car.
    CarScript* c = made.get();
    add_child(std::move(made));
    const std::string neon = eng::json_str(garage, "neon");
    if (!neon.empty())
        if (auto n = parse_html_color(neon)) c->set_neon(*n);
    c->set_kit(eng::json_obj(garage, "kit"));
    const std::string name = net ? net->my_name : player_name;
    // The online name takes precedence whenever the network object exists, even when it is empty;
    // an empty name gets the default plate.
    c->set_plate(name.empty() ? "VORSA" : name);
    c->set_global_position(_poi_pos("guarida") + eng::Vec3(0.0f, 0.6f, -14.3f));
    c->set_rotation(eng::Vec3(0.0f, HALF_TURN, 0.0f));
    // Walks the car's own parts, not the record's: a part missing from the record gets level 0,
    // and one the car doesn't have is ignored.
    for (auto& [part, level] : c->tune) {
        auto it = g.tune.find(part);
        level = it != g.tune.end() ? it->second : 0;
    }
    // Needed after the loop, so that the stats are computed from the restored levels.
    c->apply_stats();
    cars.emplace_back(c);
    my_car = c;
    // What is bought on it from now on is written back to this record.
    garage_linked_ = true;
    if (shop) shop->close();
    if (hud) hud->show_msg(fmt::format("Tu {} te espera en la puerta", c->type_name()), GARAGE_BLUE, 3.0);
}

// ---- businesses -------------------------------------------------------------------------

const BusinessRow* main::_biz_def(std::string_view id) {
    // The result points into the static table, so callers may keep it but don't own it. An unknown
    // id gives null.
    for (const auto& b : NEGOCIOS)
        if (id == b.id) return &b;
    return nullptr;
}

int main::_biz_level(const std::string& id) const {
    auto it = biz.find(id);
    // A business that isn't owned also reads as level 1, so this can't serve as a test of
    // ownership; biz.count does that.
    if (it == biz.end()) return 1;
    return static_cast<int>(eng::json_int_in(it->second, "lvl", 1, 1, 3));
}

double main::_biz_cash(const std::string& id) const {
    auto it = biz.find(id);
    if (it == biz.end()) return 0.0;
    const double cash = eng::json_real(it->second, "cash", 0.0);
    // A negative, infinite or NaN amount in the record counts as an empty box, which keeps it out
    // of the sums that follow.
    return std::isfinite(cash) && cash > 0.0 ? cash : 0.0;
}

double main::biz_income(const std::string& id) const {
    const BusinessRow* def = _biz_def(id);
    if (!def || !biz.count(id)) return 0.0;
    // Each level above the first adds half of the base: 100 becomes 150 at level 2 and 200 at
    // level 3.
    return static_cast<double>(def->income) * (1.0 + 0.5 * (_biz_level(id) - 1));
}

void main::_update_business(double delta) {
    bool owns = false;
    for (const auto& b : NEGOCIOS) {
        auto it = biz.find(b.id);
        if (it == biz.end()) continue;
        owns = true;
        // Income is per minute and delta in seconds: at 120 € per minute a step of 0.5 s adds 1 €,
        // and the box stops at 1800. An amount above the limit is cut down to it.
        const double income = biz_income(b.id);
        // The box holds at most 15 minutes of income.
        const double cash = std::min(_biz_cash(b.id) + income * delta / 60.0, income * BOX_MINUTES);
        // Indexing a number, string or array by key makes the JSON library throw, so such an entry
        // becomes an object first and from then on reads as level 1.
        if (!it->second.is_object()) it->second = Json::object();
        it->second["cash"] = cash;
    }
    biz_save_t += delta;
    // The boxes change on each update, far too often to save every time. A sudden end therefore
    // loses about 30 seconds of income. The timer also runs with nothing owned.
    if (biz_save_t > BIZ_SAVE_EVERY && owns) {
        biz_save_t = 0.0;
        _save();
    }
}

// Empties one business, or all of them when the id is empty, into the bank with one message and
// one save.
void main::_collect_biz(const std::string& only) {
    int64_t total = 0;
    for (const auto& b : NEGOCIOS) {
        if (!only.empty() && only != b.id) continue;
        auto it = biz.find(b.id);
        if (it == biz.end()) continue;
        const double cash = _biz_cash(b.id);
        const int64_t whole = whole_euros(cash);
        if (whole <= 0) continue;
        total = add_capped(total, whole, 0, SaveRecord::MAX_AMOUNT);
        if (!it->second.is_object()) it->second = Json::object();
        // The fraction stays behind: a box of 12.75 pays 12 and keeps 0.75, so repeated collecting
        // loses nothing to rounding.
        it->second["cash"] = cash - static_cast<double>(whole);
    }
    // With less than a whole euro in each box, there is no message, sound or save.
    if (total <= 0) return;
    // Goes to the bank, which the arrest fine and the hospital bill leave alone, as both are taken
    // from the money in hand.
    bank = add_capped(bank, total, 0, SaveRecord::MAX_AMOUNT);
    stats["ganado"] = add_capped(stat("ganado"), total, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
    if (hud) hud->show_msg(fmt::format("Caja cobrada: +{} € al banco", fmt(total)), BIZ_GOLD, 2.5);
    if (sfx) sfx->play("cash");
    _save();
}

// A row that leads to the business menu, for use in other lists. An unknown id gives a disabled
// row instead of failing.
PlaceItem main::biz_item(const std::string& id) {
    const BusinessRow* def = _biz_def(id);
    if (!def) return row(id, "", -1, "", false, {});
    auto open = [this, id] { open_place("negocio", id); };
    if (biz.count(id))
        return row(std::string("Tu negocio: ") + def->name,
                   fmt::format("Caja: {} € · cobra o amplía.", fmt(whole_euros(_biz_cash(id)))), -1, "Gestionar", true,
                   open);
    // The price is shown for information; pressing the row just opens the menu, and the charge is
    // made by the buy button there.
    return row(std::string("Comprar el local: ") + def->name,
               fmt::format("Genera {} € por minuto mientras juegas.", fmt(def->income)), def->price, "Ver", true, open);
}

}  // namespace vq
