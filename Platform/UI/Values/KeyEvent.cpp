// Key events: key codes on the ANSI layout, modifier flags, and the browser's keys.

#include "UI/KeyEvent.h"

#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace vexo::ui {

namespace {

// Translates keys between browser reports, key presses and key events that carry a key code and
// modifier flags. This table serves both directions of the modifier conversion, so the two cannot
// drift apart. keyDown and keyEventFromBrowser both take their codes from the one keyCode table,
// and press turns an event back into a key press.
constexpr std::array<std::pair<EventModifiers, std::uint32_t>, 7> modifierBits{{
    {EventModifiers::command, ModifierFlag::command},
    {EventModifiers::shift, ModifierFlag::shift},
    {EventModifiers::option, ModifierFlag::option},
    {EventModifiers::control, ModifierFlag::control},
    {EventModifiers::capsLock, ModifierFlag::capsLock},
    {EventModifiers::numericPad, ModifierFlag::numericPad},
    {EventModifiers::function, ModifierFlag::function},
}};

// The platform writes its special keys as characters of the private-use area U+F700 to U+F8FF.
bool specialKey(std::string_view character) {
    // In UTF-8, U+F700 is EF 9C 80 and U+F8FF is EF A3 BF, so three bytes with lead EF and a
    // second byte from 9C to A3 cover exactly that range.
    if (character.size() != 3) return false;
    const auto lead = static_cast<unsigned char>(character[0]), next = static_cast<unsigned char>(character[1]);
    return lead == 0xEF && next >= 0x9C && next <= 0xA3;
}

std::string lowered(std::string text) {
    // Only ASCII capitals change. The bytes of longer UTF-8 characters lie outside A to Z, so they
    // pass through intact.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// One character, however many bytes it takes.
bool oneCharacter(std::string_view text) {
    if (text.empty()) return false;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte tells how long the character should be. A two-byte "é" starts with C3 and
    // passes, whereas "F1" starts with an ASCII byte, should be one long, and is refused.
    const std::size_t size = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    return text.size() == size;
}

}  // namespace

// Flag bits without an entry in modifierBits are dropped.
EventModifiers eventModifiers(std::uint32_t flags) {
    EventModifiers set = EventModifiers::none;
    for (const auto& [modifier, bit] : modifierBits)
        if (flags & bit) set = set | modifier;
    return set;
}

std::uint32_t modifierFlags(EventModifiers modifiers) {
    std::uint32_t flags = 0;
    for (const auto& [modifier, bit] : modifierBits)
        if (contains(modifiers, modifier)) flags |= bit;
    return flags;
}

EventModifiers KeyEvent::modifiers() const { return eventModifiers(modifierFlags); }

KeyPress KeyEvent::press() const { return KeyPress{KeyEquivalent{charactersIgnoringModifiers}, modifiers()}; }

// Letters match in either case. Of the punctuation, only the characters typed without Shift are
// listed, so "!" gives KeyCode::unknown even though it shares a key with "1".
std::uint16_t keyCode(const KeyEquivalent& key) {
    static const std::map<std::string, std::uint16_t> codes{
        {"a", 0},   {"s", 1},   {"d", 2},   {"f", 3},   {"h", 4},   {"g", 5},   {"z", 6},   {"x", 7},
        {"c", 8},   {"v", 9},   {"b", 11},  {"q", 12},  {"w", 13},  {"e", 14},  {"r", 15},  {"y", 16},
        {"t", 17},  {"1", 18},  {"2", 19},  {"3", 20},  {"4", 21},  {"6", 22},  {"5", 23},  {"=", 24},
        {"9", 25},  {"7", 26},  {"-", 27},  {"8", 28},  {"0", 29},  {"]", 30},  {"o", 31},  {"u", 32},
        {"[", 33},  {"i", 34},  {"p", 35},  {"l", 37},  {"j", 38},  {"'", 39},  {"k", 40},  {";", 41},
        {"\\", 42}, {",", 43},  {"/", 44},  {"n", 45},  {"m", 46},  {".", 47},  {"`", 50},
        {"\r", KeyCode::returnKey}, {"\t", KeyCode::tab}, {" ", KeyCode::space},
        {"\x7f", KeyCode::deleteBackward}, {"\x1b", KeyCode::escape},
        {KeyEquivalent::leftArrow().character, KeyCode::leftArrow},
        {KeyEquivalent::rightArrow().character, KeyCode::rightArrow},
        {KeyEquivalent::downArrow().character, KeyCode::downArrow},
        {KeyEquivalent::upArrow().character, KeyCode::upArrow},
        {KeyEquivalent::home().character, 115},       {KeyEquivalent::end().character, 119},
        {KeyEquivalent::pageUp().character, 116},     {KeyEquivalent::pageDown().character, 121},
        {KeyEquivalent::deleteForward().character, 117},
    };
    auto found = codes.find(lowered(key.character));
    return found == codes.end() ? KeyCode::unknown : found->second;
}

KeyEvent KeyEvent::keyDown(const KeyPress& press, std::weak_ptr<NativeWindow> window) {
    KeyEvent event;
    // The ui:: prefix is needed here and on the next line, as the event's own members of the same
    // names would otherwise hide the functions.
    event.keyCode = ui::keyCode(press.key);
    event.modifierFlags = ui::modifierFlags(press.modifiers);
    event.charactersIgnoringModifiers = press.key.character;
    // Arrows and similar keys type no text, so characters is left unset for them, while
    // charactersIgnoringModifiers still names the key.
    if (!specialKey(press.key.character)) event.characters = press.key.character;
    event.window = std::move(window);
    return event;
}

// Tries the keypad Enter, then the named keys, then printable characters, and returns at the first
// that fits. The held modifiers are set beforehand, so every return carries them.
KeyEvent keyEventFromBrowser(const BrowserKey& browser) {
    struct Named {
        std::string_view key;
        // Holding a function rather than a KeyEquivalent lets the table be constant; the string is
        // built only for the entry that matches.
        KeyEquivalent (*equivalent)();
        std::uint32_t flags;
        std::string_view characters;
    };
    constexpr std::uint32_t arrow = ModifierFlag::numericPad | ModifierFlag::function;
    static constexpr std::array<Named, 14> named{{
        {"Enter", &KeyEquivalent::returnKey, 0, "\r"},
        {"Tab", &KeyEquivalent::tab, 0, "\t"},
        {" ", &KeyEquivalent::space, 0, " "},
        {"Backspace", &KeyEquivalent::deleteKey, 0, ""},
        {"Escape", &KeyEquivalent::escape, 0, ""},
        {"ArrowLeft", &KeyEquivalent::leftArrow, arrow, ""},
        {"ArrowRight", &KeyEquivalent::rightArrow, arrow, ""},
        {"ArrowDown", &KeyEquivalent::downArrow, arrow, ""},
        {"ArrowUp", &KeyEquivalent::upArrow, arrow, ""},
        {"Home", &KeyEquivalent::home, ModifierFlag::function, ""},
        {"End", &KeyEquivalent::end, ModifierFlag::function, ""},
        {"PageUp", &KeyEquivalent::pageUp, ModifierFlag::function, ""},
        {"PageDown", &KeyEquivalent::pageDown, ModifierFlag::function, ""},
        {"Delete", &KeyEquivalent::deleteForward, ModifierFlag::function, ""},
    }};
    KeyEvent event;
    if (browser.shift) event.modifierFlags |= ModifierFlag::shift;
    if (browser.control) event.modifierFlags |= ModifierFlag::control;
    if (browser.alt) event.modifierFlags |= ModifierFlag::option;
    if (browser.meta) event.modifierFlags |= ModifierFlag::command;
    // Must come before the table: browsers report "Enter" as the key here too, and the entry for
    // it would give the main Return key's code.
    if (browser.code == "NumpadEnter") {
        event.keyCode = KeyCode::keypadEnter;
        event.modifierFlags |= ModifierFlag::numericPad;
        event.characters = "\r";
        event.charactersIgnoringModifiers = "\r";
        return event;
    }
    for (const Named& entry : named) {
        if (browser.key != entry.key) continue;
        event.charactersIgnoringModifiers = entry.equivalent().character;
        event.keyCode = keyCode(KeyEquivalent{event.charactersIgnoringModifiers});
        // Adds the flags that belong to the key itself to the modifiers already held, so an arrow
        // pressed with Shift carries both.
        event.modifierFlags |= entry.flags;
        event.characters = entry.characters;
        return event;
    }
    // Remaining names such as "Shift" or "F1" are longer than one character and return an event
    // with only its modifiers filled in.
    if (!oneCharacter(browser.key)) return event;
    // A printable key. Its code says which key it is on the layout, whatever it typed with Option.
    event.characters = browser.key;
    event.charactersIgnoringModifiers = browser.key;
    event.keyCode = keyCode(KeyEquivalent{browser.key});
    // The typed character was in the table, so it decides the key and the browser's code is not
    // consulted.
    if (event.keyCode != KeyCode::unknown) return event;
    const bool letter = browser.code.size() == 4 && browser.code.starts_with("Key");
    const bool digit = browser.code.size() == 6 && browser.code.starts_with("Digit");
    if (!letter && !digit) return event;
    // The last character of the code names the key. Option with P may type "π" with code "KeyP":
    // this gives "p" and key code 35, and characters keeps "π". Likewise "!" with code "Digit1"
    // gives "1" and key code 18.
    const std::string own = lowered(browser.code.substr(browser.code.size() - 1));
    event.keyCode = keyCode(KeyEquivalent{own});
    event.charactersIgnoringModifiers = own;
    return event;
}

}  // namespace vexo::ui
