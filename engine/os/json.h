#pragma once
// JSON text (nlohmann) with reading that never throws: broken input gives an
// empty optional and one console line; getters give the default for a missing
// or wrongly typed key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

using Json = nlohmann::json;

// Any JSON value; `what` names the source in the console line on failure.
std::optional<Json> json_parse(std::string_view text, std::string_view what = "JSON");
// Like json_parse, but only an object counts.
std::optional<Json> json_parse_object(std::string_view text, std::string_view what = "JSON");
// The object in a file; a missing, unreadable or malformed file gives nullopt
// and one console line (quiet_if_missing drops the line for a missing file).
std::optional<Json> json_read_file(const std::string& path, bool quiet_if_missing = false);
// Text of a value; invalid UTF-8 in strings is replaced, never thrown.
std::string json_dump(const Json& j, int indent = -1);
// Writes through write_file_safely; answers an error text.
std::string json_write_file(const std::string& path, const Json& j, int indent = 1);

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
