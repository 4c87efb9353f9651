#pragma once
// Section-and-key settings files:
//   [section]
//   key=value
// Values are JSON literals (numbers, true/false, "quoted text", arrays,
// objects); a bare unquoted value reads as text. Lines starting with ';' or
// '#' are comments. Section and key order is kept on save.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/json.h"

namespace eng {

class SettingsFile {
public:
    // Reads a file, replacing the contents. A missing or unreadable file
    // answers an error text, prints one console line (unless quiet_if_missing
    // and it is missing) and changes nothing; broken lines are skipped with one
    // console line for the whole file.
    std::string load(const std::string& path, bool quiet_if_missing = false);
    // Parses text (replacing the contents); answers the number of broken lines.
    int parse(std::string_view text);
    // Writes the whole file safely; answers an error text.
    std::string save(const std::string& path) const;
    std::string to_text() const;

    void set_value(std::string_view section, std::string_view key, Json value);
    bool has(std::string_view section, std::string_view key) const;
    bool has_section(std::string_view section) const;
    // nullptr when missing.
    const Json* get(std::string_view section, std::string_view key) const;
    void erase(std::string_view section, std::string_view key);
    void clear() { sections_.clear(); }

    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Typed reads with the same rules as the JSON getters.
    int64_t get_int(std::string_view section, std::string_view key, int64_t fallback = 0) const;
    double get_real(std::string_view section, std::string_view key, double fallback = 0.0) const;
    bool get_bool(std::string_view section, std::string_view key, bool fallback = false) const;
    std::string get_str(std::string_view section, std::string_view key, std::string_view fallback = "") const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, Json>> entries;
    };
    Section* find(std::string_view section);
    const Section* find(std::string_view section) const;
    std::vector<Section> sections_;
};

}  // namespace eng
