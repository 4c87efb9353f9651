#include "root/main.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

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
// Save file
// =====================================================================================

namespace {
using Json = nlohmann::json;

constexpr eng::Color RECOVERED_ORANGE{1.0f, 0.8f, 0.4f};
const char* const RECOVERED_TEXT = "Tu partida estaba dañada: se ha recuperado la copia de seguridad";

// No id of the game (skin, accessory, business) is longer; a longer one in the
// save cannot name anything and is skipped.
constexpr size_t ID_CAP = 64;
// An errand's text is one line of the display.
constexpr size_t ERRAND_TEXT_CAP = 200;
// A table its activity has not filled yet still bounds what a save can bring.
constexpr size_t UNFILLED_TABLE_CAP = 64;
constexpr size_t table_cap(size_t rows) { return rows ? rows : UNFILLED_TABLE_CAP; }

bool is_id(const Json& v) { return v.is_string() && v.get_ref<const std::string&>().size() <= ID_CAP; }

bool known_business(std::string_view id) {
    for (const BusinessRow& b : main::NEGOCIOS)
        if (id == b.id) return true;
    return false;
}

// A chat line in light orange, after `delay` seconds of play, provided the
// display exists then.
void chat_later(main* m, std::string text, double delay) {
    if (!m->tree()) return;
    m->tree()->after(
        delay,
        [h = eng::Weak<main>(m), text = std::move(text)] {
            main* g = h.get();
            if (g && g->hud) g->hud->add_chat(text, RECOVERED_ORANGE);
        },
        m);
}

// A number as a whole number within [lo, hi], the fraction cut off; none for
// anything that is not a finite number.
std::optional<int64_t> whole(const Json& v, int64_t lo, int64_t hi) {
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(hi) ? hi : std::max(static_cast<int64_t>(u), lo);
    }
    if (v.is_number_integer()) return std::clamp(v.get<int64_t>(), lo, hi);
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        d = std::trunc(d);
        if (d <= static_cast<double>(lo)) return lo;
        if (d >= static_cast<double>(hi)) return hi;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

const Json* member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

void read_whole(const Json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    if (const Json* v = member(obj, key))
        if (auto n = whole(*v, lo, hi)) out = *n;
}

// Entries of an object whose value is true.
void read_flags(const Json& obj, const char* key, std::map<std::string, bool>& out) {
    const Json* v = member(obj, key);
    if (!v || !v->is_object()) return;
    out.clear();
    for (auto it = v->begin(); it != v->end(); ++it)
        if (it->is_boolean() && it->get<bool>()) out[it.key()] = true;
}

// A stored vehicle: an object naming its type; anything else is an empty place.
Json garage_car(const Json& v) {
    if (v.is_object() && v.contains("type") && v["type"].is_string() && !v["type"].get<std::string>().empty())
        return v;
    return nullptr;
}

// An errand with the fields its readers rely on, or null.
Json errand(const Json& v) {
    if (!v.is_object()) return nullptr;
    std::string type = eng::json_str(v, "type");
    if (type != "rob" && type != "car") return nullptr;
    const Json* text = member(v, "text");
    const Json* bonus = member(v, "bonus");
    if (!text || !text->is_string() || !bonus) return nullptr;
    auto b = whole(*bonus, 0, SaveRecord::MAX_AMOUNT);
    if (!b) return nullptr;
    // Other keys ride along as stored.
    Json out = v;
    out["bonus"] = *b;
    out["text"] = eng::cut_text(text->get_ref<const std::string&>(), ERRAND_TEXT_CAP);
    if (type == "rob") {
        const Json* spot = member(v, "spot");
        std::optional<int64_t> s = spot ? eng::json_as_int(*spot) : std::nullopt;
        if (!s || *s < 0 || *s > std::numeric_limits<int32_t>::max()) return nullptr;
        out["spot"] = *s;
    }
    return out;
}

Json or_empty(const Json& v) { return v.is_object() ? v : Json::object(); }
}  // namespace

void to_json(Json& j, const SaveRecord& r) {
    Json biz = Json::object();
    for (const auto& [k, v] : r.biz) biz[k] = v;
    Json records = Json::object();
    for (const auto& [k, v] : r.records) records[k] = v;
    j = Json{
        {"money", r.money},
        {"bank", r.bank},
        {"xp", r.xp},
        {"upgrades", r.upgrades.empty() ? Json::object() : Json(r.upgrades)},
        {"skin", r.skin},
        {"accs", r.accs.empty() ? Json::array() : Json(r.accs)},
        {"job", or_empty(r.job)},
        {"stats", r.stats.empty() ? Json::object() : Json(r.stats)},
        {"biz", biz},
        {"logros", r.logros.empty() ? Json::object() : Json(r.logros)},
        {"garage", or_empty(r.garage)},
        {"records", records},
        {"last_day", r.last_day},
        {"streak", r.streak},
        {"territorios", r.territorios.empty() ? Json::array() : Json(r.territorios)},
        {"armas", or_empty(r.armas)},
        {"garajes", Json::array({or_empty(r.garajes[0]), or_empty(r.garajes[1])})},
    };
}

