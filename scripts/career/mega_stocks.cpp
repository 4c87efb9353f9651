// The stock market of five city companies, and the step that also drives the challenge checks.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/mega.h"
#include "interface/hud.h"
#include "os/random.h"
#include "root/main.h"
#include "sound/sfx.h"

namespace vq {

namespace {
constexpr eng::Color RISE_GREEN{0.7f, 1.0f, 0.7f};
constexpr eng::Color FALL_SALMON{1.0f, 0.6f, 0.5f};
constexpr eng::Color BROKE_RED{1.0f, 0.5f, 0.4f};
// Larger than this many shares in one purchase is no purchase the menu makes.
constexpr int MAX_BUY = 1'000'000;

// Saved keys carry the position in STOCKS, so changing the order of that table would hand a
// holding to another company.
std::string held_key(int i) { return "acc_" + std::to_string(i); }
std::string cost_key(int i) { return "bolsa_coste" + std::to_string(i); }
std::string price_key(int i) { return "bolsa_p" + std::to_string(i); }

// Euros of price x count, rounded up (purchase) or down (sale); a product a hair off a whole
// euro through binary fractions counts as that euro, so 12,30 € x 10 costs 123 €.
int64_t euros_of(double price, int64_t count, bool up) {
    const double v = price * static_cast<double>(count);
    if (!std::isfinite(v) || v <= 0.0) return 0;
    // Capped while still a double, because converting a value too large for int64_t is undefined.
    if (v >= static_cast<double>(SaveRecord::MAX_AMOUNT)) return SaveRecord::MAX_AMOUNT;
    const double near = std::round(v);
    // Three shares at 12.30 come to 36.90, which costs 37 to buy and pays 36 when sold.
    const double whole = std::abs(v - near) < 1e-6 ? near : (up ? std::ceil(v) : std::floor(v));
    return static_cast<int64_t>(whole);
}
}  // namespace

void mega::_restore_prices() {
    for (size_t i = 0; i < STOCKS.size(); ++i) {
        const int64_t saved = stat(price_key(static_cast<int>(i)));
        // Saved prices are in hundredths, so 1230 is 12.30. Zero or less means nothing usable was
        // saved, and the listed starting price applies.
        prices[i] = saved > 0 ? std::clamp(static_cast<double>(saved) / 100.0, PRICE_MIN, PRICE_MAX) : STOCKS[i].price;
        trend[i] = 0.0;
    }
}

int64_t mega::shares(int i) const {
    if (i < 0 || i >= static_cast<int>(STOCKS.size())) return 0;
    return std::max<int64_t>(stat(held_key(i)), 0);
}

void mega::_stocks(double delta) {
    if (!main) return;
    // A NaN added to the timers would stay there for good, so a bad step counts as no time at all.
    if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
    stock_t -= delta;
    reto_t -= delta;
    if (reto_t <= 0.0) {
        // Set afresh instead of added to, so a long step triggers one round of checks and not
        // several.
        reto_t = 1.0;
        _check_retos();
        _check_semana();
    }
    if (stock_t > 0.0) return;
    stock_t = STOCK_STEP;
    for (size_t i = 0; i < STOCKS.size(); ++i) {
        // The random part averages slightly above zero, at +0.25 % a step. A trend of 0.10 adds 10
        // %, then 4 %, then 1.6 % as it fades.
        const double change = eng::rng().uniform(-0.055, 0.06) + trend[i];
        trend[i] *= 0.4;
        const double next = prices[i] * (1.0 + change);
        prices[i] = std::isfinite(next) ? std::clamp(next, PRICE_MIN, PRICE_MAX) : STOCKS[i].price;
        // Only the saved copy is cut to whole hundredths; the price in memory keeps its fractions
        // until it is restored.
        main->stats[price_key(static_cast<int>(i))] = static_cast<int64_t>(prices[i] * 100.0);
    }
}

void mega::market_news(int i, double pct, const std::string& why) {
    if (i < 0 || i >= static_cast<int>(STOCKS.size()) || !std::isfinite(pct)) return;
    // News does not move the price here. It feeds the trend, which the next market step applies.
    trend[static_cast<size_t>(i)] += pct;
    if (!main || !main->hud) return;
    const int whole = static_cast<int>(std::clamp(pct * 100.0, -1e9, 1e9));
    main->hud->add_feed(fmt::format("BOLSA: {} {}{} % · {}", STOCKS[static_cast<size_t>(i)].ticker,
                                    pct >= 0.0 ? "+" : "", whole, why),
                        pct >= 0.0 ? RISE_GREEN : FALL_SALMON);
}

void mega::_buy(int i, int n) {
    if (!main || i < 0 || i >= static_cast<int>(STOCKS.size()) || n <= 0 || n > MAX_BUY) return;
    const int64_t cost = euros_of(prices[static_cast<size_t>(i)], n, true);
    // A negative balance counts as empty, so a debt in one account does not reduce what the other
    // can pay.
    const int64_t money = std::max<int64_t>(main->money, 0);
    const int64_t bank = std::max<int64_t>(main->bank, 0);
    if (main->add_capped(money, bank, 0, 2 * SaveRecord::MAX_AMOUNT) < cost) {
        if (main->hud) main->hud->show_msg("No te llega el dinero", BROKE_RED, 2.0);
        return;
    }
    // Cash goes first and the bank covers the rest: a cost of 500 with 300 in cash takes 200 from
    // the bank.
    const int64_t from_cash = std::min(money, cost);
    main->money -= from_cash;
    main->bank -= cost - from_cash;
    main->stats[held_key(i)] = main->add_capped(shares(i), n, 0, SaveRecord::MAX_STAT);
    // What the holding cost, so a sale earns the money bonuses on its profit only.
    main->stats[cost_key(i)] =
        main->add_capped(std::max<int64_t>(stat(cost_key(i)), 0), cost, 0, SaveRecord::MAX_AMOUNT);
    if (main->sfx) main->sfx->play("cash", -8.0);
    main->_save();
    open_menu("bolsa");
}

void mega::_sell(int i) {
    if (!main) return;
    // An index out of range gives 0 shares, so the check below also protects the price lookup.
    const int64_t held = shares(i);
    if (held <= 0) return;
    const int64_t sale = euros_of(prices[static_cast<size_t>(i)], held, false);
    main->bank = main->add_capped(main->bank, sale, -SaveRecord::MAX_AMOUNT, SaveRecord::MAX_AMOUNT);
    main->stats[held_key(i)] = 0;
    main->stats["bolsa_ganado"] = main->add_capped(std::max<int64_t>(stat("bolsa_ganado"), 0), sale, 0,
                                                   SaveRecord::MAX_STAT);
    // Must run before the cost is cleared. Shares bought for 100 and sold for 130 exempt 100,
    // leaving 30 open to bonuses; sold for 80, the whole 80 is exempt.
    bonus_exempt(std::min(sale, std::max<int64_t>(stat(cost_key(i)), 0)));
    main->stats[cost_key(i)] = 0;
    if (main->sfx) main->sfx->play("cash", -4.0);
    main->_save();
    open_menu("bolsa");
}

}  // namespace vq
