// The engine's JSON value: decoding through the base parser, typed reads, and writing with the
// base writer's pieces.

#include "Wire/JSON.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace vexo::wire {

JSON JSON::array(std::initializer_list<JSON> elements) {
    return JSON(Array(elements));
}

JSON JSON::object(std::initializer_list<std::pair<std::string, JSON>> members) {
    Object object;
    // With a repeated key the last member wins, as in `fromBase`.
    for (const auto& [key, value] : members) object.insert_or_assign(key, value);
    return JSON(std::move(object));
}

// Keeps both forms: the double serves `asDouble` and comparison, while the text is what
// `appendNumber` writes, unchecked, so it must already be a valid JSON number.
JSON JSON::number(double value, std::string text) {
    JSON number;
    number.value_.emplace<NumberText>(NumberText{value, std::move(text)});
    return number;
}

JSON JSON::decode(std::string_view bytes, std::size_t slack) {
    thread_local base::JsonParser parser;  // keeps its buffers between the many small documents
    // Parse errors are not caught here; they pass on to the caller, as `decodeDevices` expects.
    return fromBase(parser.parse(bytes, slack));
}

// Rebuilds the tree recursively, one call level for each level of nesting, and moves strings and
// keys out of `value`, which is used up afterwards.
JSON JSON::fromBase(base::Json&& value) {
    switch (value.kind()) {
        case base::JsonKind::null:
            return JSON();
        case base::JsonKind::boolean:
            return JSON(*value.asBool());
        case base::JsonKind::integer:
            // Signed is tried first, so 5 becomes an int64 and only values above 2^63 - 1, such as
            // 9223372036854775808, become a uint64. `asInt` and `operator==` rely on this split.
            if (auto signedValue = value.asInt64()) return JSON(*signedValue);
            return JSON(*value.asUInt64());
        case base::JsonKind::floating:
            // A number no double holds (1e400) keeps its text, so it is passed on as it was written.
            if (auto text = value.bigNumberText()) return JSON::number(*value.asDouble(), std::string(*text));
            return JSON(*value.asDouble());
        case base::JsonKind::string:
            return JSON(std::move(*value.asString()));
        case base::JsonKind::array: {
            Array array;
            auto& elements = *value.asArray();
            array.reserve(elements.size());
            for (auto& element : elements) array.push_back(fromBase(std::move(element)));
            return JSON(std::move(array));
        }
        case base::JsonKind::object: {
            Object object;
            for (auto& member : *value.asObject())
                object.insert_or_assign(std::move(member.key), fromBase(std::move(member.value)));
            return JSON(std::move(object));
        }
    }
    return JSON();
}

// Gives nullptr both for a missing key and for a value that is no object. A member that is JSON
// null still gives a pointer, unlike with `fields::present`. The pointer refers into this value.
const JSON* JSON::operator[](std::string_view key) const noexcept {
    const Object* object = asObject();
    if (!object) return nullptr;
    auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::optional<bool> JSON::asBool() const noexcept {
    if (const bool* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

JSON::Kind JSON::kind() const noexcept {
    // The index doubles as the Kind, so the first six alternatives of `value_` must stand in the
    // order of the enumerators. Alternatives from index 6 on are further number forms; a new one
    // that is not a number cannot simply be added at the end.
    if (value_.index() >= 6) return Kind::number;
    return static_cast<Kind>(value_.index());
}

// Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992. Use
// `asInt` where the exact value matters.
std::optional<double> JSON::asDouble() const noexcept {
    if (const double* value = std::get_if<double>(&value_)) return *value;
    if (const auto* value = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*value);
    if (const auto* value = std::get_if<std::uint64_t>(&value_)) return static_cast<double>(*value);
    if (const auto* value = std::get_if<NumberText>(&value_)) return value->value;
    return std::nullopt;
}

// Tells the stored form, not the value: a double 2.0 is not an integer here, though `asInt` reads
// it as 2.
bool JSON::isInteger() const noexcept {
    return std::holds_alternative<std::int64_t>(value_) || std::holds_alternative<std::uint64_t>(value_);
}

std::optional<std::int64_t> JSON::asInt() const noexcept {
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) return *integer;
    if (std::holds_alternative<std::uint64_t>(value_)) return std::nullopt;  // only above 2^63 - 1
    const std::optional<double> value = asDouble();
    // Whole doubles are accepted and fractions refused: 3.0 gives 3, 3.5 gives nothing. Infinity
    // needs the separate finite test because it equals its own truncation.
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value) return std::nullopt;
    // -2^63 is exact as a double; 2^63 is the first value out of range.
    if (*value < -9223372036854775808.0 || *value >= 9223372036854775808.0) return std::nullopt;
    // The range must be checked first, since converting a double that does not fit is undefined
    // behavior in C++.
    return static_cast<std::int64_t>(*value);
}

// These accessors return nullptr for any other kind and convert nothing. The pointers refer into
// this value, and the non-const ones allow editing in place.
const std::string* JSON::asString() const noexcept { return std::get_if<std::string>(&value_); }
std::string* JSON::asString() noexcept { return std::get_if<std::string>(&value_); }
const JSON::Array* JSON::asArray() const noexcept { return std::get_if<Array>(&value_); }
JSON::Array* JSON::asArray() noexcept { return std::get_if<Array>(&value_); }
const JSON::Object* JSON::asObject() const noexcept { return std::get_if<Object>(&value_); }
JSON::Object* JSON::asObject() noexcept { return std::get_if<Object>(&value_); }

namespace {

// An integer against a double: equal only when the double is that very whole number.
bool sameNumber(std::int64_t integer, double number) {
    return std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0 &&
           static_cast<std::int64_t>(number) == integer;
}

bool sameNumber(std::uint64_t integer, double number) {
    return std::trunc(number) == number && number >= 0 && number < 18446744073709551616.0 &&
           static_cast<std::uint64_t>(number) == integer;
}

template <typename Integer>
void appendInteger(std::string& out, Integer integer) {
    // The longest outputs, -2^63 and 2^64 - 1, take 20 characters each, so the conversion cannot
    // run out of room and its error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, integer);
    out.append(buffer, result.ptr);
}

}  // namespace

// Only for values of kind number; for any other the `std::get` below throws. False means that the
// base writer could not write the double.
bool JSON::appendNumber(std::string& out) const {
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        appendInteger(out, *integer);
        return true;
    }
    if (const auto* integer = std::get_if<std::uint64_t>(&value_)) {
        appendInteger(out, *integer);
        return true;
    }
    if (const auto* number = std::get_if<NumberText>(&value_)) {
        out += number->text;
        return true;
    }
    const double number = std::get<double>(value_);
    if (number == 0 && std::signbit(number)) {
        out += "-0";  // kept apart from 0, so an id of -0 goes back as it came
        return true;
    }
    return base::appendJsonNumber(out, number);
}

