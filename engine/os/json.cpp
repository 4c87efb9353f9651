#include "os/json.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "os/files.h"
#include "os/log.h"
#include "os/safe_write.h"

namespace eng {
namespace {

const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

std::optional<Json> json_parse(std::string_view text, std::string_view what) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        print_error(fmt::format("[archivos] {} no es JSON válido", what));
        return std::nullopt;
    }
    return j;
}

std::optional<Json> json_parse_object(std::string_view text, std::string_view what) {
    auto j = json_parse(text, what);
    if (!j) return std::nullopt;
    if (!j->is_object()) {
        print_error(fmt::format("[archivos] {} no es un objeto JSON", what));
        return std::nullopt;
    }
    return j;
}

std::optional<Json> json_read_file(const std::string& path, bool quiet_if_missing) {
    auto text = read_file_text(path);
    if (!text) {
        if (!quiet_if_missing || path_exists(path)) print_error("[archivos] no se puede leer " + path);
        return std::nullopt;
    }
    return json_parse_object(*text, path);
}

std::string json_dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string json_write_file(const std::string& path, const Json& j, int indent) {
    return write_file_safely(path, json_dump(j, indent) + "\n");
}

std::optional<int64_t> json_as_int(const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 itself is out of range; -2^63 is in.
        if (!std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> json_as_real(const Json& v) {
    if (v.is_number()) return v.get<double>();
    return std::nullopt;
}

int64_t json_int(const Json& obj, std::string_view key, int64_t fallback) {
    const Json* v = member(obj, key);
    if (!v) return fallback;
    return json_as_int(*v).value_or(fallback);
}

double json_real(const Json& obj, std::string_view key, double fallback) {
    const Json* v = member(obj, key);
    if (!v) return fallback;
    return json_as_real(*v).value_or(fallback);
}

bool json_bool(const Json& obj, std::string_view key, bool fallback) {
    const Json* v = member(obj, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string json_str(const Json& obj, std::string_view key, std::string_view fallback) {
    const Json* v = member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

Json json_obj(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v && v->is_object() ? *v : Json::object();
}

Json json_arr(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v && v->is_array() ? *v : Json::array();
}

int64_t clamp_int(int64_t v, int64_t lo, int64_t hi) {
    if (hi < lo) std::swap(lo, hi);
    return std::clamp(v, lo, hi);
}

double clamp_real(double v, double lo, double hi) {
    if (hi < lo) std::swap(lo, hi);
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

int64_t json_int_in(const Json& obj, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
    return clamp_int(json_int(obj, key, fallback), lo, hi);
}

double json_real_in(const Json& obj, std::string_view key, double fallback, double lo, double hi) {
    return clamp_real(json_real(obj, key, fallback), lo, hi);
}

}  // namespace eng
