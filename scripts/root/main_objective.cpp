// The objective chain (one line and one destination out of every activity that
// runs), the target beacon over that destination, the new player's tips and the
// GPS route along the streets to it.
#include "root/main.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "activities/airjobs.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/extras.h"
#include "activities/heists.h"
#include "activities/jobs2.h"
#include "activities/racers.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "activities/tutorial.h"
#include "career/territory.h"
#include "core/scene_tree.h"
#include "interface/bigmap.h"
#include "interface/hud.h"
#include "os/json.h"
#include "people/player.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_instance.h"
#include "ui/font.h"
#include "world/city.h"
#include "world/coast.h"

namespace vq {

namespace {
constexpr eng::Color ARRIVED_PINK{1.0f, 0.5f, 0.9f};
constexpr eng::Color TIP_YELLOW{1.0f, 0.9f, 0.55f};
constexpr eng::Color COLUMN_BLUE{0.3f, 0.85f, 1.0f, 0.22f};
constexpr eng::Color BLIP_BLUE{0.3f, 0.9f, 1.0f};
constexpr eng::Color ROUTE_BLUE{0.3f, 0.9f, 1.0f};
// The blip and the GPS markers are put on this layer alone, so a camera shows them only if its
// mask includes it.
constexpr int MAP_LAYER = 2;

constexpr std::array<const char*, 6> TIPS{
    "Consejo: los puntos amarillos del minimapa son tiendas que puedes atracar (mantén E).",
    "Consejo: la columna azul es tu encargo. Cúmplelo para cobrar un extra.",
    "Consejo: guarda el dinero en TU GUARIDA (verde): si te detienen pierdes la mitad de lo que llevas.",
    "Consejo: lleva coches robados al DESGUACE (naranja) y compra mejoras en el MERCADO NEGRO (morado).",
    "Consejo: pulsa M para ver el mapa de la ciudad y Esc para la pausa.",
    "Consejo: en la ARMERÍA (gris) compras armas y chaleco. Clic izq. dispara, clic der. apunta, X cambia, R "
    "recarga.",
};

// A single NaN or infinite coordinate is enough to reject the position.
bool finite(const eng::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Height is left out, so (0, 50, 0) and (3, 0, 4) are 5 apart. The subtraction is done in double
// to avoid overflowing float.
double flat_distance(const eng::Vec3& a, const eng::Vec3& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.z) - b.z);
}

// The name of a district row; null for a zone the table does not hold.
const char* zone_name(int zone) {
    // A negative zone matches no row and also ends in null.
    int i = 0;
    for (const auto& row : territory::ZONES)
        if (i++ == zone) return row.name;
    return nullptr;
}

template <class T>
std::string text_of(const eng::Weak<T>& h) {
    // An activity that does not exist gives an empty text, which the chain in objective_text
    // treats as having nothing to say.
    const T* a = h.get();
    return a ? a->text() : std::string();
}
template <class T>
std::optional<eng::Vec3> target_of(const eng::Weak<T>& h) {
    const T* a = h.get();
    return a ? a->target() : std::nullopt;
}
}  // namespace

// ---- objective line -------------------------------------------------------------------

std::string main::defence_line(std::string_view zone, double seconds_left) {
    // Non-finite input becomes 0 and the rest is limited before the cast, because converting a
    // double that does not fit into int is undefined. The fraction is dropped, so 59.9 shows as
    // 59.
    const double t = std::isfinite(seconds_left) ? std::clamp(seconds_left, 0.0, 1e6) : 0.0;
    return fmt::format("¡DEFIENDE {}! · {} s", eng::to_upper(zone), static_cast<int>(t));
}

