#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "interface/hud.h"
#include "net/multiplayer.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "os/clock.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "vehicles/car.h"

using eng::Vec3;
using vqtest::Game;

namespace {

// A listen host "Ana" on a clock the test moves, and a bare client "Eva" of the
// game's own procedures that sends whatever a hostile peer would.
struct Fight {
    eng::ManualClock clock;
    Game g;
    vq::main* m = nullptr;
    eng::Multiplayer eva;
    int id = 0;
    std::vector<int64_t> kos;
    std::vector<std::string> heard;
    int marks = 0;

    explicit Fight(std::vector<std::string> args = {}) : g(std::move(args)) {
        eng::set_clock(&clock);
        clock.ms = 100'000;
        m = g.m;
        m->net->PORT = vqtest::free_port();
        EXPECT_EQ(m->start_game("host", "", "Ana"), "");
        for (auto& p : vq::net::procedures()) {
            const std::string name = p.name;
            eng::Multiplayer::Handler h;
            if (name == "ev_ko") h = [this](int, const eng::VariantList& a) { kos.push_back(a[0].as_int()); };
            if (name == "ev_chat") h = [this](int, const eng::VariantList& a) { heard.push_back(a[0].as_text()); };
            eva.add_procedure(std::move(p), std::move(h));
        }
        EXPECT_EQ(eva.join(fmt::format("ws://127.0.0.1:{}", m->net->PORT)), "");
        EXPECT_TRUE(until([&] { return eva.status() == eng::LinkStatus::connected; }));
        id = eva.id();
        eva.call("ev_hello", {"Eva"});
        EXPECT_TRUE(until([&] { return m->net->names.count(id) > 0; }));
        g.tree.tweens().clear();
        g.frames(30);
        m->hud->lines.clear();
    }
    ~Fight() { eng::set_clock(nullptr); }

