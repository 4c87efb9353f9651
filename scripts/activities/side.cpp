/*
 * Runs three side jobs around the city: hidden money bags to find, favours for neighbours, and gym
 * training that raises strength and cardio. Each tick looks at bags, then neighbours, then the
 * running favour, and the helpers it calls rely on its check that main and the player exist. A
 * favour is a list of steps walked by a phase counter; success and failure both finish in _end,
 * which clears the favour, its car and its mark and moves the neighbour elsewhere. Lasting
 * progress lives in main->stats, and the getters for damage, sprint and healing are worked out
 * from it on demand.
 */
#include "activities/side.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "activities/extras.h"
#include "activities/fights.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/clock.h"
#include "people/character.h"
#include "people/player.h"
#include "render/label3d.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
constexpr double PI = std::numbers::pi;
constexpr float BLOCK_STEP = 70.0f, BLOCK_EDGE = 14.0f;
constexpr eng::Color BAG_DARK{0.06f, 0.3f, 0.1f};
constexpr eng::Color BAG_GLOW{0.2f, 0.9f, 0.3f};

// Height is left out, so a player standing on a kerb or a slope still counts as near a point
// stored at ground level.
float flat_distance(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Two lines per kind, in the kinds' order.
constexpr std::array<std::array<const char*, 2>, 3> ASKS{{
    {"¡Vecino! Tengo que hacer llegar este paquete hoy mismo y no me fío de los mensajeros.",
     "¿Me lo llevas tú a la dirección que te marco? Te lo pago bien."},
    {"¡Ay, que Bigotes se me ha vuelto a escapar! Lleva desde anoche sin aparecer.",
     "Alguien lo ha visto lejos del barrio. ¿Me lo buscas y me lo traes?"},
    {"¡Me han robado el coche, el rosa, el de toda la vida!",
     "Sé dónde lo han dejado tirado. Recupéralo y tráemelo, por favor."},
}};
constexpr std::array<const char*, 3> THANKS{
    "¡Mil gracias! No hay en todo el barrio un vecino como tú.",
    "Sabía que podía contar contigo. Toma, que te lo has ganado.",
    "¡Qué alegría me has dado! Si algún día necesitas algo, ya sabes dónde vivo.",
};

// Turns a kind into its row in ASKS, so KINDS and ASKS must keep the same order and length. A kind
// that matches nothing gets row 0, which keeps the lookup inside the table.
size_t kind_index(const std::string& kind) {
    for (size_t k = 0; k < side::KINDS.size(); ++k)
        if (kind == side::KINDS[k]) return k;
    return 0;
}
}  // namespace

// ---- constants and answers ----------------------------------------------------------

eng::Vec3 side::bag_point(eng::Random& r) {
    // The four draws, always in this order.
    const int64_t bx = r.range(0, 7);
    const int64_t bz = r.range(0, 7);
    const uint32_t s = r.index(3);
    // The distance along the chosen block side: it runs along z for sides 0 and 1, and along x for
    // the last one.
    const double t = r.uniform(6.0, 50.0);
    // For example, bx 2 and bz 0 give the corner (154, 0, 14); with s 0 and t 20 the bag lies at
    // (154.9, 0, 34).
    const eng::Vec3 corner{bx * BLOCK_STEP + BLOCK_EDGE, 0.0f, bz * BLOCK_STEP + BLOCK_EDGE};
    const float tf = static_cast<float>(t);
    if (s == 0) return corner + eng::Vec3(0.9f, 0.0f, tf);
    if (s == 1) return corner + eng::Vec3(55.1f, 0.0f, tf);
    return corner + eng::Vec3(tf, 0.0f, 55.1f);
}

// Uses a generator of its own with a fixed seed, so bag i lands on the same point in every
// session. The saved mask knows bags by that index alone: changing the seed, the draws or their
// order would move the bags under existing saves.
std::vector<eng::Vec3> side::bag_layout() {
    eng::Random r(BAG_SEED);
    std::vector<eng::Vec3> out;
    for (int i = 0; i < BAGS; ++i) out.push_back(bag_point(r));
    return out;
}

