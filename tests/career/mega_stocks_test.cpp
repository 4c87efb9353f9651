/*
 * Drives the career layer's stock market through its news, step, buy and sell methods and reads
 * back prices, trends, stats, money and the save. News pushes a company's trend, a step works the
 * trends into the prices and writes those to the stats in cents, and a loaded game rebuilds its
 * prices from there. Tests that look for a save delete it first, so a file found afterwards comes
 * from the calls under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "career/career_fixture.h"
#include "interface/hud.h"
#include "os/files.h"

using vqtest::Career;

namespace {

std::string save_path(const Career& w) { return eng::user_path(w.g.m->SAVE_PATH); }

// Removes the save so a test can tell whether anything saved since.
void forget_save(const Career& w) { eng::remove_path(save_path(w), false); }

bool saved(const Career& w) { return eng::path_exists(save_path(w)); }

// Cash and bank are summed because a purchase can draw on both while a sale pays into the bank, so
// a trade without gain or loss leaves this figure unchanged.
int64_t total(const Career& w) { return w.g.m->money + w.g.m->bank; }

}  // namespace

TEST(Stocks, PricesStayWithinTheirBoundsUnderRepeatedNews) {
    Career w;
    auto* k = w.k;
    for (int round = 0; round < 40; ++round) {
        k->market_news(0, -0.9, "caída");
        k->market_news(4, 3.0, "subida");
        // Zeroing the countdown makes the next call step the prices at once, without time having
        // to pass.
        k->stock_t = 0.0;
        k->_stocks(0.0);
        for (double p : k->prices) {
            EXPECT_GE(p, vq::mega::PRICE_MIN);
            EXPECT_LE(p, vq::mega::PRICE_MAX);
        }
    }
    EXPECT_DOUBLE_EQ(k->prices[0], 5.0);
    EXPECT_DOUBLE_EQ(k->prices[4], 9000.0);
    EXPECT_EQ(w.g.m->stat("bolsa_p0"), 500);
    EXPECT_EQ(w.g.m->stat("bolsa_p4"), 900000);
    // A pct that is no number moves nothing.
    k->market_news(1, std::numeric_limits<double>::quiet_NaN(), "x");
    EXPECT_TRUE(std::isfinite(k->trend[1]));
}

TEST(Stocks, ThePricesStepEveryThirtySecondsAndAreWrittenToStats) {
    Career w;
    auto* k = w.k;
    k->stock_t = 30.0;
    const auto before = k->prices;
    // Twenty-nine seconds leave one on the countdown, so the prices must be exactly the same. The
    // thirtieth triggers the step, and the countdown starts again from 30.
    for (int i = 0; i < 29; ++i) k->_stocks(1.0);
    EXPECT_EQ(k->prices, before);
    k->_stocks(1.0);
    EXPECT_NEAR(k->stock_t, 30.0, 1e-9);
    for (size_t i = 0; i < k->prices.size(); ++i) {
        EXPECT_NE(k->prices[i], before[i]) << i;
        EXPECT_NEAR(k->prices[i] / before[i], 1.0, 0.061) << i;
        // The conversion to cents truncates: a price of 12.345 would be stored as 1234.
        EXPECT_EQ(w.g.m->stat("bolsa_p" + std::to_string(i)), static_cast<int64_t>(k->prices[i] * 100.0)) << i;
    }
    // The trend lands in full, then 40 % of it.
    k->market_news(2, -0.5, "x");
    k->stock_t = 0.0;
    k->_stocks(0.0);
    EXPECT_NEAR(k->trend[2], -0.2, 1e-12);
}

TEST(Stocks, NewsShowsTickerSignedPercentAndReason) {
    Career w;
    w.k->market_news(0, -0.15, "golpe al Banco Sombra");
    w.k->market_news(1, 0.02, "más demanda de coches");
    w.k->market_news(3, 0.0, "calma");
    const auto& lines = w.g.m->hud->lines;
    std::vector<std::pair<std::string, eng::Color>> feed;
    for (const auto& l : lines)
        if (l.kind == "feed") feed.emplace_back(l.text, l.color);
    ASSERT_GE(feed.size(), 3u);
    const size_t n = feed.size();
    EXPECT_EQ(feed[n - 3].first, "BOLSA: BSM -15 % · golpe al Banco Sombra");
    EXPECT_EQ(feed[n - 3].second, (eng::Color{1.0f, 0.6f, 0.5f}));
    EXPECT_EQ(feed[n - 2].first, "BOLSA: NEO +2 % · más demanda de coches");
    EXPECT_EQ(feed[n - 2].second, (eng::Color{0.7f, 1.0f, 0.7f}));
    EXPECT_EQ(feed[n - 1].first, "BOLSA: FAR +0 % · calma");
    EXPECT_NEAR(w.k->trend[0], -0.15, 1e-12);
}

TEST(Stocks, SharesCostTheNextWholeEuroAndSellForTheWholeEurosBelow) {
    Career w;
    auto& m = *w.g.m;
    auto* k = w.k;
    // Ten shares come to 123.45. Buying rounds up to 124, taking the 100 in cash first and the
    // other 24 from the bank; selling rounds down to 123, paid into the bank.
    k->prices[0] = 12.345;
    m.money = 100;
    m.bank = 1000;
    forget_save(w);
    k->_buy(0, 10);
    EXPECT_EQ(m.money, 0);
    EXPECT_EQ(m.bank, 1000 - 24);
    EXPECT_EQ(m.stat("acc_0"), 10);
    EXPECT_EQ(m.stat("bolsa_coste0"), 124);
    EXPECT_TRUE(saved(w));
    EXPECT_EQ(k->tab, "bolsa");
    const int64_t ganado = m.stat("bolsa_ganado");
    forget_save(w);
    k->_sell(0);
    EXPECT_EQ(m.bank, 976 + 123);
    EXPECT_EQ(m.stat("acc_0"), 0);
    EXPECT_EQ(m.stat("bolsa_coste0"), 0);
    // The running total grows by the full proceeds of 123, although the shares had cost 124.
    EXPECT_EQ(m.stat("bolsa_ganado") - ganado, 123);
    EXPECT_TRUE(saved(w));

    // A price that is whole euros in cents costs exactly that.
    k->prices[1] = 12.3;
    // There is exactly 123 to spend, so a cost of 124 would refuse the purchase and leave no
    // shares.
    m.money = 123;
    m.bank = 0;
    k->_buy(1, 10);
    EXPECT_EQ(m.money, 0);
    EXPECT_EQ(m.stat("acc_1"), 10);
}

TEST(Stocks, OneEuroShortBuysNothingAndSellingNothingDoesNothing) {
    Career w;
    auto& m = *w.g.m;
    auto* k = w.k;
    // Ten shares cost 950, while cash and bank hold 449 + 500 = 949.
    k->prices[2] = 95.0;
    m.money = 449;
    m.bank = 500;
    w.g.frames(30);
    forget_save(w);
    // A completed purchase switches to "bolsa", so starting on another tab shows that a refused
    // one leaves the menu where it was.
    k->tab = "habilidades";
    k->_buy(2, 10);
    EXPECT_EQ(m.money, 449);
    EXPECT_EQ(m.bank, 500);
    EXPECT_EQ(m.stat("acc_2"), 0);
    EXPECT_EQ(m.stat("bolsa_coste2"), 0);
    EXPECT_FALSE(saved(w));
    EXPECT_EQ(k->tab, "habilidades");
    EXPECT_EQ(m.hud->lines.back().kind, "msg");
    EXPECT_EQ(m.hud->lines.back().text, "No te llega el dinero");
    EXPECT_EQ(m.hud->lines.back().color, (eng::Color{1.0f, 0.5f, 0.4f}));

    k->_sell(3);
    m.stats["acc_3"] = -40;  // an edited save
    k->_sell(3);
    EXPECT_EQ(k->shares(3), 0);
    EXPECT_EQ(m.bank, 500);
    EXPECT_FALSE(saved(w));
    // The prices have indexes 0 to 4, so these two lie just outside either end.
    for (int bad : {-1, 5}) {
        k->_buy(bad, 10);
        k->_sell(bad);
    }
    k->_buy(0, 0);
    k->_buy(0, -10);
    EXPECT_EQ(total(w), 949);
    EXPECT_FALSE(saved(w));
}

TEST(Stocks, SavedPricesComeBackHeldToTheirBounds) {
    Career first;  // its folder holds the save the second game loads
    auto& st = first.g.m->stats;
    st["bolsa_p0"] = 0;
    st.erase("bolsa_p1");
    st["bolsa_p2"] = 123456;
    st["bolsa_p3"] = 100;
    st["bolsa_p4"] = 99'999'999;
    first.g.m->_save();
    {
        vqtest::Game g2({}, false, true);
        ASSERT_EQ(g2.m->start_game("solo", "", "Ana"), "");
        g2.frames(2);
        const auto& p = g2.m->mega->prices;
        // A stored 0 and a missing key both give the company's default price. 123456 cents become
        // 1234.56, 100 cents would be 1.00 and are raised to 5, and 99999999 cents are lowered to
        // 9000.
        EXPECT_DOUBLE_EQ(p[0], 320.0);
        EXPECT_DOUBLE_EQ(p[1], 180.0);
        EXPECT_DOUBLE_EQ(p[2], 1234.56);
        EXPECT_DOUBLE_EQ(p[3], 5.0);
        EXPECT_DOUBLE_EQ(p[4], 9000.0);
        for (double t : g2.m->mega->trend) EXPECT_EQ(t, 0.0);
    }
}

TEST(Stocks, ASaleEarnsTheMoneyBonusesOnItsProfitOnly) {
    // Prestige 2 on a fiesta day: 45 % of a frame's gain is added to cash.
    Career w(6);
    auto& m = *w.g.m;
    auto* k = w.k;
    m.stats["prestigio"] = 2;
    // Achievement rewards paid meanwhile would blur the sums.
    for (const auto& r : vq::main::LOGROS) m.logros[r.id] = true;
    m.money = 5000;
    m.bank = 5000;
    w.g.frames(30);
    const int64_t start = total(w);
    k->prices[0] = 100.0;
    // Cost and proceeds are both 1000, so there is no profit and no bonus, even though the bank
    // received 1000.
    k->_buy(0, 10);
    w.g.frames(2);
    k->_sell(0);
    w.g.frames(2);
    EXPECT_EQ(total(w), start);

    k->_buy(0, 10);
    w.g.frames(30);  // the purchase's popup gone
    k->prices[0] = 110.0;
    const int64_t ganado = m.stat("bolsa_ganado");
    k->_sell(0);
    w.g.frames(2);
    // The ten shares rose from 100 to 110, a profit of 100, of which 45 % is 45. The popup shows
    // proceeds and bonus together: 1100 + 45 = 1145.
    EXPECT_EQ(total(w), start + 100 + 45);
    EXPECT_EQ(m.stat("bolsa_ganado") - ganado, 1100);
    w.g.frames(20);
    EXPECT_TRUE(w.floats("+1.145 €"));

    // A holding bought before the cost was kept (no "bolsa_coste") earns the bonus on all of it.
    m.stats["acc_1"] = 10;
    m.stats["bolsa_coste1"] = -300;  // an edited save reads 0
    k->prices[1] = 100.0;
    const int64_t before = total(w);
    k->_sell(1);
    w.g.frames(2);
    EXPECT_EQ(total(w), before + 1000 + 450);
}

TEST(Stocks, AHugeSaleIsHeldToTheLargestAmountAndAddedCapped) {
    Career w;
    auto& m = *w.g.m;
    m.stats["acc_4"] = vq::SaveRecord::MAX_STAT;
    // With 5 left below the cap, the proceeds would pass it, so the sum must stop at the maximum.
    m.stats["bolsa_ganado"] = vq::SaveRecord::MAX_STAT - 5;
    w.k->prices[4] = 9000.0;
    m.bank = vq::SaveRecord::MAX_AMOUNT - 10;
    w.k->_sell(4);
    EXPECT_EQ(m.bank, vq::SaveRecord::MAX_AMOUNT);
    EXPECT_EQ(m.stat("bolsa_ganado"), vq::SaveRecord::MAX_STAT);
    EXPECT_EQ(m.stat("acc_4"), 0);
    w.g.frames(3);
}
