/*
 * Checks which activity gives the game root its objective line and destination, and how the
 * beacon, the map waypoint and the GPS markers follow that choice. Most cases build a Chain, which
 * starts a solo game with the tutorial skipped and no errand, then plug Fixed activities into the
 * root's handles so that chosen sources speak. Line and destination are asked for separately and
 * may come from different sources. Some checks read the root straight after a change, while those
 * on the beacon step frames first. The new-player tips are timed by counting frames of a plain
 * game.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "activities/crew.h"
#include "activities/events.h"
#include "activities/jobs2.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/tutorial.h"
#include "career/territory.h"
#include "interface/bigmap.h"
#include "interface/hud.h"
#include "people/player.h"
#include "render/mesh_instance.h"
#include "render/material.h"
#include "root/game_fixture.h"
#include "ui/label.h"
#include "world/city.h"

using eng::Vec3;
using vqtest::Game;

namespace {

// An activity of the given kind that answers what the test tells it.
template <class Base>
class Fixed : public Base {
public:
    std::string line;
    std::optional<Vec3> dest;
    bool on = false;
    std::string text() const override { return line; }
    std::optional<Vec3> target() const override { return dest; }
    bool active() const override { return on; }
};

// Starts a random event where the events class lets a caller name one.
template <class E>
bool start_event(E& ev, const std::string& k) {
    // The requires test only works on a dependent type: in a template a missing or inaccessible
    // kind makes it false, while in a plain function it would not compile. The caller then skips
    // its event checks.
    if constexpr (requires { ev.kind = k; }) {
        ev.kind = k;
        return true;
    } else {
        return false;
    }
}

// A solo game in play with nothing to announce: each test adds the one source it wants to see win.
// The helpers read back the state the root ends up with.
struct Chain {
    Game g{std::vector<std::string>{}};
    vq::main* m = nullptr;
    Chain() {
        // An EXPECT, because the ASSERT macros return from the function and gtest does not allow
        // that in a constructor.
        EXPECT_EQ(g.m->start_game("solo", "", "Ana"), "");
        m = g.m;
        g.frames(2);
        // The tutorial leads a new game; these cases look at the chain below it.
        m->stats["tuto"] = vq::tutorial::SKIPPED;
        // A null job is the "no errand" state. Without it a random errand could supply the line or
        // destination a test expects to be empty.
        m->job = nullptr;
        m->hud->lines.clear();
    }
    // Puts a test activity where the root looks for one of that kind.
    template <class Base>
    Fixed<Base>* swap(eng::Weak<Base>& handle, std::string line = "", std::optional<Vec3> dest = std::nullopt) {
        // The new node becomes a child of the root, and only the handle is repointed, so the
        // activity it named before is not removed here. The on flag stays false unless the test
        // sets it.
        auto* f = m->make_child<Fixed<Base>>();
        f->main = m;
        f->line = std::move(line);
        f->dest = dest;
        handle = f;
        return f;
    }
    // The player standing still at a point of the ground.
    void stand(const Vec3& p) {
        // The height of p is dropped, so crossings and other ground points can be passed as they
        // are. Zero velocity keeps earlier motion from carrying the player off the spot.
        m->player->set_global_position({p.x, 0.5f, p.z});
        m->player->velocity = Vec3(0.0f);
    }
    // Counts exact matches instead of reporting presence, so a test can tell a message shown once
    // from one repeated every frame.
    int messages(const std::string& text) const {
        int n = 0;
        for (const auto& l : m->hud->lines) n += l.text == text ? 1 : 0;
        return n;
    }
    Vec3 desguace() const {
        for (const auto& p : m->city->pois)
            if (p.kind == "desguace") return p.pos;
        // The function returns a value, so it cannot use ASSERT; it records the failure and hands
        // back the origin to let the test end.
        ADD_FAILURE() << "no chop shop";
        return Vec3(0.0f);
    }
    // One redraw of the route now, with the markers shown.
    std::vector<Vec3> route() {
        // With the timer at zero even a step of 0 s redraws. Otherwise the call could leave the
        // markers of the previous redraw in place.
        m->gps_t = 0.0;
        m->_update_gps(0.0);
        std::vector<Vec3> out;
        // Keeps the order of the pool, which the tests below index as the order along the way from
        // the player.
        for (const auto& w : m->gps_nodes)
            if (w && w->visible()) out.push_back(w->global_position());
        return out;
    }
};

// Distance on the ground plane. Markers float at GPS_HEIGHT while crossings lie at y 0, so a full
// distance would include that gap.
float flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

TEST(ObjectiveChain, TheTutorialGivesWayToAMapWaypointButKeepsItsLine) {
    Chain c;
    auto* t = c.swap(c.m->tutorial, "Sube a un coche", Vec3(100, 0, 100));
    c.swap(c.m->jobs2, "Entrega la furgoneta", Vec3(300, 0, 300));
    // The tutorial outranks the vehicle job only while it is active. Once on goes back to false,
    // the same line and target are passed over.
    t->on = true;
    EXPECT_EQ(c.m->objective_text(), "Sube a un coche");
    EXPECT_EQ(c.m->job_target(), Vec3(100, 0, 100));
    // The waypoint takes over the destination but not the line, so from here text and target come
    // from two different sources.
    c.m->bigmap->set_waypoint(Vec3(420, 0, 40));
    EXPECT_EQ(c.m->job_target(), Vec3(420, 0, 40));
    EXPECT_EQ(c.m->objective_text(), "Sube a un coche");
    t->on = false;
    c.m->bigmap->set_waypoint(std::nullopt);
    EXPECT_EQ(c.m->objective_text(), "Entrega la furgoneta");
    EXPECT_EQ(c.m->job_target(), Vec3(300, 0, 300));
}

TEST(ObjectiveChain, AStoryLineGivesWayToAVehicleJobOrACrewMissionBesideIt) {
    struct Case {
        const char* story;
        const char* job;
        const char* crew;
        const char* want;
    };
    // Each row sets all three lines, with an empty one meaning that activity has nothing to say.
    // The story line shows in the second row only because both others are empty.
    const Case cases[] = {
        {"Habla con Rula", "Entrega la furgoneta", "", "Entrega la furgoneta"},
        {"Habla con Rula", "", "", "Habla con Rula"},
        {"Habla con Rula", "", "Protege a tu socio", "Protege a tu socio"},
        {"", "", "", ""},
    };
    for (const Case& k : cases) {
        // A fresh game for each row, so no activity plugged in by an earlier row can answer.
        Chain c;
        c.swap(c.m->story2, k.story);
        c.swap(c.m->jobs2, k.job);
        c.swap(c.m->crew, k.crew);
        EXPECT_EQ(c.m->objective_text(), k.want) << k.story << " / " << k.job << " / " << k.crew;
    }
    // The later story lines follow the same rule, after the first.
    Chain c;
    // The third story is plugged in first and shows while alone; adding the second story then
    // hides it, so the order of plugging in does not decide.
    c.swap(c.m->story3, "Busca a Pelayo");
    EXPECT_EQ(c.m->objective_text(), "Busca a Pelayo");
    c.swap(c.m->story2, "Habla con Rula");
    EXPECT_EQ(c.m->objective_text(), "Habla con Rula");
}

TEST(ObjectiveChain, ADistrictAttackSilencesARunningEvent) {
    Chain c;
    // The errand gives the chain a known bottom: this is the line that must appear if the attack
    // yields none.
    c.m->job = {{"type", "car"}, {"bonus", 900}, {"text", "Lleva un coche robado al desguace"}};
    vq::events* ev = c.m->events.get();
    const bool running = start_event(*ev, "blindado");
    if (running) {
        EXPECT_EQ(c.m->objective_text(), ev->objective());
    }
    // Zone index 0 with 41.7 s left. The line shows 41 s, so the time is cut to whole seconds, not
    // rounded to 42.
    c.m->terr->attack = vq::TerritoryAttack{0, 41.7};
    // A zone the district table lacks gives no defence line: the chain goes on down.
    if (vq::territory::ZONES.empty()) {
        EXPECT_EQ(c.m->objective_text(), "Encargo: Lleva un coche robado al desguace (+900 €)");
    } else {
        EXPECT_EQ(c.m->objective_text(), "¡DEFIENDE EL PUERTO! · 41 s");
        EXPECT_EQ(c.m->job_target(), c.m->terr->walls[0].pos);
    }
    if (running) {
        EXPECT_NE(c.m->objective_text(), ev->objective());
    }
    // The name is upper-cased with its accented letters, ó becoming Ó, which a byte-wise
    // conversion in the C locale would leave alone. A negative or NaN time shows as 0 s.
    EXPECT_EQ(vq::main::defence_line("Distrito Neón", 41.7), "¡DEFIENDE DISTRITO NEÓN! · 41 s");
    EXPECT_EQ(vq::main::defence_line("El Puerto", -3.0), "¡DEFIENDE EL PUERTO! · 0 s");
    EXPECT_EQ(vq::main::defence_line("El Puerto", std::nan("")), "¡DEFIENDE EL PUERTO! · 0 s");
}

TEST(ObjectiveChain, TheErrandIsTheLastLineAndDestination) {
    Chain c;
    const auto& spots = c.m->city->rob_spots;
    // The first row uses index 3, so the city must have at least four spots or the table itself
    // would read past the end.
    ASSERT_GT(spots.size(), 3u);
    struct Case {
        nlohmann::json job;
        std::optional<Vec3> want;
        std::string line;
    };
    // A spot index one past the end, a negative one and one stored as a string all lose the
    // destination but keep the line. A missing or empty text shows as a dash, and the bonus gets a
    // dot for thousands, as in 1.234.
    const std::vector<Case> cases = {
        {{{"type", "rob"}, {"spot", 3}, {"bonus", 1234}, {"text", "Atraca X"}}, spots[3].pos,
         "Encargo: Atraca X (+1.234 €)"},
        {{{"type", "rob"}, {"spot", spots.size()}, {"bonus", 500}, {"text", "Atraca Y"}}, std::nullopt,
         "Encargo: Atraca Y (+500 €)"},
        {{{"type", "rob"}, {"spot", -1}, {"bonus", 500}}, std::nullopt, "Encargo: - (+500 €)"},
        {{{"type", "rob"}, {"spot", "3"}, {"bonus", 500}, {"text", ""}}, std::nullopt, "Encargo: - (+500 €)"},
        {{{"type", "car"}, {"bonus", 900}, {"text", "Lleva un coche robado al desguace"}}, c.desguace(),
         "Encargo: Lleva un coche robado al desguace (+900 €)"},
        {nullptr, std::nullopt, ""},
    };
    for (const Case& k : cases) {
        c.m->job = k.job;
        EXPECT_EQ(c.m->job_target(), k.want) << k.job.dump();
        EXPECT_EQ(c.m->objective_text(), k.line) << k.job.dump();
    }
    // Anything running comes first.
    c.m->job = cases[0].job;
    // The on flag is left false here: a non-empty line and a set destination are enough for the
    // side activity to win over a valid errand.
    c.swap(c.m->side, "Gana el combate", Vec3(50, 0, 60));
    EXPECT_EQ(c.m->objective_text(), "Gana el combate");
    EXPECT_EQ(c.m->job_target(), Vec3(50, 0, 60));
}

TEST(TargetBeacon, IsHiddenWithoutADestinationAndStandsOnIt) {
    Chain c;
    c.g.frames(1);
    EXPECT_EQ(c.m->objective_text(), "");
    ASSERT_TRUE(c.m->beacon);
    EXPECT_FALSE(c.m->beacon->visible());
    c.m->job = {{"type", "car"}, {"bonus", 900}, {"text", "Lleva un coche robado al desguace"}};
    // The beacon is moved and shown during a frame, so each change of job needs one step before it
    // can be checked.
    c.g.frames(1);
    EXPECT_TRUE(c.m->beacon->visible());
    EXPECT_EQ(c.m->beacon->global_position(), c.desguace());
    c.m->job = nullptr;
    c.g.frames(1);
    EXPECT_FALSE(c.m->beacon->visible());
}

TEST(TargetBeacon, IsAClearColumnForTheEyeAndAGlowingBlipForTheMaps) {
    Chain c;
    auto* column = dynamic_cast<eng::MeshInstance3D*>(c.m->beacon->find_child("Column"));
    auto* blip = dynamic_cast<eng::MeshInstance3D*>(c.m->beacon->find_child("Blip"));
    ASSERT_NE(column, nullptr);
    ASSERT_NE(blip, nullptr);
    // The layers are bit masks: 1 is the first layer and 2 the second. The column and the blip
    // share no bit, so a camera that draws just one of these layers sees just one of them.
    EXPECT_EQ(column->layers, 1u);
    EXPECT_FALSE(column->cast_shadow);
    EXPECT_EQ(column->position(), Vec3(0, 30, 0));
    auto* cm = dynamic_cast<eng::StandardMaterial*>(column->material_override.get());
    ASSERT_NE(cm, nullptr);
    EXPECT_TRUE(cm->transparent);
    EXPECT_TRUE(cm->unshaded);
    EXPECT_FLOAT_EQ(cm->albedo_color.a, 0.22f);
    EXPECT_EQ(blip->layers, 2u);  // the map layer alone
    EXPECT_FALSE(blip->cast_shadow);
    // The picture test looks for the white blip at 93 m above the goal, so a change of this height
    // has to be made there too.
    EXPECT_EQ(blip->position(), Vec3(0, 93, 0));
    auto* bm = dynamic_cast<eng::StandardMaterial*>(blip->material_override.get());
    ASSERT_NE(bm, nullptr);
    EXPECT_TRUE(bm->emission_enabled);
    EXPECT_FLOAT_EQ(bm->emission_energy, 3.0f);
}

TEST(MapWaypoint, ReachingItSaysSoOnceAndTheBeaconMovesOnInTheSameFrame) {
    for (float off : {13.0f, 15.0f}) {
        Chain c;
        c.m->job = {{"type", "car"}, {"bonus", 900}, {"text", "Lleva un coche robado al desguace"}};
        const Vec3 at = c.m->player->global_position();
        const Vec3 mark(at.x + off, 0.0f, at.z);
        c.m->bigmap->set_waypoint(mark);
        // Drops whatever setting the mark may have written, so messages() counts only what the
        // next frames add.
        c.m->hud->lines.clear();
        c.g.frames(1);
        // The branch compares with the constant itself, so a changed range sends an offset to the
        // other set of checks instead of breaking the expected values.
        if (off < vq::main::ARRIVE_RANGE) {
            EXPECT_FALSE(c.m->waypoint.has_value());
            EXPECT_FALSE(c.m->bigmap->dest_mark->visible());
            // The mark must be cleared before the beacon is placed, or the beacon would stand on
            // the reached mark for one more frame.
            EXPECT_EQ(c.m->beacon->global_position(), c.desguace());
            EXPECT_EQ(c.messages("Has llegado a tu destino"), 1);
            // The player stays where the mark was, so a message tied to the distance alone would
            // repeat here.
            c.g.frames(30);
            EXPECT_EQ(c.messages("Has llegado a tu destino"), 1);
            for (const auto& l : c.m->hud->lines)
                if (l.text == "Has llegado a tu destino") {
                    EXPECT_EQ(l.kind, "msg");
                    EXPECT_DOUBLE_EQ(l.seconds, 2.0);
                }
        } else {
            EXPECT_EQ(c.m->waypoint, mark);
            EXPECT_EQ(c.m->beacon->global_position(), mark);
            EXPECT_EQ(c.messages("Has llegado a tu destino"), 0);
        }
    }
}

TEST(NewPlayerTips, SixChatLinesArriveNineSecondsApartFromSixOn) {
    Game g({});
    ASSERT_EQ(g.m->start_game("solo", "", "Ana"), "");
    // Looks only at chat lines that begin with the tip prefix, so other messages do not disturb
    // the count.
    auto tips = [&] {
        std::vector<std::string> out;
        for (const auto& l : g.m->hud->lines)
            if (l.kind == "chat" && l.text.rfind("Consejo: ", 0) == 0) out.push_back(l.text);
        return out;
    };
    // At 60 frames a second the six tips fall at 6, 15, 24, 33, 42 and 51 s. The steps below stop
    // just before or after these times: 350 frames make 5.83 s, 370 make 6.17 s and 3110 make
    // 51.83 s.
    g.frames(5 * 60 + 50);  // 5.83 s
    EXPECT_TRUE(tips().empty());
    g.frames(20);  // 6.17 s
    ASSERT_EQ(tips().size(), 1u);
    EXPECT_EQ(tips()[0], "Consejo: los puntos amarillos del minimapa son tiendas que puedes atracar (mantén E).");
    g.frames(8 * 60 + 40);  // 14.83 s
    EXPECT_EQ(tips().size(), 1u);
    g.frames(37 * 60);  // 51.83 s
    const auto all = tips();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[1], "Consejo: la columna azul es tu encargo. Cúmplelo para cobrar un extra.");
    EXPECT_EQ(all[4], "Consejo: pulsa M para ver el mapa de la ciudad y Esc para la pausa.");
    EXPECT_EQ(all[5],
              "Consejo: en la ARMERÍA (gris) compras armas y chaleco. Clic izq. dispara, clic der. apunta, X "
              "cambia, R recarga.");
    // Another 30 s shows that the list neither grows nor starts over.
    g.frames(60 * 30);
    EXPECT_EQ(tips().size(), 6u);
}

TEST(NewPlayerTips, WithoutADisplayTheyAddNothingAndBreakNothing) {
    Game g({});
    // No game has been started, so the hud handle is empty when the tips are set going. The 55 s
    // that follow run past the last tip's time.
    ASSERT_FALSE(g.m->hud);
    g.m->_tutorial();
    EXPECT_EQ(g.frames(60 * 55), 60 * 55);
}

TEST(GpsRoute, HasSeventyHiddenMapMarkersSharingOneMeshAndMaterial) {
    Chain c;
    ASSERT_EQ(c.m->gps_nodes.size(), vq::main::GPS_MARKERS);
    const eng::MeshInstance3D* first = nullptr;
    for (const auto& w : c.m->gps_nodes) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(w.get());
        ASSERT_NE(mi, nullptr);
        EXPECT_EQ(mi->layers, 2u);
        EXPECT_FALSE(mi->cast_shadow);
        EXPECT_EQ(mi->parent(), c.m);
        if (!first) first = mi;
        // One mesh and one material serve the whole pool, so a change made through one marker
        // shows on all of them.
        EXPECT_EQ(mi->mesh, first->mesh);
        EXPECT_EQ(mi->material_override, first->material_override);
    }
    EXPECT_TRUE(c.route().empty());  // no errand
    EXPECT_EQ(c.m->gps_visible_count(), 0);
    auto* mat = dynamic_cast<const eng::StandardMaterial*>(first->material_override.get());
    ASSERT_NE(mat, nullptr);
    EXPECT_TRUE(mat->unshaded);
    EXPECT_FLOAT_EQ(mat->emission_energy, 2.0f);
}

TEST(GpsRoute, ClearsWithinARedrawOnceTheDestinationIsGone) {
    Chain c;
    c.stand(vq::city::intersection({3, 3}));
    c.m->job = {{"type", "car"}, {"bonus", 900}};
    EXPECT_GT(c.route().size(), 0u);
    c.m->job = nullptr;
    // Steps frames instead of calling route(), which forces the timer: the game has to reach the
    // redraw by itself within this time.
    c.g.frames(25);  // 0.42 s
    EXPECT_EQ(c.m->gps_visible_count(), 0);
}

TEST(GpsRoute, FollowsTheCrossingsThenTheLastLegToTheGoal) {
    Chain c;
    const Vec3 cross = vq::city::intersection({3, 3});  // (217, 0, 217)
    c.stand(cross);
    // A leg this short gets no marker at all, so an empty route does not always mean that there is
    // no destination.
    auto* s = c.swap(c.m->side, "", cross + Vec3(6, 0, 0));
    EXPECT_TRUE(c.route().empty()) << "a 6 m leg";

    // The goal is at x 317 and the next crossing at 287. Each leg spaces its markers evenly,
    // starting half a gap in: 70 m with 8 markers gives gaps of 8.75 m, and 30 m with 3 gives 292,
    // 302 and 312.
    s->dest = cross + Vec3(100, 0, 0);
    const auto marks = c.route();
    ASSERT_EQ(marks.size(), 11u);
    // 8 on the 70 m to the next crossing, 3 on the last 30 m.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(marks[i].x, 217.0f + 70.0f * (i + 0.5f) / 8.0f, 1e-3f) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(marks[8 + i].x, 292.0f + 10.0f * i, 1e-3f) << i;
    for (const Vec3& p : marks) {
        EXPECT_FLOAT_EQ(p.z, 217.0f);
        EXPECT_FLOAT_EQ(p.y, vq::main::GPS_HEIGHT);
    }
    EXPECT_EQ(c.m->gps_visible_count(), 11);
}

TEST(GpsRoute, AGoalInsideABlockEndsWithAStraightLeg) {
    Chain c;
    c.stand(vq::city::intersection({3, 3}));
    const Vec3 goal(240, 0, 260);  // inside block (3, 3)
    c.swap(c.m->side, "", goal);
    const auto pts = vq::main::gps_route(c.m->player->global_position(), goal);
    // Player, crossing (3, 4) at (217, 0, 287), then the goal. The last leg is about 35.5 m long
    // and carries the 4 markers counted below.
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[1], vq::city::intersection({3, 4}));
    const auto marks = c.route();
    ASSERT_EQ(marks.size(), 12u);  // 8 down the road, 4 across
    for (size_t i = 8; i < marks.size(); ++i) {
        const Vec3 a = pts[1], p = marks[i];
        EXPECT_GT(p.x, 217.5f);
        EXPECT_LT(p.x, 240.0f);
        // This cross product is zero when the marker lies on the line from the crossing to the
        // goal. Over a 35.5 m leg, 0.05 allows about 1.4 mm to the side.
        EXPECT_NEAR((p.x - a.x) * (goal.z - a.z) - (p.z - a.z) * (goal.x - a.x), 0.0f, 0.05f) << i;
    }
}

TEST(GpsRoute, ALongRouteShowsTheSeventyMarkersNearestThePlayer) {
    Chain c;
    const Vec3 start = vq::city::intersection({0, 0});
    const Vec3 goal = vq::city::intersection({8, 8});
    c.stand(start);
    c.swap(c.m->side, "", goal);
    const auto marks = c.route();
    // The way is 16 blocks of 70 m, 1120 m in all, which at 8.75 m a marker would need 128. The
    // pool runs out after about 612 m, inside the 634 m that the bound below allows.
    ASSERT_EQ(marks.size(), vq::main::GPS_MARKERS);
    EXPECT_NEAR(flat(marks.front(), start), 4.375f, 1e-3f);
    // The far half of the way has none.
    for (const Vec3& p : marks) EXPECT_LT(flat(p, start), flat(start, goal) * 0.8f);
    // Repeated redraws must reuse the pool; creating markers on each one would show in the child
    // count.
    for (int i = 0; i < 5; ++i) c.route();
    int markers = 0;
    for (const auto& ch : c.m->children()) markers += ch->name() == "GpsMarker" ? 1 : 0;
    EXPECT_EQ(markers, static_cast<int>(vq::main::GPS_MARKERS));
    EXPECT_EQ(c.m->gps_nodes.size(), vq::main::GPS_MARKERS);
}

TEST(GpsRoute, AFarOrBrokenMarkStaysWithinThePoolAndDrawsNoRouteWhenNotANumber) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    // These marks are finite but huge, and squaring the largest float overflows to infinity. The
    // route must be capped at GPS_HOPS and still give finite markers near the player.
    for (const Vec3 mark : {Vec3(1e7f, 0, -1e7f), Vec3(big, 0, big), Vec3(-big, big, 3e5f)}) {
        Chain c;
        c.stand(vq::city::intersection({4, 4}));
        c.m->waypoint = mark;  // as a friend's map mark sets it
        const auto pts = vq::main::gps_route(c.m->player->global_position(), mark);
        EXPECT_LE(pts.size(), static_cast<size_t>(vq::main::GPS_HOPS) + 2);
        const auto marks = c.route();
        EXPECT_LE(marks.size(), vq::main::GPS_MARKERS);
        EXPECT_GT(marks.size(), 0u);
        for (const Vec3& p : marks) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << p.x << " " << p.z;
    }
    for (const Vec3 mark : {Vec3(nan, 0, 10), Vec3(10, 0, inf), Vec3(-inf, nan, 0)}) {
        Chain c;
        // A valid errand lies below the broken mark. The route and beacon stay hidden all the
        // same: the mark still holds the destination, and the chain does not fall through to the
        // errand.
        c.m->job = {{"type", "car"}, {"bonus", 900}};
        c.m->waypoint = mark;
        EXPECT_TRUE(vq::main::gps_route(c.m->player->global_position(), mark).empty());
        EXPECT_TRUE(c.route().empty());
        c.g.frames(1);
        EXPECT_FALSE(c.m->beacon->visible());
    }
}
