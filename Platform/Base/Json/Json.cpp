// The JSON value tree: kinds, typed reads, member look-up and equality.

#include "Base/Json.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace vexo::base {

namespace {

// Gives typed access to a JSON value held in one variant, where integers may be stored signed or
// unsigned and other numbers as a double or as a double with its text. The typed reads report a
// mismatch as an empty optional or a null pointer, and member look-up and equality are built on
// them. Equality compares numbers by value across these storage forms, using the helpers below to
// avoid rounding. The two constants are exact powers of two and serve as exclusive upper bounds
// for casts from double.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Whether `d` is exactly the integer `i` (no rounding on either side).
bool sameNumber(std::int64_t i, double d) {
    // The range test must come before the cast, because casting an out-of-range double is
    // undefined; NaN fails it as well. Casting the double, not the integer, avoids rounding:
    // 9007199254740993 would become 9007199254740992.0 as a double and wrongly match it.
    return d >= -kTwoTo63 && d < kTwoTo63 && std::trunc(d) == d && static_cast<std::int64_t>(d) == i;
}

bool sameNumber(std::uint64_t u, double d) {
    return d >= 0 && d < kTwoTo64 && std::trunc(d) == d && static_cast<std::uint64_t>(d) == u;
}

bool sameNumber(std::int64_t i, std::uint64_t u) {
    // The sign test comes first, since -1 cast to unsigned would equal 18446744073709551615.
    return i >= 0 && static_cast<std::uint64_t>(i) == u;
}

}  // namespace

Json Json::array(std::initializer_list<Json> elements) {
    return Json(JsonArray(elements));
}

Json Json::object(std::initializer_list<JsonMember> members) {
    return Json(JsonObject(members));
}

Json Json::bigNumber(double value, std::string text) {
    Json json;
    // The number is constant behind a shared pointer, so copies of the value share one instance.
    json.value_ = std::make_shared<const BigNumber>(BigNumber{value, std::move(text)});
    return json;
}

JsonKind Json::kind() const noexcept {
    // Indexed by the variant's alternative, so the order must follow `Storage`. Two storage forms
    // each map to integer and to floating. The assertion below catches a missing entry but not a
    // wrong order.
    static constexpr JsonKind kinds[] = {
        JsonKind::null,     JsonKind::boolean,  JsonKind::integer, JsonKind::integer, JsonKind::floating,
        JsonKind::floating, JsonKind::string,   JsonKind::array,   JsonKind::object,
    };
    static_assert(std::size(kinds) == std::variant_size_v<Storage>);
    return kinds[value_.index()];
}

std::optional<bool> Json::asBool() const noexcept {
    if (const bool* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Json::asInt64() const noexcept {
    // A value stored as unsigned gives nothing here, even if it would fit.
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value_)) return *i;
    return std::nullopt;
}

std::optional<std::uint64_t> Json::asUInt64() const noexcept {
    // A signed 5 reads as 5, while a signed -1 falls through both tests and gives nothing.
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value_); i && *i >= 0) {
        return static_cast<std::uint64_t>(*i);
    }
    if (const std::uint64_t* u = std::get_if<std::uint64_t>(&value_)) return *u;
    return std::nullopt;
}

std::optional<double> Json::asDouble() const noexcept {
    // Integers are not converted; equality relies on this to tell the floating forms from the
    // integer ones.
    if (const double* d = std::get_if<double>(&value_)) return *d;
    if (const auto* big = std::get_if<std::shared_ptr<const BigNumber>>(&value_)) return (*big)->value;
    return std::nullopt;
}

const std::string* Json::asString() const noexcept { return std::get_if<std::string>(&value_); }
std::string* Json::asString() noexcept { return std::get_if<std::string>(&value_); }
const JsonArray* Json::asArray() const noexcept { return std::get_if<JsonArray>(&value_); }
JsonArray* Json::asArray() noexcept { return std::get_if<JsonArray>(&value_); }
const JsonObject* Json::asObject() const noexcept { return std::get_if<JsonObject>(&value_); }
JsonObject* Json::asObject() noexcept { return std::get_if<JsonObject>(&value_); }

std::optional<std::string_view> Json::bigNumberText() const noexcept {
    if (const auto* big = std::get_if<std::shared_ptr<const BigNumber>>(&value_)) {
        // The view points into the shared number, so it must not outlive the last value that holds
        // it.
        return std::string_view((*big)->text);
    }
    return std::nullopt;
}

const Json* Json::find(std::string_view key) const noexcept {
    const JsonObject* members = asObject();
    if (!members) return nullptr;
    // A linear search, so the first of several members with the same key wins.
    auto it = std::find_if(members->begin(), members->end(),
                           [key](const JsonMember& member) { return member.key == key; });
    return it == members->end() ? nullptr : &it->value;
}

Json* Json::find(std::string_view key) noexcept {
    // `as_const` selects the const overload; without it this function would call itself forever.
    // Casting the const away is allowed because this object is not const here.
    return const_cast<Json*>(std::as_const(*this).find(key));
}

std::optional<std::string> Json::stringAt(std::string_view key) const {
    // A value that is not an object, a missing key and a member that is not a string all give the
    // same empty result.
    if (const Json* member = find(key))
        if (const std::string* text = member->asString()) return *text;
    return std::nullopt;
}

bool operator==(const Json& a, const Json& b) noexcept {
    auto isNumber = [](JsonKind kind) { return kind == JsonKind::integer || kind == JsonKind::floating; };
    if (isNumber(a.kind()) && isNumber(b.kind())) {
        if (std::optional<double> da = a.asDouble()) {
            // Two numbers that keep their text are also compared as doubles, so differing texts
            // can be equal.
            if (std::optional<double> db = b.asDouble()) return *da == *db;
            if (std::optional<std::int64_t> ib = b.asInt64()) return sameNumber(*ib, *da);
            // `b` is a number but neither floating nor signed, so the unsigned read must hold a
            // value.
            return sameNumber(*b.asUInt64(), *da);
        }
        // Swaps the sides so the floating one comes first; the swapped call returns in the branch
        // above, so it recurses only once.
        if (b.asDouble()) return b == a;
        std::optional<std::int64_t> ia = a.asInt64();
        std::optional<std::int64_t> ib = b.asInt64();
        if (ia && ib) return *ia == *ib;
        // Only `a` is stored signed, so `b` must be unsigned: a signed 5 equals an unsigned 5.
        if (ia) return sameNumber(*ia, *b.asUInt64());
        if (ib) return sameNumber(*ib, *a.asUInt64());
        return *a.asUInt64() == *b.asUInt64();
    }
    return a.value_ == b.value_;  // different kinds are different alternatives
}

}  // namespace vexo::base
