/*
 * Checks how console lines are limited per address within a sliding window, and how the lines held
 * back are summed up in one message. Time is passed in by the caller, so a minute goes by without
 * waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/console_budget.h"

namespace {

using eng::ConsoleBudget;
using namespace std::chrono_literals;

TEST(ConsoleBudget, EachAddressGetsItsLinesPerWindowThenOneSummary) {
    ConsoleBudget b(3, 60.0);
    auto t0 = ConsoleBudget::Clock::time_point{} + 1h;
    int shown = 0;
    for (int i = 0; i < 10; ++i) shown += b.take("10.0.0.1", t0 + std::chrono::seconds(i));
    EXPECT_EQ(shown, 3);
    // Another address is not held back by the first.
    EXPECT_TRUE(b.take("10.0.0.2", t0));
    // Ten lines less the three shown leaves seven. Reading the summary resets the count, so the
    // next one is empty.
    EXPECT_EQ(b.summary(t0 + 10s), "[red] 7 líneas omitidas de 10.0.0.1");
    EXPECT_EQ(b.summary(t0 + 11s), "");
    // The window slides: the first line's slot comes back a minute after it.
    EXPECT_FALSE(b.take("10.0.0.1", t0 + 59s));
    EXPECT_TRUE(b.take("10.0.0.1", t0 + 60s));
    // Only the slot from second 0 is free again; those from seconds 1 and 2 are still in the
    // window.
    EXPECT_FALSE(b.take("10.0.0.1", t0 + 60s));
    EXPECT_EQ(b.summary(t0 + 61s), "[red] 2 líneas omitidas de 10.0.0.1");
}

TEST(ConsoleBudget, TheSummaryNamesTheNoisiestAddresses) {
    ConsoleBudget b(1, 60.0);
    auto t = ConsoleBudget::Clock::time_point{} + 1h;
    const char* who[] = {"a", "b", "c", "d", "e"};
    // Address k sends 6 - k lines and one of them passes, so 5 + 4 + 3 + 2 + 1 = 15 are left out.
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i <= 5 - k; ++i) b.take(who[k], t);
    EXPECT_EQ(b.summary(t), "[red] 15 líneas omitidas de a, b, c y 2 direcciones más");
    ConsoleBudget one(0, 60.0);
    one.take("x", t);
    EXPECT_EQ(one.summary(t), "[red] 1 línea omitida de x");
    one.take("x", t);
    one.take("y", t);
    EXPECT_EQ(one.summary(t), "[red] 2 líneas omitidas de x y y");
}

TEST(ConsoleBudget, AddressesAreCountedByHostNotByHowTheyArrive) {
    EXPECT_EQ(eng::address_key("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(eng::address_key("::ffff:127.0.0.2"), "127.0.0.2");
    // IPv6 addresses are cut to their first 64 bits, so hosts within one such network share a
    // budget.
    EXPECT_EQ(eng::address_key("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
    EXPECT_EQ(eng::address_key("2001:db8:1:2:bbbb::9"), "2001:db8:1:2::/64");
    EXPECT_EQ(eng::address_key("::1"), "::/64");
}

}  // namespace
