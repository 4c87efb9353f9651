/*
 * Runs real servers and hosts over loopback sockets and checks how earnings are cleaned, ranked,
 * pushed to clients and saved to disk. Bare clients send chosen messages, and a helper alternates
 * game frames with client polls until a condition holds. Game time and real time are separate
 * here: frames with a set step move the game's timers, while short sleeps let socket traffic
 * arrive. A test therefore first waits for its messages to be handled, then lets game time pass,
 * then polls for the result. Tests of the saved file must create their folder before the server
 * that reads it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "net/multiplayer.h"
#include "online/net.h"
#include "os/files.h"
#include "os/json.h"
#include "os/safe_write.h"
#include "root/game_fixture.h"

using vqtest::Game;

namespace {

// Socket traffic needs real time, however much game time a frame covers, so polling loops sleep 2
// ms per round.
void pause_io() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// A bare client of the game's own procedure table that says whatever it likes.
struct RawClient {
    eng::Multiplayer link;
    std::vector<eng::VariantList> tops;  // every ranking the server pushed
    RawClient() {
        // The link needs the game's own procedures before it joins, so that its calls and the
        // server's refer to the same table.
        for (auto& p : vq::net::procedures()) link.add_procedure(std::move(p));
        link.set_handler("ev_top", [this](int, const eng::VariantList& a) { tops.push_back(a); });
    }
    bool connect(Game& g, int port);
    // The parameters are not in message order: the message carries name, rank, ganado, wanted.
    // Nothing is checked or trimmed here, so out-of-range values leave as given and any cleaning
    // seen in a test was done by the receiver. Passing TARGET_ALL as `to` addresses the peers as
    // well as the server.
    void score(const std::string& name, int64_t ganado, const std::string& rank = "Novato", int wanted = 0,
               int to = eng::SERVER_PEER) {
        link.call("ev_score", {name, rank, ganado, wanted}, to);
    }
};

// Frames of the server (and polls of the clients) until the condition holds.
template <class F>
bool until(Game& g, const std::vector<RawClient*>& clients, F cond, int limit = 3000) {
    // The limit counts rounds, not seconds: 3000 rounds of at least 2 ms give a condition six
    // seconds or more of real time. A condition that already holds runs no frame at all. With a
    // limit of 1 and a condition that is never true, this is exactly one frame, one poll and one
    // pause.
    for (int i = 0; i < limit && !cond(); ++i) {
        g.frames(1);
        for (RawClient* c : clients) c->link.poll();
        pause_io();
    }
    // Asked once more because the last round may have fulfilled it; running out of rounds thus
    // returns false only if it still fails.
    return cond();
}

bool RawClient::connect(Game& g, int port) {
    // join returns an error text, empty when the attempt started. The connection itself completes
    // later, while frames of the server and polls of this link alternate.
    if (!link.join(fmt::format("ws://127.0.0.1:{}", port)).empty()) return false;
    return until(g, {this}, [&] { return link.status() == eng::LinkStatus::connected; });
}

// A dedicated server on a free port; with a folder of its own unless given one.
struct Server {
    // Must stay declared before the game: members are built in declaration order, and the game's
    // arguments use this port.
    int port = vqtest::free_port();
    Game g;
    Server() : g({"--servidor", vqtest::port_switch(port)}) {}
    // keep_dir leaves the current user folder in place, so a ranking file written there beforehand
    // is the one this server loads.
    explicit Server(bool keep_dir) : g({"--servidor", vqtest::port_switch(port)}, false, keep_dir) {}
    vq::net& net() const { return *g.m->net.get(); }
    // A client that greeted as `name`, once the server knows the name.
    std::unique_ptr<RawClient> greeted(const std::string& name) {
        auto c = std::make_unique<RawClient>();
        if (!c->connect(g, port)) return nullptr;
        c->link.call("ev_hello", {name}, eng::SERVER_PEER);
        const int id = c->link.id();
        // Being connected is not enough, since the greeting travels separately; without this wait
        // a test could act before the server knows the name. A null return means the connection or
        // the greeting timed out.
        if (!until(g, {c.get()}, [&] { return net().names.count(id) > 0; })) return nullptr;
        return c;
    }
    // Everything this client sent before is handled once its chat line is written.
    bool handled(RawClient& c, const std::string& name) {
        // Numbered across all tests of the process, so a chat line printed earlier can't satisfy a
        // later wait.
        static int n = 0;
        const std::string word = fmt::format("listo{}", ++n);
        c.link.call("ev_chat", {word}, eng::SERVER_PEER);
        // Relies on one client's messages being handled in the order sent. The name must be the
        // one the server currently holds for this client, as it is part of the printed line.
        return until(g, {&c}, [&] { return g.printed(fmt::format("[chat] {}: {}", name, word)); });
    }
    // Game time goes by in half seconds.
    void wait(double seconds) { g.frames(static_cast<int>(seconds * 2.0 + 0.5), 0.5); }
};

std::vector<std::pair<std::string, int64_t>> entries(const std::vector<vq::TopEntry>& top) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& e : top) out.emplace_back(e.name, e.ganado);
    return out;
}

std::vector<std::pair<std::string, int64_t>> entries(const eng::VariantList& pushed) {
    std::vector<std::pair<std::string, int64_t>> out;
    // A push has one argument, the list of entries, each a map with name and ganado. The order is
    // kept, so comparing with the server's own list also checks the sorting.
    for (const auto& v : pushed[0].as_list()) {
        const auto& m = v.as_map();
        out.emplace_back(m.at("name").as_text(), m.at("ganado").as_int());
    }
    return out;
}

// Gives no value when the file is absent or can't be read within 1 MiB, so a test can use the
// result itself as proof that a save took place.
std::optional<eng::Json> saved_ranking() {
    eng::TextFile f = eng::read_text_capped(vq::net::top_path(), 1 << 20);
    if (f.state != eng::FileState::ok) return std::nullopt;
    return eng::json_try_parse(f.text);
}

// A fresh per-user folder that outlives the games made in it.
struct Folder {
    std::string path;
    Folder() {
        // A writable array, because mkdtemp replaces the six X in place.
        char tmpl[] = "/tmp/vq_rank_XXXXXX";
        path = mkdtemp(tmpl);
        eng::set_user_data_dir(path);
    }
    ~Folder() {
        // The user folder is pointed elsewhere before the directory goes. Locals die in reverse
        // order, so a Folder declared ahead of its servers is removed only after they have shut
        // down.
        eng::set_user_data_dir("");
        eng::remove_path(path, true);
    }
};

}  // namespace

TEST(Ranking, OneNameKeepsItsBestAndAnEleventhBelowTheTenthDropsOutButIsPushedAndSaved) {
    Server s;
    auto ana = s.greeted("Ana");
    ASSERT_TRUE(ana);
    // The best is in the middle: keeping the first would leave 500, keeping the last 700.
    for (int64_t g : {500, 900, 700}) ana->score("Ana", g);
    ASSERT_TRUE(s.handled(*ana, "Ana"));
    EXPECT_EQ(entries(s.net().top), (std::vector<std::pair<std::string, int64_t>>{{"Ana", 900}}));
    EXPECT_TRUE(s.g.printed("[servidor] ranking: 1 jugadores · primero Ana"));

    std::vector<std::unique_ptr<RawClient>> more;
    for (int i = 0; i < 9; ++i) {
        const std::string name = fmt::format("J{}", i);
        more.push_back(s.greeted(name));
        ASSERT_TRUE(more.back());
        // Scores run from 1000 to 1800, all above Ana's 900, which makes her the tenth and last.
        more.back()->score(name, 1000 + 100 * i);
        ASSERT_TRUE(s.handled(*more.back(), name));
    }
    ASSERT_EQ(s.net().top.size(), 10u);
    EXPECT_EQ(s.net().top.front().name, "J8");
    EXPECT_EQ(s.net().top.back().name, "Ana");
    s.wait(11.0);
    ASSERT_FALSE(s.net().top_dirty);
    // Compares contents instead of counting, since several pushes may have gone out while the nine
    // others joined.
    ASSERT_TRUE(until(s.g, {ana.get()}, [&] { return !ana->tops.empty() && entries(ana->tops.back()) == entries(s.net().top); }));
    ASSERT_TRUE(saved_ranking());
    EXPECT_EQ(saved_ranking()->size(), 10u);
    const size_t pushes = ana->tops.size();

    // Eleventh and below the tenth: not kept, yet the ranking went out and was saved again.
    eng::remove_path(vq::net::top_path(), false);
    auto zoe = s.greeted("Zoe");
    ASSERT_TRUE(zoe);
    zoe->score("Zoe", 50);
    ASSERT_TRUE(s.handled(*zoe, "Zoe"));
    EXPECT_EQ(s.net().top.size(), 10u);
    EXPECT_EQ(s.net().top.back().name, "Ana");
    // A handled score marks the ranking as changed even when the ten entries stay as they were.
    EXPECT_TRUE(s.net().top_dirty);
    s.wait(11.0);
    ASSERT_TRUE(until(s.g, {ana.get()}, [&] { return ana->tops.size() == pushes + 1; }));
    EXPECT_TRUE(saved_ranking());
    // A newcomer is told the ranking at once.
    auto late = std::make_unique<RawClient>();
    ASSERT_TRUE(late->connect(s.g, s.port));
    ASSERT_TRUE(until(s.g, {late.get()}, [&] { return late->tops.size() == 1; }));
    EXPECT_EQ(entries(late->tops[0]), entries(s.net().top));
}

TEST(Ranking, ChangesGoOutAtMostOnceInTenSecondsAndTogether) {
    Server s;
    auto ana = s.greeted("Ana");
    ASSERT_TRUE(ana);
    // A newcomer to an empty ranking is told nothing.
    for (int i = 0; i < 20; ++i) until(s.g, {ana.get()}, [] { return false; }, 1);
    EXPECT_TRUE(ana->tops.empty());
    ana->score("Ana", 100);
    ASSERT_TRUE(s.handled(*ana, "Ana"));
    // Passes the ten-second interval, so the first change is pushed and the next interval starts.
    s.wait(10.5);
    ASSERT_TRUE(until(s.g, {ana.get()}, [&] { return ana->tops.size() == 1; }));
    EXPECT_FALSE(s.net().top_dirty);

    s.wait(3.0);
    ana->score("Ana", 200);
    ASSERT_TRUE(s.handled(*ana, "Ana"));
    s.wait(3.0);
    ana->score("Ana", 300);
    ASSERT_TRUE(s.handled(*ana, "Ana"));
    EXPECT_EQ(s.net().top.front().ganado, 300);
    // Well past the change, still short of ten seconds since the push.
    for (int i = 0; i < 20; ++i) until(s.g, {ana.get()}, [] { return false; }, 1);
    EXPECT_EQ(ana->tops.size(), 1u);
    EXPECT_TRUE(s.net().top_dirty);
    // The waits since the first push now add up to ten seconds (3 + 3 + 4), and both changes leave
    // as one push that holds only the final 300.
    s.wait(4.0);
    ASSERT_TRUE(until(s.g, {ana.get()}, [&] { return ana->tops.size() == 2; }));
    EXPECT_EQ(entries(ana->tops[1]), (std::vector<std::pair<std::string, int64_t>>{{"Ana", 300}}));
    // A full interval without a change must produce no push.
    s.wait(11.0);
    for (int i = 0; i < 20; ++i) until(s.g, {ana.get()}, [] { return false; }, 1);
    EXPECT_EQ(ana->tops.size(), 2u);
}

TEST(Ranking, AHostileClientRanksOnlyUnderItsGreetingAndWithinTheSavesLimit) {
    Server s;
    auto bad = std::make_unique<RawClient>();
    ASSERT_TRUE(bad->connect(s.g, s.port));
    bad->score("Nadie", 5000);  // before any greeting: no name to rank it under
    bad->link.call("ev_hello", {"Malo"}, eng::SERVER_PEER);
    // The names in these messages are ignored: all twenty count for Malo, and
    // 9'000'000'000'000'000'000 is cut to 999'999'999'999.
    for (int i = 0; i < 20; ++i) bad->score(fmt::format("Falso{}", i), 9'000'000'000'000'000'000);
    bad->link.call("ev_hello", {"Otro"}, eng::SERVER_PEER);  // renaming ranks nothing new
    bad->score("Otro", 10);
    // Waits under the new name, because chat lines now carry it.
    ASSERT_TRUE(s.handled(*bad, "Otro"));
    EXPECT_EQ(entries(s.net().top), (std::vector<std::pair<std::string, int64_t>>{{"Malo", 999'999'999'999}}));
}

TEST(Scores, PeersKeepEachSendersRowCleanedAndHeld) {
    Game g({});
    // Set before start_game, which opens the host on this port.
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    RawClient eva;
    ASSERT_TRUE(eva.connect(g, g.m->net->PORT));
    const int id = eva.link.id();
    struct Case {
        std::string name, rank;
        int64_t ganado;
        int wanted;
        vq::ScoreRow row;
    };
    const std::string long_rank(60'000, 'x');
    for (const Case& c : {
             Case{"  Eva  ", "Capo", 1234, 3, {"Eva", "Capo", 1234, 3}},
             Case{"Eva\n[servidor] x" + std::string(30, 'y'), long_rank, -5, -2,
                  {"Eva [servidor] xyyyy", std::string(20, 'x'), 0, 0}},
             Case{"", "Novato", 9'000'000'000'000'000'000, 99, {fmt::format("Jugador {}", id), "Novato", 999'999'999'999, 5}},
         }) {
        // Rows are keyed by the sender's id; without erasing the last case's row, the wait below
        // would end at once on stale data.
        g.m->net->scores.erase(id);
        eva.score(c.name, c.ganado, c.rank, c.wanted, eng::TARGET_ALL);
        ASSERT_TRUE(until(g, {&eva}, [&] { return g.m->net->scores.count(id) > 0; })) << c.name;
        const vq::ScoreRow& r = g.m->net->scores[id];
        EXPECT_EQ(r.name, c.row.name);
        EXPECT_EQ(r.rank, c.row.rank);
        EXPECT_EQ(r.ganado, c.row.ganado);
        EXPECT_EQ(r.wanted, c.row.wanted);
        EXPECT_FALSE(r.own);
    }
    // The own row first by earnings, marked as own; a peer's row with the same name is not.
    g.m->stats["ganado"] = 5000;
    g.m->net->scores[id] = {"Ana", "Capo", 7000, 1};
    auto rows = g.m->net->scoreboard_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Ana");
    EXPECT_FALSE(rows[0].own);
    EXPECT_EQ(rows[1].name, "Ana (tú)");
    EXPECT_EQ(rows[1].ganado, 5000);
    EXPECT_TRUE(rows[1].own);
}

TEST(Scores, APlayerSendsItsScoreEveryFiveSeconds) {
    Game g({});
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    g.m->stats["ganado"] = 4321;
    g.m->set_wanted(2);
    RawClient eva;
    std::vector<eng::VariantList> got;
    eva.link.set_handler("ev_score", [&](int, const eng::VariantList& a) { got.push_back(a); });
    ASSERT_TRUE(eva.connect(g, g.m->net->PORT));
    // The client's own frames: the server's sending is watched without running it.
    auto listen = [&] {
        for (int i = 0; i < 100; ++i) {
            eva.link.poll();
            pause_io();
        }
    };
    g.m->net->score_t = 0.0;
    listen();
    // Drops scores sent before the timer was reset, which the polling above has just collected.
    got.clear();
    // 20 × 0.25 is exactly 5.0 in binary floating point, so there is no rounding drift: nothing is
    // sent at five seconds, and the next frame, at 5.25, sends.
    g.frames(20, 0.25);  // five seconds, not past them
    listen();
    EXPECT_TRUE(got.empty());
    g.frames(1, 0.25);
    ASSERT_TRUE(until(g, {&eva}, [&] { return !got.empty(); }));
    EXPECT_EQ(got[0][0].as_text(), "Ana");
    EXPECT_EQ(got[0][1].as_text(), g.m->rank_name());
    EXPECT_EQ(got[0][2].as_int(), 4321);
    EXPECT_EQ(got[0][3].as_int(), 2);
}

TEST(RankingFile, ADamagedFileIsSetAsideOnceAndTheRankingStartsEmpty) {
    // Three kinds of damage: JSON cut short, valid JSON that is not an array, and a valid empty
    // array behind 70,000 spaces, where only the length is at fault.
    for (const std::string& text : {std::string("[{\"name\": \"Ana\""), std::string("{\"name\": \"Ana\"}"),
                                    std::string(70'000, ' ') + "[]"}) {
        Folder dir;
        ASSERT_EQ(eng::write_file_safely(vq::net::top_path(), text), "");
        Server s(true);
        EXPECT_TRUE(s.net().top.empty());
        auto ana = s.greeted("Ana");
        ASSERT_TRUE(ana);
        ana->score("Ana", 10);
        ASSERT_TRUE(s.handled(*ana, "Ana"));
        s.wait(11.0);
        ASSERT_TRUE(until(s.g, {ana.get()}, [&] { return ana->tops.size() == 1; }));
        const std::string aside = vq::net::top_path() + ".dañada";
        eng::TextFile kept = eng::read_text_capped(aside, 1 << 20);
        ASSERT_EQ(kept.state, eng::FileState::ok) << text.substr(0, 20);
        // The copy set aside must match the original in full, including the over-long one.
        EXPECT_EQ(kept.text, text);
        EXPECT_TRUE(s.g.printed("[servidor] ranking dañado guardado aparte como " + aside));
        ASSERT_TRUE(saved_ranking());
        EXPECT_EQ(*saved_ranking(), eng::Json::parse(R"([{"name":"Ana","ganado":10}])"));
        // Set aside once: the next save only writes the ranking.
        ana->score("Ana", 20);
        ASSERT_TRUE(s.handled(*ana, "Ana"));
        s.wait(11.0);
        ASSERT_TRUE(until(s.g, {ana.get()}, [&] { return ana->tops.size() == 2; }));
        EXPECT_EQ((*saved_ranking())[0]["ganado"], 20);
        EXPECT_EQ(eng::read_text_capped(aside + "2", 1 << 20).state, eng::FileState::missing);
    }
}

TEST(RankingFile, KeepsTheBestTenWellFormedEntriesOnePerName) {
    Folder dir;
    eng::Json arr = eng::Json::array();
    for (int i = 0; i < 30; ++i) arr.push_back({{"name", fmt::format("J{:02}", i)}, {"ganado", i * 10}});
    arr.push_back({{"name", "J05"}, {"ganado", 5000}});   // the same name, higher: it counts once
    arr.push_back({{"name", "J29"}, {"ganado", 1}});      // the same name, lower
    // Cut, not rounded, which would give 2501.
    arr.push_back({{"name", "Dec"}, {"ganado", 2500.7}}); // whole euros
    arr.push_back({{"name", "  Ra\nya  "}, {"ganado", 2400}});
    arr.push_back({{"name", std::string(30, 'L')}, {"ganado", 2300}});
    // Beyond what int64_t can hold, so the limit has to apply before the conversion to a whole
    // number.
    arr.push_back({{"name", "Rico"}, {"ganado", 1e20}});
    arr.push_back({{"name", "Neg"}, {"ganado", -50}});
    for (int i = 0; i < 3; ++i) arr.push_back({{"ganado", 90000 + i}});                 // no name
    // Numbers written as text are refused; if accepted, these would take places near the top.
    for (int i = 0; i < 4; ++i) arr.push_back({{"name", fmt::format("S{}", i)}, {"ganado", "99999"}});
    arr.push_back({{"name", 7}, {"ganado", 99999}});
    arr.push_back({{"name", "   "}, {"ganado", 99999}});
    for (const eng::Json& j : {eng::Json(3), eng::Json("x"), eng::Json::array({1, 2}), eng::Json(nullptr)}) arr.push_back(j);
    ASSERT_EQ(arr.size(), 50u);
    ASSERT_EQ(eng::write_file_safely(vq::net::top_path(), eng::json_dump(arr)), "");
    Server s(true);
    EXPECT_EQ(entries(s.net().top), (std::vector<std::pair<std::string, int64_t>>{{"Rico", 999'999'999'999},
                                                                                   {"J05", 5000},
                                                                                   {"Dec", 2500},
                                                                                   {"Ra ya", 2400},
                                                                                   {std::string(20, 'L'), 2300},
                                                                                   {"J29", 290},
                                                                                   {"J28", 280},
                                                                                   {"J27", 270},
                                                                                   {"J26", 260},
                                                                                   {"J25", 250}}));
    // Loading and tidying the file does not count as a change, so it triggers no save or push by
    // itself.
    EXPECT_FALSE(s.net().top_dirty);
}

TEST(RankingFile, ARankingOutlivesARestartAndReachesAPlayersBoard) {
    Folder dir;
    {
        Server first(true);
        auto ana = first.greeted("Ana");
        ASSERT_TRUE(ana);
        ana->score("Ana", 12345);
        ASSERT_TRUE(first.handled(*ana, "Ana"));
        first.wait(11.0);
        ASSERT_TRUE(until(first.g, {ana.get()}, [&] { return ana->tops.size() == 1; }));
    }
    eng::set_user_data_dir(dir.path);  // the game let go of it
    Server second(true);
    EXPECT_EQ(entries(second.net().top), (std::vector<std::pair<std::string, int64_t>>{{"Ana", 12345}}));
    Game beto({}, false, true);
    ASSERT_EQ(beto.m->start_game("join", fmt::format("127.0.0.1:{}", second.port), "Beto"), "");
    bool seen = false;
    // Driven by hand because `until` runs frames of one game only, and here both the server and
    // the player are full games.
    for (int i = 0; i < 3000 && !seen; ++i) {
        second.g.frames(1);
        beto.frames(1);
        pause_io();
        seen = !beto.m->net->top.empty();
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(entries(beto.m->net->top), entries(second.net().top));
}
