// Self-check steps of the career layer's street life: skills and the chaos combo,
// cops on foot, the roll, street events, stocks and the daily challenge (27); dogs,
// the police dog and the night race (34); the prison break (39); banknotes and the
// VIP's case (61).
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "career/mega.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"
#include "vehicles/car.h"
#include "world/city.h"

namespace vq {

namespace {
// Gives "no" for a null mega, for an event that is not an object, and for a kind that is missing
// or not text. Callers can thus compare the result directly, even when no event is running.
std::string ev_kind(const mega* k) {
    if (!k || !k->ev.is_object()) return "no";
    const auto it = k->ev.find("kind");
    return it != k->ev.end() && it->is_string() ? it->get<std::string>() : "no";
}
// One decimal for a finite distance, 12.34 as "12.3", and "inf" for anything else, such as the
// distance to a cop when there is none.
std::string dist1(double d) { return std::isfinite(d) ? fmt::format("{:.1f}", d) : "inf"; }
}  // namespace

// Drives the career layer by writing the stats, timers and event data it watches, then waiting for
// it to react. Timers are forced to their end and cooldowns to zero so that nothing has to be
// waited out. Later parts rely on earlier ones: the toughness skill learned first shows in the hit
// taken after the roll.
eng::Task main::_test27() {
    vq::mega* k = mega.get();
    // 1. Skills.
    player->exit_vehicle();
    set_wanted(0);
    co_await tree()->next_frame();
    eng::printf_line("[prueba] t27 mega={} puntos={}", k != nullptr, k ? k->points_total() : 0);
    if (!k) co_return;
    // Set, not added to, so the bonus is 6 however often the step runs.
    stats["sk_bonus"] = 6;
    for (const char* id : {"labia", "sigilo", "aguante"}) k->_learn(id);
    shop->close();
    eng::printf_line("[prueba] t27 labia={} descuento 1000->{} libres={}", k->sk("labia"), k->discount(1000),
                     k->points_free());

    // 2. The chaos combo.
    stats["coches"] += 1;
    // The waits let the combo see the counters change at different times: one stolen car first,
    // then a robbery and a knockout together.
    co_await tree()->wait(0.3);
    stats["robos"] += 1;
    stats["ko"] += 1;
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] t27 racha={}", k->combo);
    // Cash and bank are taken as one sum, so the prize is seen whichever of them it goes to.
    // Limits of twice MAX_AMOUNT leave room for two amounts that are each within it.
    const int64_t before = add_capped(money, bank, -2 * SaveRecord::MAX_AMOUNT, 2 * SaveRecord::MAX_AMOUNT);
    // Leaves the combo a hundredth of a second, so it runs out and pays within the wait below.
    k->combo_t = 0.01;
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] t27 premio racha={} racha_max={}",
                     add_capped(money, bank, -2 * SaveRecord::MAX_AMOUNT, 2 * SaveRecord::MAX_AMOUNT) - before,
                     stat("racha_max"));

    // 3. Cops on foot out of the patrol cars beside the player.
    player->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    set_wanted(2);
    // Called directly with no time passing, so the patrols for two stars are dealt with now and
    // not at the next regular update.
    _update_police(0.0);
    co_await tree()->next_frame();
    const eng::Vec3 at = player->global_position();
    // Patrols that exist are set 8 m from the player and stopped, on both speed fields, so that
    // the cops have a standing car close by to get out of.
    for (const auto& w : police_cars)
        if (car* c = w.get()) {
            c->set_global_position(at + eng::Vec3(8.0f, 0.0f, 0.0f));
            c->speed = 0.0;
            c->velocity = eng::Vec3(0.0f);
        }
    // With the cooldown at zero the direct call below can act at once.
    k->cop_cd = 0.0;
    k->_cops(0.0);
    co_await tree()->wait(0.3);
    for (const auto& w : police_cars)
        if (const car* c = w.get())
            eng::printf_line("[prueba] t27 patrulla d={:.1f} v={:.1f} bajados={}",
                             glm::distance(c->global_position(), player->global_position()), std::abs(c->speed),
                             c->tag("bajados"));
    const auto cops = k->cops();
    eng::printf_line("[prueba] t27 agentes a pie={} cerca={}", cops.size(),
                     dist1(k->nearest_cop(player->global_position())));
    // front() needs a list that is not empty, so with no cop on foot the hit is left out.
    if (!cops.empty()) cops.front()->take_hit(999.0, player->global_position());
    eng::printf_line("[prueba] t27 polis_pie={} estrellas={}", stat("polis_pie"), wanted);
    set_wanted(0);
    co_await tree()->wait(0.2);
    eng::printf_line("[prueba] t27 agentes tras 0 estrellas={}", k->cops().size());

    // 4. The roll, and the toughness skill.
    player->health = 100.0;
    player->roll_cd = 0.0;
    co_await tree()->next_physics_step();
    player->roll();
    // The hit comes right after roll() with no wait, so it lands during the roll; a printed health
    // of 100 means none of the 30 got through.
    player->hurt(30.0);
    eng::printf_line("[prueba] t27 rodando vida={}", player->health);
    // Half a second for the roll to pass, so that the next hit is weakened by the skill alone. A
    // printed 10.00 would mean no reduction.
    co_await tree()->wait(0.5);
    const double h = player->health;
    player->hurt(10.0);
    eng::printf_line("[prueba] t27 aguante (10 de daño)={:.2f}", h - player->health);
    player->health = 100.0;

    // 5. Street events started by name, and a lightning bolt.
    player->set_global_position(city->spawn_point);
    k->start_event("robber");
    const bool robber = ev_kind(k) == "robber";
    if (robber)
        if (auto* r = vq::mega::ev_get<npc_mega>(k->ev["npc"]))
            r->take_hit(999.0, player->global_position());
    eng::printf_line("[prueba] t27 ladron={} heroe={}", robber, stat("heroe"));
    // The event slot is emptied by hand before each start, so that the one before cannot stand in
    // the way of the next.
    k->ev = nullptr;
    k->start_event("chase");
    eng::printf_line("[prueba] t27 persecucion={}", ev_kind(k));
    co_await tree()->wait(0.5);
    // Written only while the chase is on: indexing a null json value with a key would turn it into
    // an object and leave a false event behind. A time of 0 ends the chase at the next frame.
    if (ev_kind(k) == "chase") k->ev["t"] = 0.0;
    co_await tree()->next_frame();
    k->ev = nullptr;
    k->start_event("crash");
    eng::printf_line("[prueba] t27 accidente={}", ev_kind(k));
    k->ev = nullptr;
    k->bolt();

    // 6. Stocks.
    money = 50000;
    const bool none_before = k->shares(4) == 0;
    k->_buy(4, 10);
    k->_sell(4);
    eng::printf_line("[prueba] t27 bolsa compradas={} vendidas={} ganado={}", none_before, k->shares(4) == 0,
                     stat("bolsa_ganado") > 0);

    // 7. Today's first challenge, done.
    const int64_t row = stat("reto_i0");
    // The row comes from the saved stats, so it is checked against both ends of RETOS before it is
    // used as an index; a negative one cast to size_t would be huge.
    if (row >= 0 && row < static_cast<int64_t>(vq::mega::RETOS.size())) {
        const auto& def = vq::mega::RETOS[static_cast<size_t>(row)];
        // Progress counts from the value stored when the challenge began: with a base of 12 and a
        // target of 5 the counter has to reach 17.
        stats[def.key] = stat("reto_b0") + def.target;
        k->_check_retos();
    }
    // Bit 0 belongs to the first challenge, so a mask of 5 counts as done and 4 does not.
    eng::printf_line("[prueba] t27 reto0 hecho={}", (stat("reto_ok") & 1) != 0);

    // 8. The career menu's pages.
    for (const char* page : {"habilidades", "retos", "bolsa"}) k->open_menu(page);
    eng::printf_line("[prueba] t27 menu={}", shop->open_now());
    shop->close();
}