// Anything other than the two named kinds pays 400, and that includes "paquete".
int64_t side::pay_for(const std::string& kind) {
    if (kind == "mascota") return 600;
    if (kind == "coche") return 900;
    return 400;
}

int side::melee_bonus(int64_t melee) {
    static constexpr std::array<int, 3> BONUS{0, 20, 45};
    // The clamp keeps the index inside the table: a melee stat of 7 reads as 2 and gives 45, a
    // negative one gives 0.
    return BONUS[static_cast<size_t>(std::clamp<int64_t>(melee, 0, 2))];
}

// Reads a training stat clamped to 0..MAX_LVL, so callers may use it in prices and formulas
// without checking it again. Without main it is 0.
int side::level(const char* key) const {
    return main ? static_cast<int>(std::clamp<int64_t>(main->stat(key), 0, MAX_LVL)) : 0;
}

double side::punch_damage() const {
    if (!main) return 25.0;
    // With fuerza 3 and melee 1 this is 25 + 24 + 20 = 69.
    return 25.0 + 8.0 * level("fuerza") + melee_bonus(main->stat("melee"));
}

double side::sprint_bonus() const { return 0.6 * level("cardio"); }

// A factor, not an amount: cardio 0 gives 1.0 and leaves healing unchanged, cardio 2 gives 1.6.
double side::regen_mult() const { return 1.0 + 0.3 * level("cardio"); }

// One favour runs at a time, so while it lasts no neighbour offers another, whatever their
// cooldown.
bool side::offers(const Neighbour& n) const { return !favor && n.cd <= 0.0; }

std::string side::text() const {
    if (!favor || favor->phase >= favor->steps.size()) return {};
    return fmt::format("FAVOR · {} (+{} €)", favor->steps[favor->phase].txt, main::fmt(favor->pay));
}

// Gives the point to head for in the current step. A car step has no fixed place and follows the
// live car, so the answer moves with it and is empty once the car is gone.
std::optional<eng::Vec3> side::target() const {
    if (!favor || favor->phase >= favor->steps.size()) return std::nullopt;
    const FavourStep& s = favor->steps[favor->phase];
    if (s.car) {
        if (const car* c = fav_car.get()) return c->global_position();
        return std::nullopt;
    }
    return s.go;
}

// ---- creation -----------------------------------------------------------------------

void side::_ready() {
    if (!main) return;
    // try_emplace fills in the missing keys and leaves loaded values as they are.
    for (const char* k : {"favores", "bolsas", "bolsas_mask", "fuerza", "cardio"}) main->stats.try_emplace(k, 0);
    // An edited save keeps to the ranges: levels 0..5, 20 bags, one bit per bag.
    main->stats["fuerza"] = level("fuerza");
    main->stats["cardio"] = level("cardio");
    main->stats["bolsas"] = std::clamp<int64_t>(main->stat("bolsas"), 0, BAGS);
    main->stats["bolsas_mask"] = main->stat("bolsas_mask") & BAG_BITS;
    // A running favour remembers its neighbour by index in this list, so the order and size must
    // stay fixed after this point.
    for (int k = 0; k < NPCS; ++k) {
        Neighbour n;
        n.name = NAMES[static_cast<size_t>(k)];
        npcs.push_back(std::move(n));
    }
    for (auto& n : npcs) _place(n);
    _lay_bags();
}