void from_json(const Json& j, SaveRecord& r) {
    if (!j.is_object()) return;
    read_whole(j, "money", r.money, 0, SaveRecord::MAX_AMOUNT);
    read_whole(j, "bank", r.bank, 0, SaveRecord::MAX_AMOUNT);
    read_whole(j, "xp", r.xp, 0, SaveRecord::MAX_AMOUNT);
    read_flags(j, "upgrades", r.upgrades);
    // The look names a texture file: only one of the game's looks is taken.
    if (const Json* v = member(j, "skin"); v && is_id(*v) && character::is_skin(v->get_ref<const std::string&>()))
        r.skin = v->get<std::string>();
    if (const Json* v = member(j, "accs"); v && v->is_array()) {
        // No more than the accessories that exist, each once; linear however long the list.
        r.accs.clear();
        std::unordered_set<std::string_view> seen;
        for (const Json& a : *v) {
            if (r.accs.size() >= character::ACCS.size()) break;
            if (is_id(a) && seen.insert(a.get_ref<const std::string&>()).second) r.accs.push_back(a.get<std::string>());
        }
    }
    if (const Json* v = member(j, "job")) r.job = errand(*v);
    if (const Json* v = member(j, "stats"); v && v->is_object()) {
        for (auto it = v->begin(); it != v->end(); ++it)
            if (auto n = whole(*it, -SaveRecord::MAX_STAT, SaveRecord::MAX_STAT)) r.stats[it.key()] = *n;
    }
    if (const Json* v = member(j, "biz"); v && v->is_object()) {
        // At most one entry per business; the ones the table knows come first.
        r.biz.clear();
        const size_t cap = table_cap(main::NEGOCIOS.size());
        for (bool known_pass : {true, false})
            for (auto it = v->begin(); it != v->end() && r.biz.size() < cap; ++it) {
                if (!it->is_object() || it.key().size() > ID_CAP || known_business(it.key()) != known_pass) continue;
                Json rec = *it;
                // A known business holds its level to 1..3 and its box to 0..15 minutes
                // of income (a missing key reads as level 1 and an empty box); the game's
                // own values pass unchanged.
                if (const BusinessRow* def = main::_biz_def(it.key())) {
                    const Json* lvl_v = member(*it, "lvl");
                    const int64_t lvl = lvl_v ? whole(*lvl_v, 1, 3).value_or(1) : 1;
                    if (lvl_v) rec["lvl"] = lvl;
                    if (const Json* cash_v = member(*it, "cash")) {
                        const double per_min =
                            static_cast<double>(def->income) * (1.0 + 0.5 * static_cast<double>(lvl - 1));
                        const double cash = cash_v->is_number() ? cash_v->get<double>() : 0.0;
                        rec["cash"] = std::isfinite(cash) ? std::clamp(cash, 0.0, per_min * 15.0) : 0.0;
                    }
                }
                r.biz[it.key()] = std::move(rec);
            }
    }
    read_flags(j, "logros", r.logros);
    if (const Json* v = member(j, "garage")) r.garage = garage_car(*v);
    if (const Json* v = member(j, "records"); v && v->is_object()) {
        r.records.clear();
        for (auto it = v->begin(); it != v->end(); ++it)
            if (it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() > 0.0)
                r.records[it.key()] = it->get<double>();
    }
    read_whole(j, "last_day", r.last_day, 0, SaveRecord::MAX_STAT);
    read_whole(j, "streak", r.streak, 0, SaveRecord::MAX_STAT);
    if (const Json* v = member(j, "territorios"); v && v->is_array()) {
        r.territorios.clear();
        for (const Json& d : *v) {
            if (r.territorios.size() >= static_cast<size_t>(SaveRecord::DISTRICTS)) break;
            auto n = whole(d, -1, SaveRecord::DISTRICTS);
            if (!d.is_number() || !n || *n < 0 || *n >= SaveRecord::DISTRICTS) continue;
            int i = static_cast<int>(*n);
            if (std::find(r.territorios.begin(), r.territorios.end(), i) == r.territorios.end())
                r.territorios.push_back(i);
        }
    }
    if (const Json* v = member(j, "armas"); v && v->is_object()) r.armas = *v;
    if (const Json* v = member(j, "garajes"); v && v->is_array()) {
        for (size_t i = 0; i < r.garajes.size(); ++i) r.garajes[i] = i < v->size() ? garage_car((*v)[i]) : nullptr;
    }
}

std::optional<nlohmann::json> main::_json(std::string_view text) { return eng::json_try_parse(text); }

SaveRecord main::save_record() const {
    SaveRecord r;
    r.money = money;
    r.bank = bank;
    r.xp = xp;
    r.upgrades = upgrades;
    r.skin = skin;
    r.accs = accs;
    r.job = job;
    r.stats = stats;
    r.biz = biz;
    r.logros = logros;
    r.garage = garage;
    r.records = records;
    r.last_day = last_day;
    r.streak = streak;
    r.territorios = terr ? terr->owned : terr_owned;
    r.armas = weapons ? weapons->to_data() : weapons_data;
    r.garajes = garajes;
    return r;
}