// The first source with something to say wins, so the order of the checks is the priority. Nothing
// is changed here, unlike in job_target, which can clear the waypoint.
std::string main::objective_text() const {
    if (const auto* t = tutorial.get(); t && t->active() && !race) return t->text();
    if (race) return race_text();
    if (heist) {
        // Keeps the index inside HEIST_STEPS: a phase beyond the end shows the last step and a
        // negative one the first.
        const int phase = std::clamp(heist->phase, 0, static_cast<int>(HEIST_STEPS.size()) - 1);
        return std::string("GRAN GOLPE · ") + HEIST_STEPS[static_cast<size_t>(phase)];
    }
    if (std::string s = text_of(heists); !s.empty()) return s;
    // A story line gives way to a vehicle job or a crew mission running beside it.
    const bool busy = !text_of(jobs2).empty() || !text_of(crew).empty();
    if (!busy) {
        if (std::string s = text_of(story2); !s.empty()) return s;
        if (std::string s = text_of(story3); !s.empty()) return s;
        if (std::string s = text_of(story4); !s.empty()) return s;
    }
    if (std::string s = text_of(jobs2); !s.empty()) return s;
    if (const auto* r = racers.get())
        if (std::string s = r->drift_text(); !s.empty()) return s;
    if (std::string s = text_of(airjobs); !s.empty()) return s;
    if (const auto* c = crew.get()) {
        if (std::string s = c->text(); !s.empty()) return s;
        if (std::string s = c->surv_text(); !s.empty()) return s;
    }
    const territory* tr = terr.get();
    // An attack takes the line away from a running event. If its zone has no name in the table,
    // the search goes on with the pizza, smuggling and side lines below.
    const bool attacked = tr && tr->attack.has_value();
    if (const auto* ev = events.get(); ev && !ev->kind.empty() && !attacked) return ev->objective();
    if (attacked)
        if (const char* name = zone_name(tr->attack->zone)) return defence_line(name, tr->attack->t);
    if (const auto* x = extras.get())
        if (std::string s = x->pizza_text(); !s.empty()) return s;
    if (const auto* co = coast.get())
        if (std::string s = co->smuggle_text(); !s.empty()) return s;
    if (std::string s = text_of(side); !s.empty()) return s;
    if (const auto* x = extras.get())
        if (std::string s = x->story_text(); !s.empty()) return s;
    if (!job.is_object()) return {};
    const std::string what = eng::json_str(job, "text");
    return fmt::format("Encargo: {} (+{} €)", what.empty() ? std::string_view("-") : std::string_view(what),
                       fmt(eng::json_int(job, "bonus")));
}

// ---- destination ------------------------------------------------------------------------

std::optional<eng::Vec3> main::job_target() {
    // A waypoint takes precedence over the tutorial's target, although the tutorial keeps its text
    // line.
    if (const auto* t = tutorial.get(); t && t->active() && !waypoint)
        if (auto p = t->target()) return p;
    if (waypoint) {
        const PlayerScript* p = player.get();
        // Written as a negated comparison so that a NaN distance counts as not arrived and the
        // waypoint stays.
        if (!p || !(flat_distance(p->global_position(), *waypoint) <= ARRIVE_RANGE)) return waypoint;
        // Reached: the map mark goes too, and the chain answers what comes next.
        if (auto* m = bigmap.get())
            m->set_waypoint(std::nullopt);
        // Cleared here too, so the arrival completes even when there is no bigmap.
        waypoint.reset();
        if (auto* h = hud.get()) h->show_msg("Has llegado a tu destino", ARRIVED_PINK, 2.0);
    }
    // Once the index is past the last checkpoint, the search goes on to the goals below.
    if (race && race->i >= 0 && static_cast<size_t>(race->i) < race->cps.size())
        return race->cps[static_cast<size_t>(race->i)];
    // The big heist answers even with nothing to show: in phase 1 no other goal leads.
    if (heist) return heist_target();
    if (auto p = target_of(heists)) return p;
    if (auto p = target_of(jobs2)) return p;
    if (auto p = target_of(airjobs)) return p;
    if (auto p = target_of(crew)) return p;
    if (auto p = target_of(extras)) return p;
    if (const auto* co = coast.get())
        if (auto p = co->smuggle_target()) return p;
    if (auto p = target_of(side)) return p;
    if (const auto* tr = terr.get(); tr && tr->attack)
        if (auto p = tr->attack_target()) return p;
    // A running event answers even with nothing to show.
    if (const auto* ev = events.get(); ev && !ev->kind.empty()) return ev->target_pos();
    if (!job.is_object()) return std::nullopt;
    const std::string type = eng::json_str(job, "type");
    if (type == "rob") {
        // A missing index reads as -1 and fails the range check, as does one too large for the
        // current city. Both end with no destination.
        const int64_t i = eng::json_int(job, "spot", -1);
        const CityScript* c = city.get();
        if (c && i >= 0 && static_cast<uint64_t>(i) < c->rob_spots.size())
            return c->rob_spots[static_cast<size_t>(i)].pos;
    } else if (type == "car") {
        if (const CityScript* c = city.get())
            for (const Poi& poi : c->pois)
                if (poi.kind == "desguace") return poi.pos;
    }
    return std::nullopt;
}