void side::_lay_bags() {
    const int64_t mask = main->stat("bolsas_mask");
    auto box_m = std::make_shared<eng::StandardMaterial>(BAG_DARK);
    box_m->emission_enabled = true;
    box_m->emission = BAG_GLOW;
    box_m->emission_energy = 0.9f;
    const auto box = eng::Mesh::box({0.7f, 0.4f, 0.4f});
    // The whole layout is worked out even when many bags are already found, so that each index
    // keeps its own point.
    const std::vector<eng::Vec3> points = bag_layout();
    for (int i = 0; i < BAGS; ++i) {
        // A set bit means the bag was found before: a mask of 5 skips bags 0 and 2.
        if (mask & (int64_t{1} << i)) continue;
        auto* holder = make_child<eng::Node3D>("Bag");
        holder->set_global_position(points[static_cast<size_t>(i)]);
        auto* b = holder->make_child<eng::MeshInstance3D>(box, box_m);
        b->set_name("Box");
        b->set_position({0.0f, 0.35f, 0.0f});
        auto* l = holder->make_child<eng::Label3D>("€");
        l->font_size = 96;
        l->modulate = BAG_GREEN;
        l->billboard = eng::Billboard::Enabled;
        l->set_position({0.0f, 1.0f, 0.0f});
        // The bag carries its own index because this list shrinks as bags are picked up, and its
        // position here then no longer matches its bit.
        bags.push_back({holder, points[static_cast<size_t>(i)], i});
    }
}

// Puts a neighbour at a fresh spot with a new body and mark. It runs at the start and again after
// each favour, so the old body is queued for deletion and both handles are cleared first.
void side::_place(Neighbour& n) {
    if (auto* old = n.node.get()) old->queue_free();
    n.node.reset();
    n.mark.reset();
    const eng::Vec3 from = main->player ? main->player->global_position()
                                        : (main->city ? main->city->spawn_point : eng::Vec3(0.0f));
    auto& rng = eng::rng();
    eng::Vec3 at = main->_taxi_spot(from);
    // A random shift of up to 15 either way keeps neighbours apart when the spot search returns
    // the same place for several of them.
    at.x += static_cast<float>(rng.uniform(-15.0, 15.0));
    at.y = 0.1f;
    n.pos = at;
    auto body = std::make_unique<character>();
    body->skin = NPC_SKINS[rng.index(static_cast<uint32_t>(NPC_SKINS.size()))];
    body->set_name("Neighbour");
    body->set_position(at);
    body->set_rotation({0.0f, static_cast<float>(PI), 0.0f});
    // Under this node (at the origin), so the root's own children stay the objects of play.
    auto* raw = static_cast<character*>(add_child(std::move(body)));
    n.node = raw;
    auto* l = raw->make_child<eng::Label3D>("!");
    l->font_size = 160;
    l->outline_size = 16;
    l->modulate = AMBER;
    l->billboard = eng::Billboard::Enabled;
    // Drawn without the depth test, so the mark shows through walls.
    l->no_depth_test = true;
    l->set_position({0.0f, 2.6f, 0.0f});
    n.mark = l;
    if (tree())
        tree()->call_deferred([h = eng::Weak<character>(raw)] {
            // The call runs later, when the body may already be gone, so it holds a weak handle
            // and checks it.
            if (auto* b = h.get()) b->play("idle");
        });
}

// ---- every frame ----------------------------------------------------------------------

eng::Vec3 side::_where() const {
    const auto* p = main->player.get();
    if (const car* v = p ? p->vehicle.get() : nullptr) return v->global_position();
    return p ? p->global_position() : eng::Vec3(0.0f);
}

void side::tick(double delta) {
    // A delta that is not finite would stay in the bags' rotation, and an infinite one would end
    // the cooldowns at once.
    if (!main || !main->player || !std::isfinite(delta)) return;
    _bags(delta);
    _neighbours(delta);
    _favour();
}