// Uses the player as bait for the police dog, then runs the night race to its end. The stars are
// cleared between the two, and the event slot is emptied before and after the race.
eng::Task main::_test34() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    // 1. Dogs out with their walkers.
    player->exit_vehicle();
    player->health = 100.0;
    player->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    size_t dogs = 0;
    // valid() adds 1 or 0, so handles whose dog is gone are not counted.
    for (const auto& h : k->ped_dogs) dogs += h.valid();
    eng::printf_line("[prueba] t34 perros paseando={}", dogs);

    // 2. The police dog.
    set_wanted(3);
    npc_mega* k9 = k->spawn_npc("k9", player->global_position() + eng::Vec3(10.0f, 0.0f, 0.0f));
    // Held weakly, as the dog may be freed during the 2 s it is given to run in. It starts 10 m
    // off, so a smaller distance means that it came closer.
    const eng::Weak<npc_mega> dog(k9);
    co_await tree()->wait(2.0);
    if (auto* d = dog.get()) {
        eng::printf_line("[prueba] t34 k9 cerca={:.1f} mi vida={}",
                         glm::distance(d->global_position(), player->global_position()),
                         static_cast<int>(player->health));
        d->take_hit(999.0, player->global_position());
        eng::printf_line("[prueba] t34 k9 abatido={}", d->down());
    }
    set_wanted(0);
    co_await tree()->next_frame();

    // 3. The night race.
    k->ev = nullptr;
    k->start_event("racers");
    const std::string kind = ev_kind(k);
    // The kind is tested before "cars" is looked up, as the lookup on a null event would create
    // the key.
    eng::printf_line("[prueba] t34 carrera nocturna={} coches={}", kind,
                     kind == "racers" ? k->ev["cars"].size() : size_t{0});
    if (kind == "racers") {
        // With its time used up the race ends within the next frame, and the slot is then emptied
        // for whatever follows.
        k->ev["t"] = 0.0;
        co_await tree()->next_frame();
    }
    k->ev = nullptr;

    // 4. The statistics page.
    k->open_menu("stats");
    eng::printf_line("[prueba] t34 estadisticas filas={}", shop->items.size());
    shop->close();
}

