/*
 * Keeps the player's money, experience and errands. Income and experience go through add_capped,
 * so they stay between zero and the save record's limit, while spend takes a price from cash first
 * and then from the bank. Experience sets the rank, and the rank decides which robbery spots
 * new_job may pick and what a car errand pays. _job_done ties these together: it pays the bonus,
 * adds experience, draws the next errand and saves.
 */
#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "root/activity.h"
#include "online/admin.h"
#include "activities/airjobs.h"
#include "activities/arsenal.h"
#include "interface/bigmap.h"
#include "vehicles/car.h"
#include "people/character.h"
#include "world/city.h"
#include "world/citysound.h"
#include "world/coast.h"
#include "activities/collect.h"
#include "activities/crew.h"
#include "activities/events.h"
#include "activities/extras.h"
#include "activities/fights.h"
#include "activities/heists.h"
#include "interface/hud.h"
#include "activities/jobs2.h"
#include "world/life.h"
#include "career/mega.h"
#include "interface/menu.h"
#include "online/net.h"
#include "world/look.h"
#include "activities/nights.h"
#include "core/input_event.h"
#include "core/scene_tree.h"
#include "render/environment.h"
#include "render/graphics_preset.h"
#include "render/mesh.h"
#include "render/material.h"
#include "render/particles.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "os/safe_write.h"
#include "os/switches.h"
#include "interface/pause.h"
#include "ui/control.h"
#include "interface/phone.h"
#include "people/player.h"
#include "activities/racers.h"
#include "world/scenery.h"
#include "interface/scoreboard.h"
#include "sound/sfx.h"
#include "interface/shop.h"
#include "activities/side.h"
#include "activities/story2.h"
#include "activities/story3.h"
#include "activities/story4.h"
#include "career/territory.h"
#include "interface/touch.h"
#include "activities/tutorial.h"
#include "online/voice.h"
#include "combat/weapons.h"

namespace vq {

// =====================================================================================
// Money, experience, ranks and errands
// =====================================================================================

namespace {
constexpr eng::Color RANK_GOLD{1.0f, 0.85f, 0.3f};
constexpr eng::Color DISCOUNT_GREEN{0.6f, 1.0f, 0.7f};
constexpr eng::Color BROKE_RED{1.0f, 0.5f, 0.4f};
constexpr eng::Color NEW_JOB_BLUE{0.6f, 0.9f, 1.0f};
constexpr eng::Color JOB_DONE_BLUE{0.5f, 0.9f, 1.0f};

}  // namespace

// Needs lo to be no greater than hi, as std::clamp does. A sum overflows only when both numbers
// have the same sign, so the sign of b tells which limit was passed: the largest int64_t plus 1
// gives hi.
int64_t main::add_capped(int64_t a, int64_t b, int64_t lo, int64_t hi) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? hi : lo;
    return std::clamp(sum, lo, hi);
}