void main::apply_save_record(const SaveRecord& r) {
    money = r.money;
    bank = r.bank;
    xp = r.xp;
    upgrades = r.upgrades;
    skin = r.skin;
    accs = r.accs;
    job = r.job;
    // A rob errand names a spot of this city; one it does not have is dropped,
    // and a new errand is drawn at the start of play.
    if (job.is_object() && eng::json_str(job, "type") == "rob") {
        int64_t spot = eng::json_int(job, "spot", -1);
        if (!city || spot < 0 || spot >= static_cast<int64_t>(city->rob_spots.size())) job = nullptr;
    }
    // Keys the root does not know stay, for the objects that own them.
    for (const auto& [k, v] : r.stats) stats[k] = v;
    biz = r.biz;
    logros = r.logros;
    set_garage(r.garage);
    records = r.records;
    last_day = r.last_day;
    streak = r.streak;
    terr_owned = r.territorios;
    weapons_data = r.armas;
    garajes = r.garajes;
}

bool main::_may_save(const std::string& path) {
    // Something that is not a regular file at the save's path (a folder, a
    // device ...) is left as it is: the game plays on without saving over it.
    const bool not_a_file = eng::path_exists(path) && eng::file_size(path) < 0;
    if (!save_blocked_ && !not_a_file) return true;
    if (!save_block_told_) {
        save_block_told_ = true;
        const char* why = not_a_file ? "no es un archivo" : "está dañada y no se puede apartar";
        eng::print_line(fmt::format("[partida] {} {}: la partida no se guarda", path, why));
        chat_later(this, fmt::format("No se puede guardar la partida: «{}» {}", SAVE_PATH, why),
                   game_started ? 0.0 : 6.0);
    }
    return false;
}

void main::_save() {
    const std::string path = eng::user_path(SAVE_PATH);
    if (!_may_save(path)) return;
    const std::string text = eng::json_dump(Json(save_record()));

    // 1-2. The record goes to the ".tmp" companion, flushed and synced; when that
    // fails the save stays as it was.
    if (std::string err = eng::write_temp_safely(path, text); !err.empty()) {
        eng::print_line("[partida] no se ha podido guardar: " + err);
        return;
    }
    // 3. The backup, at most once a minute, only from an old save that parses.
    if (eng::path_exists(path)) {
        uint64_t now = eng::clock().ms_since_start();
        if (!last_backup_ms_ || now - *last_backup_ms_ > 60'000) {
            last_backup_ms_ = now;
            eng::TextFile old = eng::read_text_capped(path, eng::SAVE_FILE_CAP);
            auto parsed = old.state == eng::FileState::ok ? _json(old.text) : std::nullopt;
            if (parsed && parsed->is_object()) {
                if (std::string err = eng::write_file_safely(path + ".bak", old.text); !err.empty())
                    eng::print_line("[partida] no se ha podido copiar la partida: " + err);
            }
        }
    }
    // 4. The companion replaces the save.
    if (std::string err = eng::replace_with_temp(path); !err.empty())
        eng::print_line("[partida] no se ha podido guardar: " + err);
}

bool main::_set_aside_damaged(const std::string& path, const std::string& why) {
    // A name no earlier damaged copy holds, so none is ever overwritten.
    std::string to;
    if (std::string err = eng::set_aside_damaged(path, &to); !err.empty()) {
        eng::print_line(fmt::format("[partida] {} está dañada ({}) y no se puede apartar: {}", path, why, err));
        return false;
    }
    eng::print_line(fmt::format("[partida] partida dañada ({}) guardada aparte como {}", why, to));
    return true;
}

void main::_load() {
    const std::string path = eng::user_path(SAVE_PATH);
    const std::string bak = path + ".bak";

    eng::JsonFile<Json> save = eng::json_load(path, eng::SAVE_FILE_CAP);
    // A damaged save may hold newer progress than its backup: it is set aside
    // before any save could replace it. When it cannot be, nothing saves over it.
    if (save.state == eng::FileState::damaged && !_set_aside_damaged(path, save.why)) save_blocked_ = true;
    if (save.state == eng::FileState::not_a_file || save_blocked_) _may_save(path);

    std::optional<Json> obj;
    bool recovered = false;
    if (save.ok()) {
        obj = std::move(save.value);
    } else {
        eng::JsonFile<Json> backup = eng::json_load(bak, eng::SAVE_FILE_CAP);
        if (backup.ok()) {
            obj = std::move(backup.value);
            recovered = true;
            eng::print_line("[partida] se juega con la copia de seguridad " + bak);
        } else if (backup.state == eng::FileState::damaged) {
            // A new game: the damaged backup is all the player had.
            _set_aside_damaged(bak, backup.why);
        }
    }
    if (!obj) return;
    SaveRecord rec;
    rec.skin = skin;
    from_json(*obj, rec);
    apply_save_record(rec);

    if (recovered) chat_later(this, RECOVERED_TEXT, 6.0);
}

}  // namespace vq