bool operator==(const JSON& a, const JSON& b) noexcept {
    if (a.kind() != b.kind()) return false;
    // Arrays and objects compare their elements through this same operator, so [1] equals [1.0].
    if (a.kind() != JSON::Kind::number) return a.value_ == b.value_;
    if (a.value_.index() == b.value_.index() && !std::holds_alternative<JSON::NumberText>(a.value_))
        return a.value_ == b.value_;
    // Different forms: an integer equals a double only when the double is that very whole number;
    // int64 and uint64 never overlap; a number kept with its text compares by its double.
    const auto* aDouble = std::get_if<double>(&a.value_);
    const auto* bDouble = std::get_if<double>(&b.value_);
    if (aDouble && b.isInteger()) {
        if (const auto* integer = std::get_if<std::int64_t>(&b.value_)) return sameNumber(*integer, *aDouble);
        return sameNumber(std::get<std::uint64_t>(b.value_), *aDouble);
    }
    // Swaps the sides so that the branch above handles the pair; this recurses only once.
    if (bDouble && a.isInteger()) return b == a;
    // The forms differ at this point, and a uint64 holds only values too large for an int64.
    if (a.isInteger() && b.isInteger()) return false;
    // At least one side is a number kept with its text. Only the doubles count, so different
    // spellings of one number are equal.
    return a.asDouble() == b.asDouble();
}

namespace {

// Stops at the first number that cannot be written and leaves the unfinished text in `out`;
// `appendTo` removes it.
bool append(std::string& out, const JSON& value, base::JsonSlash slash) {
    switch (value.kind()) {
        case JSON::Kind::null:
            out += "null";
            return true;
        case JSON::Kind::boolean:
            out += *value.asBool() ? "true" : "false";
            return true;
        case JSON::Kind::number:
            return value.appendNumber(out);
        case JSON::Kind::string:
            base::appendJsonString(out, *value.asString(), slash);
            return true;
        case JSON::Kind::array: {
            out += '[';
            bool first = true;
            for (const JSON& element : *value.asArray()) {
                if (!first) out += ',';
                first = false;
                if (!append(out, element, slash)) return false;
            }
            out += ']';
            return true;
        }
        case JSON::Kind::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : *value.asObject()) {
                if (!first) out += ',';
                first = false;
                base::appendJsonString(out, key, slash);
                out += ':';
                if (!append(out, member, slash)) return false;
            }
            out += '}';
            return true;
        }
    }
    return false;
}

}  // namespace

bool JSON::appendTo(std::string& out, base::JsonSlash slash) const {
    // Remembering the old length makes the append all or nothing: on failure `out` is cut back to
    // what the caller had in it.
    const std::size_t size = out.size();
    if (append(out, *this, slash)) return true;
    out.resize(size);
    return false;
}

std::optional<std::string> JSON::write(base::JsonSlash slash) const {
    std::string out;
    if (!appendTo(out, slash)) return std::nullopt;
    return out;
}

std::string JSON::data() const {
    // A single unwritable number anywhere inside turns the whole document into "null". Use `write`
    // where the caller must notice the failure.
    return write().value_or("null");
}

}  // namespace vexo::wire