// This member shares its name with the formatting library's namespace. fmt::format still reaches
// the library, because name lookup before :: ignores functions.
std::string main::fmt(int64_t n) {
    // The magnitude as unsigned, so the most negative value has one too.
    uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string digits = std::to_string(mag);
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever the number of digits left is a multiple of three: -1234567 gets
        // dots with 6 and 3 digits left and becomes "-1.234.567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// Takes the last row whose threshold is reached, so RANKS has to be sorted by rising xp. Below
// every threshold the result is row 0.
int main::rank() const {
    int r = 0;
    for (size_t i = 0; i < RANKS.size(); ++i)
        if (xp >= RANKS[i].xp) r = static_cast<int>(i);
    return r;
}

std::string main::rank_name() const { return RANKS[static_cast<size_t>(rank())].name; }

// Returns -1 at the top rank, so callers must check for it before using the value as a threshold.
int64_t main::next_rank_xp() const {
    size_t next = static_cast<size_t>(rank()) + 1;
    return next < RANKS.size() ? RANKS[next].xp : -1;
}

// A negative n lowers xp no further than 0 and announces nothing. The save runs whether or not the
// rank changed.
void main::add_xp(int64_t n) {
    int before = rank();
    xp = add_capped(xp, n, 0, SaveRecord::MAX_AMOUNT);
    if (rank() > before) {
        // Several ranks at once: only the one reached is announced.
        if (hud) {
            hud->show_msg(fmt::format("¡Nuevo rango: {}!", rank_name()), RANK_GOLD, 4.0);
            hud->add_chat(fmt::format("Has subido a {}", rank_name()), RANK_GOLD);
        }
        if (sfx) sfx->play("levelup");
    }
    _save();
}

// Uses find because operator[] would insert the key. An entry stored as false counts as not owned.
bool main::has_up(const std::string& id) const {
    auto it = upgrades.find(id);
    return it != upgrades.end() && it->second;
}

bool main::spend(int64_t price) {
    // A negative price would pay the player.
    price = std::max<int64_t>(price, 0);
    if (mega && price > 0) {
        int64_t discounted = std::max<int64_t>(mega->discount(price), 0);
        if (discounted < price && hud)
            hud->add_feed(fmt::format("Labia: descuento de {} €", fmt(price - discounted)), DISCOUNT_GREEN);
        price = discounted;
    }
    int64_t cash = std::max<int64_t>(money, 0);
    int64_t saved = std::max<int64_t>(bank, 0);
    // Nothing has been changed at this point, so a refused purchase leaves cash and bank as they
    // were.
    if (cash + saved < price) {
        if (hud) hud->show_msg("No te llega el dinero", BROKE_RED, 2.0);
        return false;
    }
    // Cash is used up before the bank is touched: a price of 700 with 500 in cash and 1000 in the
    // bank leaves 0 and 800.
    int64_t from_cash = std::min(cash, price);
    money = cash - from_cash;
    bank = saved - (price - from_cash);
    if (sfx) sfx->play("cash", -10.0);
    _save();
    return true;
}

void main::new_job() {
    nlohmann::json j = nlohmann::json::object();
    bool rob = eng::rng().randf() < 0.6;
    if (rob) {
        std::vector<size_t> open;
        if (city)
            for (size_t i = 0; i < city->rob_spots.size(); ++i)
                if (city->rob_spots[i].rank <= rank()) open.push_back(i);
        if (!open.empty()) {
            size_t i = open[eng::rng().index(static_cast<uint32_t>(open.size()))];
            const RobSpot& spot = city->rob_spots[i];
            j["type"] = "rob";
            // Stored as an index into rob_spots, which job_target later turns back into a
            // position.
            j["spot"] = i;
            // A spot with a max of 1000 gives a bonus of 800.
            j["bonus"] = spot.max / 2 + 300;
            j["text"] = fmt::format("Atraca {}", spot.name);
        } else {
            // Without a city (no spot to rob) the errand is a car one.
            rob = false;
        }
    }
    if (!rob) {
        j["type"] = "car";
        j["bonus"] = 900 + 300 * rank();
        j["text"] = "Lleva un coche robado al desguace";
    }
    // The whole object is replaced, so no "spot" key from an earlier robbery remains in a car
    // errand.
    job = std::move(j);
    if (hud)
        hud->add_chat(fmt::format("Nuevo encargo: {} (+{} €)", job["text"].get<std::string>(),
                                  fmt(eng::json_int(job, "bonus"))),
                      NEW_JOB_BLUE);
}

void main::_job_done() {
    // The bonus has to be read before new_job overwrites the errand.
    int64_t bonus = std::clamp<int64_t>(eng::json_int(job, "bonus"), 0, SaveRecord::MAX_AMOUNT);
    // The errand bonus does not count toward "ganado".
    money = add_capped(money, bonus, 0, SaveRecord::MAX_AMOUNT);
    // Experience comes before new_job, so a rank gained here already counts for the next errand.
    // add_xp saves while the old errand is still set, hence the second save at the end.
    add_xp(200);
    if (hud) hud->show_msg(fmt::format("Encargo cumplido: +{} €", fmt(bonus)), JOB_DONE_BLUE, 3.5);
    new_job();
    _save();
}

}  // namespace vq
