// Key bindings: parsing the text form, the canonical and display forms, named keys; menus.

#include "Kit/KeyBinding.h"

#include "EnumText.h"
#include "Hashing.h"
#include "Base/TextCase.h"

#include "Base/Graphemes.h"

#include <array>
#include <map>
#include <vector>

namespace vexo {

namespace {

// Turns binding text such as "Cmd+Shift+P" into a lower-case key with a set of modifiers, and
// turns that pair back into text, menu symbols, a key equivalent, a modifier mask, JSON and a
// hash. Text comes in through parse, which fromJSON also uses, and toJSON writes the spec form, so
// saved bindings have one spelling. The named-key table serves parse, description and
// keyEquivalent, which keeps accepted names and their symbols in step. Menu locations go to and
// from text through a table of their own.
struct Named {
    std::string symbol;      // shown in menus and hints
    std::string equivalent;  // the menu system's key equivalent
};

// Encodes one code point in one, two or three bytes, so c must be below 0x10000. For example
// 0xF702 takes the last branch and becomes EF 9C 82.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// Built once, on first use; a function-local static is safe against concurrent first uses.
const std::map<std::string, Named, std::less<>>& namedKeys() {
    // The transparent std::less<> lets parse look up a string_view without building a std::string.
    static const std::map<std::string, Named, std::less<>> table = [] {
        std::map<std::string, Named, std::less<>> keys{
            {"left", {"←", utf8(0xF702)}},   {"right", {"→", utf8(0xF703)}},
            {"up", {"↑", utf8(0xF700)}},     {"down", {"↓", utf8(0xF701)}},
            {"return", {"↩", "\r"}},         {"escape", {"⎋", "\x1b"}},
            {"tab", {"⇥", "\t"}},            {"space", {"Space", " "}},
            {"delete", {"⌫", "\b"}},
        };
        // The code points run on without gaps: f1 gets 0xF704 and f12 gets 0xF70F.
        for (int n = 1; n <= 12; ++n)
            keys.emplace("f" + std::to_string(n), Named{"F" + std::to_string(n), utf8(0xF704 + n - 1)});
        return keys;
    }();
    return table;
}

// Both directions read this table, so a new location needs a row here for its text to be found.
constexpr std::pair<MenuLocation, std::string_view> menuTexts[] = {
    {MenuLocation::file, "file"}, {MenuLocation::edit, "edit"},     {MenuLocation::view, "view"},
    {MenuLocation::go, "go"},     {MenuLocation::pane, "pane"},     {MenuLocation::window, "window"},
    {MenuLocation::help, "help"},
};

}  // namespace

// Lower-cases the key but does not check it; parse does the checking. A longer name that is not in
// the table is shown upper-cased and used as its own equivalent.
KeyBinding::KeyBinding(std::string_view key, Modifiers modifiers)
    : modifiers_(modifiers), key_(base::lowercased(key)) {}

std::optional<KeyBinding> KeyBinding::parse(std::string_view text) {
    // The pieces and the key below are views into this string, so it must stay alive and unchanged
    // until the binding is built.
    std::string lower = base::lowercased(text);
    std::vector<std::string_view> pieces;
    std::string_view rest = lower;
    while (true) {
        std::size_t plus = rest.find('+');
        std::string_view piece = rest.substr(0, plus);
        // Empty pieces are dropped, so "cmd++p" reads as "cmd+p". It also means "+" cannot be the
        // key: "cmd++" leaves only "cmd" and fails for want of a key.
        if (!piece.empty()) pieces.push_back(piece);
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    if (pieces.empty()) return std::nullopt;

    Modifiers modifiers;
    std::optional<std::string_view> key;
    for (std::string_view raw : pieces) {
        std::string_view piece = base::trimHorizontalSpace(raw);
        // Modifiers may come in any order and may repeat, since their bits are OR-ed in. Any other
        // piece is the key; a second key, as in "a+b", or a piece of nothing but spaces makes the
        // whole text invalid.
        if (piece == "cmd" || piece == "command") modifiers.rawValue |= Modifiers::command;
        else if (piece == "shift") modifiers.rawValue |= Modifiers::shift;
        else if (piece == "alt" || piece == "opt" || piece == "option") modifiers.rawValue |= Modifiers::option;
        else if (piece == "ctrl" || piece == "control") modifiers.rawValue |= Modifiers::control;
        else if (piece.empty() || key) return std::nullopt;
        else key = piece;
    }
    if (!key) return std::nullopt;
    // Counts graphemes, not bytes, so an accented letter passes as one key. Longer text must be a
    // known name: "space" passes, "spacebar" does not.
    if (base::graphemeCount(*key) != 1 && !namedKeys().contains(*key)) return std::nullopt;
    return KeyBinding(*key, modifiers);
}

// The modifier order is fixed, whatever order was typed: "Cmd+Option+P" comes out as "alt+cmd+p".
std::string KeyBinding::spec() const {
    std::string out;
    if (modifiers_.contains(Modifiers::control)) out += "ctrl+";
    if (modifiers_.contains(Modifiers::option)) out += "alt+";
    if (modifiers_.contains(Modifiers::shift)) out += "shift+";
    if (modifiers_.contains(Modifiers::command)) out += "cmd+";
    return out + key_;
}

// Uses the same modifier order as spec: "cmd+shift+left" gives "⇧⌘←" and "cmd+p" gives "⌘P".
std::string KeyBinding::description() const {
    std::string out;
    if (modifiers_.contains(Modifiers::control)) out += "⌃";
    if (modifiers_.contains(Modifiers::option)) out += "⌥";
    if (modifiers_.contains(Modifiers::shift)) out += "⇧";
    if (modifiers_.contains(Modifiers::command)) out += "⌘";
    auto named = namedKeys().find(key_);
    return out + (named != namedKeys().end() ? named->second.symbol : base::uppercased(key_));
}

// An unnamed key is its own equivalent and stays lower-case; Shift is reported through
// modifierMask instead.
std::string KeyBinding::keyEquivalent() const {
    auto named = namedKeys().find(key_);
    return named != namedKeys().end() ? named->second.equivalent : key_;
}

std::uint64_t KeyBinding::modifierMask() const {
    std::uint64_t mask = 0;
    if (modifiers_.contains(Modifiers::command)) mask |= EventModifierFlags::command;
    if (modifiers_.contains(Modifiers::shift)) mask |= EventModifierFlags::shift;
    if (modifiers_.contains(Modifiers::option)) mask |= EventModifierFlags::option;
    if (modifiers_.contains(Modifiers::control)) mask |= EventModifierFlags::control;
    return mask;
}

base::Json toJSON(const KeyBinding& binding) { return base::Json(binding.spec()); }

// Assigns out only after a successful parse, so it keeps its old value when this throws.
void fromJSON(const base::Json& json, KeyBinding& out) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a key binding string");
    std::optional<KeyBinding> binding = KeyBinding::parse(*text);
    if (!binding) throw DecodingError::dataCorrupted("not a key binding: " + *text);
    out = *binding;
}

std::string_view toString(MenuLocation location) { return detail::rawText<MenuLocation>(menuTexts, location); }

template <>
std::optional<MenuLocation> fromString<MenuLocation>(std::string_view text) {
    return detail::fromRawText<MenuLocation>(menuTexts, text);
}

base::Json toJSON(MenuLocation location) { return rawTextToJSON(location); }

void fromJSON(const base::Json& json, MenuLocation& out) { rawTextFromJSON(json, out); }

}  // namespace vexo

// The key is already lower-case, so bindings made from "P" and "p" with equal modifiers hash
// alike.
std::size_t std::hash<vexo::KeyBinding>::operator()(const vexo::KeyBinding& binding) const noexcept {
    return vexo::detail::Hasher().combine(binding.modifiers().rawValue).combine(binding.key()).finish();
}
