/*
 * Runs the player's hired gang and the jobs around it: the agency menu, bounty contracts, revenge
 * squads and robbing pedestrians at gunpoint. Progress such as mates hired and contracts done is
 * kept as counters in main->stats, while timers and the contract running are held here. The menu
 * and the knock-out callbacks change that state, and tick then advances the countdowns and acts on
 * those that ran out. People are held by handle or weak reference and looked up again at each use,
 * since the scene may delete them between frames.
 */
#include "activities/crew.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include <fmt/format.h>

#include "career/mega.h"
#include "career/territory.h"
#include "combat/weapons.h"
#include "core/scene_tree.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "os/random.h"
#include "people/gang.h"
#include "people/mate.h"
#include "people/npc_mega.h"
#include "people/pedestrian.h"
#include "people/player.h"
#include "render/camera.h"
#include "root/main.h"
#include "sound/sfx.h"
#include "ui/font.h"
#include "world/city.h"
#include "world/life.h"

namespace vq {

namespace {

constexpr eng::Color RED{1.0f, 0.3f, 0.25f};
constexpr eng::Color ORANGE{1.0f, 0.6f, 0.2f};
constexpr int64_t GRENADES_PRICE = 900;
constexpr int64_t GRENADES_CAP = 12;
constexpr int64_t MEDIC_PRICE = 800;

// A person of the career layer the list still holds, standing or not.
npc_mega* person(const eng::NodeHandle& h) {
    // A person waiting for deletion counts as gone, but one knocked out is still returned, so
    // callers that need him standing must test is_down themselves.
    auto* n = dynamic_cast<npc_mega*>(h.get());
    return n && !n->is_queued_for_deletion() ? n : nullptr;
}

}  // namespace

crew::crew() : activity("Crew") {}
crew::~crew() = default;

void crew::_ready() {
    // Only missing keys are set to zero, so counters already present keep their values.
    if (main)
        for (const char* k : {"matones", "matones_lvl", "contratos", "atracos_calle", "sicarios", "coches_comprados"})
            if (!main->stats.contains(k)) main->stats[k] = 0;
    _draw_offers();
}

// The result also serves as the index of the next mate in NAMES and HIRE. At 3 it lies past their
// end, so the menu tests n < 3 before using it.
int crew::hired() const { return main ? static_cast<int>(std::clamp<int64_t>(main->stat("matones"), 0, 3)) : 0; }
// Used as an index into TRAIN for the next step; at level 5 no step is left and the menu leaves
// the row out.
int crew::level() const { return main ? static_cast<int>(std::clamp<int64_t>(main->stat("matones_lvl"), 0, 5)) : 0; }

std::string crew::district_of(const eng::Vec3& p) const {
    const float half = (main && main->city ? main->city->size : 574.0f) * 0.5f;
    // East adds 1 and south adds 2 to the index, and a point exactly on the line belongs to the
    // higher side. With a size of 574 the split is at 287, so x 300, z 100 gives 1, "Distrito
    // Neón", and x 300, z 300 gives 3, "Barrio Viejo".
    return DISTRICTS[static_cast<size_t>((p.x >= half ? 1 : 0) + (p.z >= half ? 2 : 0))];
}

// ---- mates --------------------------------------------------------------------------

void crew::_make_mate(int i) {
    if (!main || i < 0 || i >= static_cast<int>(NAMES.size())) return;
    auto m = std::make_unique<mate>();
    m->main = main;
    m->crew = this;
    m->idx = i;
    // The mates line up 1.5 m apart along x, at -1.5, 0 and 1.5 for indices 0 to 2, and 2 m off
    // along z. These are world axes, whichever way the player faces.
    if (player* p = main->player.get())
        m->set_position(p->global_position() + eng::Vec3(1.5f * static_cast<float>(i - 1), 0.0f, 2.0f));
    eng::Vec3 at = m->position();
    // The height copied from the player is replaced, so a mate made while he stands on something
    // high still starts at ground level.
    at.y = mate::GROUND;
    m->set_position(at);
    // The scene tree takes ownership here; the list below keeps just a weak reference, which is
    // why the loops over mates test for null.
    auto* made = static_cast<mate*>(main->add_child(std::move(m)));
    made->set_health(mate::max_health(level()));
    mates.emplace_back(made);
}

void crew::on_mate_down(mate* m) {
    if (!m) return;
    // Keyed by mate index, so a mate knocked out again restarts at 120 s instead of getting a
    // second entry.
    dead_t[m->idx] = MATE_RETURN;
    if (main && main->hud) main->hud->add_feed(fmt::format("¡Han herido a {}! Vuelve en 2 min", m->name()), RED);
}

void crew::_revivals(double delta) {
    // The iterator moves on by hand, because erasing an entry already yields the next one.
    for (auto it = dead_t.begin(); it != dead_t.end();) {
        it->second -= delta;
        if (it->second > 0.0) {
            ++it;
            continue;
        }
        // The index is copied first, since erasing destroys the entry it is read from. When the
        // mate's node no longer exists the entry is simply dropped.
        const int idx = it->first;
        it = dead_t.erase(it);
        for (const auto& w : mates)
            if (mate* m = w.get(); m && m->idx == idx) {
                m->revive();
                if (main && main->hud) main->hud->add_feed(fmt::format("{} vuelve a tu lado", m->name()), ORANGE);
            }
    }
}

eng::Node3D* crew::pick_target(const eng::Vec3& from) {
    if (!main) return nullptr;
    // The best distance starts at the range limit and the test is strict, so somebody at exactly
    // 30 m is not picked and the first of two equally near enemies wins.
    double best = PICK_RANGE;
    eng::Node3D* out = nullptr;
    auto offer = [&](eng::Node3D* n) {
        const double d = glm::distance(n->global_position(), from);
        if (d < best) {
            best = d;
            out = n;
        }
    };
    if (const mega* k = main->mega.get())
        for (const auto& h : k->npcs) {
            npc_mega* n = person(h);
            if (!n || n->is_down) continue;
            const std::string& r = n->npc_role;
            // Contract people and rivals count only while hostile. Police are judged by the
            // player's wanted level instead, from 2 upwards, whether or not they are marked
            // hostile.
            const bool enemy = (r == "target" || r == "escort" || r == "rival") && n->is_hostile;
            if (enemy || (n->is_cop() && main->wanted >= 2)) offer(n);
        }
    if (const territory* t = main->terr.get())
        for (size_t z = 0; z < t->members.size(); ++z)
            for (gang* g : t->zone_members(static_cast<int>(z)))
                if (!g->is_down && g->is_hostile && !g->is_friendly) offer(g);
    return out;
}

void crew::shoot_mate(npc_mega* n) {
    if (!main || !n) return;
    const eng::Vec3 from = n->global_position();
    std::vector<mate*> near;
    for (const auto& w : mates)
        if (mate* m = w.get(); m && !m->down && m->visible() && glm::distance(m->global_position(), from) <= MATE_SHOT_RANGE)
            near.push_back(m);
    // With no standing, visible mate within 34 m the shot is handed on to the player, so a gunman
    // is not left idle when the gang is away or down.
    if (near.empty()) {
        if (main->mega) main->mega->npc_shoot(n, main->player.get());
        return;
    }
    mate* m = near[eng::rng().index(static_cast<uint32_t>(near.size()))];
    if (main->weapons)
        main->weapons->tracer(from + eng::Vec3(0.0f, 1.45f, 0.0f), m->global_position() + eng::Vec3(0.0f, 1.1f, 0.0f));
    if (main->sfx) main->sfx->play_at("shot", from, 0.0, -4.0);
    // Tracer and sound are played either way; half the shots wound, for 12 each, which makes 6 per
    // shot on average.
    if (eng::rng().chance(0.5)) m->hurt(12.0);
}

// ---- the agency menu ----------------------------------------------------------------

void crew::open_office() {
    // Builds the rows from the state at this moment. The callbacks run later, when that state may
    // have changed, so the purchases check their condition again before spending, and then reopen
    // the menu to show fresh prices and counts.
    if (!main || !main->shop) return;
    vq::main& m = *main;
    const int n = hired(), lvl = level();
    std::vector<PlaceItem> items;
    if (n < 3)
        items.push_back({fmt::format("Contratar a {}", NAMES[static_cast<size_t>(n)]),
                         "Te sigue a todas partes y dispara a quien te ataque.", HIRE[static_cast<size_t>(n)],
                         "Contratar", true, [this, n] {
                             // The count is compared before spend is called, so a stale row
                             // neither takes money nor hires the same mate twice.
                             if (hired() == n && main->spend(HIRE[static_cast<size_t>(n)])) {
                                 main->stats["matones"] = n + 1;
                                 _make_mate(n);
                                 if (main->hud)
                                     main->hud->big_screen("NUEVO MATÓN",
                                                           fmt::format("{} se une a tu banda", NAMES[static_cast<size_t>(n)]),
                                                           ORANGE);
                                 main->_save();
                             }
                             open_office();
                         }});
    const int64_t grenades = m.stat("granadas");
    items.push_back({fmt::format("Granadas x3  (tienes {})", grenades), "Lánzalas con [G]. Explotan a los 2 segundos.",
                     GRENADES_PRICE, "Comprar", grenades < GRENADES_CAP, [this] {
                         if (main->stat("granadas") < GRENADES_CAP && main->spend(GRENADES_PRICE)) {
                             main->stats["granadas"] = main->stat("granadas") + 3;
                             main->_save();
                         }
                         open_office();
                     }});
    if (n > 0 && lvl < 5)
        items.push_back({fmt::format("Entrenar a la banda (nivel {} → {})", lvl, lvl + 1),
                         "Más vida y más daño para todos tus matones.", TRAIN[static_cast<size_t>(lvl)], "Entrenar", true,
                         [this, lvl] {
                             if (level() == lvl && main->spend(TRAIN[static_cast<size_t>(lvl)])) {
                                 main->stats["matones_lvl"] = lvl + 1;
                                 // Mates who are down are skipped: training does not shorten their
                                 // wait, and they return through _revivals.
                                 for (const auto& w : mates)
                                     if (mate* mt = w.get(); mt && !mt->down) mt->revive();
                                 if (main->sfx) main->sfx->play("levelup", -6.0);
                                 main->_save();
                             }
                             open_office();
                         }});
    if (n > 0 && !dead_t.empty())
        items.push_back({"Pagar el médico de la banda", "Tus matones heridos vuelven ahora mismo.", MEDIC_PRICE, "Pagar",
                         true, [this] {
                             // Only the timers are set to zero; the next _revivals pass finds them
                             // expired and does the reviving, so there is one path back for a
                             // mate.
                             if (!dead_t.empty() && main->spend(MEDIC_PRICE))
                                 for (auto& [idx, t] : dead_t) t = 0.0;
                             open_office();
                         }});
    if (auto row = surv_row()) items.push_back(std::move(*row));
    // Each row captures the offer's position in the list, not the offer. The rows are disabled
    // while a contract runs or the player is wanted, and accept checks the position again.
    for (size_t i = 0; i < offers.size(); ++i) {
        const ContractOffer& o = offers[i];
        items.push_back({fmt::format("CONTRATO: {}", o.name),
                         fmt::format("{} · escoltas: {} · recompensa {} €", o.zone, o.esc, main::fmt(o.pay)), -1,
                         contract ? "Ocupado" : "Aceptar", !contract && m.wanted == 0, [this, i] {
                             if (main->shop) main->shop->close();
                             accept(static_cast<int>(i));
                         }});
    }
    const std::string info = fmt::format(
        "Agencia discreta: matones a sueldo y contratos de cazarrecompensas.  Matones: {}/3 · nivel {} · contratos "
        "cumplidos: {}",
        n, lvl, m.stat("contratos"));
    m.shop->show_place("EL SABUESO", info, std::move(items));
}

// ---- contracts ----------------------------------------------------------------------

void crew::_draw_offers() {
    offers.clear();
    auto& r = eng::rng();
    const int rank = main ? std::clamp(main->rank(), 0, 5) : 0;
    for (int i = 0; i < 3; ++i) {
        ContractOffer o;
        o.name = std::string(FIRST[r.index(FIRST.size())]) + " " + LAST[r.index(LAST.size())];
        o.zone = main && main->mega ? DISTRICTS[r.index(DISTRICTS.size())] : "Devazo Voruvu";
        // Half the rank is rounded down. At rank 3 the third offer (i = 2) has 1 + 2 + 1 = 4
        // escorts and pays 1800 + 2800 + 2700 = 7300.
        o.esc = std::min(1 + i + static_cast<int>(rank * 0.5), 5);
        o.pay = 1800 + 1400 * i + 900 * rank;
        offers.push_back(std::move(o));
    }
}

void crew::accept(int i) {
    if (!main || contract || i < 0 || static_cast<size_t>(i) >= offers.size()) return;
    mega* k = main->mega.get();
    player* p = main->player.get();
    if (!k || !p) return;
    // A copy, because the offer is erased from the list below while its name and zone are still
    // needed for the message.
    const ContractOffer o = offers[static_cast<size_t>(i)];
    // 1. A street spot in the offer's district, or the last one drawn.
    eng::Vec3 at = p->global_position();
    // Spots are drawn at random until one falls in the right district. After 20 misses the last
    // one is used, so the target may stand outside the district named.
    for (int tries = 0; tries < 20; ++tries) {
        at = main->_taxi_spot(p->global_position());
        if (district_of(at) == o.zone) break;
    }
    // 2.
    Contract c;
    c.name = o.name;
    c.pay = o.pay;
    c.t = CONTRACT_TIME;
    // If the target cannot be spawned the handle stays empty, and the next _contract pass ends the
    // hunt as failed.
    if (npc_mega* t = k->spawn_npc_ex("target", at, o.name, RED)) c.npc = t->handle();
    auto& r = eng::rng();
    for (int e = 0; e < o.esc; ++e) {
        const eng::Vec3 off{static_cast<float>(r.uniform(-4.0, 4.0)), 0.0f, static_cast<float>(r.uniform(-4.0, 4.0))};
        if (npc_mega* n = k->spawn_npc_ex("escort", at + off, "ESCOLTA", RED)) c.esc.push_back(n->handle());
    }
    // 3.
    contract = std::move(c);
    offers.erase(offers.begin() + i);
    if (main->hud) main->hud->big_screen("CONTRATO ACEPTADO", fmt::format("{} · {}", o.name, o.zone), RED);
    if (main->sfx) main->sfx->play("checkpoint");
}

void crew::_clear_contract(npc_mega* keep) {
    if (contract) {
        // The target joins a copy of the escort list so that one loop clears them all. Those
        // knocked out stay where they lie, and so does the person passed as keep.
        std::vector<eng::NodeHandle> people = contract->esc;
        people.push_back(contract->npc);
        for (const auto& h : people)
            if (npc_mega* n = person(h); n && n != keep && !n->is_down) n->queue_free();
    }
    contract.reset();
    // Accepting removed an offer, so the list is short here. The whole list is drawn anew, which
    // also replaces the offers not taken.
    if (offers.size() < 3) _draw_offers();
}

void crew::_contract(double delta) {
    if (!contract) return;
    contract->t -= delta;
    // A target who is down but not deleted still passes this test; success is settled in
    // on_hostile_down, while this method handles only a lapsed time or a vanished target.
    if (contract->t > 0.0 && person(contract->npc)) return;
    if (main && main->hud) main->hud->show_msg("Contrato fallido: el objetivo se ha esfumado", RED, 3.0);
    _clear_contract();
}

std::string crew::text() const {
    // A business raid goes before a contract, in the same order as in target(), so the text and
    // the marker speak of the same job.
    if (braid) return fmt::format("DEFIENDE {} · {} s", eng::to_upper(braid->name), static_cast<int64_t>(std::max(0.0, braid->t)));
    if (!contract) return {};
    const npc_mega* t = person(contract->npc);
    const player* p = main ? main->player.get() : nullptr;
    const double d = t && p ? glm::distance(t->global_position(), p->global_position()) : 0.0;
    return fmt::format("CONTRATO · Elimina a {} · {} m · {}", contract->name, static_cast<int64_t>(d),
                       main::_fmt_time(contract->t));
}

std::optional<eng::Vec3> crew::target() const {
    if (braid) return braid->pos;
    if (!contract) return std::nullopt;
    if (const npc_mega* t = person(contract->npc)) return t->global_position();
    return std::nullopt;
}

void crew::on_hostile_down(npc_mega* n) {
    if (!main || !n) return;
    main->add_xp(60);
    if (n->npc_role == "rival") {
        main->stats["sicarios"] = main->stat("sicarios") + 1;
        main->stats["bajas"] = main->stat("bajas") + 1;
    }
    // The knock-out of an escort or rival ends here with 60 XP; only the contract's own target
    // goes on to the reward.
    if (!contract || person(contract->npc) != n) return;
    const Contract won = *contract;
    main->money = main::add_capped(main->money, won.pay, 0, SaveRecord::MAX_AMOUNT);
    main->add_xp(300);
    main->stats["contratos"] = main->stat("contratos") + 1;
    main->announce(fmt::format("ha cumplido un contrato: {}", won.name));
    if (main->hud)
        main->hud->big_screen("CONTRATO CUMPLIDO", fmt::format("{} · +{} €", won.name, main::fmt(won.pay)), RED);
    if (main->sfx) main->sfx->play("levelup", -4.0);
    // The target is passed as keep so that his body is not removed, even if is_down is not yet set
    // when this is called.
    _clear_contract(n);
    main->_save();
}

// ---- revenge squads -----------------------------------------------------------------

void crew::_squads(double delta) {
    // Pruned before the early returns below, so the list stays current even while no new squad may
    // come.
    std::erase_if(rivals, [](const eng::NodeHandle& h) {
        const npc_mega* n = person(h);
        return !n || n->is_down;
    });
    if (!main || !main->mega || main->mega->quiet) return;
    const territory* t = main->terr.get();
    if (!t || t->owned.empty()) return;
    // The countdown stands still in quiet mode or while no zone is owned. In a vehicle it runs on
    // below zero, so an overdue squad comes on the first frame the player is on foot, provided the
    // last one is finished.
    rival_t -= delta;
    const player* p = main->player.get();
    if (rival_t > 0.0 || !rivals.empty() || !p || p->in_vehicle()) return;
    send_rivals();
    rival_t = eng::rng().uniform(240.0, 420.0);
}

void crew::send_rivals() {
    if (!main || !main->mega || !main->player) return;
    const territory* t = main->terr.get();
    std::vector<int> free;
    // Only gangs whose zone the player has not taken can send a squad; once he holds every zone
    // nobody comes.
    for (int z = 0; z < static_cast<int>(territory::ZONES.size()); ++z)
        if (!t || !t->is_owned(z)) free.push_back(z);
    if (free.empty()) return;
    auto& r = eng::rng();
    const ZoneDef& z = territory::ZONES[static_cast<size_t>(free[r.index(static_cast<uint32_t>(free.size()))])];
    const double a = r.uniform(0.0, 2.0 * std::numbers::pi);
    // The squad gathers around a point 45 m from the player in a random direction. Each member
    // stands up to 3 m from that point, so between 42 and 48 m away.
    const eng::Vec3 at = main->player->global_position() +
                         eng::Vec3(static_cast<float>(std::cos(a) * 45.0), 0.0f, static_cast<float>(std::sin(a) * 45.0));
    for (int i = 0; i < 3; ++i) {
        const double b = r.uniform(0.0, 2.0 * std::numbers::pi), d = r.uniform(0.0, 3.0);
        const eng::Vec3 spot = at + eng::Vec3(static_cast<float>(std::cos(b) * d), 0.0f, static_cast<float>(std::sin(b) * d));
        if (npc_mega* n = main->mega->spawn_npc_ex("rival", {spot.x, 0.0f, spot.z}, z.tag, z.color)) {
            // pick_target ignores a rival who is not hostile, so without this the mates would not
            // fire back.
            n->is_hostile = true;
            rivals.push_back(n->handle());
        }
    }
    if (main->hud) main->hud->big_screen("¡VENGANZA!", fmt::format("{} vienen a por ti", z.gang), z.color);
    if (main->sfx) main->sfx->play("alarm_big", -6.0);
}

// ---- street robbery at gunpoint -----------------------------------------------------

void crew::_release_aim() {
    // The cast gives null when nobody is held or the pedestrian is gone, so this may be called at
    // any time.
    if (auto* p = dynamic_cast<pedestrian*>(aim_ped.get())) p->set_tag("hands", 0.0);
    aim_ped = {};
}

void crew::_street_robbery(double delta) {
    player* pl = main ? main->player.get() : nullptr;
    const weapons* w = main ? main->weapons.get() : nullptr;
    // 1.
    if (!pl || !w || w->cur.empty() || !w->aiming || pl->in_vehicle() || !main->life) {
        aim_t = 0.0;
        _release_aim();
        return;
    }
    const eng::Camera3D* cam = pl->camera.get();
    if (!cam) return;
    // 2. The pedestrian in the sights nearest the player.
    const eng::Transform3D view = cam->global_transform();
    // The camera looks along its negative z axis, hence the minus sign.
    const eng::Vec3 eye = view.origin, fwd = -glm::normalize(view.basis[2]);
    const eng::Vec3 me = pl->global_position();
    double best = 11.0;
    pedestrian* choice = nullptr;
    for (const auto& h : main->life->peds) {
        auto* p = dynamic_cast<pedestrian*>(h.get());
        // A robbed one keeps his empty pockets until he is placed anew.
        if (!p || p->is_queued_for_deletion() || p->down() || p->tag("robado") != 0.0) continue;
        const eng::Vec3 to = p->global_position() + eng::Vec3(0.0f, 1.2f, 0.0f) - eye;
        const float dc = glm::length(to);
        // The tiny length is ruled out first to avoid dividing by zero. A cosine above 0.96 means
        // within about 16 degrees of the centre of the view.
        if (dc < 1e-4f || glm::dot(to / dc, fwd) <= 0.96f) continue;
        const double dp = glm::distance(p->global_position(), me);
        // Nearness is measured from the player, starting at 11 m, while the camera gets 4.5 m
        // more. Both limits tighten with each find: after one at 6 m, the next must be under 6 m
        // from the player and under 10.5 m from the camera.
        if (dc < best + 4.5 && dp < best) {
            best = dp;
            choice = p;
        }
    }
    // 3.
    if (choice != aim_ped.get()) {
        // A change of person, or nobody in the sights, lowers the old one's hands and restarts the
        // hold, so the 1.5 s must be spent on a single victim.
        _release_aim();
        aim_t = 0.0;
        if (choice) aim_ped = choice->handle();
    }
    if (!choice) return;
    // 4.
    choice->set_tag("hands", 0.5);
    aim_t += delta;
    main->prompt = "¡Manos arriba! Sigue apuntando…";
    if (aim_t < ROB_HOLD) return;
    // 5.
    const int64_t gain = eng::rng().range(60, 260);
    main->money = main::add_capped(main->money, gain, 0, SaveRecord::MAX_AMOUNT);
    main->stats["atracos_calle"] = main->stat("atracos_calle") + 1;
    main->stats["carteras"] = main->stat("carteras") + 1;
    if (main->sfx) main->sfx->play("cash", -6.0);
    choice->set_tag("hands", 0.0);
    choice->set_tag("robado");
    choice->alarm(me);
    choice->flee_t = 6.0;
    main->life->alarm(choice->global_position());
    // A witness matters only while the player is not wanted, and then half the time; a robbery
    // here does not raise a level already held.
    if (main->wanted == 0 && eng::rng().chance(0.5)) {
        main->set_wanted(1);
        if (main->hud) main->hud->add_feed("Un testigo ha avisado a la policía");
    }
    // The handle is cleared directly, as the hands were already lowered above; the next victim
    // needs a full hold again.
    aim_ped = {};
    aim_t = 0.0;
}

// ---- the frame ----------------------------------------------------------------------

void crew::tick(double delta) {
    // A negative or non-finite step is refused, since a single NaN would stay in every countdown
    // it was subtracted from.
    if (!main || !std::isfinite(delta) || delta < 0.0) return;
    // The saved mates join one frame after the agency.
    if (!mates_made_) {
        mates_made_ = true;
        // Counting starts at the mates already present, so one hired before the first frame is not
        // made twice.
        for (int i = static_cast<int>(mates.size()); i < hired(); ++i) _make_mate(i);
    }
    // Mates go first, so a knock-out during their step is already in dead_t when _revivals walks
    // through it.
    for (const auto& w : mates)
        if (mate* m = w.get()) m->tick(delta);
    _revivals(delta);
    _contract(delta);
    _squads(delta);
    _raid(delta);
    _survival(delta);
    _biz_raid(delta);
    _street_robbery(delta);
}

}  // namespace vq
