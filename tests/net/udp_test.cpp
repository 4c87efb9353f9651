/*
 * Exercises UdpSocket with pairs of sockets on loopback: sending, answering, announcing, and
 * failing without harm. Sockets open on port 0 and ask local_port() for the number they got. Since
 * receive() does not wait, tests that expect data go through wait_datagram().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/udp.h"
#include "os/log.h"

using eng::UdpSocket;

namespace {
// Tries 400 times with 5 ms pauses, about two seconds in all, then returns nothing.
std::optional<eng::Datagram> wait_datagram(UdpSocket& s) {
    // Bounded: a lost datagram fails the test instead of hanging it.
    for (int i = 0; i < 400; ++i) {
        if (auto d = s.receive()) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(Udp, DatagramRoundTripOnLoopbackGivesSenderAddress) {
    UdpSocket rx, tx;
    ASSERT_EQ(rx.open(0, "127.0.0.1"), "");
    ASSERT_EQ(tx.open(0, "127.0.0.1"), "");
    ASSERT_TRUE(tx.send_to("127.0.0.1", rx.local_port(), bytes("ROZUDUROREV|30120")));
    auto d = wait_datagram(rx);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->address, "127.0.0.1");
    // The sender's real port must be reported, because the answer below is sent to it.
    EXPECT_EQ(d->port, tx.local_port());
    EXPECT_EQ(std::string(d->data.begin(), d->data.end()), "ROZUDUROREV|30120");
    // Answer back the other way.
    ASSERT_TRUE(rx.send_to(d->address, d->port, bytes("ok")));
    auto back = wait_datagram(tx);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data.size(), 2u);
}

TEST(Udp, ReceiveNeverBlocksWhenNothingWaits) {
    UdpSocket s;
    ASSERT_EQ(s.open(0, "127.0.0.1"), "");
    EXPECT_FALSE(s.receive());
}

TEST(Udp, AnnouncementGoesToConfiguredLoopbackTargetsOnly) {
    UdpSocket rx, tx;
    ASSERT_EQ(rx.open(0, "127.0.0.1"), "");
    ASSERT_EQ(tx.open(0, "127.0.0.1"), "");
    eng::AnnounceTargets to;
    to.addresses = {"127.0.0.1"};
    // The result is the number of targets sent to, here the single configured address.
    EXPECT_EQ(tx.announce(bytes("hola"), rx.local_port(), to), 1);
    EXPECT_TRUE(wait_datagram(rx));
}

TEST(Udp, FailedSendPrintsOneLineAndIsNotFatal) {
    std::vector<std::string> lines;
    auto old = eng::set_log_sink([&](std::string_view l, bool) { lines.emplace_back(l); });
    UdpSocket tx;
    ASSERT_EQ(tx.open(0, "127.0.0.1"), "");
    // A socket bound to loopback cannot reach an invalid destination; ask twice.
    EXPECT_FALSE(tx.send_to("no-es-una-ip", 30121, bytes("x")));
    EXPECT_FALSE(tx.send_to("no-es-una-ip", 30121, bytes("x")));
    // Restored before the checks, because a failing ASSERT returns at once and the sink refers to
    // a local vector.
    eng::set_log_sink(old);
    // Two failed sends, one line: the repeat must stay silent.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[red] ", 0), 0u);
}

TEST(Udp, UnusableBindAddressGivesAnErrorText) {
    UdpSocket s;
    EXPECT_NE(s.open(0, "300.1.1.1"), "");
    // A failed open must leave the socket closed.
    EXPECT_FALSE(s.is_open());
    EXPECT_NE(s.open(70000, "127.0.0.1"), "");
}
