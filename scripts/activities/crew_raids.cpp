/*
 * Runs three fights against spawned rivals: a raid on the hideout, endless waves on the quay and a
 * timed raid on an owned business. Each has a per-frame method that takes delta, first handles a
 * fight in progress and otherwise counts down to the next wave or raid. Enemies are kept as
 * handles, and a fight is won when none of them is standing any more. The state sits in raid, surv
 * and braid, where an empty list or optional means that nothing is running. Rewards go through
 * main::add_capped, so money stays between 0 and SaveRecord::MAX_AMOUNT.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "activities/crew.h"
#include "career/mega.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/npc_mega.h"
#include "people/player.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "world/city.h"

namespace vq {

namespace {

constexpr eng::Color RED{1.0f, 0.3f, 0.25f};
constexpr eng::Color GREEN{0.45f, 1.0f, 0.5f};

// A standing person of the career layer.
npc_mega* standing(const eng::NodeHandle& h) {
    // A null handle, a node of another type, one queued for deletion and one that is down all
    // count as not standing, so callers need no checks of their own.
    auto* n = dynamic_cast<npc_mega*>(h.get());
    return n && !n->is_queued_for_deletion() && !n->is_down ? n : nullptr;
}

// An empty list gives false, the same answer as a list whose people are all down.
bool any_standing(const std::vector<eng::NodeHandle>& people) {
    return std::any_of(people.begin(), people.end(), [](const eng::NodeHandle& h) { return standing(h) != nullptr; });
}

// Frees only those still on their feet; people who are down are left as they are.
void remove_standing(const std::vector<eng::NodeHandle>& people) {
    for (const auto& h : people)
        if (npc_mega* n = standing(h)) n->queue_free();
}

float uni(double a, double b) { return static_cast<float>(eng::rng().uniform(a, b)); }

const ZoneDef& random_zone() { return territory::ZONES[eng::rng().index(static_cast<uint32_t>(territory::ZONES.size()))]; }

// Four hostile rivals of a gang around a point.
std::vector<eng::NodeHandle> four_rivals(vq::main& m, const ZoneDef& z, const eng::Vec3& at, float dx, float z0, float z1) {
    std::vector<eng::NodeHandle> out;
    if (!m.mega) return out;
    for (int i = 0; i < 4; ++i) {
        // Each rival gets a random offset, with z0 and z1 both negative in the calls here, so the
        // group appears on the -z side of the point.
        const eng::Vec3 p = at + eng::Vec3(uni(-dx, dx), 0.0f, uni(z0, z1));
        // A spawn that returns null is skipped, so the list can hold fewer than four handles.
        if (npc_mega* n = m.mega->spawn_npc_ex("rival", {p.x, 0.0f, p.z}, z.tag, z.color)) {
            n->is_hostile = true;
            out.push_back(n->handle());
        }
    }
    return out;
}

}  // namespace

// Stops new raids from being scheduled. The raid methods test it after their running-fight branch,
// so a raid already under way still plays out.
bool crew::_events_off() const { return !main || !main->mega || main->mega->quiet || main->stat("eventos_off") == 1; }

// ---- the hideout raid -------------------------------------------------------------------

void crew::start_raid() {
    if (!main || !main->mega) return;
    const ZoneDef& z = random_zone();
    raid = four_rivals(*main, z, main->_poi_named("TU GUARIDA"), 10.0f, -14.0f, -6.0f);
    if (main->hud)
        main->hud->big_screen("¡ASALTO A TU GUARIDA!", fmt::format("{} quieren tu botín. ¡Defiéndela!", z.gang), RED);
    if (main->sfx) main->sfx->play("alarm_big", -4.0);
}

// While raid holds handles this only waits for the last rival to fall; the countdown to the next
// raid stands still until then.
void crew::_raid(double delta) {
    if (!raid.empty()) {
        if (any_standing(raid)) return;
        // Cleared before the reward so that it is paid once; the next frame goes on to the
        // countdown.
        raid.clear();
        main->money = main::add_capped(main->money, RAID_PAY, 0, SaveRecord::MAX_AMOUNT);
        main->stats["guarida_defendida"] = main->stat("guarida_defendida") + 1;
        if (main->hud) main->hud->big_screen("GUARIDA DEFENDIDA", "+3.500 € · nadie toca tu casa", GREEN);
        main->add_xp(300);
        return;
    }
    if (_events_off()) return;
    raid_t -= delta;
    if (raid_t > 0.0) return;
    const player* p = main->player.get();
    // The raid needs a player near the hideout and not wanted. Otherwise it is put off by
    // RAID_RETRY instead of a full new interval.
    if (!p || main->wanted > 0 || glm::distance(p->global_position(), main->_poi_named("TU GUARIDA")) > RAID_NEAR) {
        raid_t = RAID_RETRY;
        return;
    }
    raid_t = eng::rng().uniform(500.0, 800.0);
    start_raid();
}

// ---- survival on the quay ---------------------------------------------------------------

PlaceItem crew::surv_item() {
    const weapons* w = main ? main->weapons.get() : nullptr;
    // The row can be chosen only with a weapon in hand, no wanted level and no run in progress.
    const bool ok = main && !surv && main->wanted == 0 && w && !w->cur.empty();
    return {"SUPERVIVENCIA en el puerto",
            fmt::format("Aguanta oleadas de sicarios cada vez más grandes. 1.500 € por oleada superada. Mejor marca: "
                        "oleada {}",
                        main ? main->stat("oleada_max") : 0),
            -1, "Empezar", ok, [this] {
                if (main && main->shop) main->shop->close();
                start_survival();
            }};
}

std::optional<PlaceItem> crew::surv_row() { return surv_item(); }

void crew::start_survival() {
    player* p = main ? main->player.get() : nullptr;
    if (!p || surv) return;
    const float size = main->city ? main->city->size : 574.0f;
    SurvivalRun run;
    // The quay is placed relative to the city's size: with the fallback of 574 the centre lies at
    // z 714.
    run.base = eng::Vec3(330.0f, 2.1f, size + 140.0f);
    // The player leaves the vehicle before being moved, because _survival ends the run for anyone
    // found in one.
    if (p->in_vehicle()) p->exit_vehicle();
    p->set_global_position(run.base + eng::Vec3(0.0f, 0.6f, 0.0f));
    p->health = 100.0;
    surv = std::move(run);
    if (main->hud) main->hud->big_screen("SUPERVIVENCIA", "Aguanta todas las oleadas que puedas", RED);
}

std::string crew::surv_text() const {
    if (!surv) return {};
    int left = 0;
    for (const auto& h : surv->enemies) left += standing(h) != nullptr;
    return fmt::format("SUPERVIVENCIA · oleada {} · quedan {}", surv->wave, left);
}

// Expects the wave number to be raised already, since it sets both the enemy count and their
// health.
void crew::_spawn_wave() {
    if (!surv || !main->mega) return;
    SurvivalRun& s = *surv;
    const float size = main->city ? main->city->size : 574.0f;
    s.enemies.clear();
    const int n = wave_size(s.wave);
    auto& r = eng::rng();
    for (int i = 0; i < n; ++i) {
        // A random angle and a distance of 22 to 34 put each enemy in a ring around the centre,
        // not on top of the player.
        const double a = r.uniform(0.0, 2.0 * std::numbers::pi), d = r.uniform(22.0, 34.0);
        eng::Vec3 at = s.base + eng::Vec3(static_cast<float>(std::cos(a) * d), 0.0f, static_cast<float>(std::sin(a) * d));
        // Keeps the ring within a strip in z. With a size of 574 the limits are 688 and 732, or 26
        // below and 18 above the centre.
        at.z = std::clamp(at.z, size + 114.0f, size + 158.0f);
        at.y = s.base.y + 0.08f;
        // Goes through the zones in turn, so one wave mixes gangs and starts over once the list
        // runs out.
        const ZoneDef& z = territory::ZONES[static_cast<size_t>(i) % territory::ZONES.size()];
        if (npc_mega* e = main->mega->spawn_npc_ex("rival", at, z.tag, z.color)) {
            e->is_hostile = true;
            e->base_y = at.y;
            e->set_global_position(at);
            e->health = wave_health(s.wave);
            s.enemies.push_back(e->handle());
        }
    }
    if (main->hud) main->hud->big_screen(fmt::format("OLEADA {}", s.wave), fmt::format("{} enemigos", n), RED);
    if (main->sfx) main->sfx->play("alarm_big", -8.0);
}

void crew::_end_survival(bool low) {
    if (!surv) return;
    // The current wave is not counted: a run that ends in wave 4 records 3. The max covers a run
    // that ends before the first wave.
    const int survived = std::max(0, surv->wave - 1);
    // Must precede the reset, which destroys the list of handles.
    remove_standing(surv->enemies);
    surv.reset();
    main->stats["oleada_max"] = std::max<int64_t>(main->stat("oleada_max"), survived);
    // Only a run lost through low health sets health to 40; walking off or entering a vehicle
    // leaves it unchanged.
    if (low)
        if (player* p = main->player.get()) p->health = 40.0;
    if (main->hud) main->hud->big_screen("FIN DE LA SUPERVIVENCIA", fmt::format("Has superado {} oleadas", survived), RED);
    if (survived >= 5) main->announce(fmt::format("ha aguantado {} oleadas en la supervivencia del puerto", survived));
}

void crew::_survival(double delta) {
    if (!surv) return;
    const player* p = main->player.get();
    // A missing player counts as low, which also keeps the next condition from dereferencing a
    // null p.
    const bool low = !p || p->health < SURV_LOW;
    if (low || p->in_vehicle() || glm::distance(p->global_position(), surv->base) > SURV_RANGE) {
        _end_survival(low);
        return;
    }
    if (any_standing(surv->enemies)) return;
    // The pause runs only while no enemy stands, so it separates the fall of one wave from the
    // start of the next.
    surv->pause -= delta;
    if (surv->pause > 0.0) return;
    // Wave 0 means that none has been fought yet, so the first pass starts wave 1 without paying.
    if (surv->wave > 0) {
        main->money = main::add_capped(main->money, WAVE_PAY, 0, SaveRecord::MAX_AMOUNT);
        if (main->hud) main->hud->show_msg(fmt::format("Oleada {} superada · +1.500 €", surv->wave), GREEN, 2.0);
    }
    surv->wave += 1;
    surv->pause = 5.0;
    _spawn_wave();
}

// ---- the business raid ------------------------------------------------------------------

void crew::start_biz_raid(const std::string& id) {
    // Only one business raid runs at a time; a second call leaves the current one untouched.
    if (!main || !main->mega || braid) return;
    const BizPoi* poi = nullptr;
    for (const auto& b : BIZ_POI)
        if (id == b.id) poi = &b;
    const BusinessRow* row = main::_biz_def(id);
    // The id needs both a place on the map and a definition, otherwise no rivals are spawned.
    if (!poi || !row) return;
    BusinessRaid b;
    b.id = id;
    b.name = row->name;
    b.pos = main->_poi_named(poi->prefix);
    const ZoneDef& z = random_zone();
    b.npcs = four_rivals(*main, z, b.pos, 6.0f, -12.0f, -6.0f);
    b.t = BRAID_TIME;
    if (main->hud)
        main->hud->big_screen("¡ASALTAN TU NEGOCIO!",
                              fmt::format("{} está atacando {} · tienes 2 minutos", z.gang, b.name), RED);
    main->mega->buzz(400);
    // Moved last because the message above still reads b.name.
    braid = std::move(b);
}

void crew::_biz_raid(double delta) {
    if (braid) {
        braid->t -= delta;
        // Tested before the clock, so beating the last rival on the frame when time runs out still
        // counts as a win.
        if (!any_standing(braid->npcs)) {
            // Copied because reset destroys the raid that owns the name, and the message needs it
            // afterwards.
            const std::string name = braid->name;
            braid.reset();
            main->money = main::add_capped(main->money, BRAID_PAY, 0, SaveRecord::MAX_AMOUNT);
            main->stats["negocios_defendidos"] = main->stat("negocios_defendidos") + 1;
            if (main->hud)
                main->hud->big_screen("NEGOCIO DEFENDIDO", fmt::format("{} sigue siendo tuyo · +2.500 €", name), GREEN);
            main->add_xp(200);
        } else if (braid->t <= 0.0) {
            // A lost raid empties the till but leaves the business owned. The lookup allows for a
            // record that is no longer there.
            if (auto it = main->biz.find(braid->id); it != main->biz.end() && it->second.is_object())
                it->second["cash"] = 0.0;
            remove_standing(braid->npcs);
            if (main->hud)
                main->hud->big_screen("HAN SAQUEADO TU NEGOCIO", fmt::format("{}: se han llevado la caja", braid->name),
                                      RED);
            braid.reset();
        }
        return;
    }
    // The countdown stands still while the player owns no business or events are off. The empty
    // test also guarantees that the random pick below has something to choose from.
    if (main->biz.empty() || _events_off()) return;
    braid_t -= delta;
    if (braid_t > 0.0) return;
    braid_t = eng::rng().uniform(720.0, 1200.0);
    // The timer has already been set again, so a wanted player skips this raid altogether and
    // waits another 720 to 1200 seconds.
    if (main->wanted > 0) return;
    std::vector<std::string> owned;
    for (const auto& [id, rec] : main->biz) owned.push_back(id);
    start_biz_raid(owned[eng::rng().index(static_cast<uint32_t>(owned.size()))]);
}

}  // namespace vq