void side::_bags(double dt) {
    const double ms = static_cast<double>(eng::clock().ms_since_start());
    const player* p = main->player.get();
    const eng::Vec3 at = p->global_position();
    for (size_t k = 0; k < bags.size(); ++k) {
        HiddenBag& b = bags[k];
        if (auto* n = b.node.get()) {
            eng::Vec3 r = n->rotation();
            n->set_rotation({r.x, static_cast<float>(r.y + 1.5 * dt), r.z});
            // The bob is added to the stored position, not to the node's current one, so it can't
            // drift. Using the index as a phase keeps the bags from moving in step.
            n->set_position({b.pos.x, b.pos.y + static_cast<float>(0.12 * std::sin(ms * 0.003 + b.i)), b.pos.z});
        }
        // Bags are picked up on foot; driving over one does nothing.
        if (p->in_vehicle() || flat_distance(at, b.pos) > BAG_RANGE) continue;
        // Copied before the erase, because b refers into the vector and would then name another
        // bag or none.
        const HiddenBag found = b;
        bags.erase(bags.begin() + static_cast<std::ptrdiff_t>(k));
        if (auto* n = found.node.get()) n->queue_free();
        main->_cash_burst(found.pos + eng::Vec3(0.0f, 0.8f, 0.0f));
        if (main->sfx) main->sfx->play("cash");
        main->stats["bolsas_mask"] = (main->stat("bolsas_mask") | (int64_t{1} << found.i)) & BAG_BITS;
        const int64_t count = std::min<int64_t>(main->stat("bolsas") + 1, BAGS);
        main->stats["bolsas"] = count;
        // The count already includes this bag, so the first pays 550 and the twentieth 1500.
        const int64_t gain = 500 + 50 * count;
        main->money = main::add_capped(main->money, gain, 0, SaveRecord::MAX_AMOUNT);
        if (main->hud) {
            main->hud->show_msg(fmt::format("BOLSA ESCONDIDA {}/{} · +{} €", count, BAGS, main::fmt(gain)), BAG_GREEN,
                                3.0);
            if (count >= BAGS)
                main->hud->big_screen("¡TODAS LAS BOLSAS!",
                                      fmt::format("Has encontrado las {} bolsas de Devazo Voruvu", BAGS), BAG_GREEN);
        }
        main->_save();
        return;  // one bag a frame
    }
}

void side::_neighbours(double delta) {
    const double ms = static_cast<double>(eng::clock().ms_since_start());
    const player* p = main->player.get();
    const eng::Vec3 at = p->global_position();
    for (size_t k = 0; k < npcs.size(); ++k) {
        Neighbour& n = npcs[k];
        n.cd = std::max(0.0, n.cd - delta);
        const bool shows = offers(n);
        if (auto* l = n.mark.get()) {
            l->set_visible(shows);
            l->set_position({0.0f, 2.6f + static_cast<float>(0.15 * std::sin(ms * 0.004 + static_cast<double>(k))),
                             0.0f});
        }
        // A prompt that is already set is left alone, so when two neighbours are in range the
        // earlier one in the list gets the key.
        if (!shows || p->in_vehicle() || !main->prompt.empty() || flat_distance(at, n.pos) > TALK_RANGE) continue;
        main->prompt = fmt::format("Pulsa [E] · Hablar con {}", n.name);
        // An open chat blocks the key, so typing a message can't start a favour.
        if (!main->chat_open && tree() && tree()->input().is_action_just_pressed("interact")) start_favor(n);
        return;
    }
}

// ---- favours --------------------------------------------------------------------------

void side::start_favor(Neighbour& n) {
    if (!main || favor) return;
    // The index comes from the address, so n must be an element of npcs and not a copy.
    const int idx = static_cast<int>(&n - npcs.data());
    if (idx < 0 || idx >= static_cast<int>(npcs.size())) return;
    auto& rng = eng::rng();
    const size_t kind = rng.index(static_cast<uint32_t>(KINDS.size()));
    const eng::Vec3 far = main->_taxi_spot(n.pos);
    // Built aside and moved into favor at the end, so a car that fails to spawn leaves no
    // half-made favour behind.
    Favour f;
    f.npc = idx;
    f.kind = KINDS[kind];
    f.pay = pay_for(f.kind);
    const std::string& who = n.name;
    if (f.kind == "paquete") {
        f.steps.push_back({far, false, false, fmt::format("Lleva el paquete de {} a la dirección marcada", who)});
    } else if (f.kind == "mascota") {
        // The pet favour has two legs: out to the far spot, then back to where the neighbour
        // stands.
        f.steps.push_back({far, false, false, fmt::format("Busca a Bigotes, el gato de {}", who)});
        f.steps.push_back({n.pos, false, false, fmt::format("Devuélvele el gato a {}", who)});
    } else {
        const char* type = CAR_TYPES[rng.index(static_cast<uint32_t>(CAR_TYPES.size()))];
        // An unknown type name is replaced by an empty one before the spawn.
        car* c = main->_spawn_car(far + eng::Vec3(0.0f, 0.6f, -6.0f), static_cast<float>(PI / 2.0), false,
                                  origin::rival, car::find_type(type) ? type : "");
        if (!c) return;
        c->set_paint(FAVOR_PINK);
        main->cars.emplace_back(c);
        fav_car = c;
        // This step has no place to reach; it ends when the player gets into the car.
        f.steps.push_back({std::nullopt, true, false, fmt::format("Recupera el coche rosa robado de {}", who)});
        f.steps.push_back({n.pos, false, true, fmt::format("Devuelve el coche a {}", who)});
    }
    favor = std::move(f);
    if (main->extras) {
        const auto& ask = ASKS[kind_index(favor->kind)];
        main->extras->say(who, {ask[0], ask[1]});
    }
    if (main->sfx) main->sfx->play("checkpoint");
    _show_mark();
}