// Starts the break, knocks down each escapee and reads the reward from cash. The event is over
// once k->ev is null again.
eng::Task main::_test39_break() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    k->ev = nullptr;
    k->start_event("fuga");
    const std::string kind = ev_kind(k);
    // The handles are gathered before the first hit, because knocking escapees down can change or
    // end the event that lists them.
    std::vector<eng::Weak<npc_mega>> caught;
    if (kind == "fuga")
        for (const auto& ref : k->ev["npcs"])
            if (auto* n = vq::mega::ev_get<npc_mega>(ref)) caught.emplace_back(n);
    eng::printf_line("[prueba] t39 fuga={} presos={}", kind, caught.size());
    const int64_t cash = money;
    for (const auto& w : caught)
        if (auto* n = w.get()) n->take_hit(999.0, player->global_position());
    // Time for the event to notice that all are down, pay and close itself.
    co_await tree()->wait(0.3);
    eng::printf_line("[prueba] t39 recompensa={} presos={} evento fin={}", money - cash, stat("presos"),
                     k->ev.is_null());
}

// Both parts move the player onto the thing to be picked up and let frames pass, so the event's
// own update does the collecting. Cash is compared before and after.
eng::Task main::_test61() {
    vq::mega* k = mega.get();
    if (!k) co_return;
    // 1. Banknotes in the street, picked up on foot.
    player->exit_vehicle();
    set_wanted(0);
    player->set_global_position(city->spawn_point);
    co_await tree()->next_physics_step();
    k->ev = nullptr;
    k->start_event("billetes");
    int64_t cash = money;
    if (ev_kind(k) == "billetes") {
        // A copy of the list, since the event may change or clear itself while the loop waits
        // between notes.
        const nlohmann::json items = k->ev["items"];
        for (const auto& ref : items)
            if (auto* n = vq::mega::ev_get<eng::Node3D>(ref)) {
                player->set_global_position(n->global_position());
                // Two frames on each note, so that the pickup is handled before the player is
                // moved to the next.
                co_await tree()->next_frame();
                co_await tree()->next_frame();
            }
    }
    eng::printf_line("[prueba] t61 billetes recogidos={} evento fin={}", money - cash, k->ev.is_null());

    // 2. The VIP's case.
    k->ev = nullptr;
    k->start_event("vip");
    cash = money;
    // Null unless the event really is the VIP's, so the "car" key is never looked up on another
    // event or on none.
    if (auto* limo = ev_kind(k) == "vip" ? vq::mega::ev_get<car>(k->ev["car"]) : nullptr) {
        limo->damage(999.0);
        co_await tree()->next_frame();
        co_await tree()->next_frame();
        // Two frames after the wreck the event may have ended or may hold no case. contains() is
        // asked first because operator[] would add the missing key.
        if (k->ev.is_object() && k->ev.contains("drop"))
            if (auto* drop = vq::mega::ev_get<eng::Node3D>(k->ev["drop"])) {
                player->set_global_position(drop->global_position());
                co_await tree()->next_frame();
                co_await tree()->next_frame();
            }
    }
    eng::printf_line("[prueba] t61 maletin={} estrellas={} vips={}", money - cash, wanted, stat("vips"));
    set_wanted(0);
    k->ev = nullptr;
}

}  // namespace vq
