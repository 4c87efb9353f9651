/*
 * Starts play as host, as joining client and as dedicated server, and checks what a refused start
 * leaves behind. The links are real ones on loopback, so a test that waits for a connection steps
 * the game and polls the bare peer by turns. A bad port or address is refused at once through the
 * returned text; a server that does not answer shows up later as a printed line, with play already
 * running.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "root/game_fixture.h"
#include "interface/hud.h"
#include "career/mega.h"
#include "people/player.h"
#include "sound/sfx.h"
#include "online/net.h"
#include "net/multiplayer.h"

using vqtest::Game;

namespace {
// The link's I/O runs on its own thread: give it a moment between frames.
void io_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Something else listening on loopback at a port.
struct Squatter {
    eng::Multiplayer link;
    int port = 0;
    Squatter() {
        // Port 0 lets the system choose, so the number is read back from the link. The port stays
        // taken while this object lives.
        EXPECT_EQ(link.host(0, {}, "127.0.0.1"), "");
        port = link.port();
    }
};

// The child count taken before the attempt catches an added child that the named pointers would
// not show.
void expect_nothing_of_play(const Game& g, size_t children) {
    EXPECT_FALSE(g.m->game_started);
    EXPECT_EQ(g.m->child_count(), children);
    EXPECT_FALSE(g.m->sfx);
    EXPECT_FALSE(g.m->player);
    EXPECT_FALSE(g.m->hud);
    EXPECT_FALSE(g.m->mega);
    EXPECT_TRUE(g.m->cars.empty());
}
}  // namespace

TEST(StartOfPlay, AHostErrorCreatesNothingAndPlayCanStartLater) {
    Squatter other;
    Game g({});
    g.m->net->PORT = other.port;
    size_t children = g.m->child_count();
    EXPECT_EQ(g.m->start_game("host", "", "Ana"),
              fmt::format("No se pudo abrir el puerto {} (¿ya hay un servidor abierto?)", other.port));
    expect_nothing_of_play(g, children);
    EXPECT_EQ(g.m->net->my_name, "Ana");
    EXPECT_FALSE(g.m->net->can_send());

    // The same game is used again, so a flag or half-made object left by the refused start would
    // show here.
    g.m->net->PORT = vqtest::free_port();
    EXPECT_EQ(g.m->start_game("host", "", "Ana"), "");
    EXPECT_TRUE(g.m->game_started);
    EXPECT_TRUE(g.m->net->can_send());  // a server is online from the moment it opens
    bool chat = false;
    for (const auto& l : g.m->hud->lines)
        chat |= l.kind == "chat" && l.text == fmt::format("Servidor abierto en el puerto {}", g.m->net->PORT);
    EXPECT_TRUE(chat);
}

TEST(StartOfPlay, AJoinErrorCreatesNothing) {
    Game g({});
    size_t children = g.m->child_count();
    for (const char* addr : {"", "   ", "ws://"}) {
        EXPECT_EQ(g.m->start_game("join", addr, "Ana"), "Dirección de servidor no válida") << addr;
        expect_nothing_of_play(g, children);
    }
}

TEST(DedicatedServer, APortInUsePrintsTheErrorTextAndKeepsRunningLightingAndProps) {
    Squatter other;
    Game g({"--servidor", vqtest::port_switch(other.port)}, true);
    EXPECT_TRUE(g.printed(fmt::format("No se pudo abrir el puerto {} (¿ya hay un servidor abierto?)", other.port)));
    EXPECT_FALSE(g.m->net->can_send());
    // Drops what start-up recorded, so that two frames must give exactly two daylight and props
    // pairs.
    g.m->trace.clear();
    g.frames(2);
    EXPECT_EQ(g.m->trace, (std::vector<std::string>{"daylight", "props", "daylight", "props"}));
}

TEST(DedicatedServer, AcceptsPlayersOnItsPort) {
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    ASSERT_TRUE(g.m->net->can_send());
    eng::Multiplayer client;
    ASSERT_EQ(client.join(fmt::format("ws://127.0.0.1:{}", port)), "");
    // At 2 ms a round, 2500 rounds wait at least 5 s before giving up. The game's frames drive the
    // server end; the client has to be polled by hand.
    for (int i = 0; i < 2500 && client.status() != eng::LinkStatus::connected; ++i) {
        g.frames(1);
        client.poll();
        io_pause();
    }
    EXPECT_EQ(client.status(), eng::LinkStatus::connected);
}

TEST(ServerAddress, FollowsTheAddressRules) {
    Game g({});
    g.m->net->PORT = 30120;
    EXPECT_EQ(g.m->net->server_url("wss://a.b/vorsa-ws"), "wss://a.b/vorsa-ws");
    EXPECT_EQ(g.m->net->server_url("127.0.0.1:4000"), "ws://127.0.0.1:4000");
    // Blanks are trimmed, then the scheme and PORT are added; the address above has its own port
    // and gains just the scheme.
    EXPECT_EQ(g.m->net->server_url("  casa  "), "ws://casa:30120");
}

TEST(JoinFromTheCommandLine, ReportsTheConnectionThroughTheRoot) {
    eng::Multiplayer server;
    // The server must listen before the game is built, as the switch makes the game join during
    // construction.
    ASSERT_EQ(server.host(0, {}, "127.0.0.1"), "");
    std::string addr = fmt::format("127.0.0.1:{}", server.port());
    Game g({"--unir=" + addr});
    ASSERT_TRUE(g.m->game_started);
    EXPECT_TRUE(g.printed("[red] conectando a ws://" + addr));
    for (int i = 0; i < 2500 && !g.m->net->can_send(); ++i) {
        g.frames(1);
        server.poll();
        io_pause();
    }
    EXPECT_TRUE(g.m->net->can_send());
    EXPECT_TRUE(g.printed("Conectado a Devazo Voruvu online"));
}

TEST(JoinFromTheCommandLine, AFailedConnectionIsReportedAndPlayGoesOn) {
    // Nothing listens on a free port, so the attempt fails after play has started.
    Game g({"--unir=127.0.0.1:" + std::to_string(vqtest::free_port())});
    ASSERT_TRUE(g.m->game_started);
    const std::string line = "No se pudo conectar con el servidor · sigues en modo un jugador";
    for (int i = 0; i < 2500 && !g.printed(line); ++i) {
        g.frames(1);
        io_pause();
    }
    EXPECT_TRUE(g.printed(line));
    EXPECT_FALSE(g.m->net->can_send());
}