// Makes the disc on first use and then reuses it, moving it to the current step's place. It is
// hidden when there is no step left or when the step is about the car, which target() follows
// instead.
void side::_show_mark() {
    if (!step_mark) {
        auto* root = make_child<eng::Node3D>("FavorMark");
        auto m = std::make_shared<eng::StandardMaterial>(eng::Color{STEP_BLUE.r, STEP_BLUE.g, STEP_BLUE.b, 0.45f});
        m->unshaded = true;
        m->transparent = true;
        auto* disc = root->make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(MARK_RADIUS, MARK_RADIUS, 0.06f, 32), m);
        disc->set_name("Disc");
        disc->cast_shadow = false;
        disc->set_position({0.0f, 0.05f, 0.0f});
        root->set_visible(false);
        step_mark = root;
    }
    auto* mk = step_mark.get();
    if (!favor || favor->phase >= favor->steps.size()) {
        mk->set_visible(false);
        return;
    }
    const FavourStep& s = favor->steps[favor->phase];
    if (s.car || !s.go) {
        mk->set_visible(false);
        return;
    }
    mk->set_global_position({s.go->x, 0.0f, s.go->z});
    mk->set_visible(true);
}

void side::_favour() {
    if (!favor || favor->phase >= favor->steps.size()) return;
    const FavourStep& s = favor->steps[favor->phase];
    const player* p = main->player.get();
    car* c = fav_car.get();
    const bool driving_it = c && p->vehicle.get() == c;
    if (s.car) {
        if (!c || c->burnt || c->is_queued_for_deletion()) {
            // Failing resets the favour and leaves s dangling, so the return must follow directly.
            _fail("El coche ha quedado destrozado: el vecino no está nada contento");
            return;
        }
        if (driving_it) _step_done();
        return;
    }
    if (!s.go || flat_distance(_where(), *s.go) > STEP_RANGE) return;
    // The return leg counts only in the favour's own car; arriving on foot or in another one does
    // nothing.
    if (s.in_car && !driving_it) return;
    _step_done();
}

void side::_step_done() {
    // Tested before the phase moves on, since phase 0 is the search leg.
    if (favor->kind == "mascota" && favor->phase == 0 && main->hud)
        main->hud->add_feed("¡Bigotes encontrado! Miau.", CAT_ORANGE);
    ++favor->phase;
    if (favor->phase >= favor->steps.size()) {
        _complete();
        return;
    }
    if (main->sfx) main->sfx->play("checkpoint");
    _show_mark();
}

