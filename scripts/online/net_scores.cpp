// Score rows of the players online and a dedicated server's ranking.
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "net/multiplayer.h"
#include "online/net.h"
#include "os/files.h"
#include "os/json.h"
#include "os/log.h"
#include "root/main.h"

namespace vq {

namespace {
constexpr size_t NAME_CAP = 20;
constexpr size_t RANK_CAP = 20;
// Ten short entries; anything much larger is not a ranking.
constexpr size_t TOP_FILE_CAP = 64u << 10;

// A name from a peer or a file, on one line and at most 20 characters.
std::string clean_name(std::string_view s) { return net::trimmed(eng::clean_text(net::trimmed(s), NAME_CAP)); }

// A negative amount counts as 0, so no entry ranks below an empty one.
int64_t held_ganado(int64_t g) { return std::clamp<int64_t>(g, 0, net::GANADO_MAX); }

// Keeps the best entry per name, best first, at most TOP_CAP.
void settle(std::vector<TopEntry>& list) {
    // Best first means that the first entry met for a name is its best, so the loop can drop later
    // ones unseen. The stable sort leaves equal amounts in their earlier order: a newcomer who
    // ties ranks below those already there.
    std::stable_sort(list.begin(), list.end(), [](const TopEntry& a, const TopEntry& b) { return a.ganado > b.ganado; });
    std::vector<TopEntry> out;
    for (TopEntry& e : list) {
        // Duplicates don't use up places, since the cap counts entries kept and not entries read.
        if (out.size() >= net::TOP_CAP) break;
        if (std::none_of(out.begin(), out.end(), [&](const TopEntry& o) { return o.name == e.name; }))
            out.push_back(std::move(e));
    }
    list = std::move(out);
}

eng::Json top_to_json(const std::vector<TopEntry>& list) {
    eng::Json arr = eng::Json::array();
    for (const TopEntry& e : list) arr.push_back({{"name", e.name}, {"ganado", e.ganado}});
    return arr;
}

// The entries of a ranking file worth keeping: objects with a text name and a number amount.
std::vector<TopEntry> top_from_json(const eng::Json& arr) {
    std::vector<TopEntry> out;
    for (const eng::Json& j : arr) {
        if (!j.is_object()) continue;
        auto n = j.find("name");
        auto g = j.find("ganado");
        // One bad entry is passed over and the rest of the file still loads.
        if (n == j.end() || g == j.end() || !n->is_string() || !g->is_number()) continue;
        std::string name = clean_name(n->get<std::string>());
        if (name.empty()) continue;
        int64_t amount = 0;
        // Unsigned numbers are capped while still unsigned, because one beyond the int64 range
        // could turn negative in the cast. Fractions are clamped as doubles for the same reason:
        // converting a double out of range is undefined.
        if (g->is_number_unsigned())
            amount = static_cast<int64_t>(std::min<uint64_t>(g->get<uint64_t>(), net::GANADO_MAX));
        else if (g->is_number_integer())
            amount = g->get<int64_t>();
        else
            amount = static_cast<int64_t>(std::clamp(g->get<double>(), 0.0, static_cast<double>(net::GANADO_MAX)));
        out.push_back({std::move(name), held_ganado(amount)});
    }
    // A file edited by hand may be unsorted, too long or repeat a name; settle restores the order
    // that top keeps.
    settle(out);
    return out;
}

}  // namespace

std::string net::top_path() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(eng::user_path(TOP_PATH), ec);
    // If no absolute path can be made, the plain user path serves, so there is a path to use
    // either way.
    return ec ? eng::user_path(TOP_PATH) : p.lexically_normal().string();
}

void net::_add_scores(eng::Multiplayer& link) {
    link.set_handler("ev_score", [this](int sender, const eng::VariantList& a) { _on_score(sender, a); });
    link.set_handler("ev_top", [this](int sender, const eng::VariantList& a) { _on_top(sender, a); });
}

void net::_send_score(double delta) {
    score_t += delta;
    // Frame times add up until SCORE_EVERY is passed, then the count starts again from zero. The
    // caller must have a link and a main, as neither is checked here.
    if (score_t <= SCORE_EVERY) return;
    score_t = 0.0;
    // The order is the one _on_score reads: name, rank, amount, stars.
    link_->call("ev_score", {my_name, main->rank_name(), main->stat("ganado"), main->wanted});
}

void net::_on_score(int sender, const eng::VariantList& a) {
    const int64_t ganado = held_ganado(a[2].as_int());
    if (dedicated) {
        // Only under the name the sender greeted with, so one connection holds one entry.
        auto nm = names.find(sender);
        // A sender whose greeting has not come yet is not ranked; a later report will count.
        if (nm == names.end()) return;
        // The first name a connection is ranked under sticks. try_emplace leaves an existing pin
        // alone, so a later change of name adds no second entry. _tick_top removes the pin once
        // the sender is gone from names.
        auto pinned = ranked_as_.try_emplace(sender, nm->second).first;
        // Counted against the sender: a peer that keeps raising its score floods nothing.
        if (_rank(pinned->second, ganado) && link_)
            link_->print_for(sender, fmt::format("[servidor] ranking: {} jugadores · primero {}", top.size(),
                                                 top.front().name));
        return;
    }
    ScoreRow row;
    row.name = clean_name(a[0].as_text());
    if (row.name.empty()) row.name = fmt::format("Jugador {}", sender);
    row.rank = eng::clean_text(a[1].as_text(), RANK_CAP);
    row.ganado = ganado;
    row.wanted = static_cast<int>(std::clamp<int64_t>(a[3].as_int(), 0, 5));
    // Each report replaces the sender's whole row, so rows don't pile up.
    scores[sender] = std::move(row);
}

