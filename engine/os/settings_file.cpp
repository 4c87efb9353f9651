/*
 * Turns settings text into an ordered list of sections, each holding ordered pairs of key and
 * Json, and back into text. load hands the file's text to parse, which stores good lines through
 * set_value; save writes what to_text builds. The typed getters wrap get with a fallback. Lookups
 * are linear scans and nothing here locks, so an object shared between threads needs locking by
 * its callers.
 */
#include "os/settings_file.h"

#include "os/files.h"
#include "os/log.h"
#include "os/safe_write.h"

namespace eng {
namespace {

// Answers a view into the caller's text, with no copy. Stripping '\r' makes CRLF files read like
// LF ones, since parse splits only at '\n'.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A value as written after "key=": a JSON literal, else bare text.
std::optional<Json> parse_value(std::string_view text) {
    // "key=" is a valid line that stores an empty string.
    if (text.empty()) return Json("");
    // JSON goes first, so 12 becomes a number and true a boolean, while hello fails here and ends
    // up as bare text.
    if (auto j = json_try_parse(text)) return j;
    char c = text.front();
    // Something that looks like a literal but does not parse is broken, not text.
    if (c == '"' || c == '[' || c == '{') return std::nullopt;
    return Json(std::string(text));
}

}  // namespace

// The pointer goes into sections_, so adding a section may invalidate it.
SettingsFile::Section* SettingsFile::find(std::string_view section) {
    for (auto& s : sections_)
        if (s.name == section) return &s;
    return nullptr;
}

const SettingsFile::Section* SettingsFile::find(std::string_view section) const {
    for (const auto& s : sections_)
        if (s.name == section) return &s;
    return nullptr;
}

int SettingsFile::parse(std::string_view text) {
    sections_.clear();
    int broken = 0;
    // Keys before the first header belong to the section with the empty name.
    std::string current;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        // The npos case needs its own branch: npos + 1 wraps to 0, and the last line would be read
        // forever.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) {
                ++broken;
                continue;
            }
            current = std::string(trim(line.substr(1, line.size() - 2)));
            // A header is stored even with no keys below it, so has_section finds it. A repeated
            // header continues the first one.
            if (!find(current)) sections_.push_back({current, {}});
            continue;
        }
        // Only the first '=' splits: "a=b=c" gives key a and the text b=c.
        auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            ++broken;
            continue;
        }
        std::string_view key = trim(line.substr(0, eq));
        auto value = parse_value(trim(line.substr(eq + 1)));
        if (key.empty() || !value) {
            ++broken;
            continue;
        }
        set_value(current, key, std::move(*value));
    }
    return broken;
}

std::string SettingsFile::load(const std::string& path, bool quiet_if_missing) {
    TextFile f = read_text_capped(path, SETTINGS_FILE_CAP);
    if (f.state != FileState::ok) {
        bool missing = f.state == FileState::missing;
        if (!(missing && quiet_if_missing))
            print_error("[archivos] no se puede leer " + path + (missing ? "" : ": " + f.why));
        return missing ? "no existe " + path : "no se puede leer " + path + ": " + f.why;
    }
    int broken = parse(f.text);
    if (broken > 0) print_error(fmt::format("[archivos] {}: {} líneas no válidas ignoradas", path, broken));
    // Skipped lines do not make the load fail; the good ones are in place.
    return {};
}

// Comments and broken lines were never stored, so saving over a loaded file drops them.
std::string SettingsFile::to_text() const {
    std::string out;
    // Keys outside any section come first, with no header.
    for (const auto& s : sections_) {
        // The nameless section may sit anywhere in the list, for example when set_value adds it
        // last. Written after a header, its keys would be read back into that header's section.
        if (!s.name.empty()) continue;
        for (const auto& [k, v] : s.entries) out += k + "=" + json_dump(v) + "\n";
    }
    for (const auto& s : sections_) {
        if (s.name.empty()) continue;
        if (!out.empty()) out += "\n";
        out += "[" + s.name + "]\n";
        for (const auto& [k, v] : s.entries) out += k + "=" + json_dump(v) + "\n";
    }
    return out;
}

std::string SettingsFile::save(const std::string& path) const { return write_file_safely(path, to_text()); }

void SettingsFile::set_value(std::string_view section, std::string_view key, Json value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({std::string(section), {}});
        // Taken after the push_back, which may have moved the whole list.
        s = &sections_.back();
    }
    // An existing key gets the new value but keeps its place, so the order on save does not
    // change; the last duplicate in a file wins.
    for (auto& [k, v] : s->entries) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    s->entries.emplace_back(std::string(key), std::move(value));
}

bool SettingsFile::has(std::string_view section, std::string_view key) const { return get(section, key) != nullptr; }

bool SettingsFile::has_section(std::string_view section) const { return find(section) != nullptr; }

// The answer points into the entries: a later set_value, erase or parse may invalidate it, so copy
// the Json to keep it.
const Json* SettingsFile::get(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s) return nullptr;
    for (const auto& [k, v] : s->entries)
        if (k == key) return &v;
    return nullptr;
}

void SettingsFile::erase(std::string_view section, std::string_view key) {
    Section* s = find(section);
    if (!s) return;
    // The section stays even when its last key goes, and is still written as a header.
    std::erase_if(s->entries, [&](const auto& e) { return e.first == key; });
}

std::vector<std::string> SettingsFile::sections() const {
    std::vector<std::string> out;
    for (const auto& s : sections_) out.push_back(s.name);
    return out;
}

std::vector<std::string> SettingsFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = find(section))
        for (const auto& e : s->entries) out.push_back(e.first);
    return out;
}

int64_t SettingsFile::get_int(std::string_view section, std::string_view key, int64_t fallback) const {
    const Json* v = get(section, key);
    // The fallback covers both a missing key and a value that json_as_int cannot turn into an
    // integer.
    return v ? json_as_int(*v).value_or(fallback) : fallback;
}

double SettingsFile::get_real(std::string_view section, std::string_view key, double fallback) const {
    const Json* v = get(section, key);
    return v ? json_as_real(*v).value_or(fallback) : fallback;
}

bool SettingsFile::get_bool(std::string_view section, std::string_view key, bool fallback) const {
    const Json* v = get(section, key);
    // No conversion: the number 1 or the text "yes" gives the fallback.
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string SettingsFile::get_str(std::string_view section, std::string_view key, std::string_view fallback) const {
    const Json* v = get(section, key);
    // A line such as port=8080 was stored as a number, so reading it here gives the fallback;
    // port="8080" gives the text.
    return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

}  // namespace eng
