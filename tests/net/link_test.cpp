/*
 * Runs Multiplayer endpoints against each other over real loopback sockets and checks what
 * arrives, what is refused and what gets a link closed. A test sends with call(), then pumps
 * poll() on the peers it names until a condition on their recorded calls, events or peer lists
 * holds. Raw clients speak to the server byte by byte for input that call() would refuse. The
 * server answers them while nothing is being polled, so part of its work runs outside poll(). To
 * show that something did not arrive, tests often send a later message over the same ordered link
 * and wait for that one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "net/wire.h"
#include "net_helpers.h"
#include "os/log.h"

using namespace nettest;
using eng::Bytes;
using eng::LinkStatus;
using eng::VariantMap;
using Kind = eng::NetEvent::Kind;

namespace {

// Holds one value for each of the nine parameters that Peer gives the all_* procedures, in the
// same order: integer, real, boolean, text, vec3, bytes, list, map, any. Tests overwrite slots by
// index, 1 for the real and 5 for the bytes, so the order must not change.
VariantList every_arg() {
    VariantMap m{{"car", 3}, {"pos", glm::vec3(1, 2, 3)}, {"deep", VariantList{VariantList{1.5, "x"}}}};
    return {-42, 2.5, true, "¡Hola, Devazo!", glm::vec3(10.5f, -2, 3), Bytes{0, 1, 254, 255},
            VariantList{1, "dos", 3.0}, m, "cualquiera"};
}

// One server and two clients on loopback, all connected and aware of each other.
struct Trio {
    Peer server, a, b;
    // Uses EXPECT throughout because the ASSERT macros return from the function, which a
    // constructor cannot do. A failed setup is therefore recorded and the test body still runs.
    Trio() {
        // Port 0 lets the system pick a free port, which url_of() reads back after hosting.
        EXPECT_EQ(server.mp.host(0, {}, "127.0.0.1"), "");
        EXPECT_EQ(a.mp.join(url_of(server)), "");
        EXPECT_TRUE(pump({&server, &a}, [&] { return a.mp.status() == LinkStatus::connected; }));
        EXPECT_EQ(b.mp.join(url_of(server)), "");
        // Being connected is not enough for b: its own status may change before a has polled the
        // notice about it. Waiting for both sides to list each other lets a test address any peer
        // at once.
        EXPECT_TRUE(pump({&server, &a, &b}, [&] {
            return b.mp.status() == LinkStatus::connected && a.knows(b.mp.id()) && server.knows(b.mp.id()) &&
                   b.knows(a.mp.id());
        }));
    }
    // A timeout here is recorded without ending the test, so callers that index into got check its
    // size with ASSERT first.
    void pump_until(const std::function<bool()>& f) { EXPECT_TRUE(pump({&server, &a, &b}, f)); }
};

// Captures console lines for the life of the object.
struct Lines {
    std::vector<std::string> lines;
    // Guards lines, since the server can log from outside poll() while the test reads.
    std::mutex mu;
    eng::LogSink old;
    Lines() {
        // The sink keeps a pointer to this object, so the object must stay in place. The mutex
        // member already rules out copying it.
        old = eng::set_log_sink([this](std::string_view l, bool) {
            std::lock_guard lock(mu);
            lines.emplace_back(l);
        });
    }
    // Runs before the members are destroyed, so the sink is gone before the vector it fills. Tests
    // declare Lines ahead of their peers, which makes it outlive them and catch what they log
    // while closing.
    ~Lines() { eng::set_log_sink(old); }
    bool any_with(const std::string& part) {
        std::lock_guard lock(mu);
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Encodes a call directly, without the argument checks that Multiplayer::call makes, so the
// sender, channel and argument types can be wrong on purpose.
std::vector<uint8_t> call_bytes(const std::string& name, VariantList args, uint32_t sender = 0,
                                uint32_t target = 0, uint8_t channel = 0, uint8_t delivery = 0) {
    eng::wire::Call c;
    c.name = name;
    c.args = std::move(args);
    c.sender = sender;
    c.target = target;
    c.channel = channel;
    c.delivery = delivery;
    return eng::wire::encode_call(c);
}

}  // namespace

TEST(NetLink, ServerIsPeerOneAndClientsGetFreshIds) {
    Trio t;
    EXPECT_EQ(t.server.mp.id(), 1);
    EXPECT_TRUE(t.server.mp.is_server());
    EXPECT_GT(t.a.mp.id(), 1);
    EXPECT_GT(t.b.mp.id(), 1);
    EXPECT_NE(t.a.mp.id(), t.b.mp.id());
    EXPECT_TRUE(t.a.has_event(Kind::connected));
    // A client that comes back gets a new id.
    int old = t.a.mp.id();
    t.a.mp.close();
    // No poll runs between close() and this check, so the status must change inside close()
    // itself. The same goes for connecting after join() below.
    EXPECT_EQ(t.a.mp.status(), LinkStatus::disconnected);
    ASSERT_EQ(t.a.mp.join(url_of(t.server)), "");
    EXPECT_EQ(t.a.mp.status(), LinkStatus::connecting);
    t.pump_until([&] { return t.a.mp.status() == LinkStatus::connected; });
    // Ids must keep rising instead of being reused. If a had 2 and b has 3, the returning client
    // must get 4 or more.
    EXPECT_GT(t.a.mp.id(), std::max(old, t.b.mp.id()));
}

TEST(NetLink, CallsOfEveryArgumentTypeArriveInEveryMode) {
    Trio t;
    for (const char* proc : {"all_r", "all_u", "all_uo"}) {
        SCOPED_TRACE(proc);
        // Cleared on every round so that the counts and indexes below refer to one delivery mode.
        t.a.got.clear();
        t.b.got.clear();
        t.server.got.clear();
        // Client to all: the server and the other client, never the sender.
        ASSERT_EQ(t.a.mp.call(proc, every_arg()), "");
        // Server to one client only.
        ASSERT_EQ(t.server.mp.call(proc, every_arg(), t.b.mp.id()), "");
        // Client to one other client, through the server.
        ASSERT_EQ(t.b.mp.call(proc, every_arg(), t.a.mp.id()), "");
        // The server gets a's call to all. Client b gets that one plus the server's direct call,
        // and a gets b's direct call, which makes 1, 2 and 1.
        t.pump_until([&] { return t.server.got.size() == 1 && t.b.got.size() == 2 && t.a.got.size() == 1; });
        ASSERT_EQ(t.server.got.size(), 1u);
        EXPECT_EQ(t.server.got[0].sender, t.a.mp.id());
        EXPECT_EQ(t.server.got[0].asked_sender, t.a.mp.id());
        // Wrapping both lists in Variant compares them as single values, nested lists and maps
        // included.
        EXPECT_EQ(Variant(t.server.got[0].args), Variant(every_arg()));
        ASSERT_EQ(t.b.got.size(), 2u);
        for (const Got& g : t.b.got) {
            EXPECT_EQ(g.name, proc);
            EXPECT_EQ(Variant(g.args), Variant(every_arg()));
        }
        // The two calls reached b from different origins, so their order is not fixed. After
        // sorting, 1 comes first because client ids are greater than 1.
        std::vector<int> senders{t.b.got[0].sender, t.b.got[1].sender};
        std::sort(senders.begin(), senders.end());
        EXPECT_EQ(senders, (std::vector<int>{1, t.a.mp.id()}));
        ASSERT_EQ(t.a.got.size(), 1u);
        EXPECT_EQ(t.a.got[0].sender, t.b.mp.id());
        EXPECT_EQ(t.a.got[0].asked_sender, t.b.mp.id());
    }
    // Voice rides its own channel with a trailing default.
    ASSERT_EQ(t.a.mp.call("voice", {Bytes(640, 0x7f)}), "");
    t.pump_until([&] { return t.b.count("voice") == 1; });
    // One argument was sent and two arrive: the missing last one is filled with its default,
    // false.
    EXPECT_EQ(t.b.got.back().args.size(), 2u);
    EXPECT_EQ(t.b.got.back().args[1], Variant(false));
    EXPECT_EQ(t.b.got.back().args[0].as_bytes().size(), 640u);
}

TEST(NetLink, ReliableCallsKeepTheirOrder) {
    Trio t;
    // The whole burst is queued without polling. It must stay within the server's allowance per
    // client, since the flood test shows that 400 calls in one go end the link.
    for (int i = 0; i < 150; ++i) ASSERT_EQ(t.a.mp.call("num", {i}), "");
    t.pump_until([&] { return t.b.count("num") == 150; });
    // Bounded by what really arrived, so a timeout above leads to no read past the end. Client b
    // receives nothing but num here, so index and value must agree.
    for (int i = 0; i < int(t.b.got.size()); ++i) EXPECT_EQ(t.b.got[i].args[0].as_int(), i);
}

TEST(NetLink, TrailingDefaultsAreFilledAndWrongCallsRefusedAtTheSender) {
    Trio t;
    ASSERT_EQ(t.a.mp.call("hello", {"Ana"}), "");
    t.pump_until([&] { return t.b.count("hello") == 1; });
    EXPECT_EQ(t.b.got.back().args, (VariantList{"Ana", ""}));
    // Whole numbers are taken for reals; nothing else is converted.
    VariantList ints = every_arg();
    // Slot 1 is declared as a real, and the whole number 7 must pass for it.
    ints[1] = 7;
    EXPECT_EQ(t.a.mp.call("all_r", ints), "");
    // Each row breaks one rule of the procedure table. The refusal is the text that call()
    // returns, so nothing has to be pumped, and the label in the row names the case if it fails.
    struct Bad {
        const char* what;
        const char* proc;
        VariantList args;
    } bad[] = {
        {"unknown procedure", "nope", {}},
        {"too few", "hello", {}},
        {"too many", "hello", {"a", "b", "c"}},
        {"text for an int", "num", {"1"}},
        {"real for an int", "num", {1.5}},
        {"non-finite real", "all_r", [] { auto v = every_arg(); v[1] = std::nan(""); return v; }()},
    };
    for (const Bad& c : bad) EXPECT_NE(t.a.mp.call(c.proc, c.args), "") << c.what;
}

TEST(NetLink, ACallNeverRunsOnItsSender) {
    Trio t;
    ASSERT_EQ(t.a.mp.call("num", {1}), "");
    // Addressing yourself is not an error: call() returns no text, yet the value 2 must show up
    // nowhere. The same holds for 3, which the server sends to its own id.
    ASSERT_EQ(t.a.mp.call("num", {2}, t.a.mp.id()), "");
    ASSERT_EQ(t.server.mp.call("num", {3}, 1), "");
    ASSERT_EQ(t.server.mp.call("num", {4}), "");
    ASSERT_EQ(t.a.mp.call("num", {6}, 1), "");
    // Calls 1 and 6 reach the server, while b gets 1 relayed from a and 4 from the server. That
    // makes two on each side.
    t.pump_until([&] { return t.server.count("num") == 2 && t.b.count("num") == 2; });
    // The links keep their order, so anything of a's that came back to it would come before this.
    ASSERT_EQ(t.server.mp.call("num", {5}, t.a.mp.id()), "");
    // Client a should hold 4 and 5. Had its own 1 or 2 come back, they would be in the list by the
    // time 5 arrives.
    t.pump_until([&] { return t.a.count("num") == 2; });
    auto values = [](const Peer& p) {
        std::vector<int64_t> v;
        for (const Got& g : p.got) v.push_back(g.args[0].as_int());
        // Sorted because values from different senders may arrive in either order.
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(values(t.a), (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(values(t.server), (std::vector<int64_t>{1, 6}));
    EXPECT_EQ(values(t.b), (std::vector<int64_t>{1, 4}));
}

TEST(NetLink, ServerOnlyCallsFromClientsAreDropped) {
    Trio t;
    ASSERT_EQ(t.a.mp.call("only_server", {"falso"}), "");
    // Sent after the forbidden call on the same reliable link. Once the server has recorded this
    // one, it has already dealt with the earlier one, which gives the count of zero below its
    // meaning.
    ASSERT_EQ(t.a.mp.call("to_server", {"clave"}), "");
    ASSERT_EQ(t.server.mp.call("only_server", {"de verdad"}), "");
    t.pump_until([&] {
        return t.b.count("only_server") == 1 && t.a.count("only_server") == 1 && t.server.count("to_server") == 1;
    });
    // The copy that reached b must be the server's own and not a relayed call from a.
    EXPECT_EQ(t.b.got.back().sender, 1);
    EXPECT_EQ(t.server.count("only_server"), 0);
    EXPECT_EQ(t.a.count("only_server"), 1);
    EXPECT_EQ(t.b.count("to_server"), 0);  // never relayed
}

TEST(NetLink, PeerJoinAndLeaveNoticesReachEveryone) {
    Peer server, a, b;
    ASSERT_EQ(server.mp.host(0, {}, "127.0.0.1"), "");
    ASSERT_EQ(a.mp.join(url_of(server)), "");
    // Built step by step instead of with Trio, because the notices are checked between the first
    // join and the second.
    ASSERT_TRUE(pump({&server, &a}, [&] { return a.mp.status() == LinkStatus::connected; }));
    EXPECT_TRUE(a.has_event(Kind::peer_joined, 1));
    EXPECT_TRUE(server.has_event(Kind::peer_joined, a.mp.id()));
    ASSERT_EQ(b.mp.join(url_of(server)), "");
    ASSERT_TRUE(pump({&server, &a, &b}, [&] {
        return b.mp.status() == LinkStatus::connected && a.has_event(Kind::peer_joined, b.mp.id());
    }));
    // The newcomer hears of everyone already there, the server included.
    EXPECT_TRUE(b.has_event(Kind::peer_joined, 1));
    EXPECT_TRUE(b.has_event(Kind::peer_joined, a.mp.id()));
    EXPECT_TRUE(server.has_event(Kind::peer_joined, b.mp.id()));
    // Kept aside because the id is still needed once b has left.
    int bid = b.mp.id();
    b.mp.close();
    EXPECT_TRUE(pump({&server, &a, &b}, [&] {
        return a.has_event(Kind::peer_left, bid) && server.has_event(Kind::peer_left, bid);
    }));
    // The peer list must already be updated when the peer_left event is seen.
    EXPECT_FALSE(a.knows(bid));
    EXPECT_FALSE(server.knows(bid));
    EXPECT_TRUE(b.events.size() > 0 && !b.has_event(Kind::server_gone));  // closing gives no events
}

TEST(NetLink, ServerGoingAwayTellsItsClients) {
    Peer a;
    {
        // Leaving this scope destroys the server without a call to close(), so its destructor
        // alone has to make the client notice.
        Peer server;
        ASSERT_EQ(server.mp.host(0, {}, "127.0.0.1"), "");
        ASSERT_EQ(a.mp.join(url_of(server)), "");
        ASSERT_TRUE(pump({&server, &a}, [&] { return a.mp.status() == LinkStatus::connected; }));
    }
    EXPECT_TRUE(pump({&a}, [&] { return a.has_event(Kind::server_gone); }));
    EXPECT_EQ(a.mp.status(), LinkStatus::disconnected);
    // Zero is the id of a peer without a link.
    EXPECT_EQ(a.mp.id(), 0);
}

TEST(NetLink, BusyPortGivesAnErrorText) {
    Peer one, two;
    ASSERT_EQ(one.mp.host(0, {}, "127.0.0.1"), "");
    // The first peer is still alive and holds the port, so the second must fail to take it.
    EXPECT_NE(two.mp.host(one.mp.port(), {}, "127.0.0.1"), "");
    EXPECT_EQ(two.mp.status(), LinkStatus::disconnected);
    // Does not fit a 16-bit port. Cut down to 16 bits it would become 4464, so it has to be
    // refused before any such conversion.
    EXPECT_NE(two.mp.host(70000), "");
}

TEST(NetLink, UnusableAddressesAreRefusedAndUnreachableOnesFail) {
    Peer c;
    // The rows cover a missing or wrong scheme, an empty host, ports that are zero, too large or
    // not a number, a space in the host and a user part. Each must be refused by join() itself,
    // before any connection attempt.
    for (const char* bad : {"", "127.0.0.1:30120", "http://127.0.0.1", "ws://", "ws://:80", "ws://127.0.0.1:0",
                            "ws://127.0.0.1:99999", "ws://127.0.0.1:12ab", "ws://a b", "ws://user@127.0.0.1"})
        EXPECT_NE(c.mp.join(bad), "") << bad;
    EXPECT_EQ(c.mp.status(), LinkStatus::disconnected);
    // Nothing listens on a port we just had and closed.
    int port;
    {
        // Lives just long enough to learn a port number, which is free again when the scope ends.
        Peer s;
        ASSERT_EQ(s.mp.host(0, {}, "127.0.0.1"), "");
        port = s.mp.port();
    }
    ASSERT_EQ(c.mp.join("ws://127.0.0.1:" + std::to_string(port) + "/vorsa-ws"), "");
    // A well-formed address is accepted by join() even if nobody answers. The failure comes later,
    // as an event.
    EXPECT_TRUE(pump({&c}, [&] { return c.has_event(Kind::failed); }));
    EXPECT_EQ(c.mp.status(), LinkStatus::disconnected);
}

TEST(NetLink, SecureAddressAgainstAPlainServerFails) {
    Peer server, c;
    ASSERT_EQ(server.mp.host(0, {}, "127.0.0.1"), "");
    // The address is valid, so join() accepts it. The client then starts a TLS handshake that a
    // plain server cannot complete.
    ASSERT_EQ(c.mp.join("wss://127.0.0.1:" + std::to_string(server.mp.port()) + "/vorsa-ws"), "");
    EXPECT_TRUE(pump({&server, &c}, [&] { return c.has_event(Kind::failed); }));
    EXPECT_FALSE(c.has_event(Kind::connected));
}

TEST(NetLink, HostileClientIsDroppedWhileOthersKeepExchanging) {
    Lines lines;
    Trio t;
    int before = t.b.count("num");
    RawClient raw;
    // Nothing is pumped while this waits for the upgrade answer, so the server has to complete the
    // handshake outside poll().
    ASSERT_TRUE(raw.connect(t.server.mp.port()));
    // The server's list holds a, b and the raw client but not the server itself, hence 3.
    t.pump_until([&] { return t.server.mp.peers().size() == 3; });
    // Relies on peers() putting the latest arrival last.
    int raw_id = t.server.mp.peers().back();
    using T = std::vector<uint8_t>;
    // Each entry is a complete, valid WebSocket message whose content is wrong in a different way.
    // The test does not fix which of them brings the disconnection.
    std::vector<T> junk = {
        T{},                                                // empty
        T{0xde, 0xad, 0xbe, 0xef},                          // garbage
        call_bytes("num", {"uno"}),                         // wrong type
        call_bytes("num", {}),                              // wrong count
        call_bytes("num", {1}, 1),                          // forged sender: the server
        call_bytes("num", {1}, uint32_t(t.a.mp.id())),      // forged sender: another client
        call_bytes("nope", {1}),                            // unknown procedure
        call_bytes("voice", {Bytes(10)}, 0, 0, 0, 0),       // voice off its channel
        call_bytes("all_r", {1, std::nan(""), true, "", glm::vec3(0), Bytes{}, VariantList{}, VariantMap{}, 0}),
        eng::wire::encode_welcome({5, {1}}),                // server-only message kind
    };
    for (const T& j : junk) ASSERT_TRUE(raw.binary(j));
    // The two real clients keep talking meanwhile.
    ASSERT_EQ(t.a.mp.call("num", {7}), "");
    // Also runs without pumping: the server must cut the link outside poll().
    EXPECT_TRUE(raw.closed_by_server());
    // Waits for both the relayed call and the removal, so that the next call shows a's link still
    // working after the drop.
    t.pump_until([&] { return t.b.count("num") == before + 1 && !t.server.knows(raw_id); });
    ASSERT_EQ(t.a.mp.call("num", {8}), "");
    t.pump_until([&] { return t.b.count("num") == before + 2; });
    // Nothing from the hostile client ran anywhere, and nothing ever claimed to be the server.
    for (Peer* p : {&t.server, &t.a, &t.b})
        for (const Got& g : p->got) EXPECT_NE(g.sender, raw_id);
    // The server makes no call of its own in this test, so a call from sender 1 could only be the
    // forged one.
    for (Peer* p : {&t.a, &t.b})
        for (const Got& g : p->got) EXPECT_NE(g.sender, 1) << g.name;
    // The peers hear of the departure when the server gets round to telling them.
    t.pump_until([&] { return t.a.has_event(Kind::peer_left, raw_id); });
    EXPECT_TRUE(lines.any_with("[red] mensaje descartado de " + std::to_string(raw_id)));
}

TEST(NetLink, OversizedMessageDisconnectsItsSender) {
    Lines lines;
    Trio t;
    RawClient raw;
    ASSERT_TRUE(raw.connect(t.server.mp.port()));
    t.pump_until([&] { return t.server.mp.peers().size() == 3; });
    // The arguments match all_r in number and type, so size is the one thing wrong: the text alone
    // takes 71680 bytes.
    ASSERT_TRUE(raw.binary(call_bytes("all_r", {1, 1.0, true, std::string(70 * 1024, 'x'), glm::vec3(0), Bytes{},
                                                VariantList{}, VariantMap{}, 0})));
    EXPECT_TRUE(raw.closed_by_server());
    // Back to a and b once the raw client is removed.
    t.pump_until([&] { return t.server.mp.peers().size() == 2; });
    EXPECT_TRUE(lines.any_with("[red] mensaje demasiado grande"));
    ASSERT_EQ(t.a.mp.call("num", {1}), "");
    t.pump_until([&] { return t.b.count("num") == 1; });
}

TEST(NetLink, BrokenWebSocketFramesCloseOnlyThatConnection) {
    Trio t;
    // Each case sends a frame that breaks one protocol rule. What frame() returns is ignored,
    // because the server may hang up while a large payload is still being written.
    struct Case {
        const char* what;
        std::function<void(RawClient&)> send;
    } cases[] = {
        {"unmasked client frame", [](RawClient& r) { r.frame(2, {1, 2, 3}, false); }},
        {"reserved opcode", [](RawClient& r) { r.frame(0x3, {1}); }},
        {"continuation without start", [](RawClient& r) { r.frame(0x0, {1}); }},
        {"fragmented control frame", [](RawClient& r) { r.frame(0x9, {1}, true, false); }},
        {"length past the cap", [](RawClient& r) { r.frame(2, std::vector<uint8_t>(100 * 1024, 0)); }},
    };
    for (const Case& c : cases) {
        // A new connection for each case, as the previous one has been closed by the server.
        RawClient raw;
        ASSERT_TRUE(raw.connect(t.server.mp.port())) << c.what;
        c.send(raw);
        EXPECT_TRUE(raw.closed_by_server()) << c.what;
    }
    ASSERT_EQ(t.a.mp.call("num", {1}), "");
    // Two peers left means that all the broken connections were removed from the list as well as
    // closed.
    t.pump_until([&] { return t.b.count("num") == 1 && t.server.mp.peers().size() == 2; });
}

TEST(NetLink, FloodingClientIsCappedThenDisconnected) {
    Lines lines;
    Trio t;
    // Each call is accepted locally. The limit is enforced by the server, so the sender learns of
    // it by losing its link.
    for (int i = 0; i < 400; ++i) ASSERT_EQ(t.a.mp.call("num", {i}), "");
    t.pump_until([&] { return t.a.has_event(Kind::server_gone); });
    // The others carry on: the server's own call reaches b after whatever was relayed.
    ASSERT_EQ(t.server.mp.call("num", {-1}), "");
    // Looks for sender 1 with value -1, which cannot be mistaken for the flood's values 0 to 399.
    auto heard_server = [&] {
        for (const Got& g : t.b.got)
            if (g.sender == 1 && g.args[0].as_int() == -1) return true;
        return false;
    };
    t.pump_until(heard_server);
    // The bucket lets a burst through, never the whole flood.
    int from_a = t.b.count("num") - 1;
    // The server's call came after the relayed ones on b's link, so the count is final by now. One
    // is taken off for that call.
    EXPECT_GT(from_a, 0);
    EXPECT_LT(from_a, 400);
    EXPECT_TRUE(lines.any_with("demasiadas llamadas"));
}

TEST(NetLink, ServerCanDisconnectAPeer) {
    Trio t;
    // Read while a is still connected, since a lost link sets the id back to 0.
    int aid = t.a.mp.id();
    t.server.mp.disconnect_peer(aid);
    t.pump_until([&] { return t.a.has_event(Kind::server_gone) && t.b.has_event(Kind::peer_left, aid); });
}

TEST(NetLink, PeerThatStopsReadingLosesUnreliableCallsThenItsLink) {
    Peer server, a;
    eng::NetLimits limits;
    // Smaller than a single 30 KiB call, so unreliable calls start to be dropped as soon as the
    // peer falls behind. The cap of 1 MiB below holds about 34 such calls.
    limits.unreliable_queue = 16 * 1024;
    limits.max_queue = 1024 * 1024;
    ASSERT_EQ(server.mp.host(0, limits, "127.0.0.1"), "");
    ASSERT_EQ(a.mp.join(url_of(server)), "");
    ASSERT_TRUE(pump({&server, &a}, [&] { return a.mp.status() == LinkStatus::connected; }));
    RawClient raw;
    ASSERT_TRUE(raw.connect(server.mp.port(), 4096));  // small window, and it never reads
    ASSERT_TRUE(pump({&server, &a}, [&] { return server.mp.peers().size() == 2; }));
    int raw_id = server.mp.peers().back();
    VariantList big = every_arg();
    // Slot 5 is the bytes parameter, so the call stays valid while growing to 30 KiB.
    big[5] = Bytes(30 * 1024, 1);
    // Dropped or not, an unreliable call returns no error. The loss shows up in stats().
    for (int i = 0; i < 400; ++i) ASSERT_EQ(server.mp.call("all_u", big, raw_id), "");
    ASSERT_TRUE(pump({&server, &a}, [&] { return server.mp.stats().dropped > 0; }));
    EXPECT_TRUE(server.knows(raw_id));  // dropping unreliable calls is not a reason to hang up
    // Reliable calls are never dropped: past the queue cap the peer goes.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(server.mp.call("all_r", big, raw_id), "");
    // A hundred calls of 30 KiB come to nearly three times max_queue, so the server has to give up
    // on the peer and tell a.
    EXPECT_TRUE(pump({&server, &a}, [&] { return a.has_event(Kind::peer_left, raw_id); }));
    // Meanwhile the server answers everyone else at once.
    ASSERT_EQ(server.mp.call("num", {1}), "");
    EXPECT_TRUE(pump({&server, &a}, [&] { return a.count("num") == 1; }));
}

TEST(NetLink, BracketedIpv6LoopbackAddressConnects) {
    Peer server, c;
    // A host() error is taken to mean that this machine has no IPv6 loopback, and the test is
    // skipped instead of failing.
    if (!server.mp.host(0, {}, "::1").empty()) GTEST_SKIP() << "no IPv6 loopback here";
    // The brackets keep the colons of the address apart from the one before the port. url_of()
    // does not fit here, as it writes the IPv4 address.
    ASSERT_EQ(c.mp.join("ws://[::1]:" + std::to_string(server.mp.port()) + "/vorsa-ws"), "");
    EXPECT_TRUE(pump({&server, &c}, [&] { return c.mp.status() == LinkStatus::connected; }));
}

TEST(NetLink, IdleSocketsFromOneAddressLockNoOneElseOut) {
    Peer server;
    eng::NetLimits limits;
    limits.handshake_timeout_s = 60.0;  // the idle sockets keep their slots for the whole test
    ASSERT_EQ(server.mp.host(0, limits, "127.0.0.1"), "");
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawClient>());
        // Succeeds even for sockets the server will turn away, since the system completes a TCP
        // connection before the program decides what to do with it.
        ASSERT_TRUE(idle.back()->open(server.mp.port(), 0, "127.0.0.1")) << i;
    }
    // Players from another address get in, one after another and more than
    // one address's share: a link that is open no longer holds a slot.
    std::vector<std::unique_ptr<RawClient>> players;
    for (int i = 0; i < 6; ++i) {
        players.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(players.back()->connect(server.mp.port(), 0, "127.0.0.2")) << i;
    }
    // Counts finished handshakes, so the idle sockets do not appear in it.
    EXPECT_TRUE(pump({&server}, [&] { return server.mp.peers().size() == 6; }));
    // The idle address kept only its own few slots; the rest were closed at once.
    int open = 0;
    // A socket still open after 0.3 s counts as kept. Turned-away sockets return at once, so the
    // waiting adds up for the kept ones alone.
    for (auto& s : idle) open += !s->closed_by_server(0.3);
    EXPECT_EQ(open, limits.pending_per_address);
}

TEST(NetLink, AHandshakeThatNeverComesIsCutShort) {
    Peer server;
    ASSERT_EQ(server.mp.host(0, {}, "127.0.0.1"), "");
    RawClient idle;
    ASSERT_TRUE(idle.open(server.mp.port()));
    // Returns as soon as the server closes. The ten extra seconds leave room for a slow machine
    // and do not lengthen a normal run.
    EXPECT_TRUE(idle.closed_by_server(eng::NetLimits{}.handshake_timeout_s + 10.0));
}

TEST(NetLink, ConsoleLinesOverTheBudgetAreSummedUpOnceAWindow) {
    Lines lines;
    Peer server;
    eng::NetLimits limits;
    limits.console_lines = 2;
    limits.console_window_s = 1.0;
    ASSERT_EQ(server.mp.host(0, limits, "127.0.0.1"), "");
    RawClient raw;
    ASSERT_TRUE(raw.connect(server.mp.port()));
    // Five refused messages against a budget of two lines: two are printed and the other three are
    // counted in the summary.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(raw.binary({0xde, 0xad}));
    // Told while the server runs, not only when it closes.
    EXPECT_TRUE(pump({&server}, [&] { return lines.any_with("[red] 3 líneas omitidas de 127.0.0.1"); }, 10.0));
    // The server is still running and may log, so the lines are read under the lock. Being
    // declared last, the lock is released before the server is destroyed, whose closing lines
    // would otherwise wait on it forever.
    std::lock_guard lock(lines.mu);
    // Two lines within the budget plus one summary, so hosting and joining must have printed
    // nothing.
    EXPECT_EQ(lines.lines.size(), 3u);
}
