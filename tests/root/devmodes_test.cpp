/*
 * Plays whole games started with the bot and capture flags, then checks what they print, save,
 * send over the network and give back as exit code. The bot tests step frames by hand or through
 * until(), which advances a game and a loopback server in turn. The capture tests set the
 * capture_screen hook first and then let run_to_end() play on, since the picture is asked for
 * during the run. Several tests plant a marker text in rozud_urorev.json before play and compare
 * it afterwards, which catches a mode that writes to that file instead of its own save.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "combat/weapons.h"
#include "net/multiplayer.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "os/files.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "world/city.h"

using vqtest::Game;
namespace fs = std::filesystem;

namespace {

const std::string SENTINEL = "{\"dinero\": 4242, \"nota\": \"no tocar\"}";

// Call it before play starts. The stream is a temporary, so the text is flushed and the file
// closed by the end of the statement, before the game can touch it.
void plant_sentinel(const Game& g) { std::ofstream(g.user_dir + "/rozud_urorev.json", std::ios::binary) << SENTINEL; }

// Reads the bytes as they are, with no newline translation. A missing file gives an empty text, so
// a comparison with SENTINEL also fails if the file was deleted.
std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A picture of the screen with no renderer behind it.
eng::Image tiny_picture() {
    eng::Image img(4, 4);
    return img;
}

// Gives the first exact match. A line that was not printed gives lines.size(), so callers check
// the result against that size before they rely on it.
size_t line_index(const Game& g, const std::string& line) {
    for (size_t i = 0; i < g.lines.size(); ++i)
        if (g.lines[i] == line) return i;
    return g.lines.size();
}

bool printed_prefix(const Game& g, const std::string& prefix) {
    for (const auto& l : g.lines)
        if (l.starts_with(prefix)) return true;
    return false;
}

// A bare server of the game's own procedures that records every call it gets.
struct Server {
    eng::Multiplayer link;
    std::vector<std::pair<std::string, eng::VariantList>> got;
    int joined = 0;
    Server() {
        for (auto& p : vq::net::procedures()) {
            // The name is copied before p is moved into the link, because the handler needs it for
            // as long as the link lives. The handlers also hold this, so a Server has to stay
            // where it was built.
            std::string n = p.name;
            link.add_procedure(std::move(p), [this, n](int, const eng::VariantList& a) { got.emplace_back(n, a); });
        }
        link.set_event_handler([this](const eng::NetEvent& ev) {
            if (ev.kind == eng::NetEvent::Kind::peer_joined) joined = ev.peer;
        });
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& [k, a] : got) n += k == name;
        return n;
    }
    bool heard_chat(const std::string& text) const {
        for (const auto& [k, a] : got)
            if (k == "ev_chat" && !a.empty() && a[0].as_text() == text) return true;
        return false;
    }
};

// Runs one game frame and one server poll per turn until cond holds or the limit is reached. The 1
// ms sleep gives the sockets real time to deliver, so the default limit waits at least 3 s. cond
// is evaluated once more for the return value, so it must be harmless to repeat.
template <class F>
bool until(Game& g, Server& s, F cond, int limit = 3000) {
    for (int i = 0; i < limit && !cond(); ++i) {
        g.frames(1);
        s.link.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

}  // namespace

TEST(TestClientBeat, FiresOncePerMultipleOfTheBeatAtAnyFrameRate) {
    for (double fps : {30.0, 144.0}) {
        const double dt = 1.0 / fps;
        double t = 0.0;
        std::vector<double> fired;
        while (t < 20.0) {
            // Time is stepped before the beat is asked, so bot_beat() gets the time at the end of
            // the frame together with that frame's length. At 30 fps the beat at 4.5 s may fire up
            // to 1/30 s late, but not a frame later.
            t += dt;
            if (t > 4.0 && vq::main::bot_beat(t, dt)) fired.push_back(t);
        }
        // 4.5, 6.0, ... 19.5: eleven multiples after 4 s.
        ASSERT_EQ(fired.size(), 11u) << fps;
        for (size_t i = 0; i < fired.size(); ++i) {
            const double multiple = 4.5 + 1.5 * static_cast<double>(i);
            // The small slack absorbs the rounding error that builds up from adding dt hundreds of
            // times.
            EXPECT_GE(fired[i], multiple - 1e-9) << fps;
            EXPECT_LT(fired[i], multiple + dt) << fps;  // the first frame after it
        }
    }
}

TEST(TestClient, OfflineItNeverGreetsButArmsThePistolAndKeepsItsOwnSave) {
    Game g({"--bot", "--buscado", "--hazana", "--pegar", "--disparar"});
    plant_sentinel(g);
    ASSERT_EQ(g.m->start_game("solo", "", "Bot"), "");
    EXPECT_EQ(g.m->SAVE_PATH, "bot.json");
    g.frames(300, 1.0 / 30.0);  // 10 s of play
    // Ten seconds cover several beats, so the script had its chances to act. With no connection
    // the greeting and the wanted level stay off, while the pistol is still handed out, with its
    // magazine full because no shot was fired.
    EXPECT_FALSE(g.m->bot_said);
    EXPECT_EQ(g.m->wanted, 0);
    ASSERT_TRUE(g.m->weapons->owned.count("pistola"));
    EXPECT_EQ(g.m->weapons->owned["pistola"].mag, 12);
    EXPECT_EQ(g.m->weapons->owned["pistola"].res, 99);
    EXPECT_TRUE(printed_prefix(g, "[bot] conectado=false jugadores=1 "));
    EXPECT_EQ(file_text(g.user_dir + "/rozud_urorev.json"), SENTINEL);
    // Saving by hand proves where the save goes: bot.json appears and the planted file keeps its
    // text.
    g.m->save_now();
    EXPECT_TRUE(fs::exists(g.user_dir + "/bot.json"));
    EXPECT_EQ(file_text(g.user_dir + "/rozud_urorev.json"), SENTINEL);
}

TEST(TestClient, StartsFacingTheOtherWay) {
    auto facing = [](std::vector<std::string> args) {
        Game g(std::move(args));
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        // Without a model both runs would give 0, and the half turn expected below would fail
        // instead of passing unnoticed.
        return g.m->player->model ? g.m->player->model->rotation().y : 0.0f;
    };
    const float plain = facing({});
    const float bot = facing({"--bot"});
    EXPECT_NEAR(bot - plain, 3.14159265f, 1e-4f);
}

TEST(TestClient, JoinedLateItGreetsPunchesShootsAndReports) {
    Server server;
    // Port 0 lets the system pick a free port, so runs side by side do not collide. The game is
    // then pointed at the port that link.port() reports.
    ASSERT_EQ(server.link.host(0, {}, "127.0.0.1"), "");
    Game g({"--bot", "--buscado", "--hazana", "--pegar", "--disparar"});
    plant_sentinel(g);
    ASSERT_EQ(g.m->start_game("join", fmt::format("127.0.0.1:{}", server.link.port()), "Bot"), "");
    g.m->run_t = 10.0;  // play went on long before the link came up
    bool greeted_at_once = false;
    ASSERT_TRUE(until(g, server, [&] {
        if (!g.m->net->can_send()) return false;
        // Notes whether the greeting was already out at the moment the link could first send.
        // until() evaluates this twice on success, but no frame runs in between, so the value
        // stays the same.
        greeted_at_once = g.m->bot_said;
        return true;
    }));
    if (!greeted_at_once) {  // the link may come up after this frame's script ran
        g.frames(1);
        greeted_at_once = g.m->bot_said;
    }
    EXPECT_TRUE(greeted_at_once);
    EXPECT_EQ(g.m->wanted, 3);
    EXPECT_TRUE(until(g, server, [&] { return server.heard_chat("¡Hola! Soy el bot de prueba"); }));
    EXPECT_TRUE(until(g, server, [&] { return server.count("ev_feat") > 0; }));
    // Somebody to shoot at: the server's own player, 6 m ahead.
    vq::remote_player* a = g.m->net->_avatar(1);
    ASSERT_NE(a, nullptr);
    a->set_global_position(g.m->player->global_position() + eng::Vec3(0.0f, 0.0f, 6.0f));
    a->target_pos = a->global_position();
    // Punches and shots come on the script's beats, so the test waits for counts instead of
    // checking after a fixed number of frames.
    EXPECT_TRUE(until(g, server, [&] { return server.count("ev_punch") >= 2 && server.count("ev_shot") >= 1; }));
    EXPECT_TRUE(until(g, server, [&] { return printed_prefix(g, "[bot] conectado=true jugadores=2 "); }));
    EXPECT_EQ(file_text(g.user_dir + "/rozud_urorev.json"), SENTINEL);
}

TEST(TestClient, WithNoOtherPlayerNoBulletLeaves) {
    Server server;
    ASSERT_EQ(server.link.host(0, {}, "127.0.0.1"), "");
    Game g({"--bot", "--disparar"});
    ASSERT_EQ(g.m->start_game("join", fmt::format("127.0.0.1:{}", server.link.port()), "Bot"), "");
    ASSERT_TRUE(until(g, server, [&] { return g.m->net->can_send(); }));
    // These waits give the zero below its meaning: the script must be past 7 s and have sent its
    // later chat line before the absence of shots says anything. The magazine still at 12 confirms
    // it from the game's side.
    ASSERT_TRUE(until(g, server, [&] { return g.m->run_t > 7.0; }));
    ASSERT_TRUE(until(g, server, [&] { return server.heard_chat("Prueba de bocadillo"); }));
    EXPECT_EQ(server.count("ev_shot"), 0u);
    ASSERT_TRUE(g.m->weapons->owned.count("pistola"));
    EXPECT_EQ(g.m->weapons->owned["pistola"].mag, 12);
}

TEST(CaptureMode, TakesOnePictureAtSevenSecondsIntoTheUserFolder) {
    Game g({"--captura"});
    plant_sentinel(g);
    EXPECT_EQ(g.m->SAVE_PATH, "captura.json");
    int shots = 0;
    double at = 0.0;
    // The hook stands in for the renderer and notes the play time at the moment of the call, since
    // run_t goes on changing afterwards.
    g.m->capture_screen = [&]() -> std::optional<eng::Image> {
        ++shots;
        at = g.m->run_t;
        return tiny_picture();
    };
    g.run_to_end(0.1);
    EXPECT_EQ(g.m->quit_code(), 0);
    EXPECT_EQ(shots, 1);
    EXPECT_GE(at, 7.0);
    // With 0.1 s frames the picture falls on the first frame at or past 7 s, hence at most one
    // frame late plus a rounding margin.
    EXPECT_LT(at, 7.0 + 0.1 + 1e-6);
    const std::string path = eng::user_path("captura.png");
    EXPECT_TRUE(fs::exists(path));
    const size_t saved = line_index(g, "[captura] guardada en " + path);
    ASSERT_LT(saved, g.lines.size());
    // The player count must be the very next line after the saved path, not just somewhere in the
    // output.
    EXPECT_EQ(line_index(g, "[captura] jugadores=1"), saved + 1);
    EXPECT_EQ(file_text(g.user_dir + "/rozud_urorev.json"), SENTINEL);
}

TEST(CaptureMode, AFailedPictureIsReportedAndExitsOne) {
    struct Case {
        bool display;
        // The first case sets no hook, so no picture can be had. The second has a picture but
        // cannot write it; its reason is left empty because the test fixes just the start of that
        // message.
        const char* why;
    } cases[] = {{false, "no hay pantalla"}, {true, ""}};
    for (const auto& c : cases) {
        Game g({"--captura"});
        plant_sentinel(g);
        const std::string path = eng::user_path("captura.png");
        if (c.display) {
            // Running as root, permissions stop nothing: a folder in the way does.
            fs::create_directories(path);
            g.m->capture_screen = [] { return std::optional<eng::Image>(tiny_picture()); };
        }
        g.run_to_end(0.1);
        EXPECT_EQ(g.m->quit_code(), 1) << c.display;
        const std::string head = "[captura] no se pudo guardar «" + path + "»: ";
        EXPECT_TRUE(printed_prefix(g, head + c.why)) << c.display;
        EXPECT_FALSE(printed_prefix(g, "[captura] guardada")) << c.display;
        EXPECT_EQ(file_text(g.user_dir + "/rozud_urorev.json"), SENTINEL);
    }
}

TEST(CaptureTour, VisitsTheTwelveShotsInOrder) {
    Game g({"--captura", "--tour"});
    plant_sentinel(g);
    // The list is read before the run, so the places and hours the game reaches can be compared
    // with what it planned.
    const auto shots = g.m->tour_shots();
    ASSERT_EQ(shots.size(), 12u);
    const char* names[] = {"1_calle_dia",       "2_supermercado", "3_joyeria",          "4_banco_vestibulo",
                           "5_camara_acorazada", "6_atardecer",    "7_noche",            "8_rascacielos_dia",
                           "9_rascacielos_noche", "10_discoteca",  "11_guarida",         "12_bar"};
    const double hours[] = {13.0, 13.0, 13.0, 13.0, 13.0, 19.2, 23.0, 12.0, 22.5, 23.5, 21.0, 21.0};
    const eng::Vec3 spawn = g.m->city->spawn_point;
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(shots[i].name, names[i]);
        EXPECT_DOUBLE_EQ(shots[i].hour, hours[i]);
    }
    EXPECT_EQ(shots[0].pos, spawn);
    // Indexes run one behind the numbers in the names: shots[7] is 8_rascacielos_dia, 20 m from
    // the spawn point in x.
    EXPECT_NEAR(shots[7].pos.x, spawn.x - 20.0f, 1e-3f);
    EXPECT_NEAR(shots[3].pos.z, shots[4].pos.z - 13.5f, 1e-3f);  // both from the bank
    EXPECT_DOUBLE_EQ(shots[5].yaw, g.m->city->spawn_yaw + 0.6);
    EXPECT_NEAR(shots[9].pos.z, g.m->_poi_named("CLUB").z - 4.0f, 1e-3f);

    // What the game held at the moment of a picture. It has to be recorded inside the hook,
    // because the tour then moves the player and the clock on to the next shot.
    struct Seen {
        eng::Vec3 pos;
        double time_of_day;
        double yaw;
    };
    std::vector<Seen> seen;
    g.m->capture_screen = [&]() -> std::optional<eng::Image> {
        seen.push_back({g.m->player->global_position(), g.m->time_of_day, g.m->player->yaw});
        return tiny_picture();
    };
    g.run_to_end(0.1);
    EXPECT_EQ(g.m->quit_code(), 0);
    ASSERT_EQ(seen.size(), 12u);
    size_t last = 0;
    for (size_t i = 0; i < 12; ++i) {
        // At rest where it was put, give or take a wall's push.
        EXPECT_NEAR(seen[i].pos.x, shots[i].pos.x, 1.0f) << names[i];
        EXPECT_NEAR(seen[i].pos.z, shots[i].pos.z, 1.0f) << names[i];
        EXPECT_DOUBLE_EQ(seen[i].yaw, shots[i].yaw) << names[i];
        // The clock runs on through the 1.6 s wait, a little.
        double d = std::abs(seen[i].time_of_day - vq::main::hour_to_time_of_day(hours[i]));
        // The time of day wraps at 1, so the shorter way round counts: 0.999 against 0.001 differs
        // by 0.998 directly but by 0.002 across midnight.
        EXPECT_LT(std::min(d, 1.0 - d), 0.01) << names[i];
        const size_t at = line_index(g, std::string("[tour] ") + names[i]);
        ASSERT_LT(at, g.lines.size()) << names[i];
        // The names differ, so their lines have different indexes, and a rising index proves that
        // the shots were announced in order.
        EXPECT_GE(at, last);
        last = at;
        EXPECT_TRUE(fs::exists(eng::user_path(std::string("capturas/") + names[i] + ".png"))) << names[i];
    }
    EXPECT_EQ(file_text(g.user_dir + "/rozud_urorev.json"), SENTINEL);
}
