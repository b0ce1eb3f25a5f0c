// Parsing of key names with their modifier prefixes.

#include "Server/KeyNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vexo::core {

namespace {

// Turns a name such as "C-M-a" or "S-F5" into a Key. parseKeyName collects the modifier prefixes,
// then tries the rest as a single character through singleScalar, as an entry of kNamedKeys, and
// last as a function key. Case counts for prefixes and single characters, but not for names.
struct NamedKey {
    std::string_view name;  // lower case
    VTermKey key;
    std::uint32_t character;
};

// Space has no special key of its own here, so it is given as a character.
constexpr std::array<NamedKey, 21> kNamedKeys{{
    {"enter", VTERM_KEY_ENTER, 0},       {"return", VTERM_KEY_ENTER, 0},  {"tab", VTERM_KEY_TAB, 0},
    {"backspace", VTERM_KEY_BACKSPACE, 0}, {"escape", VTERM_KEY_ESCAPE, 0}, {"esc", VTERM_KEY_ESCAPE, 0},
    {"up", VTERM_KEY_UP, 0},             {"down", VTERM_KEY_DOWN, 0},     {"left", VTERM_KEY_LEFT, 0},
    {"right", VTERM_KEY_RIGHT, 0},       {"home", VTERM_KEY_HOME, 0},     {"end", VTERM_KEY_END, 0},
    {"pageup", VTERM_KEY_PAGEUP, 0},     {"pgup", VTERM_KEY_PAGEUP, 0},   {"pagedown", VTERM_KEY_PAGEDOWN, 0},
    {"pgdn", VTERM_KEY_PAGEDOWN, 0},     {"insert", VTERM_KEY_INS, 0},    {"delete", VTERM_KEY_DEL, 0},
    {"del", VTERM_KEY_DEL, 0},           {"space", VTERM_KEY_NONE, ' '},  {"bspace", VTERM_KEY_BACKSPACE, 0},
}};

// The one Unicode scalar that `text` holds in UTF-8, or nothing.
std::optional<std::uint32_t> singleScalar(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || text.size() != length) return std::nullopt;
    if (length == 1) return lead;
    // Keeps the payload bits of the lead byte, then each further byte adds six. For E2 82 AC the
    // value goes 0x2, 0x82, 0x20AC.
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length; refuses overlong forms, such as C0 80, which would decode to 0 in two
    // bytes.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Key> parseKeyName(std::string_view name) {
    Key key;
    int modifiers = VTERM_MOD_NONE;
    // Something must remain after the prefix, so "C--" is Ctrl with the minus key, while "C-" is
    // not taken as a prefix.
    while (name.size() > 2 && name[1] == '-') {
        if (name[0] == 'C') {
            modifiers |= VTERM_MOD_CTRL;
        } else if (name[0] == 'M') {
            modifiers |= VTERM_MOD_ALT;
        } else if (name[0] == 'S') {
            modifiers |= VTERM_MOD_SHIFT;
        } else {
            break;
        }
        name.remove_prefix(2);
    }
    key.modifiers = static_cast<VTermModifier>(modifiers);

    if (auto scalar = singleScalar(name)) {
        if (*scalar < 0x20 || *scalar == 0x7F) return std::nullopt;  // control bytes have names
        key.character = *scalar;
        return key;
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const NamedKey& named : kNamedKeys) {
        if (named.name == lower) {
            key.special = named.key;
            key.character = named.character;
            return key;
        }
    }
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
        std::all_of(lower.begin() + 1, lower.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // At most two digits get here, so stoi() cannot overflow. "f0" and "f13" fall through to
        // nothing, and a lone "f" was already taken as a character.
        int number = std::stoi(lower.substr(1));
        if (number >= 1 && number <= 12) {
            key.special = static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + number);
            return key;
        }
    }
    return std::nullopt;
}

}  // namespace vexo::core
