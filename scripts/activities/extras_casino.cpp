// The casino's games: slots with the shared jackpot, roulette, dice, blackjack and
// the scratch card, all played inside the place menu.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "activities/extras.h"
#include "career/mega.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "root/main.h"
#include "sound/sfx.h"

namespace vq {

namespace {
// Also how _bj_abandoned() recognises that the table is still open, so _bj_table() has to show the
// place under this same constant.
constexpr const char* BJ_TITLE = "BLACKJACK";

// Payouts go through here with 0 and the save's largest amount as limits, so a big prize on a
// nearly full balance stays within what the record holds.
int64_t money_plus(int64_t money, int64_t d) { return main::add_capped(money, d, 0, SaveRecord::MAX_AMOUNT); }

void add_stat(main& m, const char* key, int64_t by) {
    m.stats[key] = main::add_capped(m.stat(key), by, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT);
}

void play(main& m, const char* sound, double db = -6.0) {
    if (m.sfx) m.sfx->play(sound, db);
}

// An ace starts at 11 and bj_value() lowers it when needed. Text that is not a number gives 0, as
// atoi does.
int rank_value(const std::string& r) {
    if (r == "A") return 11;
    if (r == "J" || r == "Q" || r == "K") return 10;
    return std::clamp(std::atoi(r.c_str()), 0, 10);
}
}  // namespace

// Zero is neither red nor black, so both colour bets lose on it.
std::string extras::roulette_colour(int n) {
    if (n == 0) return "verde";
    return std::find(ROJOS.begin(), ROJOS.end(), n) != ROJOS.end() ? "rojo" : "negro";
}

// Aces count 11 until the hand passes 21, then drop to 1 one at a time. A, A and 9 add up to 31,
// and lowering one ace gives 21; A, K and 5 go from 26 to 16.
int extras::bj_value(const std::vector<Card>& hand) {
    int v = 0, soft = 0;
    for (const Card& c : hand) {
        v += rank_value(c.rank);
        soft += c.rank == "A";
    }
    for (; v > 21 && soft > 0; --soft) v -= 10;
    return v;
}

std::string extras::hand_text(const std::vector<Card>& hand) {
    std::string out;
    for (const Card& c : hand) {
        if (!out.empty()) out += "  ";
        out += c.rank + c.suit;
    }
    return out;
}

int64_t extras::jackpot() const {
    if (!main) return JACKPOT_BASE;
    auto it = main->stats.find("bote");
    return it == main->stats.end() ? JACKPOT_BASE : std::max(it->second, JACKPOT_BASE);
}

void extras::open_casino() {
    if (!main || !main->shop) return;
    // Balance and open hand are read once to enable the rows. Each game ends by opening this menu
    // again, which refreshes the rows along with the result text in last.
    const int64_t cash = main->money;
    const bool hand = bj.has_value();
    std::vector<PlaceItem> rows;
    auto add = [&](const char* name, const char* desc, const char* label, bool on, std::function<void()> cb) {
        rows.push_back({name, desc, -1, label, on, std::move(cb)});
    };
    add("Tragaperras · 100 €", "Tres iguales x10, dos iguales x2, tres sietes x50.", "Tirar", cash >= 100,
        [this] { slots(100); });
    add("Tragaperras VIP · 1.000 €", "Las mismas reglas, con más dinero en juego.", "Tirar", cash >= 1000,
        [this] { slots(1000); });
    add("Ruleta · 500 € al ROJO", "Si sale rojo, cobras el doble.", "Apostar", cash >= 500,
        [this] { roulette("rojo", 500); });
    add("Ruleta · 500 € al NEGRO", "Si sale negro, cobras el doble.", "Apostar", cash >= 500,
        [this] { roulette("negro", 500); });
    add("Ruleta · 200 € al 7", "Pleno al número 7: se paga x36.", "Apostar", cash >= 200,
        [this] { roulette("7", 200); });
    add("Dados contra la banca · 1.000 €", "Dos dados cada uno. Si sacas más, x2. Empate: recuperas la apuesta.",
        "Lanzar", cash >= 1000, [this] { dice(1000); });
    add("Mesa VIP · Blackjack 5.000 €", "Para jugadores de rango Profesional. Mismas reglas, más dinero.", "Jugar",
        cash >= 5000 && !hand && main->rank() >= VIP_RANK, [this] { bj_start(5000); });
    add("Blackjack · 500 €",
        "Acércate a 21 sin pasarte. La banca se planta en 17. Blackjack natural paga x2,5.", "Jugar",
        cash >= 500 && !hand, [this] { bj_start(500); });
    rows.push_back(main->biz_item("casino"));
    add("Rasca y gana · 50 €", "Tres símbolos iguales: premio de hasta 25.000 €.", "Rascar", cash >= SCRATCH_PRICE,
        [this] { scratch(); });
    main->shop->show_place(
        "CASINO GRAN FORTUNA",
        fmt::format("Efectivo: {} €  ·  BOTE de la tragaperras VIP: {} € (tres sietes)\n{}", main::fmt(cash),
                    main::fmt(jackpot()), last),
        std::move(rows));
}

// Expects the stake to be gone from the balance already; win is the whole payout with the stake
// inside it. A pair on a 100 € spin adds 200 to the money but only 100 to "ganado". Callers reopen
// the menu afterwards, since that is where last is shown.
void extras::_settle(const std::string& text, int64_t win, int64_t stake, bool big) {
    main->money = money_plus(main->money, win);
    // Casino winnings earn no career bonus.
    if (win > 0 && main->mega) main->mega->bonus_exempt(win);
    if (win > stake) {
        add_stat(*main, "ganado", win - stake);
        play(*main, "cash");
        last = fmt::format("{} → ¡GANAS {} €!", text, main::fmt(win));
        if (big) {
            add_stat(*main, "premios", 1);
            if (main->hud) main->hud->big_screen("¡PREMIO GORDO!", fmt::format("+{} €", main::fmt(win)), PRIZE_GOLD);
        }
    } else if (win == stake) {
        last = fmt::format("{} → recuperas tu apuesta", text);
    } else {
        last = fmt::format("{} → la banca gana", text);
        play(*main, "click");
    }
    main->_save();
}

// ---- slots, roulette, dice ----

void extras::slots(int64_t stake) {
    // The stake is taken here and not in slots_with(), so whoever calls that form directly has to
    // charge it first.
    if (!main || !main->spend(stake)) return;
    auto& r = eng::rng();
    // The weights add up to 100, so a draw of 0 to 99 falls in exactly one band. The running sums
    // are 30, 56, 78, 93 and 100: 80 gives index 3, and only 93 to 99 give the seven.
    const int a = weighted(SLOT_W, static_cast<int>(r.range(0, 99)));
    const int b = weighted(SLOT_W, static_cast<int>(r.range(0, 99)));
    const int c = weighted(SLOT_W, static_cast<int>(r.range(0, 99)));
    slots_with(stake, a, b, c);
}

void extras::slots_with(int64_t stake, int a, int b, int c) {
    if (!main) return;
    const int n = static_cast<int>(SLOT.size());
    // The symbols index SLOT below, so values from a direct call are brought into range first.
    a = std::clamp(a, 0, n - 1);
    b = std::clamp(b, 0, n - 1);
    c = std::clamp(c, 0, n - 1);
    // A tenth of each stake feeds the pot, on the cheap machine too, and before the result is
    // judged, so a winner also collects the share of the winning spin.
    int64_t pot = main::add_capped(jackpot(), stake / 10, 0, SaveRecord::MAX_AMOUNT);
    int64_t win = 0;
    const int seven = n - 1;
    if (a == b && b == c) {
        win = stake * (a == seven ? 50 : 10);
        // Only stakes from 1000 win the pot. With the pot at its base of 20000, three sevens pay
        // 50000 + 20100 = 70100; on a 100 € spin they pay 5000 and the pot keeps growing.
        if (a == seven && stake >= 1000) {
            win += pot;
            main->announce(fmt::format("se ha llevado el BOTE de las tragaperras: {} €", main::fmt(pot)));
            pot = JACKPOT_BASE;
        }
    } else if (a == b || b == c || a == c) {
        win = stake * 2;
    }
    // Stored before _settle(), which ends by saving; set later, the new pot would miss that save.
    main->stats["bote"] = pot;
    _settle(fmt::format("[ {}  {}  {} ]", SLOT[a], SLOT[b], SLOT[c]), win, stake, win >= stake * 50);
    open_casino();
}

void extras::roulette(const std::string& on, int64_t stake) {
    if (!main || !main->spend(stake)) return;
    roulette_with(on, stake, static_cast<int>(eng::rng().range(0, 36)));
}

void extras::roulette_with(const std::string& on, int64_t stake, int n) {
    if (!main) return;
    n = std::clamp(n, 0, 36);
    const std::string colour = roulette_colour(n);
    int64_t win = 0;
    // The pocket 7 is red, yet a bet on "7" is not the text "rojo", so it falls through to its own
    // test. 200 € on it returns 7200, while 500 € on a colour returns 1000.
    if (on == colour) win = stake * 2;
    else if (on == "7" && n == 7) win = stake * 36;
    _settle(fmt::format("La bola cae en el {} {}", n, colour), win, stake, win >= stake * 36);
    open_casino();
}

void extras::dice(int64_t stake) {
    if (!main || !main->spend(stake)) return;
    auto& r = eng::rng();
    // Two separate dice are added instead of drawing 2 to 12 directly, so 7 comes up most often
    // and 2 and 12 least.
    const int mine = static_cast<int>(r.range(1, 6) + r.range(1, 6));
    const int house = static_cast<int>(r.range(1, 6) + r.range(1, 6));
    dice_with(stake, mine, house);
}

void extras::dice_with(int64_t stake, int mine, int house) {
    if (!main) return;
    // A tie pays exactly the stake, which _settle() reports as a returned bet and leaves out of
    // the statistics.
    const int64_t win = mine > house ? stake * 2 : mine == house ? stake : 0;
    _settle(fmt::format("Tú sacas {}, la banca {}", mine, house), win, stake, false);
    open_casino();
}

// ---- scratch card ----

void extras::scratch() {
    // Tested before drawing, and again in scratch_with(), which unlike the other games' second
    // forms takes the price itself. The stake must therefore not be charged here.
    if (!main || main->money < SCRATCH_PRICE) return;
    std::array<int, SCRATCH.size()> w{};
    for (size_t i = 0; i < SCRATCH.size(); ++i) w[i] = SCRATCH[i].weight;
    auto& r = eng::rng();
    const int a = weighted(w, static_cast<int>(r.range(0, 99)));
    const int b = weighted(w, static_cast<int>(r.range(0, 99)));
    const int c = weighted(w, static_cast<int>(r.range(0, 99)));
    scratch_with(a, b, c);
}

void extras::scratch_with(int a, int b, int c) {
    if (!main || main->money < SCRATCH_PRICE) return;
    const int n = static_cast<int>(SCRATCH.size());
    a = std::clamp(a, 0, n - 1);
    b = std::clamp(b, 0, n - 1);
    c = std::clamp(c, 0, n - 1);
    main->money -= SCRATCH_PRICE;
    int64_t prize = 0;
    // A pair returns 20 of the 50 paid, so a balance of 1000 ends at 970. Three equal symbols pay
    // that row's prize.
    if (a == b && b == c) prize = SCRATCH[a].prize;
    else if (a == b || b == c || a == c) prize = SCRATCH_PAIR;
    main->money = money_plus(main->money, prize);
    if (prize > 0 && main->mega) main->mega->bonus_exempt(prize);
    // Of the table's prizes, 3000, 8000 and 25000 reach this mark and get the big screen.
    if (prize >= 3000) {
        add_stat(*main, "premios", 1);
        if (main->hud) main->hud->big_screen("¡RASCA Y GANA!", fmt::format("+{} €", main::fmt(prize)), PRIZE_GOLD);
    }
    last = fmt::format("Rasca y gana: {} {} {} → {}", SCRATCH[a].symbol, SCRATCH[b].symbol, SCRATCH[c].symbol,
                       prize > 0 ? fmt::format("+{} €", main::fmt(prize)) : std::string("nada"));
    play(*main, prize > 0 ? "cash" : "click", -6.0);
    main->_save();
    open_casino();
}

// ---- blackjack ----

extras::Card extras::_card() {
    if (!stacked.empty()) {
        Card c = std::move(stacked.front());
        stacked.pop_front();
        return c;
    }
    auto& r = eng::rng();
    const auto rank = RANKS[r.index(RANKS.size())];
    const auto suit = SUITS[r.index(SUITS.size())];
    return {rank, suit};
}

void extras::bj_start(int64_t bet) {
    // One hand at a time: a second deal would take a second stake.
    if (!main || bj || bet <= 0 || main->money < bet) return;
    main->money -= bet;
    BlackjackHand h;
    h.bet = bet;
    // Both player cards come before the dealer's two, which fixes the order for stacked cards. The
    // dealer's first card is the one shown at the table.
    h.me.push_back(_card());
    h.me.push_back(_card());
    h.dealer.push_back(_card());
    h.dealer.push_back(_card());
    // The hand has to be in bj before this test, because bj_stand() returns at once when there is
    // none.
    bj = std::move(h);
    // A dealt 21 leaves nothing to decide, so the hand is settled without showing the table.
    if (bj_value(bj->me) == 21) {
        bj_stand();
        return;
    }
    _bj_table();
}

void extras::_bj_table() {
    if (!bj || !main || !main->shop) return;
    const BlackjackHand& h = *bj;
    std::string dealer = h.dealer.empty() ? std::string() : h.dealer[0].rank + h.dealer[0].suit;
    if (h.dealer.size() > 1) dealer += "  ??";
    std::vector<PlaceItem> rows;
    rows.push_back({"Pedir carta", "", -1, "Pedir", true, [this] { bj_hit(); }});
    rows.push_back({"Plantarse", "", -1, "Plantarse", true, [this] { bj_stand(); }});
    // Doubling needs a second stake of the same size and an untouched two-card hand; bj_double()
    // repeats both tests when the button is pressed.
    if (h.me.size() == 2 && main->money >= h.bet)
        rows.push_back({"Doblar", "Doblas la apuesta y recibes solo una carta más.", -1, "Doblar", true,
                        [this] { bj_double(); }});
    main->shop->show_place(BJ_TITLE,
                           fmt::format("Banca: {}\nTú: {}  ({})\nApuesta: {} €", dealer, hand_text(h.me),
                                       bj_value(h.me), main::fmt(h.bet)),
                           std::move(rows));
}

void extras::bj_hit() {
    if (!bj || !main) return;
    bj->me.push_back(_card());
    play(*main, "click");
    const int v = bj_value(bj->me);
    // Going over 21 loses before the dealer draws, even if the dealer would have gone over as
    // well. Reaching 21 does not end the turn; the player still has to stand.
    if (v > 21) {
        _bj_end(0, fmt::format("Te has pasado ({})", v));
        return;
    }
    _bj_table();
}

void extras::bj_double() {
    if (!bj || !main || bj->me.size() != 2 || main->money < bj->bet) return;
    main->money -= bj->bet;
    // The bet itself is doubled, so later payouts follow the total: 500 becomes 1000 and a win
    // pays 2000.
    bj->bet *= 2;
    bj->me.push_back(_card());
    const int v = bj_value(bj->me);
    if (v > 21) {
        _bj_end(0, fmt::format("Te has pasado ({})", v));
        return;
    }
    bj_stand();
}

// Plays the dealer's side and compares. The player's hand is at most 21 here, since bj_hit() and
// bj_double() end the hand themselves when it goes over.
void extras::bj_stand() {
    if (!bj || !main) return;
    BlackjackHand& h = *bj;
    const int me = bj_value(h.me);
    const bool natural = me == 21 && h.me.size() == 2;
    // Judged on the first two cards alone, so a dealer who draws up to 21 cannot spoil a player's
    // natural. The dealer then draws below 17 and stops at any 17, including an ace with a six.
    const bool dealer_natural = h.dealer.size() >= 2 && bj_value({h.dealer[0], h.dealer[1]}) == 21;
    while (bj_value(h.dealer) < 17) h.dealer.push_back(_card());
    const int dv = bj_value(h.dealer);
    // Must come before the plain comparison, where a dealer's drawn 21 would turn a natural into a
    // tie. A 500 € natural pays 1250. If both have one, the tie branch returns the bet.
    if (natural && !dealer_natural)
        _bj_end(static_cast<int64_t>(static_cast<double>(h.bet) * 2.5), "¡BLACKJACK!");
    else if (dv > 21 || me > dv)
        _bj_end(h.bet * 2, fmt::format("Ganas {} a {}", me, dv));
    else if (me == dv)
        _bj_end(h.bet, fmt::format("Empate a {}", me));
    else
        _bj_end(0, fmt::format("La banca gana {} a {}", dv, me));
}

void extras::_bj_end(int64_t pay, const std::string& why) {
    if (!bj || !main) return;
    // The hand is moved out and cleared before anything is paid, so it cannot be settled twice,
    // and the menu opened at the end finds no hand and offers blackjack again.
    const BlackjackHand h = std::move(*bj);
    bj.reset();
    const std::string summary = fmt::format("Banca: {} ({}) · Tú: {} ({})", hand_text(h.dealer), bj_value(h.dealer),
                                            hand_text(h.me), bj_value(h.me));
    main->money = money_plus(main->money, pay);
    if (pay > 0 && main->mega) main->mega->bonus_exempt(pay);
    // The payout includes the bet, so a tie changes no statistics, and a 500 € natural adds 1250 -
    // 500 = 750 to "ganado".
    if (pay > h.bet) {
        add_stat(*main, "ganado", pay - h.bet);
        add_stat(*main, "blackjack_ganadas", 1);
        play(*main, "cash");
    }
    // The reason comes first and the cards after the line break, because _bj_abandoned() cuts the
    // text there.
    last = fmt::format("Blackjack: {} → {}\n{}", why, pay > 0 ? fmt::format("+{} €", main::fmt(pay)) : "pierdes",
                       summary);
    main->_save();
    if (bj_reopen_) open_casino();
}

void extras::_bj_abandoned() {
    if (!bj || !main) return;
    // Runs each frame while a hand is open; the table counts as present only if the shop is open
    // under its title.
    if (main->shop && main->shop->open_now() && main->shop->title == BJ_TITLE) return;
    // The player walked away from the table: the hand is played out as a stand,
    // and whatever menu the player went to (or none) stays as it is.
    bj_reopen_ = false;
    // The stand settles the hand completely within this call, so the flag has to be off only
    // around it. Left off, later hands would end without returning to the casino menu.
    bj_stand();
    bj_reopen_ = true;
    // Only the first line goes to the feed. With no line break, find() gives npos and the whole
    // text is kept.
    if (main->hud) main->hud->add_feed(last.substr(0, last.find('\n')), PRIZE_GOLD);
}

}  // namespace vq
