/*
 * Implements the typed reads, comparison and JSON conversion of the tagged value. Most of it
 * dispatches on type(), which is the index of the alternative held in v_. Lists and maps sit
 * behind shared pointers, so copies of a Variant share them, while equality, the finiteness check
 * and both conversions recurse into their contents. to_json() and from_json() are a pair: the
 * "$vec3" and "$bytes" forms written by one are recognised by the other and have to change
 * together.
 */
#include "net/variant.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace eng {

namespace {
// as_text(), as_bytes(), as_list() and as_map() return references, so on a type mismatch they need
// an object that outlives the call.
const std::string k_empty_text;
const Bytes k_empty_bytes;
const VariantList k_empty_list;
const VariantMap k_empty_map;

constexpr char k_b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string to_base64(const Bytes& b) {
    std::string out;
    // Each started group of three bytes gives four characters: 4 bytes make (4 + 2) / 3 * 4 = 8.
    out.reserve((b.size() + 2) / 3 * 4);
    for (size_t i = 0; i < b.size(); i += 3) {
        // Three bytes are packed into 24 bits and cut into four six-bit indexes, with '=' where a
        // byte is lacking. The single byte 0xFF gives n = 0xFF0000, indexes 63 and 48, and so
        // "/w==".
        uint32_t n = uint32_t(b[i]) << 16;
        if (i + 1 < b.size()) n |= uint32_t(b[i + 1]) << 8;
        if (i + 2 < b.size()) n |= b[i + 2];
        out += k_b64[(n >> 18) & 63];
        out += k_b64[(n >> 12) & 63];
        out += i + 1 < b.size() ? k_b64[(n >> 6) & 63] : '=';
        out += i + 2 < b.size() ? k_b64[n & 63] : '=';
    }
    return out;
}

std::optional<Bytes> from_base64(const std::string& s) {
    // Unpadded text is refused; empty text passes and decodes to no bytes.
    if (s.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(s.size() / 4 * 3);
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (size_t i = 0; i < s.size(); i += 4) {
        int pad = 0;
        uint32_t n = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = s[i + k];
            // Padding is accepted only in the last two places of the last group. It still shifts
            // n, so the bytes that are present land in the same bits as in a full group.
            if (c == '=' && i + 4 == s.size() && k >= 2) {
                ++pad;
                n <<= 6;
                continue;
            }
            int v = val(c);
            // A character after padding is refused as well, so "AB=C" fails.
            if (v < 0 || pad) return std::nullopt;
            n = (n << 6) | uint32_t(v);
        }
        out.push_back(uint8_t(n >> 16));
        // One '=' leaves two bytes in the group, two leave one.
        if (pad < 2) out.push_back(uint8_t(n >> 8));
        if (pad < 1) out.push_back(uint8_t(n));
    }
    return out;
}
}  // namespace

std::string_view type_name(VariantType t) {
    switch (t) {
        case VariantType::nil: return "nil";
        case VariantType::integer: return "int";
        case VariantType::real: return "real";
        case VariantType::boolean: return "bool";
        case VariantType::text: return "text";
        case VariantType::vec3: return "vec3";
        case VariantType::bytes: return "bytes";
        case VariantType::list: return "list";
        case VariantType::map: return "map";
        case VariantType::any: return "any";
    }
    return "?";
}

// The alternatives of v_ must stay in the order of VariantType, or every type test here goes
// wrong. "any" has no alternative, so no value ever reports it.
VariantType Variant::type() const { return VariantType(v_.index()); }

int64_t Variant::as_int(int64_t fallback) const {
    if (auto* p = std::get_if<int64_t>(&v_)) return *p;
    return fallback;
}

double Variant::as_real(double fallback) const {
    if (auto* p = std::get_if<double>(&v_)) return *p;
    // Whole numbers beyond 2^53 may be rounded here. The reverse does not hold: as_int() on a real
    // 3.0 gives the fallback.
    if (auto* p = std::get_if<int64_t>(&v_)) return double(*p);
    return fallback;
}

bool Variant::as_bool(bool fallback) const {
    if (auto* p = std::get_if<bool>(&v_)) return *p;
    return fallback;
}

const std::string& Variant::as_text() const {
    if (auto* p = std::get_if<std::string>(&v_)) return *p;
    return k_empty_text;
}

glm::vec3 Variant::as_vec3(glm::vec3 fallback) const {
    if (auto* p = std::get_if<glm::vec3>(&v_)) return *p;
    return fallback;
}

const Bytes& Variant::as_bytes() const {
    if (auto* p = std::get_if<Bytes>(&v_)) return *p;
    return k_empty_bytes;
}

