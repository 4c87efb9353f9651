/*
 * Drives the running game through a scripted check and prints what it finds on lines tagged
 * [prueba]. The scene tree runs _selftest as a coroutine, which either awaits the one step picked
 * on the command line or awaits the core tour and then the listed steps in turn. The steps act on
 * the live game, so money, stats, stars, cars, the shop and the player's position carry over from
 * one to the next; a step therefore sets up what it depends on and often undoes it at the end.
 * Results are printed and not compared, so the closing FIN OK says that the run reached its end,
 * and the values have to be read in the log.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "root/activity.h"
#include "online/admin.h"
#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "interface/bigmap.h"
#include "vehicles/car.h"
#include "vehicles/heli.h"
#include "people/character.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/coast.h"
#include "activities/collect.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/extras.h"
#include "activities/fights.h"
#include "activities/heists.h"
#include "interface/hud.h"
#include "activities/jobs2.h"
#include "world/life.h"
#include "career/mega.h"
#include "interface/menu.h"
#include "online/net.h"
#include "world/look.h"
#include "activities/nights.h"
#include "core/input.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "render/material.h"
#include "render/label3d.h"
#include "render/particles.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "interface/pause.h"
#include "ui/control.h"
#include "ui/label.h"
#include "ui/font.h"
#include "interface/phone.h"
#include "people/player.h"
#include "activities/racers.h"
#include "world/scenery.h"
#include "interface/scoreboard.h"
#include "sound/sfx.h"
#include "interface/shop.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "activities/story_machine.h"
#include "career/territory.h"
#include "interface/touch.h"
#include "activities/tutorial.h"
#include "online/voice.h"
#include "combat/weapons.h"

namespace vq {

// ---- self-check driver ------------------------------------------------------------

void main::_start_self_check() { tree()->start(_selftest(), this); }

// Pairs the number that --solo= matches with the coroutine to run. The numbers have gaps (11, 19,
// 22 ...), so a number is a name and not an index into the list. The search for a single step
// stops at its first match, so a number used twice would leave the second entry out of reach on
// its own.
std::vector<main::SelfCheckStep> main::self_check_steps() const {
    // Steps join this list, in the driver's order, as their activities are built.
    return {
        {11, &main::_test11},
        {19, &main::_test19},
        {22, &main::_test22},
        {23, &main::_test23},
        {24, &main::_test24},
        {25, &main::_test25},
        {27, &main::_test27},
        {28, &main::_test28},
        {29, &main::_test29},
        {30, &main::_test30},
        {31, &main::_test31},
        {32, &main::_test32},
        {33, &main::_test33},
        {34, &main::_test34},
        {35, &main::_test35},
        {36, &main::_test36},
        {37, &main::_test37},
        {38, &main::_test38},
        {39, &main::_test39},
        {40, &main::_test40},
        {41, &main::_test41},
        {42, &main::_test42},
        {43, &main::_test43},
        {44, &main::_test44},
        {45, &main::_test45},
        {46, &main::_test46},
        {47, &main::_test47},
        {48, &main::_test48},
        {49, &main::_test49},
        {50, &main::_test50},
        {51, &main::_test51},
        {52, &main::_test52},
        {53, &main::_test53},
        {54, &main::_test54},
        {55, &main::_test55},
        {56, &main::_test56},
        {57, &main::_test57},
        {58, &main::_test58},
        {59, &main::_test59},
        {60, &main::_test60},
        {61, &main::_test61},
        {62, &main::_test62},
        {63, &main::_test63},
        {64, &main::_test64},
        {65, &main::_test65},
        {66, &main::_test66},
        {67, &main::_test67},
        {68, &main::_test68},
        {69, &main::_test69},
        {70, &main::_test70},
        {71, &main::_test71},
        {72, &main::_test72},
        {73, &main::_test73},
        {74, &main::_test74},
        {75, &main::_test75},
        {76, &main::_test76},
        {77, &main::_test77},
        {78, &main::_test78},
        {79, &main::_test79},
        {80, &main::_test80},
        {81, &main::_test81},
        {82, &main::_test82},
        {83, &main::_test83},
        {84, &main::_test84},
        {85, &main::_test85},
        {86, &main::_test86},
        {87, &main::_test87},
        {88, &main::_test88},
        {89, &main::_test89},
        {90, &main::_test90},
        {91, &main::_test91},
        {92, &main::_test92},
        {93, &main::_test93},
        {94, &main::_test94},
        {95, &main::_test95},
        {96, &main::_test96},
        {97, &main::_test97},
        {98, &main::_test98},
        {99, &main::_test99},
        {100, &main::_test100},
        {101, &main::_test101},
        {102, &main::_test102},
    };
}

// Gives an absent position a printable form, so callers can pass job_target() straight to a log
// line without testing it first.
std::string main::_null_or(std::optional<eng::Vec3> p) {
    if (!p) return "null";
    return fmt::format("({}, {}, {})", p->x, p->y, p->z);
}

// Ends the game with exit code 0 when the chosen step, or the full run, has come to its end, and
// with 2 when the requested number is not in the list. Each step is awaited before the next
// begins, so two steps do not act on the shared game state at once.
eng::Task main::_selftest() {
    co_await tree()->wait(2.0);
    std::optional<std::string> alone = switch_value("--solo=");
    // --t11 is a short form of --solo=11; when both are given, --solo= wins.
    if (!alone && has_switch("--t11")) alone = "11";
    if (alone) {
        for (const auto& step : self_check_steps()) {
            // The number is compared as text, so "11" picks step 11 while "011" matches nothing
            // and ends in exit code 2.
            if (std::to_string(step.number) != *alone) continue;
            co_await (this->*step.run)();
            eng::print_line("[prueba] FIN OK");
            quit(0);
            // Leaves the coroutine here, because quit() does not end it: without this return the
            // loop would run out and the not-found message and quit(2) would follow a good run.
            co_return;
        }
        eng::printf_line("[prueba] no hay ninguna prueba con el número «{}»", *alone);
        quit(2);
        co_return;
    }
    co_await _core_tour();
    for (const auto& step : self_check_steps()) {
        co_await (this->*step.run)();
        // Step 11 raises the wanted level to 4 for its police checks; the steps after it start
        // without a chase. A single run quits right after its step and has no need of this.
        if (step.number == 11) set_wanted(0);
    }
    eng::print_line("[prueba] FIN OK");
    quit(0);
}

// The order of the items matters. The first car is entered and sold, so the tuning item further
// down uses the second one; that car is then stored, and taking it out again gives the own car.
// The businesses are granted before their takings are collected, and the stars are cleared before
// the heist and the races.
eng::Task main::_core_tour() {
    // The items of the tour whose objects are in place; each prints what it finds.
    money = 20000;
    for (const char* kind : {"guarida", "mercado", "ropa"}) {
        open_place(kind);
        shop->close();
    }
    eng::printf_line("[prueba] lugares abiertos: {}", city->pois.size());

    // Owned before the player gets in, so the top speed printed below is read with the upgrade in
    // place.
    upgrades["turbo"] = true;
    // The list can be empty, and a handle in it can outlive its car, so both are tested before the
    // car is used.
    if (!cars.empty() && cars[0]) {
        CarScript* c = cars[0].get();
        const float rot = c->rotation().y;
        // Puts the player 2 m from the car along its own sideways axis, turned by its heading:
        // with rot 0 the offset is (2, 0, 0), with a quarter turn it is (0, 0, -2). A fixed world
        // offset would land in front of or behind a car that faces another way.
        player->set_global_position(c->global_position() + eng::Vec3(std::cos(rot), 0.0f, -std::sin(rot)) * 2.0f);
        _enter_only(c);
    }
    {
        // The raw pointer is kept to this block because the sale below can do away with the car;
        // the block after the sale asks the player's handle again and prints null when there is no
        // car.
        CarScript* v = player->vehicle.get();
        eng::printf_line("[prueba] en coche: {} velmax {}", v != nullptr, v ? v->max_speed : 0.0);
    }
    open_place("desguace");
    _sell_car(1000);
    {
        CarScript* v = player->vehicle.get();
        eng::printf_line("[prueba] tras vender: dinero={} xp={} rango={} coche={}", money, xp, rank_name(),
                         v ? v->type_id : std::string("null"));
    }
    co_await _tour_job();

    set_wanted(3);
    co_await tree()->wait(3.0);
    size_t chasing = 0;
    // Counts the handles that still lead to a car; the size of the list would also include cars
    // that are already gone.
    for (const auto& c : police_cars) chasing += c ? 1 : 0;
    eng::printf_line("[prueba] policias={}", chasing);
    set_wanted(5);
    co_await tree()->wait(2.0);
    bool heli_there = heli.handle().valid();
    // The test for a live helicopter comes first, so lit is not read through an empty handle.
    const bool heli_lit = heli_there && heli->lit;
    eng::printf_line("[prueba] helicoptero={} alumbra={} objetivo encargo={}", heli_there, heli_lit,
                     _null_or(job_target()));

    if (auto* m = bigmap.get()) {
        m->open(false);
        co_await tree()->wait(0.5);
        m->close();
    }
    co_await _tour_weather();

    time_of_day = 0.8;
    // is_night is not set here, so the game gets a second to work it out from the new time of day.
    co_await tree()->wait(1.0);
    eng::printf_line("[prueba] noche={}", is_night);

    _busted();
    eng::printf_line("[prueba] detenido: estrellas={} dinero={}", wanted, money);
    player->hurt(150.0);
    // Nothing is awaited between the hit and this test, so it prints true when the player stands
    // within 3 m of the hospital point by the time hurt() returns.
    const bool at_hospital = glm::distance(player->global_position(), city->hospital_point) <= 3.0f;
    eng::printf_line("[prueba] hospital: vida={} pos={}", player->health, at_hospital);

    // The end of the arrest item: the hospital's menu.
    open_place("hospital");
    shop->close();

    std::string types;
    for (const auto& c : cars)
        if (c) types += (types.empty() ? "" : ", ") + c->type_id;
    eng::printf_line("[prueba] tipos de coche: [{}]", types);

    // The tuning garage, then the garage and the own car.
    money = 200000;
    // Takes the second entry because the first car was the one offered for sale above.
    if (cars.size() > 1 && cars[1]) {
        CarScript* c = cars[1].get();
        const float rot = c->rotation().y;
        player->set_global_position(c->global_position() + eng::Vec3(std::cos(rot), 0.0f, -std::sin(rot)) * 2.0f);
        _enter_only(c);
    }
    if (CarScript* v = player->vehicle.get()) {
        // Read before the tuning changes, so the line below can show the old and the new top speed
        // side by side.
        const double before = v->max_speed;
        open_place("taller");
        shop->close();
        // The levels are written straight into the car, past the garage menu and its prices.
        // apply_stats() has to follow before max_speed is printed, so that the figures are worked
        // out from the new levels.
        v->tune["motor"] = 3;
        v->tune["blindaje"] = 2;
        v->apply_stats();
        v->set_paint(PAINTS[1].color);
        eng::printf_line("[prueba] taller: {} {:.1f} -> {:.1f} valor={}", v->type_name(), before, v->max_speed,
                         v->value());
    } else {
        eng::printf_line("[prueba] taller: null 0.0 -> 0.0 valor=0");
    }
    // A round trip: the car goes into the garage record, the record is printed, and _take_car()
    // makes the own car out of it. The block below then checks that the type still matches the
    // record and prints the engine level, which is 3 if the tuning survived.
    _store_car();
    eng::printf_line("[prueba] garaje={}", garage.dump());
    _take_car();
    {
        CarScript* own = my_car.get();
        // The record is tested for being an object first, since an empty garage is stored as null
        // and has no type to compare.
        const bool same = own && garage.is_object() && own->type_id == eng::json_str(garage, "type");
        eng::printf_line("[prueba] coche propio={} motor={}", same, own ? own->tune["motor"] : 0);
    }

    for (const auto& b : NEGOCIOS) {
        // Grants the business at level 1 with an empty box by writing its record directly, so no
        // price is paid and each place can be opened as its owner.
        biz[b.id] = nlohmann::json{{"lvl", 1}, {"cash", 0.0}};
        open_place("negocio", b.id);
        shop->close();
    }
    co_await tree()->wait(1.0);
    eng::printf_line("[prueba] caja club={:.1f}", _biz_cash("club"));
    _collect_biz();
    open_place("guarida");
    shop->close();

    {
        // The roadblock, forced wherever the crossings lie, ahead of a car he drives.
        PlayerScript* p = player.get();
        // Stays null when the player is already driving. The clean-up at the end goes by it, so a
        // car he brought along is left alone and a car spawned for this item is removed.
        CarScript* own = nullptr;
        if (!p->vehicle) {
            const eng::Vec3 at = p->global_position();
            own = _spawn_car(at + eng::Vec3(2.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "berlina");
            p->set_global_position(own->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
            _enter_only(own);
        }
        // The argument forces the roadblock. The result is an optional, so its cars are counted
        // after testing that it exists, and the same test after _clear_roadblock() shows that it
        // was dropped.
        _spawn_roadblock(true);
        size_t standing = 0;
        if (roadblock)
            for (const auto& c : roadblock->cars) standing += c ? 1 : 0;
        eng::printf_line("[prueba] control policial={} patrullas={}", roadblock.has_value(), standing);
        _clear_roadblock();
        eng::printf_line("[prueba] control retirado={}", !roadblock.has_value());
        if (own) {
            // The player gets out first, so he is not sitting in a car that is about to be freed.
            p->exit_vehicle();
            own->queue_free();
        }
    }
    co_await _tour_radio();
    _check_logros();
    _print_logros();

    set_wanted(0);
    eng::printf_line("[prueba] premio diario: racha={}", streak);
    co_await _tour_heist();
    co_await _tour_races();

    // Cleared so that the single update of 0.1 s starts from a known timer value and not from
    // whatever earlier frames left.
    gps_t = 0.0;
    _update_gps(0.1);
    eng::printf_line("[prueba] gps puntos={} objetivo={}", gps_visible_count(), _null_or(job_target()));
    co_await _tour_pickpocket();
    co_await _tour_gangs();
    co_await _tour_stunts();

    int atms = 0;
    // Cash machines are told from other robbery spots by the start of their display name, so
    // renaming them in the city would change this count.
    for (const auto& spot : city->rob_spots) atms += std::string_view(spot.name).starts_with("Cajero") ? 1 : 0;
    eng::printf_line("[prueba] cajeros={}", atms);

    // The city events: the van, the fugitive and the crate.
    if (auto* ev = events.get()) {
        ev->start("blindado");
        co_await tree()->wait(1.0);
        if (CarScript* van = ev->target.get())
            eng::printf_line("[prueba] furgón: {} vel={:.1f} · {}", van->type_name(), van->speed, ev->objective());
        // The hits are registered directly, with no gun fired, and the short wait lets the event
        // react before its back door is looked for.
        for (int i = 0; i < 3; ++i) ev->register_hit();
        co_await tree()->wait(0.2);
        if (player->in_vehicle()) player->exit_vehicle();
        // The door is an optional position; when there is none the player stays where he is and
        // the rest of the item still runs.
        if (auto door = ev->back_door()) player->set_global_position(*door + eng::Vec3(0, 0.5f, 0));
        // Moves the loot timer on by hand, so the interact key needs to be held for just 0.8 s
        // below.
        ev->loot_t = 5.6;
        tree()->input().action_press("interact");
        co_await tree()->wait(0.8);
        // Ends the press that was held across the wait; otherwise the key would still count as
        // down in the items that follow.
        tree()->input().action_release("interact");
        eng::printf_line("[prueba] furgones={} evento={} estrellas={}", stat("furgones"), ev->kind, wanted);

        // The stars were printed just above; they are cleared so that the next event does not
        // start in the middle of a chase.
        set_wanted(0);
        ev->start("fugitivo");
        co_await tree()->wait(1.5);
        if (CarScript* f = ev->target.get()) eng::printf_line("[prueba] fugitivo vel={:.1f}", f->speed);
        for (int i = 0; i < 2; ++i) ev->register_hit();
        co_await tree()->wait(0.2);
        eng::printf_line("[prueba] fugitivos={}", stat("fugitivos"));

        ev->start("paquete");
        // The crate's height is set to 0.3 and its x and z are kept, which brings it down where it
        // is without waiting for it. The handle is asked again after the wait below, because the
        // crate may be gone by then.
        if (auto* crate = ev->crate.get()) {
            eng::Vec3 p = crate->global_position();
            p.y = 0.3f;
            crate->set_global_position(p);
        }
        co_await tree()->wait(0.3);
        if (auto* crate = ev->crate.get()) player->set_global_position(crate->global_position() + eng::Vec3(1.5f, 0.5f, 0));
        co_await tree()->wait(0.3);
        eng::printf_line("[prueba] paquetes={} evento={}", stat("paquetes"), ev->kind);
        ev->show_news();
        set_wanted(0);
    }
    co_await _tour_storm();
    _check_logros();
    _print_logros();
}

// Folds the achievements text into one log line: "a\nb\nc" is printed as "a | b | c". Resuming the
// search at the replaced spot is fine, since the new text holds no line break and so the loop
// comes to an end.
void main::_print_logros() const {
    std::string text = logros_text();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, " | ");
    eng::printf_line("[prueba] {}", text);
}

// ---- steps of the places ------------------------------------------------------------

eng::Task main::_test54() {
    // Enough to pay for the casino further down, whatever the earlier steps have left.
    money = 500000;
    shop->close();
    open_place("gimnasio");
    bool sells = false;
    // The rows are looked at while the shop is open, so rows left from an earlier menu are not
    // taken for the gym's.
    if (shop->open_now())
        for (const auto& it : shop->items) sells |= std::string_view(it.name).starts_with("Comprar el local");
    eng::printf_line("[prueba] t54 gimnasio vende local={}", sells);
    shop->close();

    open_place("negocio", "casino");
    // The price is paid and the record written by hand in place of pressing the buy row. A missing
    // table row skips the payment and the record is still written.
    if (const BusinessRow* def = _biz_def("casino")) spend(def->price);
    biz["casino"] = nlohmann::json{{"lvl", 1}, {"cash", 0.0}};
    // Hands over a whole minute in one call, so the box can be compared with the income per minute
    // printed beside it without waiting.
    _update_business(60.0);
    eng::printf_line("[prueba] t54 casino ingresos/min={} caja={}", static_cast<int64_t>(biz_income("casino")),
                     static_cast<int64_t>(_biz_cash("casino")));
    shop->close();
    // Nothing is awaited in this step, so this statement is what makes the function a coroutine;
    // without it the body would be a plain function that returns no Task. The other steps without
    // an await end in the same way for the same reason.
    co_return;
}

// Opens the clothes shop once as things stand and once with fifty made-up achievements, then puts
// on the crown and looks for its node on the player's body. The printed row count is the one taken
// before the achievements were added.
eng::Task main::_test86() {
    open_place("ropa");
    const size_t rows = shop->items.size();
    for (int i = 0; i < 50; ++i) logros[fmt::format("x{}", i)] = true;
    open_place("ropa");
    accs = {"corona"};
    if (auto* b = player->body.get()) b->set_accessories(accs);
    co_await tree()->wait(0.3);
    bool crown = false;
    if (auto* b = player->body.get()) {
        // Uses find() because the [] operator would add an entry for a missing accessory. The
        // node's handle is tested too, as an entry can be there while its node is gone.
        auto it = b->acc_nodes.find("corona");
        crown = it != b->acc_nodes.end() && it->second.handle().valid();
    }
    eng::printf_line("[prueba] t86 ropa filas={} corona puesta={} codigo={}", rows, crown, look_code());
    shop->close();
    // Takes the made-up achievements out again: save_record() copies the whole map, so any left
    // behind would end up in the save file.
    for (int i = 0; i < 50; ++i) logros.erase(fmt::format("x{}", i));
    accs.clear();
    if (auto* b = player->body.get()) b->set_accessories(accs);
}

// Sends a red sports car through the garage record and takes it out as the own car, then counts
// the text labels on it. After that the halo is put on with prestige at 1 and looked for in the
// same way as the crown of step 86.
eng::Task main::_test87() {
    GarageCar g;
    g.type = "deportivo";
    g.paint = eng::Color(1.0f, 0.0f, 0.0f, 1.0f);
    set_garage(g);
    _take_car();
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    int plates = 0;
    if (CarScript* c = my_car.get()) {
        // Walks the car's whole node tree with a stack of its own, so labels at any depth are
        // found. Every 3D label counts as a plate, so another kind of 3D label added to the car
        // would change the number.
        std::vector<eng::Node*> open{c};
        while (!open.empty()) {
            eng::Node* n = open.back();
            open.pop_back();
            plates += dynamic_cast<eng::Label3D*>(n) ? 1 : 0;
            for (auto& ch : n->children()) open.push_back(ch.get());
        }
    }
    eng::printf_line("[prueba] t87 matriculas={}", plates);

    stats["prestigio"] = 1;
    accs = {"aureola"};
    if (auto* b = player->body.get()) b->set_accessories(accs);
    co_await tree()->wait(0.3);
    bool halo = false;
    if (auto* b = player->body.get()) {
        auto it = b->acc_nodes.find("aureola");
        halo = it != b->acc_nodes.end() && it->second.handle().valid();
    }
    eng::printf_line("[prueba] t87 aureola={}", halo);
    accs.clear();
    if (auto* b = player->body.get()) b->set_accessories(accs);
}

// Checks the paint job as a way out of a chase: the player drives a car into the workshop with 2
// stars, the paint row is pressed, and the stars and the repaint counter are printed.
eng::Task main::_test88() {
    player->exit_vehicle();
    CarScript* c = _spawn_car(_poi_named("TALLER") + eng::Vec3(0.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "berlina");
    cars.emplace_back(c);
    player->set_global_position(c->global_position() + eng::Vec3(1.5f, 0.0f, 0.0f));
    // Gives the physics one step to take in the new positions before the player tries to get in.
    co_await tree()->next_physics_step();
    _enter_only(c);
    money = 5000;
    set_wanted(2);
    for (const auto& w : police_cars)
        if (CarScript* pc = w.get()) pc->queue_free();
    // queue_free() leaves the nodes alive for a while, so the list is emptied now and nothing that
    // walks it meets a car on its way out. The 2 stars stay, since they are what the paint row is
    // tested against.
    police_cars.clear();
    open_place("taller");
    if (shop->open_now())
        for (const auto& it : shop->items)
            if (std::string_view(it.name).starts_with("Pintura")) {
                // Copied out of the row before it is called, because rebuilding the rows would
                // destroy the callback while it is still running.
                auto press = it.cb;  // the press rebuilds the rows
                if (press) press();
                // The loop has to stop here: after the press its iterators point into rows that no
                // longer exist.
                break;
            }
    eng::printf_line("[prueba] t88 estrellas tras pintar={} repintados={}", wanted, stat("repintados"));
    shop->close();
    player->exit_vehicle();
}

// ---- vehicle steps ------------------------------------------------------------------

eng::Task main::_test102() {
    CarScript* c = _spawn_car(city->spawn_point + eng::Vec3(5.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "berlina");
    cars.emplace_back(c);
    co_await tree()->next_frame();
    // Reads the colour afresh at each call, from whatever material the body has at that moment. It
    // yields nothing when the body mesh is gone or its override is not a standard material, and
    // the comparison below then prints false.
    auto body_color = [c]() -> std::optional<eng::Color> {
        if (auto* b = c->body_mi.get())
            if (auto sm = std::dynamic_pointer_cast<eng::StandardMaterial>(b->material_override)) return sm->albedo_color;
        return std::nullopt;
    };
    // Brightness as a weighted sum of the channels. The weights add up to 1, so white gives 1 and
    // pure red 0.2126; a change of hue alone is therefore not mistaken for darkening as it could
    // be by comparing one channel.
    auto luminance = [](const eng::Color& k) { return 0.2126 * k.r + 0.7152 * k.g + 0.0722 * k.b; };
    const std::optional<eng::Color> clean = body_color();
    c->damage(50.0);
    c->damage(30.0);
    const std::optional<eng::Color> dented = body_color();
    // A missing mesh prints as a scale of zero, which cannot be mistaken for an undented body.
    const eng::Vec3 scale = c->body_mi ? c->body_mi->scale() : eng::Vec3(0.0f);
    const bool darker = clean && dented && luminance(*dented) < luminance(*clean);
    eng::printf_line("[prueba] t102 abollado nivel={} escala=({:.2f}, {:.2f}, {:.2f}) oscurecido={}", c->dent_lvl,
                     scale.x, scale.y, scale.z, darker);
    c->repair();
    eng::Node3D* model = c->model.get();
    const eng::Vec3 ms = model ? model->scale() : eng::Vec3(0.0f);
    eng::printf_line("[prueba] t102 reparado={} modelo={} ruedas modelo={} escala=({:.2f}, {:.2f}, {:.2f})",
                     c->dent_lvl == 0, model != nullptr, c->model_wheels.size(), ms.x, ms.y, ms.z);
}

// ---- steps of the later story lines and the tutorial --------------------------------

namespace {
// Raises the counter of the mission under way by its count; a mission that counts
// the key's own value gets `extra` more on top.
void raise_counter(main& m, const StoryMission& s, int64_t extra) {
    // For a mission with n = 5 and extra = 3, the counter rises by 8 when the mission counts the
    // key's own value and by 5 otherwise. The sum is kept within the limits that a save accepts
    // for a stat.
    const int64_t by = s.n + (s.abs ? extra : 0);
    m.stats[s.stat] = main::add_capped(m.stat(s.stat), by, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
}
std::string row_name(std::optional<PlaceItem> row) { return row ? row->name : std::string("null"); }
}  // namespace

// Plays the second story line from its start by meeting each mission's counter directly. The money
// earned is the rise of the bank balance, and the last printed row is what the hideout offers once
// the line is over.
eng::Task main::_test45() {
    auto* s = story2.get();
    if (!s) co_return;
    // Raises a low xp to 2,000 and leaves a higher one alone, so a full run does not lose rank
    // here.
    xp = std::max<int64_t>(xp, 2'000);
    stats["hist2"] = 0;
    stats["hist2_on"] = 0;
    open_place("guarida");
    eng::printf_line("[prueba] t45 item={}", row_name(s->item()));
    shop->close();
    const int64_t before = bank;
    // Six rounds at most, so a mission that does not complete cannot hold up the run; the loop
    // also stops early when no mission is left.
    for (int i = 0; i < 6; ++i) {
        const StoryMission* m = s->machine.current();
        if (!m) break;
        s->start();
        raise_counter(*this, *m, 5);
        // This loop does not advance hist2 itself. The wait gives the game's own update time to
        // notice the counter, pay and move on to the next mission; cut too short, the next round
        // would meet the same mission again.
        co_await tree()->wait(1.1);
    }
    eng::printf_line("[prueba] t45 historia={}/6 cobrado={} texto fin={}", stat("hist2"), bank - before,
                     row_name(s->item()));
}

eng::Task main::_test67() {
    auto* s = story3.get();
    if (!s) co_return;
    xp = std::max<int64_t>(xp, 5'000);
    stats["hist3"] = 0;
    stats["hist3_on"] = 0;
    eng::printf_line("[prueba] t67 item={}", row_name(s->item()));
    const int64_t before = bank;
    for (int i = 0; i < 6; ++i) {
        const StoryMission* m = s->machine.current();
        if (!m) break;
        s->start();
        // No extra here: a mission that counts the key's own value is raised by exactly its count,
        // on top of what the stat already holds.
        raise_counter(*this, *m, 0);
        co_await tree()->wait(1.1);
    }
    eng::printf_line("[prueba] t67 historia={}/6 cobrado={} fin={}", stat("hist3"), bank - before,
                     row_name(s->item()));
}

eng::Task main::_test69() {
    auto* s = story4.get();
    if (!s) co_return;
    stats["hist4"] = 0;
    stats["hist4_on"] = 0;
    {
        // The row is read before the other story counters are written, and its enabled flag is
        // printed with it, so the log shows the offer before and after they are set.
        const std::optional<PlaceItem> row = s->item();
        eng::printf_line("[prueba] t69 bloqueado={} ({})", row_name(row), row && row->enabled);
    }
    stats["historia"] = 7;
    // Six is the full length of the second and third lines, as steps 45 and 67 print them, so both
    // count as finished even when this step runs alone.
    stats["hist2"] = 6;
    stats["hist3"] = 6;
    eng::printf_line("[prueba] t69 desbloqueado={}", row_name(s->item()));
    const int64_t before = bank;
    for (int i = 0; i < 3; ++i) {
        const StoryMission* m = s->machine.current();
        if (!m) break;
        s->start();
        raise_counter(*this, *m, 3);
        co_await tree()->wait(1.1);
    }
    eng::printf_line("[prueba] t69 final={}/3 cobrado={}", stat("hist4"), bank - before);
    co_await tree()->wait(4.5);
}

// Walks the tutorial by doing what it asks for: get in a car, commit a robbery, lose the stars,
// put money in the bank, own a gun. Each change is followed by at least one frame, so the tutorial
// sees them one after the other and not all at once.
eng::Task main::_test92() {
    auto* t = tutorial.get();
    if (!t) co_return;
    stats["tuto"] = 0;
    // Called before any of the counters below are changed, so that the later rises in robberies
    // and savings count from here.
    t->snapshot();
    {
        // Decoded first so that the cut falls after 40 characters and not after 40 bytes, which
        // could split an accented letter in two. A shorter text is kept whole.
        const std::u32string line = eng::utf8_decode(objective_text());
        eng::printf_line("[prueba] t92 tutorial={}", eng::utf8_encode(std::u32string_view(line).substr(0, 40)));
    }
    if (player->in_vehicle()) player->exit_vehicle();
    CarScript* c = _spawn_car(player->global_position() + eng::Vec3(3.0f, 0.6f, 0.0f), 0.0f, false, origin::event,
                              "berlina");
    cars.emplace_back(c);
    co_await tree()->next_physics_step();
    _enter_only(c);
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t92 paso tras coche={} gps={}", stat("tuto"), job_target().has_value());

    player->exit_vehicle();
    stats["robos"] = stat("robos") + 1;
    co_await tree()->next_frame();
    set_wanted(0);
    co_await tree()->next_frame();
    // Capped to the same range from_json() holds the bank to, so the step cannot push it past what
    // a save can store.
    bank = add_capped(bank, 10, 0, SaveRecord::MAX_AMOUNT);
    co_await tree()->next_frame();
    weapons->owned["pistola"] = {12, 12};
    co_await tree()->next_frame();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t92 tutorial completo={} paso={}", !t->active(), stat("tuto"));
}

// ---- interface steps ----------------------------------------------------------------

eng::Task main::_test55() {
    if (auto* p = player.get(); p && p->in_vehicle()) p->exit_vehicle();
    auto* m = bigmap.get();
    if (!m) co_return;
    const eng::Vec3 goal = m->map_to_world({BigMapScript::MAP / 2.0f, BigMapScript::MAP / 2.0f});
    m->set_waypoint(goal);
    // Two empty optionals compare equal, so the second test is needed: without it a waypoint that
    // was not set and a missing target would print true.
    eng::printf_line("[prueba] t55 destino=({}, {}, {}) gps apunta={}", std::lround(goal.x), std::lround(goal.y),
                     std::lround(goal.z), job_target() == waypoint && waypoint.has_value());
    if (auto* p = player.get()) p->set_global_position(goal + eng::Vec3(0.0f, 0.5f, 0.0f));
    co_await tree()->next_physics_step();
    (void)job_target();
    // The discarded call to job_target() above gives the arrival test a chance to run with the
    // player standing at the goal; the waypoint should be empty after it.
    eng::printf_line("[prueba] t55 llegado borra destino={}", !waypoint.has_value());
}

// ---- steps of the weapons and the gun shop --------------------------------------------

namespace {
// Lists the ids in the container's own order; with no guns it gives "[]", so an empty list is
// still visible in the log.
std::string owned_ids(const weapons& w) {
    std::string out;
    for (const auto& [id, g] : w.owned) out += (out.empty() ? "" : ", ") + id;
    return "[" + out + "]";
}
}  // namespace

// Covers the gun shop, firing, reloading, the vest, police fire, and then the admin panel, phone
// and voice checks. It ends with an arrest and a save and reload, so its order counts: the guns
// that come back are the ones left after the arrest.
eng::Task main::_test11() {
    // 1. The gun shop opens from its place.
    set_wanted(0);
    player->exit_vehicle();
    money = 60'000;
    bool found = false;
    for (const auto& p : city->pois) found |= p.kind == "armeria";
    open_place("armeria");
    eng::printf_line("[prueba] armeria={} tienda abierta={}", found, shop->open_now());
    shop->close();

    // 2. Four guns, full magazines and 30 spare each, the pistol in hand.
    for (const char* id : {"pistola", "escopeta", "subfusil", "fusil"})
        weapons->owned[id] = {WeaponsScript::gun_def(id)->mag, 30};
    weapons->select("pistola");
    _check_gang_shots();

    // 3. One trigger pull at the spawn point, then a reload from an empty magazine.
    player->set_global_position(city->spawn_point);
    co_await tree()->wait(0.2);
    OwnedGun& pistol = weapons->owned["pistola"];
    // Taken as a plain number before the shot, because the reference above follows the magazine as
    // it empties.
    const int before = pistol.mag;
    // Clears the wait between shots, so the pull fires even if an earlier check used a gun a
    // moment ago.
    weapons->cd = 0.0;
    weapons->fire();
    eng::printf_line("[prueba] disparo: cargador {} -> {} disparos={}", before, weapons->owned["pistola"].mag,
                     stat("disparos"));
    // Emptied by hand so that the reload has a whole magazine to fill; the spare rounds printed
    // afterwards show what it took.
    weapons->owned["pistola"].mag = 0;
    weapons->_start_reload();
    co_await tree()->wait(1.4);
    eng::printf_line("[prueba] recarga: cargador={} reserva={}", weapons->owned["pistola"].mag,
                     weapons->owned["pistola"].res);

    // 4. The vest takes its share of a hit.
    player->health = 100.0;
    weapons->armor = 100.0;
    player->hurt(20.0);
    eng::printf_line("[prueba] chaleco: vida={:.1f} chaleco={:.1f}", player->health, weapons->armor);

    // 5. A chase car kept 9 m beside the player fires at him.
    weapons->armor = 0.0;
    player->health = 100.0;
    set_wanted(4);
    co_await tree()->wait(0.5);
    const double hp_before = player->health;
    // A weak handle, because the patrol can be freed during the waits below. It is empty from the
    // start when no chase car has appeared.
    eng::Weak<CarScript> cop = police_cars.empty() ? nullptr : police_cars.front().get();
    // Stopping the car as well as moving it keeps it from driving off at the speed it had.
    auto beside = [this](CarScript* c) {
        c->set_global_position(player->global_position() + eng::Vec3(9.0f, 0.6f, 0.0f));
        c->speed = 0.0;
    };
    if (cop) beside(cop.get());
    for (int k = 0; k < 12; ++k) {
        // The pause between police shots is cleared and the car put back in each round, which
        // packs the chances to fire into about 1.2 s (12 rounds of 0.1 s).
        weapons->police_cd = 0.0;
        if (cop) beside(cop.get());
        co_await tree()->wait(0.1);
        // Tested again after each wait, since the car may have gone meanwhile. With no patrol at
        // all, the first round prints this line with k=0 and stops.
        if (!cop) {
            eng::printf_line("[prueba] patrulla liberada en k={} estrellas={} policias={}", k, wanted,
                             police_cars.size());
            break;
        }
    }
    eng::printf_line("[prueba] la policia dispara: vida {} -> {}", static_cast<int64_t>(hp_before),
                     static_cast<int64_t>(player->health));

    // 6. A chase car destroyed by a bullet.
    player->health = 100.0;
    set_wanted(4);
    co_await tree()->wait(0.3);
    if (CarScript* c = police_cars.empty() ? nullptr : police_cars.front().get()) {
        c->health = 1.0;
        // With 1 point of health left, a hit of 50 is far more than enough to destroy the car.
        weapons->_hit_car(c, 50.0);
        bool listed = false;
        // The old pointer is compared and not followed, so this works even if the car has been
        // freed; a handle to a freed car gives null and does not match.
        for (const auto& h : police_cars) listed |= h.get() == c;
        eng::printf_line("[prueba] patrulla destruida={} quedan en lista={}", stat("patrullas"), listed);
    } else {
        eng::printf_line("[prueba] patrulla destruida={} quedan en lista=false", stat("patrullas"));
    }

    // 7. The admin panel and god mode.
    _check_admin_panel();

    // 8. The phone and its apps.
    co_await _check_phone_apps();

    // 9. The voice codec.
    _check_voice_codec();

    // 10. The rifle's sound, then the gun in hand lost on arrest.
    weapons->select("fusil");
    const GunDef* rifle = WeaponsScript::gun_def("fusil");
    eng::printf_line("[prueba] fusil={} sonido={} real={}", weapons->cur, rifle->snd,
                     sfx && sfx->real.count("rifle") > 0);
    weapons->select("subfusil");
    _busted();
    eng::printf_line("[prueba] detenido: armas={} actual='{}'", owned_ids(*weapons.get()), weapons->cur);

    // 11. The guns come back from the save.
    _save();
    // Emptied so that the guns printed below can come from the file alone. _save() took them from
    // the live weapons object, while _load() puts them into weapons_data and leaves that object
    // untouched, which is why from_data() has to follow.
    weapons->owned.clear();
    _load();
    weapons->from_data(weapons_data);
    eng::printf_line("[prueba] guardado armas={}", owned_ids(*weapons.get()));
    _check_logros();
    _print_logros();
    co_return;
}

eng::Task main::_test56() {
    // 1. The gun shop for a rich player of high rank.
    player->exit_vehicle();
    set_wanted(0);
    player->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    money = 200'000;
    xp = std::max<int64_t>(xp, 25'000);
    weapons->open_shop();
    eng::printf_line("[prueba] t56 armeria filas={}", shop->items.size());
    shop->close();

    // 2. A rocket at a car 14 m ahead; its damage is the arsenal's blast.
    weapons->owned["rpg"] = {1, 3};
    weapons->select("rpg");
    // With the aim at yaw 0, straight ahead is towards negative z, so the target is placed 14 m
    // that way.
    CarScript* target_car = _spawn_car(player->global_position() + eng::Vec3(0.0f, 0.0f, -14.0f), 0.0f, false,
                                       origin::event, "berlina");
    cars.emplace_back(target_car);
    // The rocket may destroy the car, so it is reached through a weak handle and a car that is
    // gone is printed as 0 health.
    eng::Weak<CarScript> aimed(target_car);
    // The aim is written again before each of four frames, so the camera can settle on it and
    // movement left from earlier steps does not turn the shot away.
    for (int i = 0; i < 4; ++i) {
        player->yaw = 0.0;
        player->pitch = -0.18;
        player->mouse_idle = 0.0;
        co_await tree()->next_frame();
    }
    weapons->cd = 0.0;
    weapons->fire();
    // Time for the rocket to fly and go off before the car's health is read.
    co_await tree()->wait(0.8);
    eng::printf_line("[prueba] t56 cohete coche vida={} cohetes={}",
                     aimed ? static_cast<int64_t>(aimed->health) : int64_t{0}, stat("cohetes"));

    // 3. The sniper rifle.
    weapons->owned["francotirador"] = {5, 10};
    weapons->select("francotirador");
    eng::printf_line("[prueba] t56 francotirador daño={} cargador={}", WeaponsScript::gun_def("francotirador")->dmg,
                     weapons->mag_size("francotirador"));
    weapons->select("");
}

eng::Task main::_test59() {
    // 1. With the licence the arrest takes nothing.
    weapons->owned["pistola"] = {12, 24};
    weapons->select("pistola");
    stats["licencia"] = 1;
    // Calls the weapons' own part of the arrest directly, so the fine and the move that come with
    // a full arrest do not mix into the result.
    weapons->on_busted();
    eng::printf_line("[prueba] t59 con licencia conserva pistola={}", weapons->owned.count("pistola") > 0);
    // Taken back so that arrests in later steps cost the gun in hand again.
    stats["licencia"] = 0;

    // 2. The bank's interest of a first day.
    bank = 300'000;
    // Day 0 makes today count as a new day for _daily(). The bank was set to 300,000 just before,
    // so whatever lies above that afterwards is the interest; the two figures have to be changed
    // together.
    last_day = 0;
    _daily();
    eng::printf_line("[prueba] t59 intereses={}", bank - 300'000);
    co_await _test59_star();
    co_return;
}

eng::Task main::_test63() {
    // 1. A medkit saves the player from a heavy hit.
    player->exit_vehicle();
    set_wanted(0);
    player->health = 100.0;
    // With no vest and the roll timer at zero, nothing left from earlier steps softens the hit: 80
    // out of 100 would leave 20, and any health above that in the log comes from the medkit.
    weapons->armor = 0.0;
    stats["botiquines"] = 3;
    player->roll_t = 0.0;
    player->hurt(80.0);
    eng::printf_line("[prueba] t63 botiquin vida={} quedan={}", static_cast<int64_t>(player->health),
                     stat("botiquines"));

    // 2. The gun shop for a player of some rank.
    money = 50'000;
    xp = std::max<int64_t>(xp, 2'000);
    weapons->open_shop();
    eng::printf_line("[prueba] t63 armeria filas={}", shop->items.size());
    shop->close();

    // 3. The mask takes a star off a robbery finished at 3 stars.
    if (auto* k = mega.get()) {
        stats["mascara"] = 1;
        set_wanted(3);
        // Two ticks are needed. This one lets the career object see the present number of
        // robberies, and the second one sees it one higher, which is how it learns that a robbery
        // was finished.
        k->_mask_tick();
        stats["robos"] = add_capped(stat("robos"), 1, 0, SaveRecord::MAX_STAT);
        k->_mask_tick();
        eng::printf_line("[prueba] t63 mascara estrellas={}", wanted);
        set_wanted(0);
    }
    co_return;
}

// ---- steps of the career menu ----------------------------------------------------------

namespace {
// Labels on the full-screen map's marker layer.
size_t map_labels(const bigmap* m) {
    // The job marker's parent is the layer the labels sit on; before that marker exists the map's
    // content node is used. Without a map the count is 0.
    const eng::Node* layer = m && m->job_mark ? m->job_mark->parent() : (m ? m->content.get() : nullptr);
    if (!layer) return 0;
    size_t n = 0;
    for (const auto& c : layer->children()) n += dynamic_cast<const eng::Label*>(c.get()) ? 1 : 0;
    return n;
}
}  // namespace

eng::Task main::_test41() {
    // 1. The changelog, once nothing else holds the input.
    shop->close();
    co_await tree()->next_frame();
    // Zeroed so that the changelog counts as not yet seen; the value printed afterwards shows what
    // opening it has stored.
    stats["novedades_v"] = 0;
    if (auto* k = mega.get()) k->show_news();
    eng::printf_line("[prueba] t41 novedades abiertas={} filas={} visto={}", shop->open_now(), shop->items.size(),
                     stat("novedades_v"));
    shop->close();

    // 2. A label of the career layer on the full-screen map.
    const size_t before = map_labels(bigmap.get());
    if (auto* k = mega.get()) k->map_poi("PRUEBA", city->spawn_point, eng::Color{1, 1, 1, 1}, false);
    // The difference is printed, so labels already on the map do not matter; one new label gives
    // +1.
    eng::printf_line("[prueba] t41 etiquetas mapa +{}", map_labels(bigmap.get()) - before);
}

eng::Task main::_test50() {
    auto* k = mega.get();
    if (!k) co_return;
    // 1. Prestige from the top rank.
    stats["prestigio"] = 0;
    xp = 25'000;
    k->open_menu("prestigio");
    eng::printf_line("[prueba] t50 menu prestigio filas={}", shop->items.size());
    k->prestige_up();
    eng::printf_line("[prueba] t50 prestigio={} xp={} rango={}", stat("prestigio"), xp, rank_name());

    // 2. Money earned from now on carries the bonus.
    co_await tree()->wait(0.5);
    const int64_t before = money;
    // Raised directly, without calling anything of the career object, which has to notice the rise
    // by itself during the wait. At a bonus of 10 % the 1,000 should show as 1100.
    money += 1000;
    co_await tree()->wait(0.1);
    eng::printf_line("[prueba] t50 ganas 1000 → {} (con +10 %)", money - before);
    co_await tree()->wait(3.6);
}

eng::Task main::_test51() {
    // 1. The help page of the career menu.
    if (auto* k = mega.get()) {
        k->open_menu("ayuda");
        eng::printf_line("[prueba] t51 version={} ayuda filas={}", GAME_VERSION, shop->items.size());
        shop->close();
    }
    co_await _test51_versions();
}

eng::Task main::_test58() {
    if (auto* k = mega.get()) {
        const auto list = k->suggestions();
        k->open_menu("guia");
        // The first suggestion is read after testing that there is one; an empty list prints a
        // blank title.
        eng::printf_line("[prueba] t58 sugerencias={} primera={} menu filas={}", list.size(),
                         list.empty() ? "" : list.front().title, shop->items.size());
        shop->close();
    }
    co_return;
}

eng::Task main::_test72() {
    auto* k = mega.get();
    if (!k) co_return;
    // 1. Vibration and the settings page.
    k->buzz(50);
    k->open_menu("ajustes");
    eng::printf_line("[prueba] t72 ajustes filas={}", shop->items.size());
    // 2. Power saving floats no text.
    stats["ahorro"] = 1;
    // A floating text would be added as a child of this node, so an unchanged count shows that
    // none was made.
    const size_t before = child_count();
    k->_float_text(player->global_position(), "x", eng::Color{1, 1, 1, 1});
    eng::printf_line("[prueba] t72 ahorro sin texto flotante={}", child_count() == before);
    // Switched off again so that later steps run with their effects as usual.
    stats["ahorro"] = 0;
    shop->close();
    co_return;
}

eng::Task main::_test97() {
    if (auto* k = mega.get()) {
        eng::printf_line("[prueba] t97 hoy es fiesta={}", k->fiesta());
        k->open_menu("creditos");
        eng::printf_line("[prueba] t97 creditos filas={}", shop->items.size());
        shop->close();
    }
    co_return;
}

eng::Task main::_test98() {
    auto* k = mega.get();
    if (!k) co_return;
    // 1. A new week: three rows drawn; the first one done pays into the bank.
    stats["sem_semana"] = 0;
    k->_check_week();
    // The stat holds an index into the weekly table and is kept inside it: -1 becomes 0, and
    // anything past the end becomes the last row.
    const int64_t idx = std::clamp<int64_t>(stat("sem_i0"), 0, MegaScript::SEMANA.size() - 1);
    const auto& row = MegaScript::SEMANA[static_cast<size_t>(idx)];
    // Raised by the whole target on top of its present value, so the challenge is met even when
    // progress is counted from the start of the week.
    stats[row.key] = add_capped(stat(row.key), row.target, 0, SaveRecord::MAX_STAT);
    const int64_t bank_before = bank;
    k->_check_semana();
    eng::printf_line("[prueba] t98 semanal={} cobrado={} ok={}", row.text, bank - bank_before, stat("sem_ok"));
    // 2. The challenges page.
    k->open_menu("retos");
    eng::printf_line("[prueba] t98 retos filas={}", shop->items.size());
    shop->close();
    co_return;
}

// ---- steps of the arrest, the bribe and the crashes --------------------------------

eng::Task main::_test35() {
    // 1. The gun shop's rows with a pistol, then two of its mods.
    player->exit_vehicle();
    set_wanted(0);
    money = 90'000;
    weapons->owned["pistola"] = {12, 24};
    weapons->select("pistola");
    weapons->open_shop();
    const size_t rows = shop->items.size();
    // The mods live in the stats under "mod_", the kind and the gun's id, so writing these keys
    // fits them without buying. The shop's rows were counted before this and show the gun without
    // them.
    stats["mod_carg_pistola"] = 1;
    stats["mod_sil_pistola"] = 1;
    eng::printf_line("[prueba] t35 armeria filas={} cargador={} silenciador={}", rows, weapons->mag_size("pistola"),
                     weapons->has_mod("pistola", "sil"));
    shop->close();

    // 2. A reload from an empty magazine, given the time.
    weapons->owned["pistola"].mag = 0;
    weapons->_start_reload();
    // Waits longer than step 11 does for its reload, so the magazine printed is the one after the
    // reload has finished.
    co_await tree()->wait(3.0);
    eng::printf_line("[prueba] t35 recargado={}", weapons->owned["pistola"].mag);

    // 3. The bribe, with every chase car 4 m away and the player standing still.
    player->set_global_position(city->spawn_point);
    player->velocity = eng::Vec3(0.0f);
    // Cleared so that a bribe paid earlier cannot hold this one back.
    stats["soborno_t"] = 0;
    set_wanted(2);
    _update_police(0.0);
    for (const auto& w : police_cars)
        if (CarScript* c = w.get()) {
            c->set_global_position(player->global_position() + eng::Vec3(4.0f, 0.0f, 0.0f));
            c->speed = 0.0;
        }
    // The key is pressed before the physics step and released after the police update called by
    // hand, so that update runs while interact is down, with the patrols still near.
    eng::Input& in = tree()->input();
    in.action_press("interact");
    co_await tree()->next_physics_step();
    _update_police(0.016);
    in.action_release("interact");
    eng::printf_line("[prueba] t35 sobornado={} sobornos={}", wanted == 0, stat("sobornos"));
}

// Makes the player get into one given car although others stand closer. Every other listed car and
// patrol is tagged "locked" for the length of the try_enter() call and freed of it afterwards. A
// car that was locked before is not put on the list of tagged ones, so it keeps its lock. The
// target's own tags are not touched, so it must not be locked itself.
void main::_enter_only(CarScript* target) {
    if (!player) return;
    std::vector<eng::Weak<CarScript>> held;
    for (auto* list : {&cars, &police_cars})
        for (const auto& w : *list)
            if (CarScript* c = w.get(); c && c != target && !c->has_tag("locked")) {
                c->set_tag("locked");
                held.emplace_back(c);
            }
    player->try_enter();
    // Goes through weak handles, so a car that disappears while the player gets in is passed over.
    for (const auto& w : held)
        if (CarScript* c = w.get()) c->clear_tag("locked");
}

eng::Task main::_test82() {
    player->exit_vehicle();
    set_wanted(0);
    player->health = 100.0;
    const eng::Vec3 spawn = city->spawn_point;
    CarScript* bike = _spawn_car(spawn + eng::Vec3(3.0f, 0.6f, 0.0f), 0.0f, false, origin::event, "moto");
    cars.emplace_back(bike);
    player->set_global_position(bike->global_position() + eng::Vec3(1.0f, 0.0f, 0.0f));
    co_await tree()->next_physics_step();
    // Cars earlier steps left at the spawn, or traffic passing it, may stand nearer than the bike.
    _enter_only(bike);
    stats["casco"] = 1;
    // The crash is reported directly with the helmet owned, so no real collision is needed. The
    // line below shows whether the rider was thrown off and what health he kept.
    on_player_crash(20.0);
    eng::printf_line("[prueba] t82 despedido={} vida={} vuelos={}", !player->in_vehicle(),
                     static_cast<int>(player->health), stat("vuelos_moto"));
    player->health = 100.0;
}

eng::Task main::_test99() {
    money = 10'000;
    stats["seguro"] = 1;
    // Called with exactly 10,000 in hand, so what is missing from that figure in the log is the
    // cost of going down with insurance.
    on_player_down();
    eng::printf_line("[prueba] t99 con seguro queda={}", money);
    stats["seguro"] = 0;
    co_await tree()->wait(0.5);
}

eng::Task main::_test19() {
    co_await _test19_vehicles();
    hud->_toggle_photo();
    // Read between the two toggles, while photo mode is on. Nothing is awaited in that stretch, so
    // the step does not depend on a wait ending while game time stands still.
    const double stopped = tree()->time_scale().value();
    hud->photo_filter = 1;
    hud->_apply_filter();
    hud->_toggle_photo();
    const double after = tree()->time_scale().value();
    // Read after photo mode has been left, so it shows that the chosen filter stays on the
    // picture; a saturation above 1 is the sign of it. A missing environment prints false.
    const bool colour = env && env->environment && env->environment->saturation > 1.0f;
    eng::printf_line("[prueba] modo foto: parado={} vuelve={} color={}", stopped == 0.0, after == 1.0, colour);
    co_return;
}

}  // namespace vq
