/*
 * Hosts a real game on a local port, joins it with a bare network link as a second player, and
 * finishes a heist to read the feat that link receives. Host and link both live on this thread, so
 * neither advances unless the test runs frames and polls in turn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "activities/heists.h"
#include "net/multiplayer.h"
#include "online/net.h"
#include "people/player.h"
#include "root/game_fixture.h"

namespace {

// `cond` runs once per frame and has to poll the link itself. With 2 ms of sleep each, 2500 frames
// wait at least 5 s before giving up, and the final call decides the result.
template <class F>
bool frames_until(vqtest::Game& g, F cond, int limit = 2500) {
    for (int i = 0; i < limit && !cond(); ++i) {
        g.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

}  // namespace

// Online, the finished heist's feat tells the others the pay with the mates' bonus and where
// the player stands, so those near get their share.
TEST(HeistFeat, OnlineTheTagCarriesThePayWithTheMatesAndThePlayersSpot) {
    vqtest::Game g({});
    // The port must be set before `start_game`, which opens the server on it.
    g.m->net->PORT = vqtest::free_port();
    ASSERT_EQ(g.m->start_game("host", "", "Ana"), "");
    eng::Multiplayer link;
    for (auto& p : vq::net::procedures()) link.add_procedure(std::move(p));
    std::vector<std::string> feats;
    link.set_handler("ev_feat", [&](int, const eng::VariantList& a) { feats.push_back(a[0].as_text()); });
    ASSERT_EQ(link.join(fmt::format("ws://127.0.0.1:{}", g.m->net->PORT)), "");
    ASSERT_TRUE(frames_until(g, [&] {
        link.poll();
        return link.status() == eng::LinkStatus::connected;
    }));
    link.call("ev_hello", {"Eva"});

    vq::main* m = g.m;
    vq::heists* h = m->heists.get();
    m->xp = vq::main::RANKS[4].xp;
    m->set_wanted(0);
    m->stats["matones"] = 2;
    h->start(*vq::heists::find("joyeria"));
    // Jumps straight to the last step, so a single `_run_step` at the hideout completes the heist.
    h->cur->i = h->cur->steps.size() - 1;  // deliver
    const eng::Vec3 home = m->_poi_named("TU GUARIDA") + eng::Vec3(1.6f, 0.1f, -2.3f);
    m->player->set_global_position(home);
    const eng::Vec3 at = m->player->global_position();
    h->_run_step(0.0, false, false);
    ASSERT_FALSE(h->active());

    // `floor` and a plain cast differ below zero: -2.3 floors to -3, while the cast alone would
    // give -2 and the tag would not match.
    const std::string tag = fmt::format("[g:21600:{}:{}]", static_cast<int>(std::floor(at.x)),
                                        static_cast<int>(std::floor(at.z)));
    auto heist_feat = [&] {
        for (const auto& f : feats)
            if (f.find("ha completado «Golpe a la Joyería Diamante» (+21.600 €) ") != std::string::npos) return f;
        return std::string();
    };
    ASSERT_TRUE(frames_until(g, [&] {
        link.poll();
        return !heist_feat().empty();
    })) << fmt::format("{}", fmt::join(feats, " | "));
    EXPECT_TRUE(heist_feat().ends_with(tag)) << heist_feat();
}
