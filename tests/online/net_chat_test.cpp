/*
 * Checks how chat lines are cleaned, labelled and shown in a solo game, in one that hosts, and on
 * a dedicated server's console. A RawClient sends its text as it is, without going through
 * send_chat(), so those checks cover what the receiving game does with it. frames_until() advances
 * the game alone; a test that needs the client to receive something polls it inside the condition.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "interface/hud.h"
#include "interface/ui.h"
#include "net/multiplayer.h"
#include "online/net.h"
#include "root/game_fixture.h"

using vqtest::Game;

namespace {

// At 2 ms of sleep a round the default limit lasts at least 5 s. cond runs once a round and again
// at the end, so it has to stay true once met.
template <class F>
bool frames_until(Game& g, F cond, int limit = 2500) {
    for (int i = 0; i < limit && !cond(); ++i) {
        g.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

std::vector<std::string> chat_of(const Game& g) {
    std::vector<std::string> out;
    for (const auto& l : g.m->hud->lines)
        if (l.kind == "chat") out.push_back(l.text);
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A bare client of the game's procedures that speaks for itself.
struct RawClient {
    eng::Multiplayer link;
    std::vector<std::pair<int, std::string>> heard;
    RawClient() {
        // ev_hello has no handler, as this client only sends it; sk has a default, so the tests
        // can pass just the name.
        link.add_procedure({"ev_hello", {{"n", eng::VariantType::text}, {"sk", eng::VariantType::text, ""}}});
        link.add_procedure({"ev_chat", {{"text", eng::VariantType::text}}},
                           [this](int from, const eng::VariantList& a) { heard.emplace_back(from, a[0].as_text()); });
    }
    bool connect(Game& g, int port) {
        if (!link.join(fmt::format("ws://127.0.0.1:{}", port)).empty()) return false;
        return frames_until(g, [&] {
            link.poll();
            return link.status() == eng::LinkStatus::connected;
        });
    }
};

}  // namespace

TEST(Chat, SendChatTrimsCutsAndShowsTheOwnLineAlsoOffline) {
    Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    struct Case {
        std::string typed;
        std::string shown;  // empty: nothing is written
    };
    // ñ takes two bytes in UTF-8, so 130 of them cut to 120 (260 bytes to 240) show that the limit
    // counts characters and not bytes.
    const std::string n120 = repeat("ñ", 120);
    for (const Case& c : {Case{"  hola  ", "Ana: hola"}, Case{"", ""}, Case{" \t ", ""},
                          Case{repeat("ñ", 130), "Ana: " + n120}, Case{"a\nb", "Ana: a b"}}) {
        size_t before = chat_of(g).size();
        g.m->net->send_chat(c.typed);
        auto chat = chat_of(g);
        if (c.shown.empty()) {
            EXPECT_EQ(chat.size(), before) << c.typed;
        } else {
            ASSERT_EQ(chat.size(), before + 1) << c.typed;
            EXPECT_EQ(chat.back(), c.shown);
            EXPECT_EQ(g.m->hud->lines.back().color, (eng::Color{1.0f, 0.95f, 0.6f}));
        }
    }
}

TEST(Chat, AListenHostShowsPeerLinesAsPlainChatAndTheirOwnReachThePeer) {
    Game g({});
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    RawClient eva;
    ASSERT_TRUE(eva.connect(g, g.m->net->PORT));
    int id = eva.link.id();

    // A line dressed as a heist feat is chat like any other and pays nothing.
    int64_t money = g.m->money;
    const std::string feat = "★ ha completado «X» (+1 €) [g:84500:0:0]";
    eva.link.call("ev_chat", {feat});
    // No ev_hello has come yet, so the name shown is made from the peer's id.
    const std::string shown = fmt::format("Jugador {}: {}", id, feat);
    ASSERT_TRUE(frames_until(g, [&] { return !chat_of(g).empty() && chat_of(g).back() == shown; }));
    EXPECT_EQ(g.m->hud->lines.back().color, (eng::Color{1, 1, 1, 1}));
    EXPECT_EQ(g.m->money, money);

    // Named, cut to 120 characters and on one line.
    eva.link.call("ev_hello", {"Eva"});
    eva.link.call("ev_chat", {"hola\n[servidor] " + repeat("x", 200)});
    // The limit covers the text without the name: "hola [servidor] " is 16 characters, its line
    // break now a space, which leaves room for 104 of the 200 x.
    const std::string cut = "Eva: hola [servidor] " + repeat("x", 120 - 16);
    ASSERT_TRUE(frames_until(g, [&] { return chat_of(g).back() == cut; })) << chat_of(g).back();

    // A muted sender is not heard; the others are.
    g.m->net->muted.insert(id);
    eva.link.call("ev_chat", {"no me oyes"});
    g.m->net->send_chat("¿hola?");
    // Eva hears the host's line only if she is polled here. The five frames after the wait leave
    // time for her own muted line to turn up in the chat, if it were going to.
    ASSERT_TRUE(frames_until(g, [&] {
        eva.link.poll();
        return !eva.heard.empty();
    }));
    g.frames(5);
    EXPECT_EQ(eva.heard.back(), (std::pair<int, std::string>{eng::SERVER_PEER, "¿hola?"}));
    for (const auto& l : chat_of(g)) EXPECT_EQ(l.find("no me oyes"), std::string::npos);

    // An admin's line says so, in gold.
    g.m->net->muted.clear();
    // The mute had to be lifted first, or this line would be dropped before its mark could be
    // seen.
    g.m->net->admins.insert(id);
    eva.link.call("ev_chat", {"soy admin"});
    ASSERT_TRUE(frames_until(g, [&] { return chat_of(g).back() == "Eva [ADMIN]: soy admin"; }));
    EXPECT_EQ(g.m->hud->lines.back().color, vq::ui::GOLD);
}

TEST(Chat, ADedicatedServerPrintsEveryLineOnOneConsoleLine) {
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    RawClient eva;
    ASSERT_TRUE(eva.connect(g, port));
    int id = eva.link.id();
    g.m->net->muted.insert(id);  // muted players are still written down
    eva.link.call("ev_chat", {"hola\n[servidor] x"}, eng::SERVER_PEER);
    const std::string line = fmt::format("[chat] {}: hola [servidor] x", id);
    ASSERT_TRUE(frames_until(g, [&] { return g.printed(line); }));
    // rfind() from position 0 matches only at the start, so this looks for a console line that a
    // break in the chat text would have opened.
    for (const auto& l : g.lines) EXPECT_NE(l.rfind("[servidor] x", 0), 0u) << l;
    eva.link.call("ev_hello", {"Eva"}, eng::SERVER_PEER);
    eva.link.call("ev_chat", {"★ ha terminado la historia de EL COMISARIO"}, eng::SERVER_PEER);
    ASSERT_TRUE(frames_until(g, [&] { return g.printed("[chat] Eva: ★ ha terminado la historia de EL COMISARIO"); }));
}