bool net::_rank(const std::string& name, int64_t ganado) {
    bool changed = false;
    auto it = std::find_if(top.begin(), top.end(), [&](const TopEntry& e) { return e.name == name; });
    if (it == top.end()) {
        top.push_back({name, ganado});
        // An entry never goes down: a report of 400 against a stored 500 changes nothing.
        changed = true;
    } else if (ganado > it->ganado) {
        it->ganado = ganado;
        changed = true;
    }
    // A raised entry may have to move up and a new one may push out the last. settle rebuilds the
    // list, so `it` must not be used after this.
    settle(top);
    if (changed) top_dirty = true;
    return changed;
}

void net::_tick_top(double delta) {
    // Peers that left lose their pinned name with their greeting.
    std::erase_if(ranked_as_, [&](const auto& kv) { return names.count(kv.first) == 0; });
    top_t += delta;
    // Changes gather until TOP_EVERY has passed, then go out in one message and one write. The
    // time keeps running while nothing changes, so the first change after a quiet spell is sent at
    // the next tick.
    if (!top_dirty || top_t <= TOP_EVERY) return;
    top_t = 0.0;
    top_dirty = false;
    _send_top(eng::TARGET_ALL);
    _save_top();
}

// Goes to one peer or, with TARGET_ALL, to everyone.
void net::_send_top(int to) {
    if (!link_) return;
    eng::VariantList list;
    for (const TopEntry& e : top) list.emplace_back(eng::VariantMap{{"name", e.name}, {"ganado", e.ganado}});
    link_->call("ev_top", {std::move(list)}, to);
}

void net::_on_top(int, const eng::VariantList& a) {
    // A dedicated server keeps its own ranking and takes none from a peer.
    if (dedicated) return;
    std::vector<TopEntry> list;
    for (const eng::Variant& v : a[0].as_list()) {
        // The cap counts entries kept, so a long list can't grow past TOP_CAP here.
        if (list.size() >= TOP_CAP) break;
        const eng::VariantMap& m = v.as_map();
        auto n = m.find("name");
        auto g = m.find("ganado");
        // An entry lacking a name or an amount says nothing worth showing.
        if (n == m.end() || g == m.end() || !n->second.is(eng::VariantType::text) ||
            !(g->second.is(eng::VariantType::integer) || g->second.is(eng::VariantType::real)))
            continue;
        std::string name = clean_name(n->second.as_text());
        if (name.empty()) continue;
        const int64_t amount = g->second.is(eng::VariantType::integer)
                                   ? g->second.as_int()
                                   : static_cast<int64_t>(std::clamp(g->second.as_real(), 0.0, double(GANADO_MAX)));
        list.push_back({std::move(name), held_ganado(amount)});
    }
    // The received list replaces the old one whole, an empty one included, and stays in the order
    // it was sent.
    top = std::move(list);
}

void net::_load_top() {
    top.clear();
    top_damaged_ = false;
    eng::TextFile f = eng::read_text_capped(top_path(), TOP_FILE_CAP);
    // No file is the normal first start: an empty ranking, not a damaged one.
    if (f.state == eng::FileState::missing || f.state == eng::FileState::not_a_file) return;
    std::optional<eng::Json> j;
    // A state other than ok leaves j empty, so an oversized or unreadable file is handled like one
    // that doesn't parse: the ranking starts empty and _save_top must set the file aside before it
    // writes.
    if (f.state == eng::FileState::ok) j = eng::json_try_parse(f.text);
    if (!j || !j->is_array()) {
        top_damaged_ = true;
        return;
    }
    top = top_from_json(*j);
}

void net::_save_top() {
    const std::string path = top_path();
    // If the damaged file has been removed in the meantime there is nothing left to keep, and the
    // save goes ahead.
    if (top_damaged_ && eng::read_text_capped(path, TOP_FILE_CAP).state == eng::FileState::missing)
        top_damaged_ = false;
    if (top_damaged_) {
        // What the file held is kept for its owner, never written over.
        std::string to;
        // When the file can't be moved the save is given up and top_damaged_ stays set, so the
        // next save tries again and the old contents are not overwritten.
        if (std::string err = eng::set_aside_damaged(path, &to); !err.empty()) {
            eng::print_line("[servidor] el ranking guardado está dañado y no se puede apartar: " + err);
            return;
        }
        top_damaged_ = false;
        eng::print_line("[servidor] ranking dañado guardado aparte como " + to);
    }
    // A failed write is tried again at the next change.
    eng::json_write_file(path, top_to_json(top));
}

std::vector<ScoreRow> net::scoreboard_rows() const {
    std::vector<ScoreRow> rows;
    // The local row goes in first, so the stable sort puts it above others with the same amount.
    // Its last field marks it as the player's own.
    if (main) rows.push_back({my_name + " (tú)", main->rank_name(), main->stat("ganado"), main->wanted, true});
    for (const auto& [id, row] : scores) rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) { return a.ganado > b.ganado; });
    return rows;
}

}  // namespace vq