const VariantList& Variant::as_list() const {
    // The first dereference reaches the shared pointer inside the variant, the second the list it
    // owns.
    if (auto* p = std::get_if<std::shared_ptr<VariantList>>(&v_)) return **p;
    return k_empty_list;
}

const VariantMap& Variant::as_map() const {
    if (auto* p = std::get_if<std::shared_ptr<VariantMap>>(&v_)) return **p;
    return k_empty_map;
}

bool Variant::operator==(const Variant& o) const {
    // Types are compared first, so the integer 1 and the real 1.0 are different values.
    if (type() != o.type()) return false;
    switch (type()) {
        // Comparing v_ directly would compare the shared pointers, making two equal lists built
        // separately unequal.
        case VariantType::list: return as_list() == o.as_list();
        case VariantType::map: return as_map() == o.as_map();
        default: return v_ == o.v_;
    }
}

bool Variant::all_finite() const {
    switch (type()) {
        case VariantType::real: return std::isfinite(std::get<double>(v_));
        case VariantType::vec3: {
            glm::vec3 v = std::get<glm::vec3>(v_);
            return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        }
        case VariantType::list:
            for (const Variant& e : as_list())
                if (!e.all_finite()) return false;
            return true;
        case VariantType::map:
            for (const auto& [k, e] : as_map())
                if (!e.all_finite()) return false;
            return true;
        // The remaining types hold no floating-point number.
        default: return true;
    }
}

nlohmann::json Variant::to_json() const {
    using nlohmann::json;
    switch (type()) {
        case VariantType::nil: return nullptr;
        case VariantType::integer: return std::get<int64_t>(v_);
        case VariantType::real: {
            double d = std::get<double>(v_);
            // JSON has no NaN or infinity, so such a real becomes null and reads back as nil.
            return std::isfinite(d) ? json(d) : json(nullptr);
        }
        case VariantType::boolean: return std::get<bool>(v_);
        case VariantType::text: return std::get<std::string>(v_);
        case VariantType::vec3: {
            glm::vec3 v = std::get<glm::vec3>(v_);
            // The components widen from float to double without loss, so narrowing them in
            // from_json() restores the same floats.
            return json{{"$vec3", {v.x, v.y, v.z}}};
        }
        case VariantType::bytes: return json{{"$bytes", to_base64(std::get<Bytes>(v_))}};
        case VariantType::list: {
            json a = json::array();
            for (const Variant& e : as_list()) a.push_back(e.to_json());
            return a;
        }
        case VariantType::map: {
            json o = json::object();
            for (const auto& [k, e] : as_map()) o[k] = e.to_json();
            return o;
        }
        case VariantType::any: break;
    }
    return nullptr;
}

Variant Variant::from_json(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return {};
        case nlohmann::json::value_t::boolean: return j.get<bool>();
        case nlohmann::json::value_t::number_integer: return j.get<int64_t>();
        // The JSON parser stores non-negative whole numbers as unsigned, so an ordinary 5 arrives
        // here and not in the case above.
        case nlohmann::json::value_t::number_unsigned: {
            uint64_t u = j.get<uint64_t>();
            // Values past the signed range become reals instead of wrapping negative: 2^63 turns
            // into 9223372036854775808.0.
            if (u > uint64_t(INT64_MAX)) return double(u);
            return int64_t(u);
        }
        case nlohmann::json::value_t::number_float: return j.get<double>();
        case nlohmann::json::value_t::string: return j.get<std::string>();
        case nlohmann::json::value_t::array: {
            VariantList l;
            l.reserve(j.size());
            for (const auto& e : j) l.push_back(from_json(e));
            return l;
        }
        case nlohmann::json::value_t::object: {
            // Only an object whose single key is a tag can become a vector or bytes. If the
            // content does not fit, such as two components or bad base64, it falls through and is
            // kept as a plain map.
            if (j.size() == 1) {
                auto it = j.find("$vec3");
                if (it != j.end() && it->is_array() && it->size() == 3 && (*it)[0].is_number() &&
                    (*it)[1].is_number() && (*it)[2].is_number())
                    return glm::vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
                it = j.find("$bytes");
                if (it != j.end() && it->is_string())
                    if (auto b = from_base64(it->get<std::string>())) return std::move(*b);
            }
            VariantMap m;
            for (auto it = j.begin(); it != j.end(); ++it) m.emplace(it.key(), from_json(it.value()));
            return m;
        }
        // Binary and discarded JSON values have no counterpart and become nil.
        default: return {};
    }
}

}  // namespace eng
