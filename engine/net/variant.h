#pragma once
// A small tagged value for remote-call arguments: nil, whole number, real,
// flag, text, 3-vector, bytes, list and text-keyed map. Converts to and from
// JSON; vectors and bytes become tagged objects so the round trip is exact.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

namespace eng {

enum class VariantType : uint8_t { nil, integer, real, boolean, text, vec3, bytes, list, map, any };

// Lower-case name of a type ("int", "real", "bool", "text", "vec3", "bytes", "list", "map", "any", "nil").
std::string_view type_name(VariantType t);

class Variant;
using VariantList = std::vector<Variant>;
using VariantMap = std::map<std::string, Variant>;
using Bytes = std::vector<uint8_t>;

class Variant {
public:
    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool b) : v_(b) {}
    Variant(int i) : v_(int64_t{i}) {}
    Variant(unsigned i) : v_(int64_t{i}) {}
    Variant(long i) : v_(int64_t(i)) {}
    Variant(long long i) : v_(int64_t(i)) {}
    Variant(unsigned long i) : v_(int64_t(i)) {}
    Variant(unsigned long long i) : v_(int64_t(i)) {}
    Variant(double d) : v_(d) {}
    Variant(float f) : v_(double(f)) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(glm::vec3 v) : v_(v) {}
    Variant(Bytes b) : v_(std::move(b)) {}
    Variant(VariantList l) : v_(std::make_shared<VariantList>(std::move(l))) {}
    Variant(VariantMap m) : v_(std::make_shared<VariantMap>(std::move(m))) {}

    VariantType type() const;
    bool is_nil() const { return type() == VariantType::nil; }
    bool is(VariantType t) const { return type() == t; }

    // Typed reads: the fallback when the value holds another type (an int reads as a real).
    int64_t as_int(int64_t fallback = 0) const;
    double as_real(double fallback = 0.0) const;
    bool as_bool(bool fallback = false) const;
    const std::string& as_text() const;         // empty text when not a text
    glm::vec3 as_vec3(glm::vec3 fallback = glm::vec3(0.0f)) const;
    const Bytes& as_bytes() const;              // empty when not bytes
    const VariantList& as_list() const;         // empty when not a list
    const VariantMap& as_map() const;           // empty when not a map

    // Deep equality (lists and maps compare by content).
    bool operator==(const Variant& o) const;

    // Every real and vector component (nested too) is finite.
    bool all_finite() const;

    nlohmann::json to_json() const;
    static Variant from_json(const nlohmann::json& j);

private:
    std::variant<std::monostate, int64_t, double, bool, std::string, glm::vec3, Bytes,
                 std::shared_ptr<VariantList>, std::shared_ptr<VariantMap>>
        v_;
};

}  // namespace eng
