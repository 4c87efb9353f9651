#pragma once
// JSON text (nlohmann) with reading that never throws: broken input gives an
// empty optional and one console line; getters give the default for a missing
// or wrongly typed key.
//
// Everything the game reads back from a file goes through one bounded reader
// (json_load): a size cap per file kind, read no further than the cap; a nesting
// cap counted while parsing, so no deeper tree is ever built (copies, dumps and
// conversions of a tree recurse); only an object counts. A file over a cap is
// damaged, like one that does not parse.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

using Json = nlohmann::json;
// Keeps its keys in file order, for files people read and edit.
using OrderedJson = nlohmann::ordered_json;

// ---- caps of what the game reads back ------------------------------------------

inline constexpr int JSON_DEPTH_CAP = 64;
inline constexpr std::size_t SAVE_FILE_CAP = 8u << 20;      // the save and its backup
inline constexpr std::size_t SETTINGS_FILE_CAP = 1u << 20;  // every settings file

// ---- text -----------------------------------------------------------------------

// Any JSON value nested at most JSON_DEPTH_CAP deep; `what` names the source in
// the console line on failure.
std::optional<Json> json_parse(std::string_view text, std::string_view what = "JSON");
// Like json_parse, but only an object counts.
std::optional<Json> json_parse_object(std::string_view text, std::string_view what = "JSON");
// The same without a console line; `why` (when given) gets the reason in Spanish.
std::optional<Json> json_try_parse(std::string_view text, std::string* why = nullptr,
                                   int max_depth = JSON_DEPTH_CAP);
std::optional<OrderedJson> json_try_parse_ordered(std::string_view text, std::string* why = nullptr,
                                                  int max_depth = JSON_DEPTH_CAP);

// ---- files ----------------------------------------------------------------------

enum class FileState {
    ok,
    missing,
    not_a_file,  // a folder, a device, a pipe ...: never read, never replaced
    damaged,     // unreadable, over its size or nesting cap, broken, or no object
};

struct TextFile {
    FileState state = FileState::missing;
    std::string text;  // with ok (and with damaged when it was only not JSON)
    std::string why;   // the reason, in Spanish, when not ok
};
// A file's text, read no further than max_bytes; a longer file is damaged.
// Never blocks on a pipe or device at the path.
TextFile read_text_capped(const std::string& path, std::size_t max_bytes);

template <class J>
struct JsonFile {
    FileState state = FileState::missing;
    J value;           // the object with ok, else an empty object
    std::string why;   // the reason, in Spanish, when not ok
    bool ok() const { return state == FileState::ok; }
};
// The bounded reader: the object in a file of at most max_bytes.
JsonFile<Json> json_load(const std::string& path, std::size_t max_bytes);
JsonFile<OrderedJson> json_load_ordered(const std::string& path, std::size_t max_bytes);

// The object in a settings file (json_load with SETTINGS_FILE_CAP); anything
// else gives nullopt and one console line (quiet_if_missing drops it for a
// missing file).
std::optional<Json> json_read_file(const std::string& path, bool quiet_if_missing = false);

// Moves a damaged file to "<path>.dañada", or "<path>.dañada2" ... when that
// name is taken, so no copy set aside before is ever replaced. Answers an error
// text; `moved_to` gets the new name.
std::string set_aside_damaged(const std::string& path, std::string* moved_to = nullptr);

// Rewrites the object of a settings file: `change` edits what the file holds
// (an empty object when it is missing or damaged) and the result is written
// safely, so keys `change` does not touch are kept. A damaged file is set
// aside first, a path that is not a regular file is left alone; both print one
// console line. Answers an error text.
std::string json_update_file(const std::string& path, const std::function<void(OrderedJson&)>& change,
                             std::size_t max_bytes = SETTINGS_FILE_CAP, int indent = 1);

// Text of a value; invalid UTF-8 in strings is replaced, never thrown.
std::string json_dump(const Json& j, int indent = -1);
std::string json_dump(const OrderedJson& j, int indent = -1);
// Writes through write_file_safely; answers an error text.
std::string json_write_file(const std::string& path, const Json& j, int indent = 1);

// Text cut to at most max_chars characters (code points), never inside one.
std::string cut_text(std::string_view s, std::size_t max_chars);

// Typed getters on an object (a non-object reads as empty).
// Integers: JSON integers, and reals with a whole value inside the int64 range
// (3.0 reads as 3, 3.5 and "3" as the default). Booleans only from true/false.
// Reals accept any number. Strings only from strings.
int64_t json_int(const Json& obj, std::string_view key, int64_t fallback = 0);
double json_real(const Json& obj, std::string_view key, double fallback = 0.0);
bool json_bool(const Json& obj, std::string_view key, bool fallback = false);
std::string json_str(const Json& obj, std::string_view key, std::string_view fallback = "");
// The member when it is an object / array, else an empty one.
Json json_obj(const Json& obj, std::string_view key);
Json json_arr(const Json& obj, std::string_view key);

// The same for a bare value.
std::optional<int64_t> json_as_int(const Json& v);
std::optional<double> json_as_real(const Json& v);

// Clamped reads: values outside [lo, hi] are pulled to the nearest bound.
int64_t json_int_in(const Json& obj, std::string_view key, int64_t fallback, int64_t lo, int64_t hi);
double json_real_in(const Json& obj, std::string_view key, double fallback, double lo, double hi);
// NaN clamps to lo.
double clamp_real(double v, double lo, double hi);
int64_t clamp_int(int64_t v, int64_t lo, int64_t hi);

}  // namespace eng
