/*
 * Tests the admin role end to end: the key file, the login, the commands, and what a client does
 * with an admin's orders. A Game runs the real rules while Raw plays a bare peer, as client or as
 * server, that records the calls reaching it. A client that connects gets a nonce, answers with
 * the server's address and a proof made from key, nonce and address, and is told ev_admin_ok if it
 * is right. The test thread drives both sides, so a wait must list each Game and Raw that has to
 * move.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "interface/hud.h"
#include "net/multiplayer.h"
#include "online/admin.h"
#include "online/net.h"
#include "os/files.h"
#include "os/safe_write.h"
#include "root/game_fixture.h"
#include "world/life.h"

using vqtest::Game;

namespace {

void pause_io() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// A bare peer of the game's own procedure table that records every call it gets.
struct Raw {
    eng::Multiplayer link;
    std::vector<std::pair<std::string, eng::VariantList>> got;
    std::vector<eng::NetEvent::Kind> events;
    Raw() {
        for (auto& p : vq::net::procedures()) {
            // The name is copied first, since p is moved from on the next line. The handler keeps
            // this, so a Raw has to stay where it was built.
            std::string n = p.name;
            link.add_procedure(std::move(p), [this, n](int, const eng::VariantList& a) { got.emplace_back(n, a); });
        }
        link.set_event_handler([this](const eng::NetEvent& ev) { events.push_back(ev.kind); });
    }
    std::vector<eng::VariantList> calls(const std::string& name) const {
        std::vector<eng::VariantList> out;
        for (const auto& [n, a] : got)
            if (n == name) out.push_back(a);
        return out;
    }
    std::string nonce() const {
        // Empty until a challenge has come, which is how connect() tells that the server has sent
        // one; after several, the latest counts.
        auto c = calls("ev_admin_challenge");
        return c.empty() ? std::string() : c.back()[0].as_text();
    }
};

// Runs a frame of each game and polls each raw peer until cond holds, up to limit rounds; at 2 ms
// of sleep a round, 3000 take at least 6 s. cond is asked once more after the loop, so it has to
// stay true once met.
template <class F>
bool until(const std::vector<Game*>& games, const std::vector<Raw*>& raws, F cond, int limit = 3000) {
    for (int i = 0; i < limit && !cond(); ++i) {
        for (Game* g : games) g->frames(1);
        for (Raw* r : raws) r->link.poll();
        pause_io();
    }
    return cond();
}

// True only once the link is up and the server's challenge has arrived, so a test can use nonce()
// straight away. Without a challenge it gives false after the full wait.
bool connect(Game& g, Raw& r, int port) {
    if (!r.link.join(fmt::format("ws://127.0.0.1:{}", port)).empty()) return false;
    return until({&g}, {&r}, [&] { return r.link.status() == eng::LinkStatus::connected && !r.nonce().empty(); });
}

std::string url_of(int port) { return fmt::format("ws://127.0.0.1:{}", port); }

bool shown(const Game& g, const std::string& kind, const std::string& text) {
    for (const auto& l : g.m->hud->lines)
        if (l.kind == kind && l.text == text) return true;
    return false;
}

std::string last_of(const Game& g, const std::string& kind) {
    std::string out;
    for (const auto& l : g.m->hud->lines)
        if (l.kind == kind) out = l.text;
    return out;
}

}  // namespace

TEST(AdminKey, AShortKeyFileIsReplacedALongOneStaysTrimmed) {
    Game g({});
    // 15 characters is one short of the 16 accepted below, so hosting puts a new key of 36 hex
    // digits in its place.
    ASSERT_EQ(eng::write_file_safely(vq::net::key_path(), std::string(15, 'k')), "");
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    const std::string made = g.m->net->local_key();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Twenty characters with the padding, 16 without: still long enough to keep, and ensure_key()
    // returns it trimmed.
    ASSERT_EQ(eng::write_file_safely(vq::net::key_path(), "  " + std::string(16, 'k') + " \n"), "");
    EXPECT_EQ(g.m->net->ensure_key(), std::string(16, 'k'));
}

TEST(AdminKey, OfflineThePanelOpensOnlyWithAKeyFileAndF10IsAlwaysConsumed) {
    Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    vq::admin* a = g.m->admin.get();
    ASSERT_TRUE(a);
    eng::InputEvent f10;
    f10.type = eng::InputEventType::Key;
    f10.pressed = true;
    f10.key = eng::kKeyF1 + 9;
    EXPECT_FALSE(g.m->net->is_admin());
    // dispatch_input() says true although the panel stays shut: without a key F10 is swallowed,
    // not passed on.
    EXPECT_TRUE(g.tree.dispatch_input(f10));
    EXPECT_FALSE(a->is_open());

    // Blanks alone count as no key, while a single character is enough offline, unlike the 16
    // asked for when hosting. The answer follows the file without a restart of the game.
    ASSERT_EQ(eng::write_file_safely(vq::net::key_path(), "  \n"), "");
    EXPECT_FALSE(g.m->net->is_admin());
    ASSERT_EQ(eng::write_file_safely(vq::net::key_path(), "x"), "");
    EXPECT_TRUE(g.m->net->is_admin());
    g.tap(eng::kKeyF1 + 9);
    EXPECT_TRUE(a->is_open());
    EXPECT_TRUE(g.m->chat_open);
    EXPECT_EQ(a->player_lines(), (std::vector<std::string>{"No hay nadie más conectado."}));
    g.tap(eng::kKeyF1 + 9);
    EXPECT_FALSE(a->is_open());
}

TEST(AdminLogin, AHostileClientIsCutOffAfterThreeWrongProofsAndStaysOut) {
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    const std::string key = g.m->net->local_key();
    Raw eve;
    ASSERT_TRUE(connect(g, eve, port));
    const int id = eve.link.id();
    const std::string nonce = eve.nonce();
    EXPECT_EQ(nonce.size(), 32u);

    // Without a login, commands are refused; server-only procedures it sends do nothing.
    eve.link.call("ev_admin_cmd", {"announce", 0, "hola"}, eng::SERVER_PEER);
    ASSERT_TRUE(until({&g}, {&eve}, [&] { return g.printed(fmt::format("[servidor] orden de admin rechazada de {}", id)); }));
    eve.link.call("ev_admin_ok", {}, eng::SERVER_PEER);
    eve.link.call("ev_admins", {eng::VariantList{id}}, eng::SERVER_PEER);
    // Neither call has a reply to wait for, so ten frames give the server time to act on them
    // before the check.
    g.frames(10);
    EXPECT_TRUE(g.m->net->admins.empty());

    // A proof for another nonce, for another address, and a guess: three strikes.
    const std::string wrong_line = fmt::format("[servidor] clave de admin incorrecta de {}", id);
    // The first proof has the right address and a wrong nonce. The second matches the address it
    // states, but that address isn't this server's. The third isn't made from the key at all.
    eve.link.call("ev_admin_login", {url_of(port), vq::net::login_proof(key, std::string(32, '0'), url_of(port))},
                  eng::SERVER_PEER);
    eve.link.call("ev_admin_login", {"ws://203.0.113.9:30120", vq::net::login_proof(key, nonce, "ws://203.0.113.9:30120")},
                  eng::SERVER_PEER);
    eve.link.call("ev_admin_login", {url_of(port), std::string(64, 'a')}, eng::SERVER_PEER);
    ASSERT_TRUE(until({&g}, {&eve}, [&] { return eve.link.status() == eng::LinkStatus::disconnected; }));
    EXPECT_EQ(g.m->net->admin_fails[id], 3);
    EXPECT_TRUE(g.printed(wrong_line));
    EXPECT_TRUE(g.m->net->admins.empty());

    // Its next connection is closed at once.
    Raw again;
    // A new link brings nothing over from eve's, so the refusal rests on what the server
    // remembers. The closing may show as server_gone or failed, and no challenge may come before
    // it.
    ASSERT_EQ(again.link.join(url_of(port)), "");
    EXPECT_TRUE(until({&g}, {&again}, [&] {
        for (auto k : again.events)
            if (k == eng::NetEvent::Kind::server_gone || k == eng::NetEvent::Kind::failed) return true;
        return false;
    }));
    EXPECT_TRUE(again.calls("ev_admin_challenge").empty());
}

TEST(AdminLogin, ARightProofMakesAnAdminAndALateJoinerLearnsAdminsAndMutes) {
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    const std::string key = g.m->net->local_key();
    Raw ana, beto;
    ASSERT_TRUE(connect(g, ana, port));
    ASSERT_TRUE(connect(g, beto, port));
    const int a = ana.link.id(), b = beto.link.id();
    ana.link.call("ev_admin_login", {url_of(port), vq::net::login_proof(key, ana.nonce(), url_of(port))},
                  eng::SERVER_PEER);
    ASSERT_TRUE(until({&g}, {&ana, &beto}, [&] { return !ana.calls("ev_admin_ok").empty(); }));
    EXPECT_TRUE(g.printed(fmt::format("[servidor] {} entra como ADMIN", a)));
    EXPECT_EQ(g.m->net->admins, (std::set<int>{a}));
    ana.link.call("ev_admin_cmd", {"mute", b, {}}, eng::SERVER_PEER);
    // The muted peer's word and the admin's notice travel on two links: either may come first.
    const std::string notice = fmt::format("Silenciado: {}", b);
    ASSERT_TRUE(until({&g}, {&ana, &beto}, [&] {
        const auto notices = ana.calls("ev_notice");
        return !beto.calls("ev_muted").empty() && !notices.empty() && !notices.back().empty() &&
               notices.back()[0].as_text() == notice;
    }));
    EXPECT_TRUE(g.printed(fmt::format("[admin] {} -> mute {}", a, b)));
    ASSERT_FALSE(ana.calls("ev_notice").empty());
    EXPECT_EQ(ana.calls("ev_notice").back()[0].as_text(), fmt::format("Silenciado: {}", b));

    Raw cris;
    // Cris connects after both the login and the mute, so the server has to tell a newcomer the
    // current state and not just announce changes as they happen.
    ASSERT_TRUE(connect(g, cris, port));
    ASSERT_TRUE(until({&g}, {&cris}, [&] { return !cris.calls("ev_muted").empty() && !cris.calls("ev_admins").empty(); }));
    const auto ids = cris.calls("ev_admins").back()[0].as_list();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].as_int(), a);
    EXPECT_EQ(cris.calls("ev_muted").back()[0].as_int(), b);
    EXPECT_TRUE(cris.calls("ev_muted").back()[1].as_bool());

    // A muted player who comes back is muted again; an admin who leaves is taken off.
    beto.link.close();
    Raw beto2;
    ASSERT_TRUE(connect(g, beto2, port));
    const int b2 = beto2.link.id();
    ASSERT_TRUE(until({&g}, {&cris}, [&] { return g.m->net->muted.count(b2) > 0; }));
    ana.link.close();
    ASSERT_TRUE(until({&g}, {&cris}, [&] {
        return !cris.calls("ev_admins").empty() && cris.calls("ev_admins").back()[0].as_list().empty();
    }));
    EXPECT_TRUE(g.m->net->admins.empty());
}

TEST(AdminLogin, AClientProvesItsKeyWithoutSendingItAndTakesTheReceivers) {
    // The roles are swapped: Raw is the server and the Game is the client, so the test picks the
    // nonce and sees what the client answers.
    Raw server;
    ASSERT_EQ(server.link.host(0, {}, "127.0.0.1"), "");
    const int port = server.link.port();
    int joined = 0;
    server.link.set_event_handler([&](const eng::NetEvent& ev) {
        if (ev.kind == eng::NetEvent::Kind::peer_joined) joined = ev.peer;
    });
    Game g({});
    const std::string key = "una-clave-de-admin-propia";
    ASSERT_EQ(eng::write_file_safely(vq::net::key_path(), key), "");
    ASSERT_EQ(g.m->start_game("join", fmt::format("127.0.0.1:{}", port), "Ana"), "");
    ASSERT_TRUE(until({&g}, {&server}, [&] { return joined != 0 && g.m->net->can_send(); }));
    const std::string nonce(32, 'c');
    server.link.call("ev_admin_challenge", {nonce}, joined);
    ASSERT_TRUE(until({&g}, {&server}, [&] { return !server.calls("ev_admin_login").empty(); }));
    const auto login = server.calls("ev_admin_login").back();
    EXPECT_EQ(login[0].as_text(), url_of(port));
    EXPECT_EQ(login[1].as_text(), vq::net::login_proof(key, nonce, url_of(port)));
    server.link.call("ev_admin_ok", {}, joined);

    // The receivers: a gift is held within 0 to 1,000,000, an announcement cut to 140.
    const int64_t money = g.m->money;
    // 2,000,000 pays 1,000,000 and -5 pays 0, so the money grows by 1,000,000 in all. ev_freeze
    // goes last because calls on one link arrive in order: once frozen is set, the ones before it
    // have been handled.
    server.link.call("ev_gift", {2'000'000}, joined);
    server.link.call("ev_gift", {-5}, joined);
    server.link.call("ev_announce", {std::string(200, 'a')}, joined);
    server.link.call("ev_freeze", {true}, joined);
    ASSERT_TRUE(until({&g}, {&server}, [&] { return g.m->admin->frozen; }));
    EXPECT_TRUE(g.m->net->i_am_admin);
    EXPECT_TRUE(shown(g, "feed", "Modo admin activo · F10 abre tu menú"));
    EXPECT_EQ(g.m->money, money + 1'000'000);
    EXPECT_TRUE(shown(g, "feed", "Un admin te regala 1.000.000 €"));
    EXPECT_TRUE(shown(g, "feed", "Un admin te regala 0 €"));
    EXPECT_EQ(last_of(g, "chat"), "[ADMIN] " + std::string(140, 'a'));

    // A kick: the notice, then no reconnection once the link is lost.
    server.link.call("ev_notice", {"Un admin te ha expulsado del servidor", true}, joined);
    // The notice has to be handled before the cut, because its true mark is what keeps the client
    // from reconnecting.
    ASSERT_TRUE(until({&g}, {&server}, [&] { return last_of(g, "msg") == "Un admin te ha expulsado del servidor"; }));
    server.link.disconnect_peer(joined);
    ASSERT_TRUE(until({&g}, {&server}, [&] { return !g.m->net->online; }));
    EXPECT_EQ(g.m->net->reconnect_t, 0.0);

    // Nothing the client sent carried the key.
    for (const auto& [name, args] : server.got)
        for (const auto& v : args) EXPECT_EQ(v.as_text().find(key), std::string::npos) << name;
}

TEST(AdminLogin, TheKeyGoesOnlyOverASecureOrHomeLink) {
    struct Case {
        const char* url;
        bool ok;
    };
    for (const Case& c : {Case{"ws://127.0.0.1:30120", true}, Case{"ws://192.168.1.20:30120", true},
                          Case{"ws://10.0.0.2", true}, Case{"ws://172.20.0.1:1", true}, Case{"ws://8.8.8.8:30120", false},
                          Case{"ws://ejemplo.com:30120", false}, Case{"wss://ejemplo.com", true},
                          Case{"ws://[fd00::1]:30120", true}, Case{"ws://[2001:db8::1]:30120", false},
                          Case{"ws://10.0.0.2@8.8.8.8", false}})
        EXPECT_EQ(vq::net::may_log_in_to(c.url), c.ok) << c.url;
    EXPECT_TRUE(vq::net::names_this_server("ws://127.0.0.1:5"));
    EXPECT_FALSE(vq::net::names_this_server("ws://203.0.113.9:5"));
    vq::net::public_names = {"juego.ejemplo.com"};
    EXPECT_TRUE(vq::net::names_this_server("wss://JUEGO.ejemplo.com/x"));
    // public_names is static and outlives the test, so it is emptied for the tests that follow.
    vq::net::public_names.clear();
}

TEST(AdminCommands, AListenHostMutesTwiceKicksAndTakesOnlyEachActionsType) {
    Game g({});
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    vq::net& n = *g.m->net.get();
    Raw eva;
    ASSERT_TRUE(connect(g, eva, n.PORT));
    const int id = eva.link.id();
    eva.link.call("ev_hello", {"Ev[a"}, eng::SERVER_PEER);
    ASSERT_TRUE(until({&g}, {&eva}, [&] { return n.names.count(id) > 0; }));

    // mute is a switch: the first call sets it, the second lifts it, and the peer is told both
    // times.
    n.admin_cmd("mute", id);
    EXPECT_TRUE(n.muted.count(id));
    EXPECT_EQ(last_of(g, "msg"), "Silenciado: Ev[a");
    n.admin_cmd("mute", id);
    EXPECT_FALSE(n.muted.count(id));
    EXPECT_EQ(last_of(g, "msg"), "Ya puede hablar: Ev[a");
    ASSERT_TRUE(until({&g}, {&eva}, [&] { return eva.calls("ev_muted").size() == 2; }));

    // Each action takes only its own type; unknown actions and absent targets do nothing.
    const double tod = g.m->time_of_day;
    // time refuses text, and also 1.5, so the right type alone isn't enough; 0.25 passes. money
    // refuses text and the absent peer 99, and rain refuses the number 1 where true works.
    n.admin_cmd("time", 0, "mediodía");
    n.admin_cmd("time", 0, 1.5);
    EXPECT_EQ(g.m->time_of_day, tod);
    n.admin_cmd("time", 0, 0.25);
    EXPECT_DOUBLE_EQ(g.m->time_of_day, 0.25);
    n.admin_cmd("money", id, "mucho");
    n.admin_cmd("money", 99, 10);
    n.admin_cmd("volar", id, true);
    n.admin_cmd("rain", 0, 1);
    EXPECT_FALSE(g.m->life->raining);
    n.admin_cmd("rain", 0, true);
    EXPECT_TRUE(g.m->life->raining);
    g.frames(10);
    // Eva is polled after the frames, so that a gift sent to her would be on record before the
    // check.
    for (Raw* r : {&eva}) r->link.poll();
    EXPECT_TRUE(eva.calls("ev_gift").empty());

    // The panel's list: the name shown safe, marks for admins and the muted.
    n.admin_cmd("mute", id);
    n.admins.insert(id);
    g.m->admin->open();
    auto lines = g.m->admin->player_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Ev(a  [ADMIN]  (silenciado)");
    g.m->admin->close();

    // A kick: the notice with its mark, then the link is cut 0.4 s later.
    n.admin_cmd("kick", id);
    ASSERT_TRUE(until({&g}, {&eva}, [&] { return !eva.calls("ev_notice").empty(); }));
    EXPECT_EQ(eva.calls("ev_notice").back()[0].as_text(), "Un admin te ha expulsado del servidor");
    EXPECT_TRUE(eva.calls("ev_notice").back()[1].as_bool());
    ASSERT_TRUE(until({&g}, {&eva}, [&] { return eva.link.status() == eng::LinkStatus::disconnected; }));
}

TEST(AdminPanel, NoPoliceHoldsZeroStarsWhateverRaisesThem) {
    Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    g.m->admin->no_police = true;
    for (int i = 0; i < 5; ++i) {
        // The stars are raised anew before every frame, so no_police has to clear them each time
        // and not just once.
        g.m->set_wanted(3);
        g.frames(1);
        EXPECT_EQ(g.m->wanted, 0);
    }
}