    // Frames of the given step (0 keeps tracers from fading) until the condition holds.
    template <class F>
    bool until(F cond, double step = 1.0 / 60.0) {
        for (int i = 0; i < 2500 && !cond(); ++i) {
            g.frames(1, step);
            eva.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return cond();
    }
    // Everything Eva sent before has been handled once her next chat line shows.
    void settle(double step = 1.0 / 60.0) {
        const std::string line = fmt::format("Eva: marca {}", ++marks);
        eva.call("ev_chat", {fmt::format("marca {}", marks)});
        ASSERT_TRUE(until([&] { return shown(line); }, step)) << line;
    }
    // Everything Ana sent before has reached Eva once Ana's next chat line does.
    void reach_eva() {
        const std::string line = fmt::format("listo {}", ++marks);
        m->net->send_chat(line);
        ASSERT_TRUE(until([&] { return !heard.empty() && heard.back() == line; }));
    }
    // Eva stands at a point, on foot, with a wanted level.
    void stand(const Vec3& at, int wanted = 0) {
        eva.call("st", {at, 0.0, 0.0, -1, Vec3(0.0f), 0.0, wanted, 0});
        ASSERT_TRUE(until([&] {
            auto it = m->net->remotes.find(id);
            const vq::remote_player* r = it != m->net->remotes.end() ? it->second.get() : nullptr;
            return r && r->last_pos == at && r->wanted == wanted;
        }));
    }
    vq::player* p() const { return m->player.get(); }
    Vec3 me() const { return p()->global_position(); }
    bool shown(const std::string& text) const {
        for (const auto& l : m->hud->lines)
            if (l.text == text) return true;
        return false;
    }
    int tracers() const {
        int n = 0;
        for (const auto& c : m->children()) n += c->name() == "Tracer";
        return n;
    }
};

}  // namespace

TEST(PlayerCombat, APunchHurtsAPlayerOnFootWithinReachOnly) {
    Fight f;
    struct Case {
        float d;
        bool chaleco, in_car;
        double hurt;
    };
    for (const Case& c : {Case{1.7f, false, false, 12.0}, Case{1.7f, true, false, 7.2}, Case{1.9f, false, false, 0.0},
                          Case{1.7f, false, true, 0.0}}) {
        SCOPED_TRACE(fmt::format("{} m chaleco={} in_car={}", c.d, c.chaleco, c.in_car));
        f.clock.advance(1.0);
        f.m->upgrades["chaleco"] = c.chaleco;
        f.m->net->last_hit_from = 0;
        if (c.in_car) {
            vq::car* car = f.m->_spawn_car(f.me() + Vec3(3.0f, 0.0f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
            f.m->cars.emplace_back(car);
            f.p()->set_global_position(car->global_position() + Vec3(1.0f, 0.0f, 0.0f));
            f.p()->try_enter();
            ASSERT_TRUE(f.p()->in_vehicle());
        }
        f.p()->health = 100.0;
        f.p()->velocity = Vec3(0.0f);
        const Vec3 at = f.me() + Vec3(c.d, 0.0f, 0.0f);
        f.stand(at + Vec3(0.5f, 0.0f, 0.0f));
        f.m->hud->lines.clear();
        f.eva.call("ev_punch", {at});
        f.settle();
        EXPECT_NEAR(100.0 - f.p()->health, c.hurt, 1e-9);
        EXPECT_EQ(f.shown("¡Eva te ha pegado!"), c.hurt > 0.0);
        EXPECT_EQ(f.m->net->last_hit_from, c.hurt > 0.0 ? f.id : 0);
    }
}

TEST(PlayerCombat, GoingDownSendsTheBountyToAnAttackerOfTheLastSixSeconds) {
    Fight f;
    for (double later : {5.9, 6.1}) {
        SCOPED_TRACE(later);
        f.clock.advance(1.0);
        f.kos.clear();
        f.p()->health = 100.0;
        const Vec3 at = f.me() + Vec3(1.0f, 0.0f, 0.0f);
        f.stand(at + Vec3(0.5f, 0.0f, 0.0f));
        f.eva.call("ev_punch", {at});
        f.settle();
        ASSERT_EQ(f.m->net->last_hit_from, f.id);
        f.m->wanted = 4;
        f.clock.advance(later);
        f.m->net->on_my_down();
        EXPECT_EQ(f.m->net->last_hit_from, 0);
        f.reach_eva();
        EXPECT_EQ(f.kos, later < 6.0 ? std::vector<int64_t>{4} : std::vector<int64_t>{});
        f.m->wanted = 0;
    }
    // Forgotten once down: going down again sends nothing.
    f.kos.clear();
    f.m->net->on_my_down();
    f.reach_eva();
    EXPECT_TRUE(f.kos.empty());
}

TEST(PlayerCombat, AKnockOutPaysOncePerRecentHitWithinTheStarsLastSeen) {
    Fight f;
    struct Case {
        bool by_shot;
        int wanted;     // in Eva's last state
        int64_t claim;  // stars she claims
        double later;   // seconds from the hit to her claim
        int64_t pay, xp;
    };
    for (const Case& c : {Case{false, 0, 0, 0.5, 300, 100}, Case{true, 5, 5, 7.9, 3300, 350},
                          Case{true, 3, 9, 1.0, 2100, 250}, Case{false, 2, -4, 1.0, 300, 100},
                          Case{true, 5, 5, 8.1, 0, 0}}) {
        SCOPED_TRACE(fmt::format("shot={} wanted={} claim={} later={}", c.by_shot, c.wanted, c.claim, c.later));
        f.clock.advance(10.0);
        const Vec3 eva_at = f.me() + Vec3(1.0f, 0.0f, 0.0f);
        f.stand(eva_at, c.wanted);
        if (c.by_shot)
            f.m->net->send_shot(f.me() + Vec3(0.0f, 1.4f, 0.0f), eva_at + Vec3(0.0f, 1.0f, 0.0f), f.id, 20.0);
        else
            f.m->net->send_punch(eva_at + Vec3(0.3f, 0.0f, 0.0f));
        f.clock.advance(c.later);
        const int64_t money = f.m->money, ganado = f.m->stat("ganado"), xp = f.m->xp;
        f.m->hud->lines.clear();
        // The second claim on the same hit pays nothing.
        f.eva.call("ev_ko", {c.claim}, eng::SERVER_PEER);
        f.eva.call("ev_ko", {c.claim}, eng::SERVER_PEER);
        f.settle();
        EXPECT_EQ(f.m->money - money, c.pay);
        EXPECT_EQ(f.m->stat("ganado") - ganado, c.pay);
        EXPECT_EQ(f.m->xp - xp, c.xp);
        if (c.pay > 0) {
            EXPECT_TRUE(f.shown(fmt::format("¡Has tumbado a Eva!  Recompensa +{} €", vq::main::fmt(c.pay))));
        }
    }
}

TEST(PlayerCombat, AHostileClientHurtsAndEarnsNoMoreThanTheRulesAllow) {
    Fight f;
    // A knock-out claimed by a peer never hurt.
    const int64_t money = f.m->money;
    f.eva.call("ev_ko", {5}, eng::SERVER_PEER);
    f.settle();
    EXPECT_EQ(f.m->money, money);

    // A punch at the player from a body 50 m away.
    const Vec3 home = f.me();
    f.stand(home + Vec3(50.0f, 0.0f, 0.0f));
    f.eva.call("ev_punch", {home + Vec3(1.0f, 0.0f, 0.0f)});
    f.settle();
    EXPECT_EQ(f.p()->health, 100.0);
    EXPECT_EQ(f.m->net->last_hit_from, 0);

    // Twenty punches in one second from beside him: one each 0.4 s counts.
    f.stand(home + Vec3(1.5f, 0.0f, 0.0f));
    for (int i = 0; i < 20; ++i) {
        f.eva.call("ev_punch", {home + Vec3(1.0f, 0.0f, 0.0f)});
        f.settle();
        f.p()->set_global_position(home);
        f.p()->velocity = Vec3(0.0f);
        f.clock.advance(0.05);
    }
    EXPECT_NEAR(100.0 - f.p()->health, 36.0, 1e-9);

    // Shots: every one draws its tracer, only a fair one naming him hurts.
    f.clock.advance(5.0);
    f.p()->health = 10'000.0;
    f.m->net->last_hit_from = 0;
    const Vec3 eva_at = home + Vec3(3.0f, 0.0f, 0.0f);
    f.stand(eva_at);
    const Vec3 gun = eva_at + Vec3(0.0f, 1.4f, 0.0f);
    const Vec3 past = home + Vec3(-4.0f, 1.0f, 0.0f);  // a ray from the gun through him
    struct Shot {
        Vec3 from, to;
        int victim;
        double dmg;
    };
    const int me = eng::SERVER_PEER;
    const std::vector<Shot> unfair = {
        {eva_at + Vec3(0.0f, 1.0f, 200.0f), past, me, 10'000.0},  // 200 m beside her
        {gun, past, 77, 50.0},                                    // names another peer
        {gun, past, me, -50.0},                                   // negative damage
        {gun + Vec3(1.5f, 0.0f, 0.0f), gun + Vec3(21.5f, 0.0f, 20.0f), me, 50.0},  // away from him
        {gun, gun + 300.0f * glm::normalize(past - gun), me, 50.0},  // past the longest gun
    };
    int drawn = f.tracers();
    for (const Shot& s : unfair) f.eva.call("ev_shot", {s.from, s.to, s.victim, s.dmg});
    ASSERT_TRUE(f.until([&] { return f.tracers() == drawn + int(unfair.size()); }, 0.0));
    f.settle(0.0);
    EXPECT_EQ(f.p()->health, 10'000.0);
    EXPECT_EQ(f.m->net->last_hit_from, 0);

    // A hundred rays in one burst from her gun: the bucket's 300 points, 0.6 of them hurt.
    drawn = f.tracers();
    for (int i = 0; i < 100; ++i) f.eva.call("ev_shot", {gun, past, me, 10'000.0});
    ASSERT_TRUE(f.until([&] { return f.tracers() == drawn + 100; }, 0.0));
    EXPECT_NEAR(10'000.0 - f.p()->health, 0.6 * 300.0, 1e-6);
    EXPECT_EQ(f.m->net->last_hit_from, f.id);
    EXPECT_TRUE(f.shown("¡Eva te está disparando!"));
    // The bucket fills again at 300 a second.
    f.clock.advance(0.5);
    const double before = f.p()->health;
    f.eva.call("ev_shot", {gun, past, me, 100.0});
    f.eva.call("ev_shot", {gun, past, me, 100.0});
    ASSERT_TRUE(f.until([&] { return f.tracers() == drawn + 102; }, 0.0));
    EXPECT_NEAR(before - f.p()->health, 0.6 * 150.0, 1e-6);
}

TEST(PlayerCombat, TheTestClientWritesThePunchesAndShotsItReceives) {
    Fight f({"--bot"});
    const Vec3 home = f.me();
    const Vec3 eva_at = home + Vec3(2.0f, 0.0f, 0.0f);
    f.stand(eva_at);
    // Heard from afar as well, though only the near one hurts.
    f.eva.call("ev_punch", {home + Vec3(0.0f, 5.0f, 12.345f)});
    f.eva.call("ev_punch", {home + Vec3(1.7f, 0.0f, 0.0f)});
    f.eva.call("ev_shot", {eva_at + Vec3(0.0f, 1.4f, 0.0f), home + Vec3(-4.0f, 1.0f, 0.0f), eng::SERVER_PEER, 30.0});
    f.settle();
    EXPECT_TRUE(f.g.printed(fmt::format("[bot] puñetazo recibido de {} a 12.35 m", f.id)));
    EXPECT_TRUE(f.g.printed(fmt::format("[bot] puñetazo recibido de {} a 1.70 m", f.id)));
    EXPECT_TRUE(f.g.printed(fmt::format("[bot] disparo recibido de {} vida=70", f.id)));
}
