#pragma once

// A command's keyboard shortcut, written as modifier words and a key joined by "+" ("shift+cmd+o"),
// and the menus a command can go into. Plain values, any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

class VEXO_EXPORT KeyBinding {
public:
    // A set of modifier flags.
    struct Modifiers {
        std::int64_t rawValue = 0;

        static constexpr std::int64_t command = 1;
        static constexpr std::int64_t shift = 2;
        static constexpr std::int64_t option = 4;
        static constexpr std::int64_t control = 8;

        constexpr Modifiers() = default;
        constexpr explicit Modifiers(std::int64_t raw) : rawValue(raw) {}
        constexpr Modifiers(std::initializer_list<std::int64_t> flags) {
            for (std::int64_t flag : flags) rawValue |= flag;
        }

        constexpr bool contains(std::int64_t flags) const { return (rawValue & flags) == flags; }
        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr bool isSubset(Modifiers other) const { return (rawValue & ~other.rawValue) == 0; }
        constexpr Modifiers operator|(Modifiers other) const { return Modifiers(rawValue | other.rawValue); }
        constexpr Modifiers operator&(Modifiers other) const { return Modifiers(rawValue & other.rawValue); }
        constexpr Modifiers operator-(Modifiers other) const { return Modifiers(rawValue & ~other.rawValue); }
        friend constexpr bool operator==(Modifiers, Modifiers) = default;
    };

    // The event modifier flags of the platform's key events that `modifierMask` is made of.
    struct EventModifierFlags {
        static constexpr std::uint64_t shift = 1ULL << 17;
        static constexpr std::uint64_t control = 1ULL << 18;
        static constexpr std::uint64_t option = 1ULL << 19;
        static constexpr std::uint64_t command = 1ULL << 20;
    };

    KeyBinding() = default;
    // Stores the key lower-cased; nothing is checked.
    KeyBinding(std::string_view key, Modifiers modifiers);

    // The text form: modifier words ("cmd"/"command", "shift", "alt"/"opt"/"option",
    // "ctrl"/"control") and one key joined by "+", in any order and letter case. The key is one
    // character or a named key ("left", "return", "f1" ...). Nothing for any other text.
    static std::optional<KeyBinding> parse(std::string_view text);

    Modifiers modifiers() const { return modifiers_; }
    const std::string& key() const { return key_; }
    void setModifiers(Modifiers modifiers) { modifiers_ = modifiers; }
    void setKey(std::string key) { key_ = std::move(key); }

    // "ctrl+alt+shift+cmd+k": the words of the modifiers held, always in that order, then the key.
    std::string spec() const;
    // "⌃⌥⇧⌘K": the modifier symbols, then the named key's symbol or the key upper-cased.
    std::string description() const;
    // What the menu system takes as the key: a named key's character or the key itself.
    std::string keyEquivalent() const;
    // The platform's event modifier flags of the modifiers held.
    std::uint64_t modifierMask() const;

    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;

private:
    Modifiers modifiers_;
    std::string key_;
};

// Written as one JSON string, its spec; reading a text that does not parse fails.
VEXO_EXPORT base::Json toJSON(const KeyBinding& binding);
VEXO_EXPORT void fromJSON(const base::Json& json, KeyBinding& out);

// The menu a command goes into.
enum class MenuLocation { file, edit, view, go, pane, window, help };

VEXO_EXPORT std::string_view toString(MenuLocation location);
template <>
VEXO_EXPORT std::optional<MenuLocation> fromString<MenuLocation>(std::string_view text);
VEXO_EXPORT base::Json toJSON(MenuLocation location);
VEXO_EXPORT void fromJSON(const base::Json& json, MenuLocation& out);

}  // namespace vexo

template <>
struct std::hash<vexo::KeyBinding> {
    VEXO_EXPORT std::size_t operator()(const vexo::KeyBinding& binding) const noexcept;
};
