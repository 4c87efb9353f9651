/*
 * Plays the big city map inside a running game. MapGame starts the game, hangs a recording node on
 * the tree root and turns key presses, wheel turns, clicks and touches into queued events, each
 * followed by a frame, so a test can look at the result as soon as the helper returns. Input the
 * map takes never reaches the recording node, and input it lets through does, which is how the
 * tests tell the two apart. Places are given in three systems: screen points, view points of
 * 0..760 px, and world metres on the x and z axes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_player.h"
#include "career/territory.h"
#include "core/scene_tree.h"
#include "interface/bigmap.h"
#include "interface/hud.h"
#include "interface/menu.h"
#include "interface/touch.h"
#include "people/player.h"
#include "render/camera.h"
#include "render/render_target.h"
#include "root/game_fixture.h"
#include "sound/sfx.h"
#include "ui/gui.h"
#include "ui/label.h"
#include "world/city.h"

using vqtest::Game;

namespace {

// Whatever reaches the game behind every screen.
struct Behind : eng::Node {
    Behind() : eng::Node("Behind") { set_process_unhandled_input(true); }
    std::vector<eng::InputEventType> seen;
    void _unhandled_input(const eng::InputEvent& ev) override { seen.push_back(ev.type); }
};

// The raw pointers only borrow from the running game and its tree, so they hold no longer than g
// does.
struct MapGame {
    Game g{{}};
    vq::bigmap* map = nullptr;
    Behind* behind = nullptr;
    explicit MapGame(const std::string& mode = "solo") {
        // The port has to be in place before start_game, which does the hosting; a free one keeps
        // a host test from meeting a port already in use.
        if (mode == "host") g.m->net->PORT = vqtest::free_port();
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // failed start is reported here and the test body still runs.
        EXPECT_EQ(g.m->start_game(mode, "", "Ana"), "");
        // Play started from here, not from the start menu: it leaves the screen as its own start would.
        if (auto* mn = g.m->menu.get()) mn->visible = false;
        map = g.m->bigmap.get();
        behind = g.tree.root()->make_child<Behind>();
        // Some marks, such as the career layer's, are added only at the end of the first frame,
        // and the label test counts on finding them.
        g.frames(1);
    }
    // The key toggles, so this may be called only while the map is closed; on an open map it would
    // close it and fail the check.
    void open() {
        g.tap('m');
        EXPECT_TRUE(map->is_open());
    }
    // Runs exactly one frame per notch, which is why a test can catch the shown zoom part of the
    // way to the asked one.
    void wheel(float dir) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::MouseWheel;
        ev.wheel = dir;
        g.pending.push_back(ev);
        g.frames(1);
    }
    // Sends the press alone, without a release, so a click that passes the map leaves a single
    // entry in Behind::seen.
    void click(eng::Vec2 at) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::MouseButton;
        ev.button = 1;
        ev.pressed = true;
        ev.position = at;
        g.pending.push_back(ev);
        g.frames(1);
    }
    void touch(eng::Vec2 at) {
        eng::InputEvent ev;
        ev.type = eng::InputEventType::TouchPress;
        ev.pressed = true;
        ev.position = at;
        g.pending.push_back(ev);
        g.frames(1);
    }
    // The screen point of a point of the view (0..760 on both axes).
    eng::Vec2 on_view(eng::Vec2 local) const {
        // The third component of 1 makes the matrix apply its translation too. Points outside
        // 0..760 are allowed and give screen points on the dim around the square.
        return eng::Vec2(map->view->global_transform() * eng::Vec3(local, 1.0f));
    }
    // Moves the player only; the map follows in a later frame, and only while it is open, so run a
    // frame before reading the camera or the marker.
    void stand(eng::Vec3 p) { g.m->player->set_global_position(p); }
    size_t banners() const {
        size_t n = 0;
        for (const auto& l : g.m->hud->lines) n += l.text == vq::bigmap::WAYPOINT_TEXT ? 1 : 0;
        return n;
    }
    // One-shots of a sound now playing (or just refused) at a volume.
    size_t voices(const std::string& name, float db) const {
        // The volume is compared exactly, so pass the same literal the map plays at. A name
        // without a stream gives 0, the same answer as a sound that is not playing.
        size_t n = 0;
        auto it = g.m->sfx->streams.find(name);
        for (const auto& c : g.m->sfx->children())
            if (auto* p = dynamic_cast<eng::AudioPlayer*>(c.get()))
                n += it != g.m->sfx->streams.end() && p->stream() == it->second && p->volume_db() == db ? 1 : 0;
        return n;
    }
};

void expect_vec(eng::Vec3 a, eng::Vec3 b, const std::string& what, float tol = 0.01f) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace

TEST(BigMap, IsAHiddenLayerTwelveOverTheMapLayerDrawnOnlyWhileOpen) {
    MapGame t;
    ASSERT_TRUE(t.map);
    EXPECT_EQ(t.map->layer, 12);
    EXPECT_FALSE(t.map->is_open());
    EXPECT_EQ(t.map->target->update, eng::TargetUpdate::Disabled);
    eng::Camera3D* cam = t.map->cam.get();
    EXPECT_EQ(cam->projection, eng::Projection::Orthogonal);
    EXPECT_EQ(cam->cull_mask, 1u << 1);
    // The camera hangs 300 m up, so the ground lies well inside this range.
    EXPECT_FLOAT_EQ(cam->far, 500.0f);
    EXPECT_EQ(t.map->target->camera(), cam);
    EXPECT_EQ(t.map->target->size(), glm::ivec2(760, 760));
    t.open();
    EXPECT_EQ(t.map->target->update, eng::TargetUpdate::Always);
    EXPECT_FLOAT_EQ(cam->global_position().y, 300.0f);
    // Straight down, world -z at the top of the picture.
    const eng::Vec2 vp(760.0f);
    // A point on the ground 10 m north of the centre. With 584 m across 760 px that is about 13
    // px, so it lands near y = 367, above the middle at 380.
    eng::Vec2 north = cam->unproject_position(cam->global_position() + eng::Vec3(0, -300, -10), vp);
    EXPECT_NEAR(north.x, 380.0f, 0.5f);
    EXPECT_LT(north.y, 380.0f);
    t.g.tap('m');
    EXPECT_FALSE(t.map->is_open());
    EXPECT_EQ(t.map->target->update, eng::TargetUpdate::Disabled);
}

TEST(BigMap, MapPointsAndWorldPointsAreInverses) {
    MapGame t;
    EXPECT_FLOAT_EQ(t.map->side(), 584.0f);
    EXPECT_FLOAT_EQ(t.map->corner(), -5.0f);
    struct Case {
        eng::Vec2 m;
        eng::Vec3 w;
    };
    // One pixel is 584 / 760 = 0.768 m, so 380 px is 292 m, and with the corner at -5 that gives
    // 287. The last case has different x and z, so swapped axes would show.
    for (const Case& c : {Case{{0, 0}, {-5, 0, -5}}, Case{{380, 380}, {287, 0, 287}}, Case{{760, 760}, {579, 0, 579}},
                          Case{{760, 0}, {579, 0, -5}}}) {
        expect_vec(t.map->map_to_world(c.m), c.w, "map to world");
        eng::Vec2 back = t.map->world_to_map(c.w);
        EXPECT_NEAR(back.x, c.m.x, 1e-3);
        EXPECT_NEAR(back.y, c.m.y, 1e-3);
    }
}

TEST(BigMap, ZoomOneShowsTheWholeCityWithoutFollowingThePlayer) {
    MapGame t;
    t.open();
    // Two places far apart: a camera that followed the player at all would miss the middle in at
    // least one of them.
    for (eng::Vec3 p : {eng::Vec3(77, 0, 217), eng::Vec3(497, 0, 7)}) {
        t.stand(p);
        t.g.frames(2);
        EXPECT_FLOAT_EQ(t.map->cam->size, 584.0f);
        expect_vec(t.map->cam->global_position(), {287, 300, 287}, "camera over the middle");
        // At zoom one the content is neither scaled nor shifted, so a view point and a map point
        // are the same numbers.
        EXPECT_FLOAT_EQ(t.map->content->scale().x, 1.0f);
        EXPECT_FLOAT_EQ(t.map->content->position().x, 0.0f);
        EXPECT_FLOAT_EQ(t.map->content->position().y, 0.0f);
    }
}

TEST(BigMap, ZoomFourShowsAQuarterCentredOnThePlayerExceptNearTheEdges) {
    MapGame t;
    t.open();
    // Setting both the shown and the asked zoom skips the easing, so the size below is exactly 584
    // / 4 = 146 m.
    t.map->zoom = t.map->zoom_t = 4.0;
    struct Case {
        eng::Vec3 player, centre;
    };
    // half a quarter of 584 m is 73 m: the centre stays within 68 .. 506 m.
    // The points lie on streets, where nothing pushes the player aside.
    for (const Case& c : {Case{{77, 0, 217}, {77, 0, 217}}, Case{{7, 0, 567}, {68, 0, 506}},
                          Case{{567, 0, 7}, {506, 0, 68}}}) {
        t.stand(c.player);
        t.g.frames(2);
        EXPECT_FLOAT_EQ(t.map->cam->size, 146.0f);
        expect_vec(t.map->centre, c.centre, "centre");
        expect_vec(t.map->cam->global_position(), c.centre + eng::Vec3(0, 300, 0), "camera");
        // The content puts the centre's map point at the middle of the view.
        eng::Vec2 mid(t.map->content->global_transform() * eng::Vec3(t.map->world_to_map(c.centre), 1.0f));
        eng::Vec2 view_mid = t.on_view({380, 380});
        EXPECT_NEAR(mid.x, view_mid.x, 0.5f);
        EXPECT_NEAR(mid.y, view_mid.y, 0.5f);
    }
}

TEST(BigMap, TheWheelZoomsBetweenOneAndFourAndIsTaken) {
    MapGame t;
    t.wheel(1.0f);  // closed: nothing
    EXPECT_DOUBLE_EQ(t.map->zoom_t, 1.0);
    t.open();
    t.behind->seen.clear();
    double want = 1.0;
    // Six notches reach 1.25^6 = 3.81, the seventh would give 4.77 and is cut to 4, and the eighth
    // shows that the limit holds.
    for (int i = 0; i < 8; ++i) {
        t.wheel(1.0f);
        want = std::min(4.0, want * 1.25);
        EXPECT_DOUBLE_EQ(t.map->zoom_t, want) << i;
    }
    EXPECT_DOUBLE_EQ(t.map->zoom_t, 4.0);
    t.map->zoom = t.map->zoom_t = 1.0;
    // One notch down from 1 would be 0.8, and the lower limit keeps it at 1.
    t.wheel(-1.0f);
    EXPECT_DOUBLE_EQ(t.map->zoom_t, 1.0);
    EXPECT_TRUE(t.behind->seen.empty());
    // The shown zoom eases toward the asked one, and both stay between openings.
    t.wheel(1.0f);
    EXPECT_GT(t.map->zoom, 1.0);
    EXPECT_LT(t.map->zoom, 1.25);
    t.g.frames(120);
    EXPECT_NEAR(t.map->zoom, 1.25, 1e-6);
    t.g.tap('m');
    t.open();
    EXPECT_NEAR(t.map->zoom, 1.25, 1e-6);
    EXPECT_DOUBLE_EQ(t.map->zoom_t, 1.25);
}

TEST(BigMap, ATapAtTheMiddleSetsTheCityMiddleAndATapOnTheDimReachesTheGame) {
    MapGame t;
    t.open();
    // Emptied after opening, so that only what the taps below let through is counted.
    t.behind->seen.clear();
    t.click(t.on_view({380, 380}));
    ASSERT_TRUE(t.g.m->waypoint);
    expect_vec(*t.g.m->waypoint, {287, 0, 287}, "middle");
    EXPECT_EQ(t.banners(), 1u);
    EXPECT_TRUE(t.map->dest_mark->visible());
    EXPECT_TRUE(t.behind->seen.empty());

    // On the dim beside the square.
    t.g.m->waypoint.reset();
    // 12 px beyond the left and the right edge of the square. Each point gets a click and then a
    // touch, which gives the order of the four events expected below.
    for (eng::Vec2 at : {t.on_view({-12, 380}), t.on_view({772, 100})}) {
        t.click(at);
        t.touch(at);
    }
    EXPECT_FALSE(t.g.m->waypoint);
    EXPECT_EQ(t.behind->seen, (std::vector<eng::InputEventType>{
                                  eng::InputEventType::MouseButton, eng::InputEventType::TouchPress,
                                  eng::InputEventType::MouseButton, eng::InputEventType::TouchPress}));

    // A touch inside sets it too; the right button does not.
    t.touch(t.on_view({0.5f, 759.5f}));
    ASSERT_TRUE(t.g.m->waypoint);
    EXPECT_NEAR(t.g.m->waypoint->x, -5.0f, 0.5f);
    EXPECT_NEAR(t.g.m->waypoint->z, 579.0f, 0.5f);
    t.g.m->waypoint.reset();
    eng::InputEvent right;
    right.type = eng::InputEventType::MouseButton;
    right.button = 3;
    right.pressed = true;
    right.position = t.on_view({380, 380});
    t.g.pending.push_back(right);
    t.g.frames(1);
    EXPECT_FALSE(t.g.m->waypoint);
}

TEST(BigMap, AtZoomATapFindsTheWorldPointThroughTheContentsPlacement) {
    MapGame t;
    // Placed before the map opens and well away from its edges, so at zoom four the view is
    // centred on the player and not held back by the limits.
    t.stand({77, 0, 217});
    t.open();
    t.map->zoom = t.map->zoom_t = 4.0;
    t.g.frames(2);
    // 190 px right of the middle is a quarter of the 146 m shown.
    t.click(t.on_view({570, 380}));
    ASSERT_TRUE(t.g.m->waypoint);
    expect_vec(*t.g.m->waypoint, {113.5f, 0, 217}, "east of the player", 0.5f);
    t.click(t.on_view({190, 380}));
    ASSERT_TRUE(t.g.m->waypoint);
    expect_vec(*t.g.m->waypoint, {40.5f, 0, 217}, "west of the player", 0.5f);
    // A mark under the player is reached in the frame it is set.
    t.click(t.on_view({380, 380}));
    EXPECT_FALSE(t.g.m->waypoint);
    EXPECT_EQ(t.g.m->hud->lines.back().text, "Has llegado a tu destino");
}

TEST(BigMap, WithTheMapClosedTapsReachTheGameAndSetNothing) {
    MapGame t;
    t.click(t.on_view({380, 380}));
    t.touch(t.on_view({380, 380}));
    EXPECT_FALSE(t.g.m->waypoint);
    EXPECT_EQ(t.behind->seen.size(), 2u);
}

TEST(BigMap, SetWaypointShowsTheMarkWithBannerAndSoundAndNoneHidesItSilently) {
    MapGame t;
    // The mark does not exist until the first set_waypoint call, so dest_mark must not be used
    // before one.
    EXPECT_FALSE(t.map->dest_mark);
    t.map->set_waypoint(std::nullopt);
    ASSERT_TRUE(t.map->dest_mark);  // made on the first call
    EXPECT_FALSE(t.map->dest_mark->visible());
    EXPECT_EQ(t.banners(), 0u);
    EXPECT_EQ(t.voices("checkpoint", -8.0f), 0u);

    t.map->set_waypoint(eng::Vec3(287, 0, 287));
    EXPECT_TRUE(t.map->dest_mark->visible());
    EXPECT_EQ(t.map->dest_mark->text(), "✚ DESTINO");
    // The label is placed by its corner, 36 px left of and 10 px above the map point, so that its
    // text sits around it.
    EXPECT_FLOAT_EQ(t.map->dest_mark->position().x, 380.0f - 36.0f);
    EXPECT_FLOAT_EQ(t.map->dest_mark->position().y, 380.0f - 10.0f);
    EXPECT_EQ(t.banners(), 1u);
    const auto& last = t.g.m->hud->lines.back();
    EXPECT_DOUBLE_EQ(last.seconds, 2.5);
    EXPECT_FLOAT_EQ(last.color.g, 0.5f);
    EXPECT_EQ(t.voices("checkpoint", -8.0f), 1u);

    t.g.frames(2);
    // Counted after the frames, because lines may come and go while they run; from here on only
    // the call below could change the number.
    size_t before = t.g.m->hud->lines.size();
    t.map->set_waypoint(std::nullopt);
    EXPECT_FALSE(t.g.m->waypoint);
    EXPECT_FALSE(t.map->dest_mark->visible());
    EXPECT_EQ(t.g.m->hud->lines.size(), before);
    EXPECT_EQ(t.voices("checkpoint", -8.0f), 0u);
}

TEST(BigMap, AWaypointOutsideTheSquareKeepsItsMarkAtTheEdge) {
    MapGame t;
    // On the map this point would be about (-384, 2609) px. Only the mark is held within 0..760;
    // the waypoint keeps its world position.
    t.map->set_waypoint(eng::Vec3(-300, 0, 2000));
    EXPECT_FLOAT_EQ(t.map->dest_mark->position().x, 0.0f - 36.0f);
    EXPECT_FLOAT_EQ(t.map->dest_mark->position().y, 760.0f - 10.0f);
    expect_vec(*t.g.m->waypoint, {-300, 0, 2000}, "the destination itself is kept");
}

TEST(BigMap, LabelsThePlacesAndRobSpotsWithCashMachinesAsEuro) {
    EXPECT_EQ(vq::bigmap::spot_text("Cajero automático"), "€");
    EXPECT_EQ(vq::bigmap::spot_text("Joyería Diamante"), "Joyería Diamante");
    MapGame t;
    const vq::city& c = *t.g.m->city.get();
    std::vector<eng::Label*> labels;
    // Keeps the children's order, which the index arithmetic below depends on: a label added in
    // between shifts all those after it.
    for (const auto& n : t.map->content->children())
        if (auto* l = dynamic_cast<eng::Label*>(n.get())) labels.push_back(l);
    // Places, spots, the districts, the job mark, in that order, then the career layer's own marks.
    // The helipad joins the places after the map is made, and gets its mark from the career layer.
    const size_t places = c.pois.size() - static_cast<size_t>(std::count_if(c.pois.begin(), c.pois.end(),
                                                                            [](const vq::Poi& p) { return p.kind == "helipuerto"; }));
    ASSERT_GE(labels.size(), places + c.rob_spots.size() + 1);
    // One index serves both lists because the helipad is added to the places last; leaving out an
    // earlier place would pair the later labels with the wrong names.
    for (size_t i = 0; i < places; ++i) {
        EXPECT_EQ(labels[i]->text(), c.pois[i].name);
        eng::Vec2 want = t.map->world_to_map(c.pois[i].pos) + eng::Vec2(-40, -22);
        EXPECT_FLOAT_EQ(labels[i]->position().x, want.x);
        EXPECT_FLOAT_EQ(labels[i]->position().y, want.y);
    }
    int euros = 0;
    for (size_t i = 0; i < c.rob_spots.size(); ++i) {
        const eng::Label* l = labels[places + i];
        EXPECT_EQ(l->text(), vq::bigmap::spot_text(c.rob_spots[i].name));
        euros += l->text() == "€" ? 1 : 0;
    }
    // Tied to the city's own data: adding or removing a cash machine changes this number.
    EXPECT_EQ(euros, 10);
    // The four districts' names come between the spots and the job mark.
    const size_t districts = vq::territory::ZONES.size();
    ASSERT_GE(labels.size(), places + c.rob_spots.size() + districts + 1);
    EXPECT_EQ(labels[places + c.rob_spots.size()]->text(), "EL PUERTO");
    EXPECT_EQ(labels[places + c.rob_spots.size() + 1]->text(), "DISTRITO NEÓN");
    EXPECT_EQ(labels[places + c.rob_spots.size() + districts], t.map->job_mark.get());
    EXPECT_EQ(labels.back()->text(), "MUELLE (EXPORTACIÓN)");  // the career layer's, at the end of the first frame
    EXPECT_EQ(t.map->job_mark->text(), "◆ ENCARGO");

    // Others put their own marks on the same layer.
    eng::Label* extra = t.map->add_label("HELIPUERTO", {100, 0, 100}, {1, 0.85f, 0.3f});
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->parent(), t.map->job_mark->parent());
}

TEST(BigMap, MKeyTogglesWithAClickAndShowsThePointerOnlyWhileOpen) {
    MapGame t;
    eng::Gui& gui = eng::Gui::of(t.g.tree);
    gui.set_mouse_captured(true);
    t.open();
    EXPECT_FALSE(gui.mouse_captured());
    EXPECT_FALSE(t.g.m->chat_open);  // no input lock: the game runs on
    t.g.tap('m');
    EXPECT_FALSE(t.map->is_open());
    EXPECT_TRUE(gui.mouse_captured());

    // Key repeats and the input lock leave it alone.
    eng::InputEvent rep;
    rep.type = eng::InputEventType::Key;
    rep.key = 'm';
    rep.pressed = true;
    rep.echo = true;
    t.g.pending.push_back(rep);
    t.g.frames(1);
    EXPECT_FALSE(t.map->is_open());
    // chat_open stands for the input lock here, and while it is set the key must not open the map.
    t.g.m->chat_open = true;
    t.g.tap('m');
    EXPECT_FALSE(t.map->is_open());
    t.g.m->chat_open = false;

    // Opened as the phone does, the pointer stays captured.
    t.map->open(false);
    EXPECT_TRUE(gui.mouse_captured());
    t.map->close();

    // With the touch pad the pointer is left as it is, open or closed.
    t.g.m->touch->active = true;
    // Starts with a free pointer so that closing is the real check: without the touch pad, closing
    // captured the pointer again.
    gui.set_mouse_captured(false);
    t.open();
    t.g.tap('m');
    EXPECT_FALSE(t.map->is_open());
    EXPECT_FALSE(gui.mouse_captured());
}

TEST(BigMap, NothingMovesWhileClosedAndAllCatchesUpOnOpening) {
    MapGame t;
    t.stand({77, 0, 217});
    t.open();
    eng::Vec2 before = t.map->player_marker->position();
    t.g.tap('m');
    t.stand({427, 0, 77});
    // Turned as well as moved, so the opening has to bring both the place and the direction of the
    // marker up to date.
    t.g.m->player->yaw = 1.0;
    t.g.frames(3);
    EXPECT_EQ(t.map->player_marker->position(), before);
    t.g.tap('m');
    eng::Vec2 now = t.map->player_marker->position();
    // Reads the player's position back instead of using the one set above, as the frames in
    // between may have moved the player.
    eng::Vec2 want = t.map->world_to_map(t.g.m->player->global_position()) - eng::Vec2(6);
    EXPECT_NEAR(now.x, want.x, 1e-3);
    EXPECT_NEAR(now.y, want.y, 1e-3);
    // The marker turns against the yaw: world z runs down the picture, so a turn to the left has a
    // positive yaw but a negative rotation on screen.
    EXPECT_FLOAT_EQ(t.map->player_marker->rotation(), -1.0f);
}

TEST(BigMap, TheMapMarkFeatGoesOutOnlyOnlineInWholeMetresCutTowardZero) {
    {
        // The inner block ends the solo game before the hosted one starts, so two games never run
        // at once.
        MapGame t;
        t.open();
        t.click(t.on_view({380, 380}));
        EXPECT_TRUE(t.g.m->waypoint);
        EXPECT_TRUE(t.map->feats.empty());
    }
    MapGame t("host");
    // Without a connection that can send, the list would stay empty as in the solo game, and the
    // checks below would say nothing about the text.
    ASSERT_TRUE(t.g.m->net->can_send());
    t.open();
    // (2, 2) px is -3.46 m on both axes; (500, 700) px is 379.2 m and 532.9 m.
    t.click(t.on_view({2, 2}));
    t.click(t.on_view({500, 700}));
    // Both numbers are needed to pin the cut: rounding down would turn -3.46 into -4, and rounding
    // to nearest would turn 532.9 into 533.
    EXPECT_EQ(t.map->feats, (std::vector<std::string>{"ha marcado un punto en el mapa [w:-3:-3]",
                                                      "ha marcado un punto en el mapa [w:379:532]"}));
}
