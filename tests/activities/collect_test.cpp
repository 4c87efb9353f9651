/*
 * Checks the side activities of vq::collect: graffiti tags, photo spots, the beach shooting
 * gallery and the port container. Most timed tests place the player, hold "interact" and call tick
 * with a fixed step, so progress depends on the number of calls and not on real time. Finished
 * tags and photos are bits of a mask in main's stats, and the tests set those masks to start from
 * a chosen state. Results are read from the cash, the prompt, the HUD lines and the lists that
 * collect keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "activities/collect.h"
#include "activities/play_fixture.h"
#include "combat/weapons.h"
#include "core/input.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "online/net.h"
#include "os/clock.h"
#include "os/random.h"
#include "people/player.h"
#include "render/label3d.h"
#include "root/main.h"
#include "text/font.h"
#include "world/city.h"
#include "world/coast.h"

using vqtest::Play;

namespace {
// A hundred ticks make a second, so the loop counts below read as hundredths of a second.
constexpr double DT = 1.0 / 100.0;

// The action stays pressed across ticks until it is released, as a held key would.
void hold(Play& p, bool on) {
    auto& in = p.g.tree.input();
    if (on) in.action_press("interact");
    else in.action_release("interact");
}
// Velocity is cleared so that earlier movement does not carry the player off the spot.
void stand(Play& p, const eng::Vec3& at) {
    p.m->player->velocity = eng::Vec3(0.0f);
    p.m->player->set_global_position(at + eng::Vec3(0.0f, 0.5f, 0.0f));
}
// Looks at direct children only; the last Label3D found wins, and a null node or one without a
// label gives an empty string.
std::string label_text(const eng::Node* n) {
    std::string text;
    if (n)
        for (const auto& ch : n->children())
            if (const auto* l = dynamic_cast<const eng::Label3D*>(ch.get())) text = l->text;
    return text;
}
bool any_starts(const std::vector<std::string>& lines, const std::string& head) {
    for (const auto& l : lines)
        if (l.rfind(head, 0) == 0) return true;
    return false;
}
}  // namespace

TEST(CollectCount, CountsOnlyTheLowBitsAsked) {
    Play p;
    vq::collect* c = p.m->collect.get();
    // Bits 0 to 2 and bit 20 are set. Bit 20 lies beyond the 15 asked for, so the count is 3, and
    // asking for 2 bits gives 2.
    p.m->stats["grafitis_mask"] = 0b111 | (int64_t{1} << 20);
    EXPECT_EQ(c->count("grafitis_mask", 15), 3);
    EXPECT_EQ(c->count("grafitis_mask", 2), 2);
    EXPECT_EQ(c->count("grafitis_mask", 0), 0);
    EXPECT_EQ(c->count("grafitis_mask", -4), 0);
    // -1 has every bit set, so the count must stop at the 6 bits asked for.
    p.m->stats["fotos_mask"] = -1;
    EXPECT_EQ(c->count("fotos_mask", 6), 6);
    EXPECT_EQ(c->count("no_such_key", 6), 0);
}

TEST(GraffitiTags, TheLastTagPaysTheBonusWithTheHeadlineAndSignsTheCutName) {
    Play p;
    vq::collect* c = p.m->collect.get();
    ASSERT_EQ(c->tags.size(), static_cast<size_t>(vq::collect::N_TAGS));
    p.m->net->my_name = "ÁngelMartínezÑ";
    // A copy, because the tag is removed from the list when it is signed and its index and
    // position are needed before and after the list is cut.
    const vq::collect::GraffitiTag last = c->tags.front();
    // Marks every tag as signed except this one, to match the list once it is cut to a single
    // entry.
    p.m->stats["grafitis_mask"] = ((int64_t{1} << vq::collect::N_TAGS) - 1) & ~(int64_t{1} << last.i);
    c->tags.erase(c->tags.begin() + 1, c->tags.end());
    stand(p, last.pos);
    p.m->set_wanted(0);
    const int64_t before = p.m->money;
    hold(p, true);
    // 150 ticks are 1.5 s, half of the 3 s hold, hence the 50 % in the prompt.
    for (int i = 0; i < 150; ++i) c->tick(DT);
    EXPECT_EQ(p.m->prompt, "Mantén [E] para firmar el grafiti · 50 %");
    // Ten ticks more than the remaining half, as adding 0.01 repeatedly is not exact.
    for (int i = 0; i < 160 && !c->tags.empty(); ++i) c->tick(DT);
    hold(p, false);
    EXPECT_TRUE(c->tags.empty());
    // 300 for the tag itself plus 10000 for completing the set.
    EXPECT_EQ(p.m->money - before, 10300);
    EXPECT_EQ(c->count("grafitis_mask", vq::collect::N_TAGS), vq::collect::N_TAGS);
    EXPECT_TRUE(p.headline("¡TODOS LOS GRAFITIS!"));
    EXPECT_FALSE(any_starts(p.told("msg"), "Grafiti ")) << "the banner is left out for the last one";
    ASSERT_FALSE(c->signatures.empty());
    auto* sig = c->signatures.back().get();
    ASSERT_NE(sig, nullptr);
    // The first ten characters of the name, counting each accented letter as one.
    EXPECT_EQ(label_text(sig), "ÁngelMartí");
}

TEST(GraffitiTags, AnEarlierTagShowsTheBannerAndAnEmptyNameSignsVQ) {
    Play p;
    vq::collect* c = p.m->collect.get();
    p.m->net->my_name.clear();
    const vq::collect::GraffitiTag first = c->tags.front();
    stand(p, first.pos);
    const int64_t before = p.m->money;
    hold(p, true);
    // Stops as soon as one tag is gone, so that exactly one payment and one banner are checked.
    for (int i = 0; i < 320 && c->tags.size() == static_cast<size_t>(vq::collect::N_TAGS); ++i) c->tick(DT);
    hold(p, false);
    EXPECT_EQ(p.m->money - before, 300);
    EXPECT_EQ(p.told("msg"), std::vector<std::string>{"Grafiti 1/15 · +300 €"});
    ASSERT_FALSE(c->signatures.empty());
    EXPECT_EQ(label_text(c->signatures.back().get()), "VQ");
}

// Saves store only tag indices in a mask, so each index must lead to the same place every time.
// Different seeds and 37 extra draws from the global generator must not move a spot.
TEST(GraffitiTags, TheLayoutStaysWhateverIsSignedAndWhateverTheGlobalGeneratorDid) {
    eng::rng().set_seed(1);
    const auto a = vq::collect::tag_spots();
    eng::rng().set_seed(99);
    for (int i = 0; i < 37; ++i) eng::rng().raw();
    EXPECT_EQ(vq::collect::tag_spots(), a);
    for (const auto& s : a) {
        EXPECT_EQ(s.y, 0.0f);
        EXPECT_GE(s.x, 14.0f + 8.0f);
        // The range runs from 22 to 490 + 62 = 552.
        EXPECT_LE(s.x, 7 * 70.0f + 14.0f + 48.0f);
    }

    Play p;
    // Bits 0, 2, 9 and 11 are set, so four of the tags are already signed and must not be created.
    p.m->stats["grafitis_mask"] = 0b1010'0000'0101;
    // A second one made as the root makes its own: main set before it enters the tree.
    auto owned = std::make_unique<vq::collect>();
    owned->main = p.m;
    auto* c = static_cast<vq::collect*>(p.m->add_child(std::move(owned)));
    ASSERT_EQ(c->tags.size(), static_cast<size_t>(vq::collect::N_TAGS - 4));
    for (const auto& t : c->tags) {
        EXPECT_FALSE((p.m->stat("grafitis_mask") >> t.i) & 1);
        // Each remaining tag keeps its index in the full layout; the gaps are not closed up by
        // renumbering.
        EXPECT_EQ(t.pos, a[static_cast<size_t>(t.i)]) << t.i;
    }
    c->queue_free();
}

// The limit counts code points, not bytes: ten ñ take 20 bytes and are all kept. Bytes that are
// not valid UTF-8, here a lead byte without its continuation and 0xFF, are dropped and do not use
// up the limit. That literal is built from pieces because a hex escape would swallow the letters
// c, d, e and f that follow it.
TEST(GraffitiName, CutsToTenCodePointsAndStaysValidText) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ÁngelMartínezÑ", "ÁngelMartí"},
        {"corto", "corto"},
        {"ñññññññññññññ", "ññññññññññ"},
        {std::string("ab\xC3") + "cd\xFF" + "efghijkl", "abcdefghij"},
        {"", ""},
    };
    for (const Case& k : cases) {
        const std::string got = vq::collect::cut_name(k.in);
        EXPECT_EQ(got, k.out) << k.in;
        EXPECT_LE(eng::utf8_to_u32(got).size(), 10u);
    }
}

TEST(PhotoSpots, TwoSpotsInReachCountOneAtATimeInListOrder) {
    Play p;
    vq::collect* c = p.m->collect.get();
    ASSERT_EQ(c->photos.size(), 6u);
    EXPECT_EQ(c->photos[4].pos, eng::Vec3(505.0f, 2.0f, 712.0f));
    EXPECT_EQ(c->photos[5].pos, vq::coast::ISLAND);
    // Between the first and the third tower: both within 70 m, the second tower beyond.
    const eng::Vec3 mid = (c->photos[0].pos + c->photos[2].pos) * 0.5f;
    stand(p, mid);
    const int64_t before = p.m->money;
    c->on_photo();
    // Two spots are in reach, but one photo completes only the first of them in the list.
    EXPECT_EQ(p.m->stat("fotos_mask"), 0b001);
    c->on_photo();
    EXPECT_EQ(p.m->stat("fotos_mask"), 0b101);
    c->on_photo();
    // With both spots done, a third photo changes nothing and pays nothing: 2 × 800 in all.
    EXPECT_EQ(p.m->stat("fotos_mask"), 0b101);
    EXPECT_EQ(p.m->money - before, 1600);
    // The number in brackets is how many are done, not the spot's place in the list, so the third
    // tower reads 2/6.
    EXPECT_EQ(p.told("feed"), (std::vector<std::string>{"Reto de foto: Torre Sombra (1/6) · +800 €",
                                                         "Reto de foto: Aurora Tower (2/6) · +800 €"}));
}

TEST(PhotoSpots, TheSixthPaysTheBonus) {
    Play p;
    vq::collect* c = p.m->collect.get();
    // Five of the six are done, with only the top bit open, so this photo pays 800 plus the 5000
    // bonus.
    p.m->stats["fotos_mask"] = 0b011111;
    stand(p, c->photos[5].pos);
    const int64_t before = p.m->money;
    c->on_photo();
    EXPECT_EQ(p.m->money - before, 5800);
    EXPECT_TRUE(any_starts(p.told("feed"), "¡Todas las fotos! +5.000 €"));
}

TEST(Gallery, TheRowIsOfferedOnlyWithAGunNoStarsAndNoneRunning) {
    Play p;
    vq::collect* c = p.m->collect.get();
    vq::weapons* w = p.m->weapons.get();
    w->owned["pistola"] = vq::OwnedGun{12, 12};
    struct Case {
        bool gun;
        int stars;
        bool running;
        bool enabled;
    } cases[] = {{true, 0, false, true}, {false, 0, false, false}, {true, 1, false, false}, {true, 0, true, false}};
    // The row is present in every case; only its enabled flag follows the gun in hand, the stars
    // and a gallery already running.
    for (const Case& k : cases) {
        w->select(k.gun ? "pistola" : "");
        p.m->set_wanted(k.stars);
        // An empty gallery is enough to count as running, without paying or moving the player.
        if (k.running) c->gallery.emplace();
        else c->gallery.reset();
        auto row = c->gallery_item();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->name, "Galería de tiro en la playa · 200 €");
        EXPECT_EQ(row->price, 200);
        EXPECT_EQ(row->enabled, k.enabled) << k.gun << k.stars << k.running;
    }
    c->gallery.reset();
    p.m->set_wanted(0);
    w->select("pistola");
    p.m->money = 0;
    p.m->bank = 0;
    // Calls the row's action directly with no cash and no bank balance, so the payment has to
    // fail.
    c->gallery_item()->cb();
    EXPECT_FALSE(c->gallery) << "a refused payment starts nothing";
    p.m->money = 500;
    c->gallery_item()->cb();
    ASSERT_TRUE(c->gallery);
    EXPECT_EQ(p.m->money, 300);
    EXPECT_TRUE(p.headline("GALERÍA DE TIRO"));
    // A paid start also moves the player to the gallery.
    const eng::Vec3 at = p.m->player->global_position();
    EXPECT_FLOAT_EQ(at.x, 200.0f);
    EXPECT_NEAR(at.y, 0.6f, 1e-4);
}

TEST(Gallery, PaysAHundredAHitAndTheBonusFromTwenty) {
    // Each hit pays 100 and 20 hits or more add 2000: 19 gives 1900, 20 gives 2000 + 2000, 25
    // gives 2500 + 2000.
    struct Case {
        int hits;
        int64_t prize;
    } cases[] = {{0, 0}, {19, 1900}, {20, 4000}, {25, 4500}};
    Play p;
    vq::collect* c = p.m->collect.get();
    for (const Case& k : cases) {
        c->start_gallery();
        ASSERT_TRUE(c->gallery);
        c->gallery->hits = k.hits;
        // Less time than one tick, so the next tick ends the round and pays it.
        c->gallery->t = 0.001;
        const int64_t before = p.m->money;
        c->tick(DT);
        EXPECT_FALSE(c->gallery);
        EXPECT_EQ(p.m->money - before, k.prize) << k.hits;
    }
    EXPECT_EQ(p.m->stat("tiro_mejor"), 25);
}

TEST(Gallery, NoTargetInTheLastSecondAndItRunsOnWhenThePlayerWalksAway) {
    Play p;
    vq::collect* c = p.m->collect.get();
    eng::rng().set_seed(5);
    c->start_gallery();
    ASSERT_TRUE(c->gallery);
    c->tick(DT);
    EXPECT_EQ(c->gallery->targets.size(), 1u) << "the first target comes at once";
    // Takes the player far from the range; the round has to go on to its end all the same.
    stand(p, p.m->city->spawn_point);
    int spawned = 1;
    while (c->gallery) {
        const size_t n = c->gallery->targets.size();
        const double spawn = c->gallery->spawn;
        c->tick(DT);
        // The tick may have ended the round, and the optional must not be read after that.
        if (!c->gallery) break;
        // The spawn timer runs down, so a rise means it was set again for a new target.
        if (c->gallery->spawn > spawn) {
            ++spawned;
            // t has already been lowered by this tick; adding DT gives the time left when the
            // target was made.
            EXPECT_GT(c->gallery->t + DT, 1.0) << "a target at " << c->gallery->t << " s";
        }
        EXPECT_LE(c->gallery->targets.size(), n + 1);
        for (const auto& t : c->gallery->targets) EXPECT_LT(t.age, vq::collect::TARGET_LIFE);
        // A window one tick wide, to read the prompt as the countdown passes ten seconds.
        if (c->gallery->t > 10.0 && c->gallery->t < 10.0 + DT) {
            EXPECT_EQ(p.m->prompt, "GALERÍA DE TIRO · 0 dianas · 10 s");
        }
    }
    // Enough targets must appear for the 20 hits of the bonus to be possible.
    EXPECT_GE(spawned, 24);
    EXPECT_TRUE(p.headline("FIN DE LA GALERÍA"));
}

TEST(Gallery, AHitCountsWhileItRuns) {
    Play p;
    vq::collect* c = p.m->collect.get();
    // With no round running a hit is ignored: no count and no message.
    c->on_target_hit(nullptr);
    EXPECT_TRUE(p.told("feed").empty());
    c->start_gallery();
    c->on_target_hit(nullptr);
    c->on_target_hit(nullptr);
    EXPECT_EQ(c->gallery->hits, 2);
    // Shorter than a banner, so it shows as a card.
    ASSERT_FALSE(p.told("feed").empty());
    EXPECT_EQ(p.told("feed").back(), "¡Diana! 2");
}

TEST(PortContainer, StandsOnTheFirstFrameAndOpeningItLeavesThreeStars) {
    eng::ManualClock clock;
    // Set before the game is built, so that the container's cooldown runs on a clock the test
    // moves by hand. The inner scope destroys the game before the clock is taken away again.
    eng::set_clock(&clock);
    {
        Play p;
        vq::collect* c = p.m->collect.get();
        ASSERT_TRUE(c->cont) << "no cooldown in the save means a container now";
        const float quay = p.m->coast->size + 115.5f;
        EXPECT_EQ(c->cont->pos.z, quay);
        EXPECT_EQ(c->cont->pos.y, 2.1f);
        EXPECT_GE(c->cont->pos.x, 290.0f);
        EXPECT_LE(c->cont->pos.x, 520.0f);

        p.m->set_wanted(0);
        stand(p, c->cont->pos);
        const int64_t before = p.m->money;
        hold(p, true);
        // 300 ticks are 3 s, half of the 6 s the lock takes. The next loop has ten ticks to spare
        // for rounding.
        for (int i = 0; i < 300; ++i) c->tick(DT);
        EXPECT_EQ(p.m->prompt, "Mantén [E] para reventar el candado del contenedor · 50 %");
        for (int i = 0; i < 310 && c->cont; ++i) c->tick(DT);
        hold(p, false);
        EXPECT_FALSE(c->cont);
        EXPECT_EQ(p.m->wanted, 3);
        EXPECT_EQ(p.m->stat("contenedores"), 1);
        // The stat holds the moment at which the next container is due, not the time left. Ticks
        // do not move the manual clock, so the sum is exact.
        EXPECT_EQ(p.m->stat("contenedor_cd"), static_cast<int64_t>(clock.unix_seconds) + 600);
        const int64_t gain = p.m->money - before;
        bool known = false;
        // The contents vary, so the gain is only required to match the value of one of the listed
        // goods.
        for (const auto& g : vq::collect::GOODS) known = known || g.value == gain;
        EXPECT_TRUE(known) << gain;
        EXPECT_TRUE(p.headline("CONTENEDOR ABIERTO"));

        // None while the cooldown runs; one at once past it, or with a negative value.
        c->tick(DT);
        EXPECT_FALSE(c->cont);
        // Lands exactly on the stored moment, which already counts as past.
        clock.advance(600.0);
        c->tick(DT);
        EXPECT_TRUE(c->cont);
        // Removed by hand so that the next tick has to make a new one, this time from a negative
        // stored value.
        c->_clear_container();
        p.m->stats["contenedor_cd"] = -50;
        c->tick(DT);
        EXPECT_TRUE(c->cont);
    }
    eng::set_clock(nullptr);
}
