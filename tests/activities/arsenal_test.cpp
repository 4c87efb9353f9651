/*
 * Tests grenades and their blast, the safe houses and bullet time in a running game, each case
 * with a fresh Play. Stats hold what the player owns and has done, so a test writes them first,
 * then calls the arsenal and reads back the stats, the prompt, the shop or the feed. Holding a key
 * and cooling down are driven by calling tick() with chosen steps, while the grenade's fuse runs
 * through real frames of the game. Bullet time also writes to the time scale and audio pitch
 * shared with other systems, so its cases check that both are given back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "activities/arsenal.h"
#include "activities/play_fixture.h"
#include "audio/audio_server.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "core/time_scale.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "online/net.h"
#include "os/files.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "physics/physics_body.h"
#include "render/camera.h"
#include "render/label3d.h"
#include "render/mesh_instance.h"
#include "root/main.h"
#include "ui/basic.h"
#include "ui/control.h"
#include "vehicles/car.h"
#include "world/city.h"

using vqtest::Play;

namespace {
// One step of game time in seconds; a hundred of them make one second of holding the key.
constexpr double DT = 1.0 / 100.0;

vq::arsenal* arsenal_of(Play& p) { return p.m->arsenal.get(); }

// The player on foot, at rest, standing at a point (feet at ground level + 0.5 m).
void stand(Play& p, const eng::Vec3& at) {
    // Leaving the car comes first, since a seated player is not on foot at the door. Clearing the
    // velocity keeps an earlier push or fall from moving the player before the check.
    vq::player* pl = p.m->player.get();
    if (pl->in_vehicle()) pl->exit_vehicle();
    pl->velocity = eng::Vec3(0.0f);
    pl->set_global_position(at + eng::Vec3(0.0f, 0.5f, 0.0f));
}
// Sets the key and leaves it so: the state lasts over the following ticks until hold() is called
// again with the other value.
void hold(Play& p, bool on) {
    auto& in = p.g.tree.input();
    if (on) in.action_press("interact");
    else in.action_release("interact");
}
// Where the blasts of these tests go off.
eng::Vec3 open_ground(Play& p) { return p.m->city->spawn_point; }
// The speed that results from all the slots set at the moment, not the value of a single one.
double scale(Play& p) { return p.g.tree.time_scale().value(); }
}  // namespace

// ---- creation ------------------------------------------------------------------------------

TEST(ArsenalSetUp, AddsItsKeysBindsGAndBAndBuildsFourDoorsWithTheirLabels) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    ASSERT_NE(a, nullptr);
    // The keys must exist before anything is earned, so they are counted, not read as numbers.
    for (const char* k : {"granadas", "granadas_lanzadas", "bala", "pisos_mask", "escondidas"})
        EXPECT_EQ(p.m->stats.count(k), 1u) << k;
    const auto& in = p.g.tree.input();
    ASSERT_TRUE(in.has_action("grenade"));
    ASSERT_TRUE(in.has_action("bullet_time"));
    EXPECT_EQ(in.bindings("grenade").front(), eng::InputBinding::key('g'));
    EXPECT_EQ(in.bindings("bullet_time").front(), eng::InputBinding::key('b'));

    ASSERT_EQ(a->safes.size(), 4u);
    // El Puerto's door: block (2, 2) + (28 + 6, 0, 1.2).
    EXPECT_EQ(a->safes[0].pos, eng::Vec3(2 * 70.0f + 14.0f + 34.0f, 0.0f, 2 * 70.0f + 14.0f + 1.2f));
    ASSERT_TRUE(a->safes[0].label);
    EXPECT_EQ(a->safes[0].label->text, "PISO FRANCO EN VENTA · 8.000 €");
    EXPECT_EQ(a->safes[3].label->text, "PISO FRANCO EN VENTA · 20.000 €");
    // The map blip: 6 x 1 x 6 m on the map layer only, 89.5 m above the door, no shadow.
    eng::MeshInstance3D* blip = nullptr;
    // The blip is found by name among the door's children. A child of that name but of another
    // type would leave the pointer null and fail the check below.
    for (auto& ch : a->safes[1].node->children())
        if (ch->name() == "Blip") blip = dynamic_cast<eng::MeshInstance3D*>(ch.get());
    ASSERT_NE(blip, nullptr);
    // Layer numbers start at 1 and mask bits at 0, hence the minus one. Equality, not a bit test,
    // shows that the blip is on no other layer.
    EXPECT_EQ(blip->layers, 1u << (vq::render_layer::MAP - 1));
    EXPECT_FALSE(blip->cast_shadow);
    EXPECT_FLOAT_EQ(blip->global_position().y, 89.5f);

    ASSERT_TRUE(a->tint_layer);
    // A negative layer puts the tint behind interface layers with higher numbers, so it colours
    // the street and not their texts. At rest it is fully transparent.
    EXPECT_EQ(a->tint_layer->layer, -5);
    EXPECT_EQ(a->tint->color().a, 0.0f);
}

TEST(ArsenalSetUp, OnlyTheFourLowBitsOfTheMaskOwnHouses) {
    struct Case {
        int64_t mask;
        // Bit i stands for house i, from 0 to 3. 16 is bit 4, so it owns nothing, and 16 | 4 owns
        // one house. A mask of -1 has every bit set and yet owns none: a negative value is taken
        // as no houses.
        int count;
    } cases[] = {{0, 0}, {1, 1}, {15, 4}, {16, 0}, {16 | 4, 1}, {-1, 0}};
    Play p;
    vq::arsenal* a = arsenal_of(p);
    for (const Case& c : cases) {
        p.m->stats["pisos_mask"] = c.mask;
        EXPECT_EQ(a->owned_count(), c.count) << c.mask;
    }
    p.m->stats["pisos_mask"] = 16 | 1;
    EXPECT_TRUE(a->owns(0));
    // Bit 4 is set in this mask, so the refusal comes from the index having no house.
    EXPECT_FALSE(a->owns(4));
    EXPECT_EQ(a->label_text(0), "TU PISO FRANCO");
}

// ---- grenades ------------------------------------------------------------------------------

TEST(Grenade, NoneOrANegativeCountThrowsNothing) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    for (int64_t n : {0, -3}) {
        p.m->stats["granadas"] = n;
        // Emptied on each pass, so the message of the first count cannot stand in for the second.
        p.m->hud->lines.clear();
        a->throw_grenade();
        EXPECT_TRUE(a->grenades.empty());
        // The refused throw leaves the stat as it was: -3 is neither raised to 0 nor lowered
        // further.
        EXPECT_EQ(p.m->stat("granadas"), n);
        EXPECT_EQ(p.m->stat("granadas_lanzadas"), 0);
        // Under 2 s a banner shows as a feed card.
        EXPECT_EQ(p.told("feed"), std::vector<std::string>{"No tienes granadas · cómpralas en EL SABUESO"});
    }
}

TEST(Grenade, LookingStraightDownItLeavesAtMinusOneTenthPlusTheLift) {
    // Straight down: nothing along but the raised vertical part.
    EXPECT_FLOAT_EQ(vq::arsenal::throw_dir({0.0f, -1.0f, 0.0f}).y, -0.1f);
    // The direction (0, -0.1, 0) is scaled to length one before the speed is applied, which gives
    // a full 13 m/s down. The lift of 4.5 is added afterwards, so -8.5 m/s is left.
    EXPECT_EQ(vq::arsenal::throw_velocity({0.0f, -1.0f, 0.0f}), eng::Vec3(0.0f, -13.0f + 4.5f, 0.0f));

    Play p;
    vq::arsenal* a = arsenal_of(p);
    stand(p, open_ground(p));
    vq::player* pl = p.m->player.get();
    pl->pitch = vq::player::PITCH_MIN;  // as far down as the camera looks
    p.g.frames(2);
    const eng::Transform3D cam = pl->camera->global_transform();
    // A camera looks along its negative z axis, so forward is the third basis column turned round.
    const eng::Vec3 fwd = -glm::normalize(cam.basis[2]);
    ASSERT_LT(fwd.y, -0.5f);
    const eng::Vec3 dir = vq::arsenal::throw_dir(fwd);
    // The camera's lowest view ends at the same -0.1 as a look straight down, so this is a floor
    // for the vertical part. The horizontal parts pass through unchanged.
    EXPECT_FLOAT_EQ(dir.y, -0.1f);
    EXPECT_FLOAT_EQ(dir.x, fwd.x);
    EXPECT_FLOAT_EQ(dir.z, fwd.z);

    p.m->stats["granadas"] = 2;
    const eng::Vec3 feet = pl->global_position();
    a->throw_grenade();
    EXPECT_EQ(p.m->stat("granadas"), 1);
    EXPECT_EQ(p.m->stat("granadas_lanzadas"), 1);
    ASSERT_EQ(a->grenades.size(), 1u);
    eng::RigidBody3D* ball = a->grenades.front().get();
    ASSERT_NE(ball, nullptr);
    const eng::Vec3 v = ball->velocity();
    // The expected value is built in the same order as the throw: first length one, then the 13
    // m/s, then the lift. Adding the lift before scaling would change the angle.
    const eng::Vec3 want = glm::normalize(dir) * 13.0f + eng::Vec3(0.0f, 4.5f, 0.0f);
    EXPECT_NEAR(v.x, want.x, 1e-4f);
    EXPECT_NEAR(v.y, want.y, 1e-4f);
    EXPECT_NEAR(v.z, want.z, 1e-4f);
    // The ball starts 1.6 m above the feet and 0.6 m along the throw, clear of the thrower's body.
    const eng::Vec3 start = feet + eng::Vec3(0.0f, 1.6f, 0.0f) + glm::normalize(dir) * 0.6f;
    EXPECT_LT(glm::distance(ball->global_position(), start), 1e-3f);
    // It flies on the debris layer: the player's body never stops it.
    EXPECT_EQ(ball->collision_layer(), eng::layer::debris);
    EXPECT_EQ(ball->collision_mask() & eng::layer::player, 0u);
}

TEST(Grenade, BlowsTwoSecondsAfterTheThrowAndIsGone) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    stand(p, open_ground(p));
    p.m->stats["granadas"] = 1;
    a->throw_grenade();
    ASSERT_EQ(a->grenades.size(), 1u);
    // A weak link turns false when the ball is deleted, so the test can ask about it after the
    // blast without holding a dead pointer.
    eng::Weak<eng::RigidBody3D> ball = a->grenades.front();
    // 1.9 s and then 0.2 s more put one check on each side of the two-second fuse.
    p.seconds(1.9);
    EXPECT_TRUE(ball);
    p.seconds(0.2);
    EXPECT_FALSE(ball);
    EXPECT_TRUE(a->grenades.empty());
}

// ---- the blast -----------------------------------------------------------------------------

TEST(Blast, DamageTableForCarsThePlayerAndCashMachines) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    const eng::Vec3 at = open_ground(p) + eng::Vec3(0.0f, 0.0f, 30.0f);
    // Well out of reach, so the first blast is about the cars alone.
    stand(p, open_ground(p) + eng::Vec3(-60.0f, 0.0f, 0.0f));

    // A civil car 3.75 m away takes 160 x (1 - 3.75 / 7.5) = 80; a chase car the same,
    // through the gunfire path with its police escalation.
    vq::car* civil = m->_spawn_car(at + eng::Vec3(3.75f, 0.0f, 0.0f), 0.0f, false, vq::origin::event, "berlina");
    m->cars.emplace_back(civil);
    vq::car* patrol = m->_spawn_car(at + eng::Vec3(-3.75f, 0.0f, 0.0f), 0.0f, true, vq::origin::police);
    m->police_cars.emplace_back(patrol);
    // A tenth of a metre beyond the 7.5 m damage radius: no damage, but still near enough for the
    // springs to be shaken.
    vq::car* far = m->_spawn_car(at + eng::Vec3(0.0f, 0.0f, 7.6f), 0.0f, false, vq::origin::event, "berlina");
    m->cars.emplace_back(far);
    const double civil_before = civil->health, patrol_before = patrol->health, far_before = far->health;
    m->set_wanted(0);
    a->explode(at);
    EXPECT_NEAR(civil_before - civil->health, 80.0, 1e-6);
    EXPECT_NEAR(patrol_before - patrol->health, 80.0, 1e-6);
    EXPECT_EQ(far->health, far_before);
    EXPECT_GT(far->bounce_v, 0.0);  // springs within 10.5 m
    // The stars were 0 before the blast, and the hit on the patrol car accounts for them.
    EXPECT_GE(m->wanted, 3);

    // The player on foot 2.5 m away: 45 x (1 - 2.5 / 5) = 22.5 and a push away and up.
    m->set_wanted(0);
    vq::player* pl = m->player.get();
    pl->health = 100.0;
    // Without armour the health has to take the whole hit, so the loss can be compared with the
    // formula.
    m->weapons->armor = 0.0;
    // The -0.5 cancels the height that stand() adds. The player is then level with the blast and
    // exactly 2.5 m from it.
    stand(p, at + eng::Vec3(0.0f, -0.5f, -2.5f));
    a->explode(at);
    EXPECT_NEAR(pl->health, 100.0 - 22.5, 1e-6);
    // The push reaches farther than the harm, 9 m against 5 m. At 2.5 m the factor is about 0.72,
    // so the player gets about 7.2 m/s away from the blast and 4.3 m/s up.
    const double f = 1.0 - 2.5 / 9.0;
    EXPECT_NEAR(pl->velocity.z, -10.0 * f, 1e-4);
    EXPECT_NEAR(pl->velocity.y, 6.0 * f, 1e-4);
    EXPECT_NEAR(pl->velocity.x, 0.0, 1e-4);
}

TEST(Blast, TwoCashMachinesWithinReachBothPay) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    // Starts as the size of the list, which means not found; the ASSERT after the loop stops the
    // test before that value is used as an index.
    size_t first = m->city->rob_spots.size();
    for (size_t i = 0; i < m->city->rob_spots.size(); ++i)
        if (m->city->rob_spots[i].name.rfind("Cajero", 0) == 0) {
            first = i;
            break;
        }
    ASSERT_LT(first, m->city->rob_spots.size());
    vq::RobSpot twin = m->city->rob_spots[first];
    // The copy must not share the original's marker and blip, so both links are emptied before it
    // joins the list.
    twin.marker = {};
    twin.blip = {};
    twin.pos += eng::Vec3(4.0f, 0.0f, 0.0f);
    m->city->rob_spots.push_back(twin);
    // These references are taken after push_back(), because a growing vector may move its elements
    // and leave earlier references dangling.
    vq::RobSpot& one = m->city->rob_spots[first];
    vq::RobSpot& two = m->city->rob_spots.back();
    one.cooldown = two.cooldown = 0.0;
    stand(p, one.pos + eng::Vec3(0.0f, 0.0f, -20.0f));
    m->set_wanted(0);
    const int64_t cash = m->money, ganado = m->stat("ganado");
    // The twin stands 4 m along x, so a blast 2 m along is equally near to both machines.
    a->explode(one.pos + eng::Vec3(2.0f, 0.0f, 0.0f));
    // The bounds are for the two payouts together, since each machine draws its own sum.
    EXPECT_GE(m->money - cash, 1400);
    EXPECT_LE(m->money - cash, 2800);
    EXPECT_EQ(m->stat("cajeros"), 2);
    EXPECT_EQ(m->stat("robos"), 2);
    // The money reaches the player, but this total of earnings does not move.
    EXPECT_EQ(m->stat("ganado"), ganado);
    // Each machine starts its own waiting time, which is why the second blast below finds neither
    // of them ready.
    EXPECT_EQ(one.cooldown, one.cd);
    EXPECT_EQ(two.cooldown, two.cd);
    EXPECT_GE(m->wanted, 2);
    // On cooldown now: a second blast pays nothing.
    const int64_t after = m->money;
    a->explode(one.pos + eng::Vec3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(m->money, after);
}

TEST(Blast, PeopleOnFootWithinReachTakeTheHitAndFarOnesDoNot) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    const eng::Vec3 at = open_ground(p) + eng::Vec3(0.0f, 0.0f, 30.0f);
    vq::npc_mega* near = m->mega->spawn_npc("rival", at + eng::Vec3(5.0f, 0.0f, 0.0f));
    vq::npc_mega* far = m->mega->spawn_npc("rival", at + eng::Vec3(9.0f, 0.0f, 0.0f));
    p.g.frames(1);
    // Read after the frame and just before the blast, so nothing but the blast can explain a
    // change.
    const double far_health = far->health;
    a->explode(at);
    // Five metres is enough to bring a rival down, and nine metres leaves the other without a
    // scratch.
    EXPECT_TRUE(near->is_down);
    EXPECT_FALSE(far->is_down);
    EXPECT_EQ(far->health, far_health);
}

// ---- safe houses ---------------------------------------------------------------------------

TEST(SafeHouse, HidingAtThreeStarsIsAllowedAtFourRefusedAndACopAt39mSees) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    m->stats["pisos_mask"] = 1;
    // With the patrol list empty, the officer placed below is the one who can see the player.
    m->police_cars.clear();
    stand(p, a->safes[0].pos);

    m->set_wanted(4);
    // The key is down through the next two refusals, so a hide_t of 0 shows that the rule blocks
    // the hold and not a missing key.
    hold(p, true);
    a->tick(DT);
    EXPECT_EQ(m->prompt, "Con más de 3 estrellas no puedes esconderte aquí");
    EXPECT_EQ(a->hide_t, 0.0);

    m->set_wanted(3);
    vq::npc_mega* cop = m->mega->spawn_npc("cop", a->safes[0].pos + eng::Vec3(39.0f, 0.0f, 0.0f));
    a->tick(DT);
    EXPECT_EQ(m->prompt, "¡Te están viendo! Despista a la policía antes de esconderte");
    EXPECT_EQ(a->hide_t, 0.0);
    // Two metres farther takes the officer past the 40 m limit, and the hold may begin.
    cop->set_global_position(a->safes[0].pos + eng::Vec3(41.0f, 0.0f, 0.0f));

    // Half the hold, a release, and the hold starts again from zero.
    for (int i = 0; i < 200; ++i) a->tick(DT);
    // 200 steps of 0.01 s are 2 s, shown as 50 %, so a full hold takes 4 s.
    EXPECT_NEAR(a->hide_t, 2.0, 1e-9);
    EXPECT_EQ(m->prompt, "Escondiéndote… 50 %");
    hold(p, false);
    a->tick(DT);
    EXPECT_EQ(a->hide_t, 0.0);
    EXPECT_EQ(m->prompt, "Mantén [E] para esconderte en tu piso franco");
    hold(p, true);
    a->tick(DT);
    EXPECT_NEAR(a->hide_t, DT, 1e-12);

    const int64_t escapes = m->stat("escapes");
    // One step is already counted, so about 399 more complete the 4 s. The loop ends as soon as
    // the stars are gone; otherwise the next ticks would run with the key still down and no stars,
    // where the door offers entry.
    for (int i = 0; i < 400 && m->wanted != 0; ++i) a->tick(DT);
    hold(p, false);
    EXPECT_EQ(m->wanted, 0);
    EXPECT_EQ(a->hide_t, 0.0);
    // Hiding counts twice: as a stay in the house and as an escape from the police.
    EXPECT_EQ(m->stat("escondidas"), 1);
    EXPECT_EQ(m->stat("escapes"), escapes + 1);
    EXPECT_TRUE(p.headline("ESCONDIDO"));
}

TEST(SafeHouse, APoliceCarWithin40mSees) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    m->stats["pisos_mask"] = 1;
    m->police_cars.clear();
    stand(p, a->safes[0].pos);
    m->set_wanted(2);
    // 39 m is inside the limit and 45 m is outside. The patrol car must be in police_cars, as that
    // is the list of chase cars the test emptied above.
    vq::car* patrol = m->_spawn_car(a->safes[0].pos + eng::Vec3(0.0f, 0.0f, -39.0f), 0.0f, true, vq::origin::police);
    m->police_cars.emplace_back(patrol);
    EXPECT_TRUE(a->seen());
    patrol->set_global_position(a->safes[0].pos + eng::Vec3(0.0f, 0.0f, -45.0f));
    EXPECT_FALSE(a->seen());
}

TEST(SafeHouse, PromptsForSaleAndForEnteringWithoutStars) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    stand(p, a->safes[1].pos + eng::Vec3(2.0f, 0.0f, 2.0f));  // 2.8 m away
    m->set_wanted(0);
    a->tick(DT);
    EXPECT_EQ(m->prompt, "[E] Comprar piso franco en Distrito Neón · 12.000 €");
    // Bit 1 is house 1, the door where the player already stands, so the same spot now offers
    // entry where it offered a sale.
    m->stats["pisos_mask"] = 2;
    a->tick(DT);
    EXPECT_EQ(m->prompt, "[E] Entrar en tu piso franco");
    // Emptied by hand so that the old text cannot pass for a new one. At 3.5 m the tick must leave
    // it empty.
    m->prompt.clear();
    stand(p, a->safes[1].pos + eng::Vec3(2.5f, 0.0f, 2.5f));  // 3.5 m away
    a->tick(DT);
    EXPECT_EQ(m->prompt, "");
}

TEST(SafeHouse, BuyingSetsTheBitRelabelsAndSaves) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    m->money = 10'000;
    a->open_safe(0);
    EXPECT_EQ(m->shop->title, "PISO FRANCO · EL PUERTO");
    EXPECT_EQ(m->shop->info, "Tienes 0 de 4 pisos francos.");
    ASSERT_EQ(m->shop->items.size(), 1u);
    EXPECT_EQ(m->shop->items[0].name, "Comprar el piso");
    EXPECT_EQ(m->shop->items[0].price, 8000);
    // Calls the purchase as the menu would: 10,000 - 8,000 leaves 2,000, and house 0 sets bit 0,
    // so the mask becomes 1.
    m->shop->items[0].cb();
    EXPECT_EQ(m->stat("pisos_mask"), 1);
    EXPECT_EQ(m->money, 2000);
    EXPECT_EQ(a->safes[0].label->text, "TU PISO FRANCO");
    EXPECT_TRUE(p.headline("PISO FRANCO"));
    EXPECT_TRUE(std::filesystem::exists(eng::user_path(m->SAVE_PATH)));
    // Rebuilt as the owner's menu.
    EXPECT_EQ(m->shop->items[0].name, "Dormir 6 horas");

    // Too poor for the next one: nothing changes.
    m->money = 100;
    // The bank is emptied along with the cash, so there is no other money that could cover the
    // 20,000.
    m->bank = 0;
    a->open_safe(3);
    m->shop->items[0].cb();
    EXPECT_EQ(m->stat("pisos_mask"), 1);
    EXPECT_EQ(a->safes[3].label->text, "PISO FRANCO EN VENTA · 20.000 €");
}

TEST(SafeHouse, TripsGoToTheOtherOwnedDoorsOnlyWithoutStars) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    // Houses 0, 2 and 3. Opened at house 0, the menu has the bed and two trips: the house one
    // stands in and the one not owned are left out.
    m->stats["pisos_mask"] = 1 | 4 | 8;
    m->money = 1000;
    m->set_wanted(0);
    a->open_safe(0);
    ASSERT_EQ(m->shop->items.size(), 3u);
    EXPECT_EQ(m->shop->items[1].name, "Ir al piso de Las Torres");
    EXPECT_EQ(m->shop->items[2].name, "Ir al piso de Barrio Viejo");
    EXPECT_EQ(m->shop->items[1].price, 200);
    EXPECT_TRUE(m->shop->items[1].enabled);
    m->shop->items[1].cb();
    EXPECT_EQ(m->money, 800);
    EXPECT_FALSE(m->shop->open_now());
    // The arrival point is 1.5 m along z from the door and half a metre up, so the player does not
    // appear inside the doorway.
    const eng::Vec3 want = a->safes[2].pos + eng::Vec3(0.0f, 0.5f, 1.5f);
    EXPECT_LT(glm::distance(m->player->global_position(), want), 1e-4f);

    m->set_wanted(1);
    a->open_safe(2);
    EXPECT_FALSE(m->shop->items[1].enabled);
    // Called although it is disabled: the trip must be refused in the action too, and the 800
    // stay.
    m->shop->items[1].cb();
    EXPECT_EQ(m->money, 800);
}

TEST(SafeHouse, SleepingHealsAndSavesAndMovesTheClockOnlyOffline) {
    for (bool online : {false, true}) {
        Play p;
        vq::arsenal* a = arsenal_of(p);
        vq::main* m = p.m;
        m->stats["pisos_mask"] = 1;
        m->net->online = online;
        m->player->health = 30.0;
        m->time_of_day = 0.9;
        // An old save would satisfy the check further down, so it is removed first; the file found
        // there is then a new one.
        std::filesystem::remove(eng::user_path(m->SAVE_PATH));
        a->open_safe(0);
        ASSERT_EQ(m->shop->items[0].name, "Dormir 6 horas");
        m->shop->items[0].cb();
        EXPECT_EQ(m->player->health, 100.0);
        // Six hours are a quarter of the day: 0.9 + 0.25 = 1.15, which wraps to 0.15. Online the
        // clock is shared, so it stays at 0.9, while healing and saving work as before.
        EXPECT_NEAR(m->time_of_day, online ? 0.9 : 0.15, 1e-9) << online;
        EXPECT_TRUE(std::filesystem::exists(eng::user_path(m->SAVE_PATH))) << online;
        EXPECT_FALSE(m->shop->open_now());
        EXPECT_TRUE(p.headline("BUENOS DÍAS"));
        // Put back before the game is torn down, so that the shutdown does not run as if it were
        // connected.
        m->net->online = false;
    }
}

// ---- bullet time ---------------------------------------------------------------------------

TEST(BulletTime, RefusesWithoutTheSkillThenOnlineEvenWithItThenWhileCooling) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    // Online and without the skill, two reasons to refuse apply at once. The message about the
    // skill shows which is checked first.
    m->net->online = true;
    a->bullet_time();
    EXPECT_EQ(p.told("msg"), std::vector<std::string>{"Necesitas Puntería nivel 1 (menú J) para el tiempo bala"});
    m->stats["sk_punteria"] = 3;
    m->hud->lines.clear();
    a->bullet_time();
    EXPECT_EQ(p.told("msg"), std::vector<std::string>{"El tiempo bala solo funciona en partida de un jugador"});
    // A refusal must cost nothing: no running time, no use counted and no change of speed.
    EXPECT_EQ(a->bt_t, 0.0);
    EXPECT_EQ(m->stat("bala"), 0);
    EXPECT_EQ(scale(p), 1.0);
    m->net->online = false;
    // The waiting time is shown in whole seconds, cut and not rounded, so 12.7 reads as 12.
    a->bt_cd = 12.7;
    m->hud->lines.clear();
    a->bullet_time();
    EXPECT_EQ(p.told("feed"), std::vector<std::string>{"Tiempo bala recargando: 12 s"});
    EXPECT_EQ(a->bt_t, 0.0);
}

TEST(BulletTime, InQuietModeItCountsAndCoolsButLeavesTheScaleAlone) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    m->mega->quiet = true;
    m->stats["sk_punteria"] = 1;
    a->bullet_time();
    EXPECT_EQ(a->bt_t, 4.0);
    // 36 s at level 1 against 20 s at level 5: a higher skill shortens the wait.
    EXPECT_EQ(a->bt_cd, 36.0);
    EXPECT_EQ(m->stat("bala"), 1);
    EXPECT_EQ(scale(p), 1.0);
    // The scale being 1.0 could also come from a slot set to 1.0, so the slot itself is checked
    // for being empty.
    EXPECT_FALSE(p.g.tree.time_scale().is_set(eng::TimeSource::BulletTime));
    EXPECT_EQ(p.told("feed"), std::vector<std::string>{"TIEMPO BALA"});
}

TEST(BulletTime, ItsEndClearsOnlyItsOwnSlotAndItsTimerCountsRealSeconds) {
    Play p;
    vq::arsenal* a = arsenal_of(p);
    vq::main* m = p.m;
    auto& ts = p.g.tree.time_scale();
    m->stats["sk_punteria"] = 5;
    a->bullet_time();
    EXPECT_EQ(a->bt_cd, 20.0);
    EXPECT_DOUBLE_EQ(scale(p), 0.35);
    // There may be no audio server in a test run, and then the pitch is not checked.
    if (eng::AudioServer* au = eng::AudioServer::current()) {
        EXPECT_FLOAT_EQ(au->global_pitch(), 0.6f);
    }

    // One real second is 0.35 s of game time.
    a->tick(0.35);
    EXPECT_NEAR(a->bt_t, 3.0, 1e-9);
    EXPECT_NEAR(a->bt_cd, 20.0 - 0.35, 1e-9);
    EXPECT_FLOAT_EQ(a->tint->color().a, 0.12f);

    // Paused: no game time passes, so the timer stands still.
    ts.set(eng::TimeSource::Pause, 0.0);
    for (int i = 0; i < 50; ++i) a->tick(0.0);
    EXPECT_NEAR(a->bt_t, 3.0, 1e-9);
    ts.restore(eng::TimeSource::Pause);

    // A chaos combo that began meanwhile outlives it.
    ts.set(eng::TimeSource::ChaosCombo, 0.3);
    // At a scale of 0.3 a step of 0.03 is a tenth of a real second, so the remaining 3 s take
    // about 30 steps, and 40 leave some room.
    for (int i = 0; i < 40 && a->bt_t > 0.0; ++i) a->tick(0.3 * 0.1);
    EXPECT_EQ(a->bt_t, 0.0);
    EXPECT_FALSE(ts.is_set(eng::TimeSource::BulletTime));
    // The combo's slot is untouched, so the speed stays at 0.3 and does not jump back to 1.
    EXPECT_DOUBLE_EQ(scale(p), 0.3);
    EXPECT_EQ(a->tint->color().a, 0.0f);
    if (eng::AudioServer* au = eng::AudioServer::current()) {
        // The pitch goes back to normal although the game is still slowed by the combo.
        EXPECT_FLOAT_EQ(au->global_pitch(), 1.0f);
    }
    ts.restore(eng::TimeSource::ChaosCombo);
}
