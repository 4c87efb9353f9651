/*
 * Exercises the link between game and server: address rules, search on the home network, hosting,
 * the dedicated server's key and console, and reconnecting after a loss. Most tests run both ends
 * in one process over loopback, stepping game time by hand while short real pauses let sockets and
 * the I/O thread work. Bare clients and servers belong to no game, so a test polls them itself
 * wherever it needs them to answer. The last test starts the real server program and reads its
 * output from a file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "root/game_fixture.h"
#include "interface/hud.h"
#include "online/net.h"
#include "net/multiplayer.h"
#include "net/net_helpers.h"
#include "net/udp.h"
#include "net/wire.h"
#include "os/files.h"
#include "os/safe_write.h"

using vqtest::Game;

namespace {
void io_pause(int ms = 2) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Frames (with a pause for the link's I/O thread) until the condition holds: at most `limit`,
// or on a loaded machine, where the I/O thread gets little time, at most a minute.
template <class F>
bool frames_until(Game& g, F cond, int limit = 2500) {
    // The loop ends when the condition holds or when both the frame limit and the minute are used
    // up. A condition that never comes true therefore costs at least 60 s, even with a small
    // limit, while a slow machine gets more frames than the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; !cond() && (i < limit || std::chrono::steady_clock::now() < deadline); ++i) {
        g.frames(1);
        io_pause();
    }
    return cond();
}

bool shown(const Game& g, const std::string& kind, const std::string& text) {
    if (!g.m->hud) return false;
    for (const auto& l : g.m->hud->lines)
        if (l.kind == kind && l.text == text) return true;
    return false;
}

int count_printed(const Game& g, const std::string& line) {
    int n = 0;
    for (const auto& l : g.lines) n += l == line;
    return n;
}

// The sender's port is a filler: the address found takes its host from the sender and its port
// from the text, so 40000 must not turn up in a result.
eng::Datagram datagram(const std::string& text, const std::string& from = "127.0.0.1") {
    return {from, 40000, std::vector<uint8_t>(text.begin(), text.end())};
}

std::string reconnect_card(int n) { return fmt::format("Conexión perdida · reconectando en 5 s ({}/6)…", n); }

// Five seconds of game frames, a little more.
void wait_reconnect_delay(Game& g) { g.frames(52, 0.1); }
}  // namespace

TEST(ServerAddress, AppliesTheRulesToEveryKindOfAddress) {
    Game g({});
    struct Case {
        int port;
        const char* addr;
        const char* url;
    } cases[] = {
        {30120, "casa", "ws://casa:30120"},
        {30120, "192.168.1.20", "ws://192.168.1.20:30120"},
        {4100, "192.168.1.20", "ws://192.168.1.20:4100"},
        {30120, "192.168.1.20:4000", "ws://192.168.1.20:4000"},
        {30120, "ws://casa:5000", "ws://casa:5000"},
        {30120, "wss://juego.example/vorsa-ws", "wss://juego.example/vorsa-ws"},
        {30120, " \t casa:4000 \n", "ws://casa:4000"},
        {30120, "  wss://juego.example/vorsa-ws  ", "wss://juego.example/vorsa-ws"},
        {4100, "  casa  ", "ws://casa:4100"},
    };
    for (const auto& c : cases) {
        g.m->net->PORT = c.port;
        EXPECT_EQ(g.m->net->server_url(c.addr), c.url) << "[" << c.addr << "]";
    }
}

// The datagram may choose a port but not a host, so a text that names otro.host is refused instead
// of sending the player there. The port must be plain digits from 1 to 65535, with no sign, blank
// or tail, and the prefix must match in case.
TEST(HomeNetworkSearch, AcceptsOnlyThePrefixFollowedByAPort) {
    struct Case {
        const char* text;
        const char* found;
    } cases[] = {
        {"ROZUDUROREV|30120", "127.0.0.1:30120"},
        {"ROZUDUROREV|1", "127.0.0.1:1"},
        {"ROZUDUROREV|65535", "127.0.0.1:65535"},
        {"ROZUDUROREV|", ""},
        {"ROZUDUROREV|0", ""},
        {"ROZUDUROREV|65536", ""},
        {"ROZUDUROREV|99999999999", ""},
        {"ROZUDUROREV|-1", ""},
        {"ROZUDUROREV| 30120", ""},
        {"ROZUDUROREV|30120 ", ""},
        {"ROZUDUROREV|30120x", ""},
        {"ROZUDUROREV|otro.host:30120", ""},
        {"ROZUDUROREV|1@otro.host", ""},
        {"rozudurorev|30120", ""},
        {"HOLA|30120", ""},
        {"30120", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vq::net::lan_address(datagram(c.text)), c.found) << c.text;
}

TEST(HomeNetworkSearch, IgnoresStrayDatagramsAndFindsTheAnnouncedServer) {
    Game g({});
    int lan_port = vqtest::free_port();
    vq::net::lan = vq::net::loopback_lan(lan_port);
    eng::UdpSocket out;
    ASSERT_EQ(out.open(0, "127.0.0.1"), "");
    auto send = [&](const std::string& text) {
        out.send_to("127.0.0.1", lan_port, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    };

    // Starts out non-empty, so that the empty result below shows the search wrote its answer and
    // didn't merely leave the text untouched.
    std::string found = "x";
    // The search has to start before anything is sent: a datagram to a port that nobody has bound
    // is lost.
    g.tree.start(g.m->net->find_lan(0.5, found), g.m);
    send("HOLA|30120");
    send("ROZUDUROREV|otro.host:80");
    send("ROZUDUROREV|0");
    // 40 steps of 0.05 s are 2 s of game time, well past the search's limit of 0.5 s.
    g.frames(40, 0.05);
    EXPECT_EQ(found, "");

    g.tree.start(g.m->net->find_lan(30.0, found), g.m);
    send("ROZUDUROREV|nada");
    send("ROZUDUROREV|4321");
    EXPECT_TRUE(frames_until(g, [&] { return !found.empty(); }, 500));
    EXPECT_EQ(found, "127.0.0.1:4321");
}

TEST(HomeNetworkSearch, ABusySearchPortAnswersAtOnce) {
    Game g({});
    vq::net::lan = vq::net::loopback_lan(vqtest::free_port());
    // A plain socket without address reuse holds the port.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(vq::net::lan.port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string found = "x";
    // With 30 s allowed, a single frame can't run the search out of time. An empty answer and no
    // running task after it show that it gave up because the port couldn't be opened.
    eng::Task t = g.m->net->find_lan(30.0, found);
    g.tree.start(std::move(t), g.m);
    g.frames(1);
    EXPECT_EQ(found, "");
    EXPECT_EQ(g.tree.scheduler().running(), 0u);
    ::close(fd);
}

TEST(Hosting, AServerAnnouncesItsPortOnceASecond) {
    Game g({});
    int lan_port = vqtest::free_port();
    vq::net::lan = vq::net::loopback_lan(lan_port);
    eng::UdpSocket in;
    ASSERT_EQ(in.open(lan_port, "127.0.0.1"), "");
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->net->host(false), "");
    auto drain = [&] {
        std::vector<std::string> got;
        io_pause(20);
        while (auto d = in.receive()) got.emplace_back(d->data.begin(), d->data.end());
        return got;
    };
    g.frames(1, 0.1);
    std::string expected = fmt::format("ROZUDUROREV|{}", g.m->net->PORT);
    EXPECT_EQ(drain(), std::vector<std::string>{expected});
    // The first announcement went out in the first frame. Nine more steps make 0.9 s, too early
    // for the next; the two after them make 1.1 s and must bring one, not two.
    g.frames(9, 0.1);
    EXPECT_EQ(drain(), std::vector<std::string>{});
    g.frames(2, 0.1);
    EXPECT_EQ(drain(), std::vector<std::string>{expected});
}

TEST(Hosting, AListenHostIsAnAdminAndCountsItself) {
    Game g({});
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->net->host(false), "");
    EXPECT_TRUE(g.m->net->i_am_admin);
    EXPECT_EQ(g.m->net->admins, std::set<int>{1});
    EXPECT_EQ(g.m->net->player_count(), 1);
    EXPECT_TRUE(g.m->net->can_send());
}

TEST(DedicatedServer, WritesAPrivateAdminKeyAndPrintsOnlyItsPath) {
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    ASSERT_TRUE(g.m->net->can_send());
    EXPECT_EQ(g.m->net->player_count(), 0);
    std::string path = vq::net::key_path();
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(g.printed("[servidor] clave de admin guardada en " + path));
    auto text = eng::read_file_text(path);
    ASSERT_TRUE(text);
    std::string key = g.m->net->local_key();
    EXPECT_EQ(key.size(), 36u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    for (const auto& l : g.lines) EXPECT_EQ(l.find(key), std::string::npos) << l;
    // The key stays the same across runs.
    EXPECT_EQ(g.m->net->ensure_key(), key);
}

TEST(DedicatedServer, KeepsAnOwnKeyOfSixteenCharactersOrMore) {
    Game g({});
    // The blanks and the newline an editor may leave are trimmed, and the 23 characters that
    // remain are kept as the key. The five of "corta" are too few, so a generated key of 36 takes
    // their place.
    ASSERT_EQ(eng::write_file_safely(vq::net::key_path(), "  mi-clave-de-admin-larga \n"), "");
    EXPECT_EQ(g.m->net->ensure_key(), "mi-clave-de-admin-larga");
    ASSERT_EQ(eng::write_file_safely(vq::net::key_path(), "corta"), "");
    std::string made = g.m->net->ensure_key();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(g.m->net->local_key(), made);
}

TEST(DedicatedServer, AnOverlongKeyFileIsSetAsideBeforeANewKeyIsMade) {
    Game g({});
    const std::string path = vq::net::key_path();
    // A file this long yields no key at all instead of a shortened one. Making a new key must not
    // destroy it either: its full content has to turn up under the new name.
    const std::string huge(10000, 'k');
    ASSERT_EQ(eng::write_file_safely(path, huge), "");
    EXPECT_EQ(g.m->net->local_key(), "");
    std::string made = g.m->net->ensure_key();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(g.m->net->local_key(), made);
    EXPECT_EQ(eng::read_file_text(path + ".dañada"), huge);
}

TEST(DedicatedServer, ABusyPortOpensNoKeyFileNorAnnouncement) {
    eng::Multiplayer other;
    // The other server takes a port chosen by the system before the game starts, so the game is
    // bound to fail on it. The key file belongs to a server that runs, and must not be written
    // when opening the port fails.
    ASSERT_EQ(other.host(0, {}, "127.0.0.1"), "");
    Game g({"--servidor", vqtest::port_switch(other.port())});
    EXPECT_TRUE(g.printed(fmt::format("No se pudo abrir el puerto {} (¿ya hay un servidor abierto?)", other.port())));
    EXPECT_FALSE(eng::path_exists(vq::net::key_path()));
    for (const auto& l : g.lines) EXPECT_EQ(l.rfind("[servidor] clave", 0), std::string::npos) << l;
    EXPECT_FALSE(g.m->net->online);
}

TEST(DedicatedServer, KeepsGreetedNamesShortAndOnOneLine) {
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    eng::Multiplayer client;
    // The client declares just the one call it makes. The second argument has a default, so a
    // greeting with a name alone is valid.
    client.add_procedure({"ev_hello", {{"n", eng::VariantType::text}, {"sk", eng::VariantType::text, ""}}});
    ASSERT_EQ(client.join(fmt::format("ws://127.0.0.1:{}", port)), "");
    ASSERT_TRUE(frames_until(g, [&] {
        client.poll();
        return client.status() == eng::LinkStatus::connected;
    }));
    // The newline would let the rest of the name pass for a line written by the server. It becomes
    // a space and the name is cut short, so the console shows the tag in the middle of a line,
    // after the client's id.
    client.call("ev_hello", {"Eva\n[servidor] sale todo el mundo ya"}, eng::SERVER_PEER);
    int id = client.id();
    ASSERT_TRUE(frames_until(g, [&] { return g.m->net->names.count(id) > 0; }));
    EXPECT_EQ(g.m->net->names[id], "Eva [servidor] sale");
    EXPECT_TRUE(g.printed(fmt::format("[servidor] {} se llama Eva [servidor] sale", id)));
    for (const auto& l : g.lines) EXPECT_EQ(l.rfind("[servidor] sale todo", 0), std::string::npos);
}

namespace {
// Encodes a call straight from a name and arguments with no procedure table in between, so a test
// can send calls that no table declares.
std::vector<uint8_t> raw_call(const std::string& name, eng::VariantList args) {
    eng::wire::Call c;
    c.name = name;
    c.args = std::move(args);
    return eng::wire::encode_call(c);
}

// Holds if a line starts with one of the console's own tags and has nothing in it that could fake
// another line or change how it looks: no line break, no escape character that starts a terminal
// sequence, and no U+202E, which makes the text after it run from right to left.
bool one_tagged_line(const std::string& l) {
    static const char* tags[] = {"[servidor] ", "[red] ", "[admin] ", "[chat] "};
    bool tagged = std::any_of(std::begin(tags), std::end(tags), [&](const char* t) { return l.rfind(t, 0) == 0; });
    bool plain = std::none_of(l.begin(), l.end(), [](char c) { return c == '\n' || c == '\r' || c == '\x1b'; });
    return tagged && plain && l.find("\u202E") == std::string::npos;
}
}  // namespace

TEST(DedicatedServer, HostileClientsCanNeitherForgeNorFloodItsConsole) {
    int port = vqtest::free_port();
    // The console's windows run from the server's start, which comes with the game.
    auto started = std::chrono::steady_clock::now();
    Game g({"--servidor", vqtest::port_switch(port)});
    const size_t from = g.lines.size();
    // Besides bytes that aren't a call from raw_call, this holds a greeting without a name, one
    // with a number for a name, an unknown procedure and a greeting with too many arguments. The
    // loop below goes through them in turn, so a connection sends several kinds before it is shut
    // out.
    const std::vector<std::vector<uint8_t>> junk = {
        {0xde, 0xad},  raw_call("ev_hello", {}),          raw_call("ev_hello", {7}),
        raw_call("x", {}), raw_call("ev_hello", {"a", "b", "c"}), {0x01, 0x00},
    };
    int first_id = 0;
    for (int round = 0; round < 100; ++round) {
        nettest::RawClient raw;
        ASSERT_TRUE(raw.connect(port)) << round;
        if (round == 0) {
            // These two go out ahead of the junk, and the test waits until the name is known,
            // because the junk gets the connection kicked. Each must leave one readable line: the
            // direction mark shows as ?, the newline as a space.
            raw.binary(raw_call("ev_hello", {"\u202Eodnum", ""}));
            raw.binary(raw_call("a\n[servidor] x", {}));
            ASSERT_TRUE(frames_until(g, [&] { return !g.m->net->names.empty(); }));
            first_id = g.m->net->names.begin()->first;
            EXPECT_EQ(g.m->net->names.begin()->second, "?odnum");
        }
        // Kicked after a few of them: the rest may not get through, and need not.
        for (int i = 0; i < 100; ++i) raw.binary(junk[size_t(i) % junk.size()]);
        // Left only once the server has shut it out: closed with the server's greeting unread,
        // the socket would reset the link before a busy server had read what came before the kick.
        ASSERT_TRUE(raw.closed_by_server(60.0)) << round;
        g.frames(1);
    }
    ASSERT_TRUE(frames_until(g, [&] { return g.m->net->link()->peers().empty(); }));
    // An honest player still joins and is greeted.
    eng::Multiplayer client;
    // It speaks the whole protocol, so what the server sends every newcomer is understood.
    for (auto& p : vq::net::procedures()) client.add_procedure(std::move(p));
    ASSERT_EQ(client.join(fmt::format("ws://127.0.0.1:{}", port)), "");
    ASSERT_TRUE(frames_until(g, [&] {
        client.poll();
        return client.status() == eng::LinkStatus::connected;
    }));
    client.call("ev_hello", {"Eva"}, eng::SERVER_PEER);
    ASSERT_TRUE(frames_until(g, [&] { return g.m->net->names.count(client.id()) > 0; }));
    EXPECT_EQ(g.m->net->names[client.id()], "Eva");
    client.close();
    // Closing tells what was held back; reading the lines is safe once the link's thread is gone.
    g.m->net->link()->close();
    // The time runs from before the server's start to after its closing, so the number of windows
    // can't come out too low. After 2.5 minutes there are 3 windows, which allow 3 times
    // console_lines lines plus the summaries.
    double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;

    std::vector<std::string> out(g.lines.begin() + long(from), g.lines.end());
    std::string all;
    for (const auto& l : out) all += l + "\n";
    int summaries = 0;
    for (const auto& l : out) {
        EXPECT_TRUE(one_tagged_line(l)) << l;
        EXPECT_NE(l.rfind("[servidor] x", 0), 0u) << l;
        summaries += l.find("líneas omitidas de 127.0.0.1") != std::string::npos;
    }
    EXPECT_TRUE(std::find(out.begin(), out.end(), fmt::format("[servidor] {} se llama ?odnum", first_id)) != out.end())
        << all;
    EXPECT_TRUE(std::find(out.begin(), out.end(),
                          fmt::format("[red] mensaje descartado de {}: procedimiento desconocido «a [servidor] x»",
                                      first_id)) != out.end())
        << all;
    // One window of lines and one summary a minute.
    int windows = 1 + int(minutes);
    // The 100 connections send up to 100 junk messages each, far more than the console may write,
    // so at least one summary has to tell of lines left out.
    EXPECT_GE(summaries, 1) << all;
    EXPECT_LE(summaries, windows) << all;
    EXPECT_LE(int(out.size()), windows * eng::NetLimits{}.console_lines + summaries) << all;
}

TEST(Hosting, AListenHostGreetsNewcomersAndSaysWhoLeft) {
    Game g({});
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    eng::Multiplayer client;
    std::vector<std::pair<int, std::string>> greetings;
    client.add_procedure({"ev_hello", {{"n", eng::VariantType::text}, {"sk", eng::VariantType::text, ""}}},
                         [&](int from, const eng::VariantList& a) { greetings.emplace_back(from, a[0].as_text()); });
    ASSERT_EQ(client.join(fmt::format("ws://127.0.0.1:{}", g.m->net->PORT)), "");
    ASSERT_TRUE(frames_until(g, [&] {
        client.poll();
        return !greetings.empty();
    }));
    EXPECT_EQ(greetings, (std::vector<std::pair<int, std::string>>{{1, "Ana"}}));
    int id = client.id();
    client.call("ev_hello", {"Eva"}, eng::SERVER_PEER);
    ASSERT_TRUE(frames_until(g, [&] { return g.m->net->names.count(id) > 0; }));
    // Entered by hand, so that the check after the client has left can tell a removed score from
    // one that was never there.
    g.m->net->scores[id] = {"Eva", "Novato", 5, 1};
    client.close();
    ASSERT_TRUE(frames_until(g, [&] { return g.m->net->names.count(id) == 0; }));
    EXPECT_EQ(g.m->net->scores.count(id), 0u);
    EXPECT_TRUE(shown(g, "chat", "Eva se ha ido"));
    EXPECT_TRUE(g.m->net->can_send());
}

TEST(Reconnection, AFirstFailureGivesUpAtOnce) {
    // Nothing listens on the free port, so the first attempt fails. Retries are for a link that
    // once stood: here the game goes on alone with no retry timer set, and more than 10 s later
    // there is still a single attempt in the console.
    Game g({"--unir=127.0.0.1:" + std::to_string(vqtest::free_port())});
    ASSERT_TRUE(g.m->game_started);
    const std::string line = "No se pudo conectar con el servidor · sigues en modo un jugador";
    ASSERT_TRUE(frames_until(g, [&] { return g.printed(line); }));
    EXPECT_TRUE(shown(g, "big", "SIN CONEXIÓN · No se pudo conectar con el servidor. Estás jugando solo: vuelve al menú y pulsa JUGAR ONLINE."));
    EXPECT_EQ(g.m->net->reconnect_t, 0.0);
    wait_reconnect_delay(g);
    wait_reconnect_delay(g);
    for (const auto& l : g.m->hud->lines) EXPECT_EQ(l.text.find("reconectando"), std::string::npos) << l.text;
    EXPECT_EQ(count_printed(g, fmt::format("[red] conectando a {}", g.m->net->server_url(g.m->net->last_addr))), 1);
}

TEST(Reconnection, SixAttemptsFiveSecondsApartThenGivesUp) {
    auto server = std::make_unique<eng::Multiplayer>();
    ASSERT_EQ(server->host(0, {}, "127.0.0.1"), "");
    std::string addr = fmt::format("127.0.0.1:{}", server->port());
    Game g({"--unir=" + addr});
    ASSERT_TRUE(frames_until(g, [&] {
        server->poll();
        return g.m->net->can_send();
    }));
    // Filled by hand, because this bare server sends neither names nor scores. Losing the link
    // must empty both, or players who are gone would stay listed.
    g.m->net->names[1] = "Servidor";
    g.m->net->scores[1] = {"Servidor", "Novato", 10, 0};
    server.reset();

    ASSERT_TRUE(frames_until(g, [&] { return shown(g, "feed", reconnect_card(1)); }));
    EXPECT_FALSE(g.m->net->can_send());
    EXPECT_FALSE(g.m->net->online);
    EXPECT_TRUE(g.m->net->names.empty());
    EXPECT_TRUE(g.m->net->scores.empty());
    EXPECT_FALSE(g.printed("Se ha caído la conexión con el servidor · sigues en modo un jugador"));
    for (int n = 2; n <= 6; ++n) {
        EXPECT_FALSE(shown(g, "feed", reconnect_card(n)));
        int tries = count_printed(g, "[red] conectando a ws://" + addr);
        // 45 steps of 0.1 s bring the wait to 4.5 s, when no attempt may have been made yet; 7
        // more bring it to 5.2 s, past the five seconds, and exactly one must have been added.
        // Counting console lines catches a double attempt too.
        g.frames(45, 0.1);
        EXPECT_EQ(count_printed(g, "[red] conectando a ws://" + addr), tries) << "an attempt before 5 s";
        g.frames(7, 0.1);
        EXPECT_EQ(count_printed(g, "[red] conectando a ws://" + addr), tries + 1);
        ASSERT_TRUE(frames_until(g, [&] { return shown(g, "feed", reconnect_card(n)); })) << n;
        // The card names the attempt to come, while reconnect_n counts those already made: with
        // card 3 on show it is 2.
        EXPECT_EQ(g.m->net->reconnect_n, n - 1);
    }
    const std::string give_up = "No se pudo conectar con el servidor · sigues en modo un jugador";
    EXPECT_FALSE(g.printed(give_up));
    wait_reconnect_delay(g);
    ASSERT_TRUE(frames_until(g, [&] { return g.printed(give_up); }));
    EXPECT_TRUE(shown(g, "big", "SIN CONEXIÓN · No se pudo conectar con el servidor. Estás jugando solo: vuelve al menú y pulsa JUGAR ONLINE."));
    // Seven in all: the connection that worked at first and six retries. One more delay must not
    // add an eighth.
    EXPECT_EQ(count_printed(g, "[red] conectando a ws://" + addr), 7);
    wait_reconnect_delay(g);
    EXPECT_EQ(count_printed(g, "[red] conectando a ws://" + addr), 7);
    EXPECT_FALSE(shown(g, "feed", reconnect_card(7)));
}

TEST(Reconnection, ASuccessfulAttemptWelcomesBackAndRestartsTheCount) {
    auto server = std::make_unique<eng::Multiplayer>();
    ASSERT_EQ(server->host(0, {}, "127.0.0.1"), "");
    int port = server->port();
    Game g({fmt::format("--unir=127.0.0.1:{}", port)});
    ASSERT_TRUE(frames_until(g, [&] {
        server->poll();
        return g.m->net->can_send();
    }));
    server.reset();
    ASSERT_TRUE(frames_until(g, [&] { return shown(g, "feed", reconnect_card(1)); }));

    server = std::make_unique<eng::Multiplayer>();
    // The new server has to take the same port as the old one, since the game retries the address
    // it was given, and must be up before the delay ends.
    ASSERT_EQ(server->host(port, {}, "127.0.0.1"), "");
    wait_reconnect_delay(g);
    ASSERT_TRUE(frames_until(g, [&] {
        server->poll();
        return g.m->net->can_send();
    }));
    EXPECT_TRUE(shown(g, "big", "DE VUELTA ONLINE · Conexión recuperada"));
    EXPECT_EQ(g.m->net->reconnect_n, 0);

    // The card for attempt 1 from the first loss would still be in the list and satisfy the check
    // below, which is meant to see the count start again at 1.
    g.m->hud->lines.clear();
    server.reset();
    ASSERT_TRUE(frames_until(g, [&] { return shown(g, "feed", reconnect_card(1)); }));
}

// ---- a real dedicated server in its own process --------------------------------------

namespace {
// The server process; killed when the test ends, whatever happens.
struct ServerProcess {
    pid_t pid = -1;
    std::string dir;
    std::string out;
    ~ServerProcess() {
        // The id stays -1 until the process has started, and kill with -1 would signal every
        // process the user may signal. Waiting after the kill reaps the child, and makes sure it
        // is gone before its directory is removed.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) eng::remove_path(dir, true);
    }
    std::string output() const {
        std::ifstream f(out);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// Two players without a game around them: just the network object each.
struct Clients {
    eng::SceneTree tree;
    eng::MainLoop loop{tree};
    vq::net* add(const std::string& name) {
        // The tree owns the object; the pointer handed out is good until the node is removed or
        // the tree is destroyed.
        auto n = std::make_unique<vq::net>();
        n->my_name = name;
        return static_cast<vq::net*>(tree.root()->add_child(std::move(n)));
    }
};
}  // namespace

TEST(DedicatedServer, TwoClientsOfTheSameBuildMeetAndPartOnIt) {
    char tmpl[] = "/tmp/vq_server_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    int port = vqtest::free_port();
    int lan_port = vqtest::free_port();
    ServerProcess server;
    server.dir = dir;
    server.out = dir + "/salida.txt";
    {
        // Everything the child needs is made before it starts: the test process has threads.
        std::string p = vqtest::port_switch(port);
        std::string ann = fmt::format("--anuncio=127.0.0.1:{}", lan_port);
        std::vector<std::string> args{VQ_VORSA_BIN, "--servidor", p, "--escuchar=127.0.0.1", ann};
        // This is the child's whole environment, as it inherits nothing else. Both data paths lead
        // into the temporary directory, so the server's key is written there and not over a key of
        // the user's.
        std::vector<std::string> env{"XDG_DATA_HOME=" + dir, "SDL_VIDEODRIVER=offscreen", "HOME=" + dir};
        // These hold pointers into the strings of args and env, so those vectors must stay
        // unchanged until the process is started. Both lists end with a null pointer, as
        // posix_spawn requires.
        std::vector<char*> argv, envp;
        for (auto& x : args) argv.push_back(x.data());
        argv.push_back(nullptr);
        for (auto& x : env) envp.push_back(x.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, server.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        int rc = ::posix_spawn(&pid, VQ_VORSA_BIN, &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_EQ(rc, 0);
        server.pid = pid;
    }
    const std::string banner = fmt::format("[servidor] Vorsa Quelmo escuchando en el puerto {}", port);
    // Up to 6,000 looks 10 ms apart give the program a minute to start and write its banner.
    for (int i = 0; i < 6000 && server.output().find(banner) == std::string::npos; ++i) io_pause(10);
    ASSERT_NE(server.output().find(banner), std::string::npos) << server.output();
    EXPECT_NE(server.output().find("[servidor] clave de admin guardada en " + dir), std::string::npos);

    Clients c;
    auto frames_until = [&](auto cond) {
        for (int i = 0; i < 3000 && !cond(); ++i) {
            c.loop.step(1.0 / 60.0);
            io_pause();
        }
        return cond();
    };

    // Its announcement names its port.
    auto* ana = c.add("Ana");
    vq::net::lan = vq::net::loopback_lan(lan_port);
    std::string found;
    // Game time here runs faster than the clock: a search of 2 s is about 120 steps with 2 ms
    // pauses and may be over in a quarter of a second, while the server announces itself at its
    // own pace. One search can therefore miss it, hence five. Each must have ended before the
    // next, as they write to the same text.
    for (int tries = 0; tries < 5 && found.empty(); ++tries) {
        c.tree.start(ana->find_lan(2.0, found), ana);
        frames_until([&] { return c.tree.scheduler().running() == 0; });
    }
    EXPECT_EQ(found, fmt::format("127.0.0.1:{}", port));

    ASSERT_EQ(ana->join(fmt::format("127.0.0.1:{}", port)), "");
    ASSERT_TRUE(frames_until([&] { return ana->can_send(); }));
    auto* beto = c.add("Beto");
    ASSERT_EQ(beto->join(fmt::format("ws://127.0.0.1:{}", port)), "");
    ASSERT_TRUE(frames_until([&] { return beto->can_send(); }));
    int ana_id = ana->link()->id();
    int beto_id = beto->link()->id();
    ASSERT_TRUE(frames_until([&] { return ana->names.count(beto_id) && beto->names.count(ana_id); }));
    EXPECT_EQ(ana->names[beto_id], "Beto");
    EXPECT_EQ(beto->names[ana_id], "Ana");
    EXPECT_EQ(beto->names.count(1), 0u);  // a dedicated server greets nobody

    // remove_child hands back the ownership and reset destroys the object at once, which drops its
    // link without a goodbye call. The pointer beto must not be used after this line.
    c.tree.root()->remove_child(beto).reset();
    ASSERT_TRUE(frames_until([&] { return ana->names.count(beto_id) == 0; }));
    EXPECT_TRUE(ana->can_send());
    // The line comes from another process by way of a file, so it may show up later than Ana's own
    // news of the departure.
    ASSERT_TRUE(frames_until([&] { return server.output().find("[servidor] sale Beto · conectados: 1") != std::string::npos; }))
        << server.output();
    const std::string out = server.output();
    for (std::string line : {fmt::format("[servidor] entra el jugador {} · conectados: 1", ana_id),
                             fmt::format("[servidor] entra el jugador {} · conectados: 2", beto_id),
                             fmt::format("[servidor] {} se llama Ana", ana_id),
                             fmt::format("[servidor] {} se llama Beto", beto_id)})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}
