/*
 * Feeds feat texts to the network object and checks the display lines, the money and the map
 * waypoint that result. Some tests hand the text straight to `_feat` in a solo game; others send
 * it over a loopback link from a bare client, so that the sender's identity and position count
 * too. Display lines gather in one list, so a test notes its size first and then looks at what was
 * added behind that index. Network tests pause between frames, since a message needs real time to
 * arrive.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "interface/hud.h"
#include "interface/ui.h"
#include "net/multiplayer.h"
#include "online/net.h"
#include "online/remote_player.h"
#include "people/player.h"
#include "root/game_fixture.h"
#include "world/city.h"

using eng::Vec3;
using vqtest::Game;

namespace {

// The condition is asked once more after the last frame, so asking it again must do no harm. A
// bare client isn't polled here: a condition that waits for something to reach one has to poll it.
// 2,500 rounds of 2 ms give a message at least five seconds.
template <class F>
bool frames_until(Game& g, F cond, int limit = 2500) {
    for (int i = 0; i < limit && !cond(); ++i) {
        g.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// Repeats a string, not a char, because ñ and é take two bytes each in UTF-8 and the fill
// constructor of std::string repeats single bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The display's lines of one kind written since `from`.
std::vector<std::string> shown(const Game& g, const std::string& kind, size_t from = 0) {
    std::vector<std::string> out;
    const auto& l = g.m->hud->lines;
    for (size_t i = from; i < l.size(); ++i)
        if (l[i].kind == kind) out.push_back(l[i].text);
    return out;
}

// A started single-player game with the player standing on whole metres.
struct Solo {
    Game g{{}};
    Vec3 at;
    Solo() {
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        g.frames(2);
        const Vec3 p = g.m->player->global_position();
        // here() cuts coordinates to whole numbers, so a player at x = 10.7 would be written as 10
        // and the distances tested would be off. Standing on whole metres makes the tag name the
        // player's own spot.
        at = Vec3(std::round(p.x), p.y, std::round(p.z));
        g.m->player->set_global_position(at);
    }
    vq::net& n() { return *g.m->net.get(); }
    // Gives "x:z" as the g tag wants it after the pay, without the closing bracket; dx shifts the
    // point along x to test a distance.
    std::string here(int dx = 0) const { return fmt::format("{}:{}", static_cast<int>(at.x) + dx, static_cast<int>(at.z)); }
};

// A bare client of the game's own procedure table that says whatever it likes.
struct RawClient {
    eng::Multiplayer link;
    std::vector<std::string> feats;
    RawClient() {
        for (auto& p : vq::net::procedures()) link.add_procedure(std::move(p));
        link.set_handler("ev_feat", [this](int, const eng::VariantList& a) { feats.push_back(a[0].as_text()); });
    }
    bool connect(Game& g, int port) {
        // join reports a failure as a non-empty text. An empty one means the attempt has begun, so
        // the link is polled until it is connected.
        if (!link.join(fmt::format("ws://127.0.0.1:{}", port)).empty()) return false;
        return frames_until(g, [&] {
            link.poll();
            return link.status() == eng::LinkStatus::connected;
        });
    }
    void stand(const Vec3& pos) { link.call("st", {pos, 0.0, 0.0, -1, Vec3(0.0f), 0.0, 0, 0}); }
};

// A listen host with one raw client greeted as "Eva" and standing where asked.
struct Hosted {
    Game g{{}};
    RawClient eva;
    int id = 0;
    Hosted() {
        g.m->net->PORT = vqtest::free_port();
        EXPECT_EQ(g.m->start_game("host", "", "Ana"), "");
        EXPECT_TRUE(eva.connect(g, g.m->net->PORT));
        id = eva.link.id();
        eva.link.call("ev_hello", {"Eva"});
    }
    vq::remote_player* avatar() {
        auto it = g.m->net->remotes.find(id);
        return it == g.m->net->remotes.end() ? nullptr : it->second.get();
    }
    bool stand(const Vec3& pos) {
        eva.stand(pos);
        // Claims are judged by where the host believes Eva stands, so a test may go on only once
        // the new position has arrived there.
        return frames_until(g, [&] { return avatar() && avatar()->has_state && avatar()->target_pos == pos; });
    }
    // Frames until a new chat line shows, holding the local player at `me`.
    bool chat_after(size_t from, const std::optional<Vec3>& me = std::nullopt, int limit = 2500) {
        return frames_until(
            g,
            [&] {
                // Put back before each check, so that nothing that moves the player during the
                // wait changes the distance under test.
                if (me) g.m->player->set_global_position(*me);
                return !shown(g, "chat", from).empty();
            },
            limit);
    }
};

}  // namespace

TEST(Feats, TagsAreReadFieldByFieldAndAMalformedOneLeavesOnlyItsChatLine) {
    Solo s;
    struct Case {
        std::string text;
        std::string chat;                 // the one chat line
        int64_t paid;                     // cash gained
        std::optional<Vec3> waypoint;     // the waypoint set afterwards
        std::string other;                // a feed card or headline, or empty for none
    };
    // The first tag lacks its closing bracket and the second its z: both vanish from the chat and
    // pay nothing. A coordinate that can't be read, be it a letter or a number too long, counts as
    // 0, so [w:x:300] marks (0, 0, 300). An x of 600 sets no waypoint but still shows the card. Of
    // two tags the last one counts: the w tag stays in the text as it is, and the g tag pays 15 %
    // of 10,000 = 1,500.
    const Case cases[] = {
        {"★ ha completado «A» (+10.000 €) [g:10000:" + s.here(), "★ Amigo ha completado «A» (+10.000 €)", 0, {}, ""},
        {"★ ha completado «B» [g:10000:" + std::to_string(static_cast<int>(s.at.x)) + "]", "★ Amigo ha completado «B»", 0,
         {}, ""},
        {"★ ha marcado un punto en el mapa [w:x:300]", "★ Amigo ha marcado un punto en el mapa", 0, Vec3(0, 0, 300),
         "Amigo ha marcado un punto en el mapa"},
        {"★ marca [w:99999999999999999999:300]", "★ Amigo marca", 0, Vec3(0, 0, 300),
         "Amigo ha marcado un punto en el mapa"},
        {"★ marca [w:600:300]", "★ Amigo marca", 0, {}, "Amigo ha marcado un punto en el mapa"},
        {"★ marca [w:-5:579]", "★ Amigo marca", 0, Vec3(-5, 0, 579), "Amigo ha marcado un punto en el mapa"},
        {"★ ambos [w:200:300] [g:10000:" + s.here() + "]", "★ Amigo ambos [w:200:300]", 1500, {},
         "BOTÍN COMPARTIDO · Amigo te da tu parte: +1.500 €"},
        {"★ negativo [g:-10000:" + s.here() + "]", "★ Amigo negativo", 0, {}, ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because a friend's mark doesn't replace a waypoint already set
        // and a leftover would hide the next result.
        s.g.m->waypoint.reset();
        const size_t from = s.g.m->hud->lines.size();
        const int64_t money = s.g.m->money;
        s.n()._feat("Amigo", c.text);
        EXPECT_EQ(shown(s.g, "chat", from), std::vector<std::string>{c.chat}) << c.text;
        EXPECT_EQ(s.g.m->money - money, c.paid) << c.text;
        EXPECT_EQ(s.g.m->waypoint, c.waypoint) << c.text;
        std::vector<std::string> other = shown(s.g, "feed", from);
        for (const auto& b : shown(s.g, "big", from)) other.push_back(b);
        EXPECT_EQ(other, c.other.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.other}) << c.text;
    }
}

TEST(Feats, ALootShareReachesSeventyMetresAndIsHeldToTheLargestHeistPay) {
    Solo s;
    struct Case {
        int dx;
        int64_t pay;
        int64_t paid;
    };
    // The heist lies dx metres from the player along x: at 69 m it pays 15 % of 10,000 = 1,500, at
    // 71 m nothing. The claim of 1,000,000 pays 12,675, which is 15 % of 84,500, so that is the
    // most a claim is counted for.
    for (const Case& c : {Case{69, 10'000, 1'500}, Case{71, 10'000, 0}, Case{0, 1'000'000, 12'675}}) {
        const size_t from = s.g.m->hud->lines.size();
        const int64_t money = s.g.m->money, ganado = s.g.m->stat("ganado");
        s.n()._feat("Amigo", fmt::format("★ ha completado «Golpe» (+1 €) [g:{}:{}]", c.pay, s.here(c.dx)));
        EXPECT_EQ(s.g.m->money - money, c.paid) << c.dx;
        EXPECT_EQ(s.g.m->stat("ganado") - ganado, c.paid) << c.dx;
        if (c.paid > 0) {
            ASSERT_EQ(shown(s.g, "big", from).size(), 1u);
            EXPECT_EQ(s.g.m->hud->big_color, (eng::Color{0.5f, 1.0f, 0.6f}));
        } else {
            EXPECT_EQ(shown(s.g, "feed", from),
                      std::vector<std::string>{"Amigo ha dado un golpe (si estás cerca te llevas el 15 %)"});
        }
    }
}

TEST(Feats, AMapMarkLeavesAnOwnWaypointAloneAndStillShowsItsCard) {
    Solo s;
    const Vec3 mine(100, 0, 100);
    s.g.m->waypoint = mine;
    const size_t from = s.g.m->hud->lines.size();
    s.n()._feat("Amigo", "★ ha marcado un punto en el mapa [w:200:300]");
    EXPECT_EQ(s.g.m->waypoint, mine);
    EXPECT_EQ(shown(s.g, "feed", from), std::vector<std::string>{"Amigo ha marcado un punto en el mapa"});
}

TEST(Feats, OnlyADifferentVersionShowsTheLineAndTheMessage) {
    Solo s;
    size_t from = s.g.m->hud->lines.size();
    s.n()._feat("Amigo", std::string("★ usa la versión ") + vq::main::GAME_VERSION);
    EXPECT_EQ(s.g.m->hud->lines.size(), from);

    s.g.m->web_host = "ejemplo.test";
    // The second space before the number and the one behind it must be trimmed: both messages name
    // the version as plain 0.1.
    s.n()._feat("Amigo", "★ usa la versión  0.1 ");
    EXPECT_EQ(shown(s.g, "chat", from),
              std::vector<std::string>{fmt::format("Amigo tiene la versión 0.1 y tú la {}. El que la tenga más vieja que "
                                                   "la actualice en ejemplo.test",
                                                   vq::main::GAME_VERSION)});
    ASSERT_EQ(shown(s.g, "msg", from), std::vector<std::string>{"Amigo tiene otra versión (0.1)"});
    EXPECT_EQ(s.g.m->hud->lines.back().seconds, 4.0);
}

TEST(Feats, APlainFeatShowsAHundredAndTenCharactersInTheChatAndSeventyOnTheCard) {
    Solo s;
    const size_t from = s.g.m->hud->lines.size();
    // Both cuts count characters, not bytes: 110 ñ are 220 bytes. The newline and the console tag
    // come after the 150th ñ, so they fall off with the rest.
    s.n()._feat("Amigo", "★ " + repeat("ñ", 150) + "\n[servidor] x");
    EXPECT_EQ(shown(s.g, "chat", from), std::vector<std::string>{"★ Amigo " + repeat("ñ", 110)});
    EXPECT_EQ(shown(s.g, "feed", from), std::vector<std::string>{"Amigo " + repeat("ñ", 70)});
    EXPECT_EQ(s.g.m->hud->lines.back().color, vq::ui::GOLD);

    // Without a display nothing is shown, nor does anything break.
    vq::net bare;
    bare._feat("Amigo", "★ ha marcado un punto en el mapa [w:200:300]");
}

TEST(Feats, SentOnlineOnTheirOwnProcedureCutToAHundredAndTenAndNeverShownToTheSender) {
    Solo solo;
    const size_t before = solo.g.m->hud->lines.size();
    solo.n().send_feat("ha hecho algo");  // offline: nothing at all
    EXPECT_EQ(solo.g.m->hud->lines.size(), before);

    Hosted h;
    const size_t from = h.g.m->hud->lines.size();
    // announce puts the star in front, and the cut leaves 110 of the 130 é without counting the
    // star and its space.
    h.g.m->announce(repeat("é", 130));
    // The career layer's version ping on joining is a feat of its own.
    auto announced = [&] {
        std::vector<std::string> out;
        for (const auto& f : h.eva.feats)
            if (f.rfind("★ usa la versión ", 0) != 0) out.push_back(f);
        return out;
    };
    ASSERT_TRUE(frames_until(h.g, [&] {
        h.eva.link.poll();
        return !announced().empty();
    }));
    EXPECT_EQ(announced(), std::vector<std::string>{"★ " + repeat("é", 110)});
    for (const auto& l : shown(h.g, "chat", from)) EXPECT_EQ(l.find("é"), std::string::npos) << l;
    for (const auto& l : shown(h.g, "feed", from)) EXPECT_EQ(l.find("é"), std::string::npos) << l;
}

TEST(Feats, ARobberyNearItsRobberClosesTheSpotAndSharesAQuarterWithinFortyFiveMetres) {
    Hosted h;
    auto& spots = h.g.m->city->rob_spots;
    ASSERT_FALSE(spots.empty());
    const vq::RobSpot& s = spots[0];
    const Vec3 robber = s.pos + Vec3(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(h.stand(robber));
    // A claimed gain is held to one and a half times the spot's maximum before a quarter is
    // shared. A claim of 1,000 pays 250 unless that cap is lower; one of 1,000,000,000 pays most /
    // 4.
    const int64_t most = static_cast<int64_t>(1.5 * s.max);
    struct Case {
        float dx;      // local player from the robber
        int64_t gain;
        int64_t paid;
    };
    const Case cases[] = {{44, 1000, std::min<int64_t>(1000, most) / 4}, {46, 1000, 0}, {3, 0, 0},
                          {3, 1'000'000'000, most / 4}};
    for (const Case& c : cases) {
        // Opened again for each case, since the robbery of the case before has started the spot's
        // cooldown.
        spots[0].cooldown = 0.0;
        const size_t from = h.g.m->hud->lines.size();
        const int64_t money = h.g.m->money, ganado = h.g.m->stat("ganado");
        const Vec3 me = robber + Vec3(c.dx, 0.0f, 0.0f);
        h.eva.link.call("ev_rob", {0, c.gain});
        ASSERT_TRUE(h.chat_after(from, me)) << c.dx;
        EXPECT_EQ(shown(h.g, "chat", from), std::vector<std::string>{fmt::format("¡Eva ha atracado {}!", s.name)});
        // The spot closes for its full time whether or not a share is paid; the tolerance covers
        // what has run down since.
        EXPECT_NEAR(spots[0].cooldown, s.cd, 0.1);
        EXPECT_EQ(h.g.m->money - money, c.paid) << c.dx << " " << c.gain;
        EXPECT_EQ(h.g.m->stat("ganado") - ganado, c.paid);
        const auto msg = shown(h.g, "msg", from);
        if (c.paid > 0) {
            ASSERT_EQ(msg.size(), 1u);
            EXPECT_EQ(msg[0], fmt::format("Botín compartido con Eva: +{} €", vq::main::fmt(c.paid)));
            EXPECT_EQ(h.g.m->hud->lines.back().seconds, 3.0);
        } else {
            EXPECT_TRUE(msg.empty());
        }
    }
}

TEST(Feats, AHostileClientNeitherPaysItselfNorClosesSpotsFromAfar) {
    Hosted h;
    vq::player* p = h.g.m->player.get();
    const Vec3 me = p->global_position();
    const std::string here = fmt::format("{}:{}", static_cast<int>(me.x), static_cast<int>(me.z));
    const int64_t money = h.g.m->money;

    // A chat line dressed as a feat is chat, from right beside the player.
    ASSERT_TRUE(h.stand(me + Vec3(1.0f, 0.0f, 0.0f)));
    size_t from = h.g.m->hud->lines.size();
    // Read as a feat this text would be worth 12,675, but sent as ev_chat it must leave the money
    // alone.
    h.eva.link.call("ev_chat", {"★ ha completado «X» (+1 €) [g:84500:" + here + "]"});
    ASSERT_TRUE(h.chat_after(from, me));
    EXPECT_EQ(h.g.m->money, money);

    // A share claimed 500 m from where its sender stands.
    ASSERT_TRUE(h.stand(me + Vec3(500.0f, 0.0f, 0.0f)));
    from = h.g.m->hud->lines.size();
    // The tag names the player's own spot, so the heist itself is within reach. What rules the
    // share out is the sender's position, 500 m away.
    h.eva.link.call("ev_feat", {"★ ha completado «Lejos» (+1 €) [g:84500:" + here + "]"});
    ASSERT_TRUE(h.chat_after(from, me));
    EXPECT_EQ(shown(h.g, "chat", from), std::vector<std::string>{"★ Eva ha completado «Lejos» (+1 €)"});
    EXPECT_EQ(h.g.m->money, money);

    // From beside the player the same heist pays once, another heist again.
    ASSERT_TRUE(h.stand(me + Vec3(1.0f, 0.0f, 0.0f)));
    // The second Banco counts as a repeat, so three feats give two shares, 25,350 together. Its
    // chat line still appears, and that is what chat_after waits for.
    for (const char* heist : {"Banco", "Banco", "Joyería"}) {
        from = h.g.m->hud->lines.size();
        h.eva.link.call("ev_feat", {fmt::format("★ ha completado «{}» (+1 €) [g:1000000:{}]", heist, here)});
        ASSERT_TRUE(h.chat_after(from, me));
    }
    EXPECT_EQ(h.g.m->money, money + 2 * 12'675);

    // A robbery of a spot its sender stands far from leaves it open; so does an unknown spot.
    auto& spots = h.g.m->city->rob_spots;
    spots[0].cooldown = 0.0;
    ASSERT_TRUE(h.stand(spots[0].pos + Vec3(12.0f, 0.0f, 0.0f)));
    h.eva.link.call("ev_rob", {0, 1000});
    // The list's size is the first index past its end and -1 lies before its start; neither may be
    // used to reach a spot.
    h.eva.link.call("ev_rob", {static_cast<int>(spots.size()), 1000});
    h.eva.link.call("ev_rob", {-1, 1000});
    from = h.g.m->hud->lines.size();
    h.eva.link.call("ev_chat", {"fin"});  // arrives after the robberies
    ASSERT_TRUE(h.chat_after(from));
    EXPECT_EQ(spots[0].cooldown, 0.0);
    EXPECT_EQ(shown(h.g, "chat", from), std::vector<std::string>{"Eva: fin"});
    EXPECT_EQ(h.g.m->money, money + 2 * 12'675);
}

TEST(Feats, ADedicatedServerWritesFeatsOnOneConsoleLineEvenFromTheMuted) {
    int port = vqtest::free_port();
    Game g({"--servidor", vqtest::port_switch(port)});
    RawClient eva;
    ASSERT_TRUE(eva.connect(g, port));
    const int id = eva.link.id();
    // Muted before the feat is sent, so the printed line shows that muting doesn't keep feats out
    // of the console. The newline becomes a space, which stops the text from starting a console
    // line of its own with a server tag.
    g.m->net->muted.insert(id);
    eva.link.call("ev_feat", {"★ hola\n[servidor] x"}, eng::SERVER_PEER);
    ASSERT_TRUE(frames_until(g, [&] { return g.printed(fmt::format("[chat] {}: ★ hola [servidor] x", id)); }));
}