// ---- target beacon ---------------------------------------------------------------------

void main::_make_beacon() {
    auto b = std::make_unique<eng::Node3D>("Beacon");
    b->set_visible(false);

    auto column_mat = std::make_shared<eng::StandardMaterial>(COLUMN_BLUE);
    column_mat->transparent = true;
    column_mat->unshaded = true;
    auto* column = b->make_child<eng::MeshInstance3D>(eng::Mesh::cylinder(0.6f, 0.6f, 60.0f), column_mat);
    column->set_name("Column");
    // Half of the 60 in height, so that a cylinder built around its centre stands on the
    // destination and does not sink into it.
    column->set_position({0.0f, 30.0f, 0.0f});
    column->cast_shadow = false;
    column->layers = 1u;

    auto blip_mat = std::make_shared<eng::StandardMaterial>(BLIP_BLUE);
    blip_mat->emission_enabled = true;
    blip_mat->emission = BLIP_BLUE;
    blip_mat->emission_energy = 3.0f;
    auto* blip = b->make_child<eng::MeshInstance3D>(eng::Mesh::box({11.0f, 1.0f, 11.0f}), blip_mat);
    blip->set_name("Blip");
    blip->set_position({0.0f, 93.0f, 0.0f});
    blip->cast_shadow = false;
    // The mask is emptied first, which leaves the blip on MAP_LAYER and off the layer the column
    // uses.
    blip->layers = 0u;
    blip->set_layer_mask_value(MAP_LAYER, true);

    // The handle is taken while b still owns the node; after the move b is empty.
    beacon = b.get();
    add_child(std::move(b));
}

void main::_update_beacon() {
    eng::Node3D* b = beacon.get();
    if (!b) return;
    const std::optional<eng::Vec3> goal = job_target();
    // A mark that is not a place (a peer's bad number) shows nothing.
    const bool show = goal && finite(*goal);
    b->set_visible(show);
    // The position is set only for a finite goal, so NaN never reaches the transform.
    if (show) b->set_global_position(*goal);
}

// ---- tips for a new player ---------------------------------------------------------------

void main::_tutorial() {
    if (!tree()) return;
    for (size_t i = 0; i < TIPS.size(); ++i) {
        // The tips arrive 9 seconds apart, at 6, 15, 24, 33, 42 and 51 seconds, so they do not
        // fill the chat all at once.
        const double at = 6.0 + 9.0 * static_cast<double>(i);
        // Bound to the root: a game that ends first never hears them.
        tree()->create_timer(at, eng::TimeBase::Game, this)->then([this, i] {
            // The HUD is looked up when the timer fires, since it may be gone by then.
            if (auto* h = hud.get()) h->add_chat(TIPS[i], TIP_YELLOW);
        });
    }
}

// ---- GPS route ----------------------------------------------------------------------------

std::vector<eng::Vec3> main::gps_route(const eng::Vec3& from, const eng::Vec3& goal) {
    std::vector<eng::Vec3> out;
    if (!finite(from) || !finite(goal)) return out;
    out.reserve(static_cast<size_t>(GPS_HOPS) + 2);
    out.push_back(from);
    eng::Vec3 cur = from;
    double cur_d = flat_distance(cur, goal);
    for (int i = 0; i < GPS_HOPS; ++i) {
        const eng::Vec3 wp = CityScript::next_waypoint(cur, goal);
        const double d = flat_distance(wp, goal);
        // Each hop must bring the route strictly closer to the goal. This stops a waypoint that
        // repeats or leads back from making the route loop, and a NaN distance ends it too. The
        // goal is then joined by a straight last leg.
        if (!(d < cur_d)) break;
        out.push_back(wp);
        cur = wp;
        cur_d = d;
    }
    out.push_back(goal);
    return out;
}