void side::_complete() {
    Neighbour& n = npcs[static_cast<size_t>(favor->npc)];
    // Copied out because _end clears the favour before this method is done.
    const int64_t pay = favor->pay;
    main->money = main::add_capped(main->money, pay, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(120);
    main->stats["favores"] = main::add_capped(main->stat("favores"), 1, 0, SaveRecord::MAX_STAT);
    if (main->hud)
        main->hud->big_screen("FAVOR HECHO", fmt::format("{} te paga {} €", n.name, main::fmt(pay)), FAVOR_BLUE);
    if (main->sfx) main->sfx->play("levelup");
    if (main->extras) main->extras->say(n.name, {THANKS[eng::rng().index(static_cast<uint32_t>(THANKS.size()))]});
    _end(n);
    main->_save();
}

// Pays nothing and counts no favour, but still ends through _end, so the neighbour goes on
// cooldown and moves just as after a success.
void side::_fail(const std::string& reason) {
    if (main->hud) main->hud->add_feed(reason, FAIL_RED);
    _end(npcs[static_cast<size_t>(favor->npc)]);
}

void side::_end(Neighbour& n) {
    favor.reset();
    if (auto* mk = step_mark.get()) mk->set_visible(false);
    if (car* c = fav_car.get()) {
        // The player gets out first, since the car is about to be deleted.
        if (auto* p = main->player.get(); p && p->vehicle.get() == c) p->exit_vehicle();
        // Removes the handle that start_favor added to the shared car list.
        std::erase_if(main->cars, [c](const eng::Weak<car>& w) { return w.get() == c; });
        c->queue_free();
    }
    fav_car.reset();
    n.cd = FAVOR_CD;
    _place(n);
}

// ---- gym ------------------------------------------------------------------------------

void side::_train(const char* key, const char* shown) {
    const int now = level(key);
    // The level test comes first, so nothing is spent at the top level. Going from level 2 to 3
    // costs three times TRAIN_PRICE.
    if (now >= MAX_LVL || !main->spend(TRAIN_PRICE * (now + 1))) return;
    main->stats[key] = std::min(now + 1, MAX_LVL);
    main->add_xp(60);
    if (main->sfx) main->sfx->play("levelup");
    if (main->hud) main->hud->show_msg(fmt::format("{} sube a nivel {}", shown, now + 1), TRAIN_GOLD, 2.5);
    main->_save();
    // The rows hold text and prices fixed when they were built, so the menu is opened again to
    // show the new level.
    open_gym();
}

void side::open_gym() {
    if (!main || !main->shop) return;
    const int f = level("fuerza"), c = level("cardio");
    std::vector<PlaceItem> rows;
    rows.push_back({fmt::format("Pesas · fuerza {}/{}", f, MAX_LVL),
                    fmt::format("Cada nivel suma daño a tus puñetazos (ahora {}).", static_cast<int>(punch_damage())),
                    TRAIN_PRICE * (f + 1), "Entrenar", f < MAX_LVL, [this] { _train("fuerza", "Fuerza"); }});
    rows.push_back({fmt::format("Cinta de correr · cardio {}/{}", c, MAX_LVL), "Corres más rápido y te curas antes solo.",
                    TRAIN_PRICE * (c + 1), "Entrenar", c < MAX_LVL, [this] { _train("cardio", "Cardio"); }});
    const auto* p = main->player.get();
    // At full health the drink is disabled, so it can't be bought for nothing.
    const bool hurt = p && p->health < 100.0;
    rows.push_back({"Batido de proteínas · 80 €", "Recupera 40 de vida.", -1, "Beber",
                    hurt && main->money >= DRINK_PRICE, [this] {
                        // Health rises only if the payment went through, and it stops at 100: from
                        // 75 it goes to 100, not 115.
                        if (main->spend(DRINK_PRICE))
                            if (auto* pl = main->player.get()) pl->health = std::min(100.0, pl->health + 40.0);
                        open_gym();
                    }});
    rows.push_back(main->biz_item("gimnasio"));
    if (main->fights)
        rows.push_back({"PELEAS CLANDESTINAS y perro guardián",
                        "Apuestas a puño limpio en la trastienda y adopción de Rocky.", -1, "Entrar", true, [this] {
                            // Looked up again on the press, because the menu can stay open after
                            // this check was made.
                            if (auto* fg = main->fights.get()) fg->open_menu();
                        }});
    main->shop->show_place("GIMNASIO HIERRO", "Sudor, hierro y música alta. Los niveles no se pierden nunca.",
                           std::move(rows));
}

}  // namespace vq
