// Self-check steps of the places' games: the casino, the pizza shift and the first
// story (step 22), blackjack and scratch cards (step 49).
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "activities/extras.h"
#include "core/scene_tree.h"
#include "interface/shop.h"
#include "os/log.h"
#include "people/player.h"
#include "root/main.h"
#include "world/city.h"

namespace vq {

// Goes through casino, pizza shift and story in turn on the same player and stats. Each part takes
// its own baseline just before it starts, so that the printed differences do not mix.
eng::Task main::_test22() {
    player->exit_vehicle();
    set_wanted(0);
    std::string kinds;
    // The comma is put in only when something is already there, giving "casino,pizzeria" with no
    // leading comma. Two places of one kind are both listed.
    for (const auto& p : city->pois)
        if (p.kind == "casino" || p.kind == "pizzeria") kinds += (kinds.empty() ? "" : ",") + p.kind;
    eng::printf_line("[prueba] t22 lugares={}", kinds);

    ExtrasScript* x = extras.get();
    if (!x) co_return;
    money = 50000;
    const int64_t before = money;
    open_place("casino");
    // Twenty spins of 100 and the bets of 500, 200 and 1000 stake 3700 in all, so if every one
    // lost just its stake the difference would read -3700.
    for (int i = 0; i < 20; ++i) x->slots(100);
    x->roulette("rojo", 500);
    x->roulette("7", 200);
    x->dice(1000);
    shop->close();
    std::string last = x->last;
    eng::printf_line("[prueba] casino: diferencia={} ultimo={}", money - before, last);

    // The shift is measured in the bank, not in cash, so it needs a baseline of its own.
    const int64_t bank_before = bank;
    open_place("pizzeria");
    x->start_pizza();
    shop->close();
    co_await tree()->next_frame();
    eng::printf_line("[prueba] pizza: moto={} objetivo={}", x->pizza && x->pizza->moto, job_target() == x->target());
    // The target is read again each round, because a delivery moves the job on to the next
    // address. An empty x->pizza means the shift is over; five rounds are the limit.
    for (int i = 0; i < 5 && x->pizza; ++i) {
        player->set_global_position(x->pizza->target + eng::Vec3(0.0f, 0.5f, 0.0f));
        co_await tree()->wait(0.1);
    }
    eng::printf_line("[prueba] pizza: turno terminado={} banco+={} total={}", !x->pizza, bank - bank_before,
                     stat("pizzas"));

    // Both counters go back to zero so that the story starts from its first mission whatever was
    // saved.
    stats["historia"] = 0;
    stats["hist_on"] = 0;
    x->start_story();
    eng::printf_line("[prueba] historia: activa={} texto={}", x->story_active(), x->story_text());
    // One more robbery on the counter, then 0.7 s for the story to see it; the index printed next
    // tells whether it moved on.
    stats["robos"] = stat("robos") + 1;
    co_await tree()->wait(0.7);
    eng::printf_line("[prueba] historia: mision ahora={} activa={}", x->story_index(), x->story_active());
    co_await _check_phone_contacts();
}

eng::Task main::_test49() {
    ExtrasScript* x = extras.get();
    if (!x) co_return;
    money = 50000;
    x->open_casino();
    eng::printf_line("[prueba] t49 casino filas={}", shop->items.size());
    using C = extras::Card;
    // By the rules of blackjack both hands make 21: 11 + 10, and 11 + 1 + 9, where the second ace
    // has to drop to 1 because two at 11 would give 31.
    eng::printf_line("[prueba] t49 valores A+K={} A+A+9={}", extras::bj_value({C{"A", "♠"}, C{"K", "♥"}}),
                     extras::bj_value({C{"A", "♠"}, C{"A", "♦"}, C{"9", "♣"}}));
    int64_t before = money;
    for (int i = 0; i < 30; ++i) {
        x->bj_start(500);
        // A hand can be over as soon as it is dealt, which leaves x->bj empty, so there is only
        // something to stand on when it is set.
        if (x->bj) x->bj_stand();
    }
    eng::printf_line("[prueba] t49 30 manos neto={} ganadas={}", money - before, stat("blackjack_ganadas"));
    // The baseline is taken again, so the blackjack result does not leak into the scratch card
    // figure.
    before = money;
    for (int i = 0; i < 200; ++i) x->scratch();
    eng::printf_line("[prueba] t49 200 rascas neto={}", money - before);
    shop->close();
    co_return;
}

}  // namespace vq