// Counts what is shown, not the size of the pool, and skips markers whose node is gone.
int main::gps_visible_count() const {
    int n = 0;
    for (const auto& w : gps_nodes)
        if (const eng::Node3D* m = w.get(); m && m->visible()) ++n;
    return n;
}

void main::_redraw_gps() {
    std::vector<eng::Vec3> points;
    if (const PlayerScript* p = player.get())
        if (std::optional<eng::Vec3> goal = job_target()) points = gps_route(p->global_position(), *goal);
    // Counts across all legs, so they draw on one pool and those nearest the player are filled
    // first.
    size_t used = 0;
    for (size_t k = 1; k < points.size() && used < gps_nodes.size(); ++k) {
        const eng::Vec3& a = points[k - 1];
        const eng::Vec3& b = points[k];
        const double dx = static_cast<double>(b.x) - a.x;
        const double dz = static_cast<double>(b.z) - a.z;
        const double n = std::floor(std::hypot(dx, dz) / GPS_SPACING);
        // A leg shorter than GPS_SPACING gets no marker. The negated test also skips a NaN count.
        if (!(n >= 1.0)) continue;
        // Counted against what is left of the pool before it becomes a whole number.
        const size_t room = gps_nodes.size() - used;
        // With a count of 40 and 12 markers left, this leg places 12.
        const size_t here = static_cast<size_t>(std::min(n, static_cast<double>(room)));
        for (size_t s = 0; s < here; ++s) {
            // Puts each marker in the middle of its share of the leg: for n = 4 at 0.125, 0.375,
            // 0.625 and 0.875. Dividing by n and not by here keeps the spacing when the pool runs
            // out, so the route stops short and is not stretched.
            const double f = (static_cast<double>(s) + 0.5) / n;
            eng::Node3D* m = gps_nodes[used++].get();
            if (!m) continue;
            m->set_global_position(
                {static_cast<float>(a.x + dx * f), GPS_HEIGHT, static_cast<float>(a.z + dz * f)});
            m->set_visible(true);
        }
    }
    // Hides what the previous route used and this one does not. Without a player or a goal, used
    // is still 0 and the whole route disappears.
    for (size_t i = used; i < gps_nodes.size(); ++i)
        if (eng::Node3D* m = gps_nodes[i].get()) m->set_visible(false);
}

void main::_update_gps(double delta) {
    // The pool is built on the first call and then reused, so a redraw only moves and hides nodes.
    // All markers share one mesh and one material, so a change to either shows on all of them.
    if (gps_nodes.empty()) {
        const auto mesh = eng::Mesh::box({4.0f, 1.0f, 4.0f});
        auto mat = std::make_shared<eng::StandardMaterial>(ROUTE_BLUE);
        mat->unshaded = true;
        mat->emission_enabled = true;
        mat->emission = ROUTE_BLUE;
        mat->emission_energy = 2.0f;
        gps_nodes.reserve(GPS_MARKERS);
        for (size_t i = 0; i < GPS_MARKERS; ++i) {
            auto* mk = make_child<eng::MeshInstance3D>(mesh, mat);
            mk->set_name("GpsMarker");
            mk->cast_shadow = false;
            mk->layers = 0u;
            mk->set_layer_mask_value(MAP_LAYER, true);
            mk->set_visible(false);
            gps_nodes.emplace_back(mk);
        }
    }
    gps_t -= delta;
    // Between redraws the markers stay where they are, so the route can trail the player by up to
    // GPS_REDRAW. The beacon is refreshed every frame.
    if (gps_t > 0.0) return;
    gps_t = GPS_REDRAW;
    _redraw_gps();
}

}  // namespace vq
