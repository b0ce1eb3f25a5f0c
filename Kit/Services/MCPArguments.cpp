// The check of an agent's tool arguments against the tool's schema and the kit's limits.

#include "Kit/MCPArguments.h"

#include "ArgumentTexts.h"

#include "Kit/MCP.h"

#include "Base/TextShaping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace vexo {

namespace {

using arguments::mustBe;
using arguments::outOfRange;

// Arguments by these names are names or titles, wherever they stand: a tab's, an artifact's or a
// thread's name, a title, a label.
bool isNameField(std::string_view key) { return key == "name" || key == "title" || key == "label"; }

// Unicode scalars of UTF-8 text: every byte that does not continue a sequence starts one.
std::size_t characterCount(std::string_view text) {
    // Continuation bytes have 10 as their top two bits. In "é", 0xC3 is counted and 0xA9 is not,
    // which makes one character of two bytes.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whole numbers below 1e15 in size are printed in full, so a limit of 1000000 does not turn into
// the 1e+06 that %g gives. The size test also keeps the cast within the integer's range and sends
// infinities to %g. Fractions such as 0.5 go there too, with six significant digits.
std::string numberText(double number) {
    if (std::trunc(number) == number && std::fabs(number) < 1e15) return std::to_string(static_cast<std::int64_t>(number));
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

// A non-negative whole number the schema gives under the key.
std::optional<std::size_t> schemaCount(const JSONValue* schema, std::string_view key) {
    // A null schema reads like one without the key, so callers need not test for it.
    std::optional<JSONValue> value = schema ? (*schema)[key] : std::nullopt;
    std::optional<std::int64_t> count = value ? value->asInt() : std::nullopt;
    // A negative count is treated as absent, and the callers fall back on the kit's limit; cast to
    // an unsigned type it would become a huge limit.
    if (!count || *count < 0) return std::nullopt;
    return static_cast<std::size_t>(*count);
}

std::optional<double> schemaNumber(const JSONValue* schema, std::string_view key) {
    std::optional<JSONValue> value = schema ? (*schema)[key] : std::nullopt;
    return value ? value->asDouble() : std::nullopt;
}

// The types the schema declares ("type" as one word or a list); none when it declares none.
std::vector<std::string> declaredTypes(const JSONValue* schema) {
    std::optional<JSONValue> type = schema ? (*schema)["type"] : std::nullopt;
    if (!type) return {};
    if (std::optional<std::string> one = type->asString()) return {*one};
    std::vector<std::string> types;
    // Entries of the list that are not texts are skipped. If no type is left, checkValue() leaves
    // the type unchecked.
    if (const JSONValue::Array* list = type->asArray())
        for (const JSONValue& each : *list)
            if (std::optional<std::string> word = each.asString()) types.push_back(*word);
    return types;
}

bool declares(const std::vector<std::string>& types, std::string_view type) {
    return std::ranges::find(types, type) != types.end();
}

bool isOfType(const JSONValue& value, const std::string& type) {
    switch (value.kind()) {
    case JSONValue::Kind::null: return type == "null";
    case JSONValue::Kind::boolean: return type == "boolean";
    // A number passes for "integer" here even with a fraction, because checkNumber() tests for
    // that later and has the fitting error texts.
    case JSONValue::Kind::number: return type == "number" || type == "integer";
    case JSONValue::Kind::string: return type == "string";
    case JSONValue::Kind::array: return type == "array";
    case JSONValue::Kind::object: return type == "object";
    }
    return false;
}

std::string_view kindWord(const std::string& type) {
    if (type == "string") return "a text";
    if (type == "number") return "a number";
    if (type == "integer") return "a whole number";
    if (type == "boolean") return "true or false";
    if (type == "array") return "a list";
    if (type == "object") return "an object";
    return "null";
}

// Declared ahead because checkValue() and checkMembers() call each other for nested objects.
void checkValue(const JSONValue& value, const JSONValue* schema, const std::string& field, bool isName);

void checkNumber(double number, const JSONValue& value, const JSONValue* schema, const std::vector<std::string>& types,
                 const std::string& field) {
    // wholeNumber() is called only for its exceptions. A schema that allows both "integer" and
    // "number" accepts fractions, so the test is left out then.
    if (declares(types, "integer") && !declares(types, "number")) arguments::wholeNumber(value, field);
    // This must come before the limits: a NaN compares false with both of them and would pass.
    if (!std::isfinite(number)) throw MCPToolError(outOfRange(field));
    if (std::optional<double> least = schemaNumber(schema, "minimum"); least && number < *least)
        throw MCPToolError(field + " must be at least " + numberText(*least) + ".");
    if (std::optional<double> most = schemaNumber(schema, "maximum"); most && number > *most)
        throw MCPToolError(field + " must be at most " + numberText(*most) + ".");
}

void checkText(const std::string& text, const JSONValue* schema, const std::string& field, bool isName) {
    // The schema's maxLength takes the place of the kit's text limit. A name must also keep to
    // MCPLimits::name, so there the smaller of the two holds.
    std::size_t limit = schemaCount(schema, "maxLength").value_or(MCPLimits::text);
    if (isName) limit = std::min(limit, MCPLimits::name);
    // No text has more characters than bytes: only a long one is counted.
    if (text.size() > limit && characterCount(text) > limit)
        throw MCPToolError(field + " is longer than " + std::to_string(limit) + " characters.");
    // Only names are refused for control characters; other texts may hold them.
    if (isName && base::text::hasControlCharacter(text)) throw MCPToolError(field + " holds a control character.");
}

// An argument's or a member's own name, when the schema does not name it.
void checkKey(const std::string& key) {
    // Neither message repeats the key, so an overlong key or its control characters do not end up
    // in the error text.
    if (characterCount(key) > MCPLimits::name)
        throw MCPToolError("an argument's name is longer than " + std::to_string(MCPLimits::name) + " characters.");
    if (base::text::hasControlCharacter(key)) throw MCPToolError("an argument's name holds a control character.");
}

// The members of the call's arguments (no field) or of an object argument.
template <class Members>
void checkMembers(const Members& members, const JSONValue* schema, const std::string& field) {
    // The optional has to stay alive for the whole function, because properties points into it.
    std::optional<JSONValue> named = schema ? (*schema)["properties"] : std::nullopt;
    const JSONValue::Object* properties = named ? named->asObject() : nullptr;
    // Builds the path shown in errors: "limit" stays "limit" at the top level and becomes
    // "options.limit" inside the field "options".
    auto inside = [&](const std::string& key) { return field.empty() ? key : field + "." + key; };

    // Required members are checked before the values, so a missing one is reported ahead of
    // another member's wrong type. Null counts as missing, as it does in MCPCall::argument().
    if (std::optional<JSONValue> required = schema ? (*schema)["required"] : std::nullopt; required && required->asArray())
        for (const JSONValue& each : *required->asArray()) {
            std::optional<std::string> key = each.asString();
            if (!key) continue;
            auto found = members.find(*key);
            if (found == members.end() || found->second.isNull()) throw MCPToolError(arguments::isRequired(inside(*key)));
        }

    std::size_t unknown = 0;
    for (const auto& [key, value] : members) {
        const JSONValue* property = nullptr;
        if (properties)
            if (auto found = properties->find(key); found != properties->end()) property = &found->second;
        // A member that the schema does not name is not refused for that alone. Its key is checked
        // here and its value below, without a schema but still under the kit's limits. Exactly
        // MCPLimits::list such members pass; one more throws.
        if (!property) {
            checkKey(key);
            if (++unknown > MCPLimits::list)
                throw MCPToolError((field.empty() ? std::string("the call") : field) + " has more than " +
                                   std::to_string(MCPLimits::list) + " unknown fields.");
        }
        // A required member was already refused if null, so this one is optional and null means it
        // was left out. Without this step it would fail a declared type such as "string".
        if (value.isNull()) continue;
        checkValue(value, property, inside(key), isNameField(key));
    }
}

// Checks the type first and then the rules for the value's kind. Lists and objects lead back here
// for their items and members, with the field path growing at each step. With several declared
// types one match is enough, but the error names only the first: a number given for "string" or
// "null" is told it must be "a text".
void checkValue(const JSONValue& value, const JSONValue* schema, const std::string& field, bool isName) {
    const std::vector<std::string> types = declaredTypes(schema);
    if (!types.empty() && std::ranges::none_of(types, [&](const std::string& type) { return isOfType(value, type); }))
        throw MCPToolError(mustBe(field, kindWord(types.front())));
    switch (value.kind()) {
    case JSONValue::Kind::null:
    case JSONValue::Kind::boolean: return;
    case JSONValue::Kind::number: return checkNumber(*value.asDouble(), value, schema, types, field);
    case JSONValue::Kind::string: return checkText(*value.asString(), schema, field, isName);
    case JSONValue::Kind::array: {
        const JSONValue::Array& items = *value.asArray();
        const std::size_t limit = schemaCount(schema, "maxItems").value_or(MCPLimits::list);
        if (items.size() > limit)
            throw MCPToolError(field + " holds more than " + std::to_string(limit) + " items.");
        std::optional<JSONValue> itemSchema = schema ? (*schema)["items"] : std::nullopt;
        // An "items" entry that is not an object counts as no schema, so the items are still held
        // to the kit's limits. The pointer leads into itemSchema, which lives until the loop is
        // done.
        const JSONValue* each = itemSchema && itemSchema->asObject() ? &*itemSchema : nullptr;
        // Positions count from zero, so the third item of "tags" is reported as tags[2]. Items are
        // not treated as names, even when the list itself is called "name".
        for (std::size_t at = 0; at < items.size(); ++at)
            checkValue(items[at], each, field + "[" + std::to_string(at) + "]", false);
        return;
    }
    case JSONValue::Kind::object: return checkMembers(*value.asObject(), schema, field);
    }
}

}  // namespace

// Returns normally when the arguments pass and throws MCPToolError at the first failure. A schema
// that is not an object counts as none, which leaves the kit's own limits in force. The empty
// field marks the top level, where keys are shown without a prefix and the whole is called "the
// call".
void checkToolArguments(const JSONValue& schema, const std::map<std::string, JSONValue>& arguments) {
    checkMembers(arguments, schema.asObject() ? &schema : nullptr, "");
}

}  // namespace vexo
