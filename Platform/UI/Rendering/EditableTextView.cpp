// The editable plain-text view: text, selection, marked text, undo, keys, pasteboard and layout.

#include "UI/EditableTextView.h"

#include "UI/Html.h"
#include "UI/NativeScrollView.h"
#include "UI/Services/Pasteboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace vexo::ui {

namespace {

// The bounding box of a font is about this many times its size, as the platform's system font
// measures it.
constexpr double boundingScale = 1.2;
// An average glyph of running text is about half its font's size wide.
constexpr double averageGlyphScale = 0.5;

// Gives -1 for anything but a hex digit, so pathOfFileURL tests both digits before it uses them.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file URL's text, percent escapes decoded.
std::string pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.starts_with(scheme)) url.remove_prefix(scheme.size());
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // An escape is decoded when two hex digits follow: "%20" gives 2 * 16 + 0 = 32, a space. A
        // lone or broken percent sign goes through as it stands.
        if (url[i] == '%' && i + 2 < url.size() && hexDigit(url[i + 1]) >= 0 && hexDigit(url[i + 2]) >= 0) {
            path += static_cast<char>(hexDigit(url[i + 1]) * 16 + hexDigit(url[i + 2]));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

// The text with its line ends as line feeds: a carriage return and line feed, or a lone carriage
// return, is one line feed. The page's text area holds its text so, and counts its selection in it.
std::u16string lineFeeds(std::u16string units) {
    // Compacts in place: kept does not run ahead of the reading, so no unread unit is overwritten.
    // "a\r\nb\rc" goes from six units to the five of "a\nb\nc", and the resize drops the rest.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] != u'\r') {
            units[kept++] = units[i];
            continue;
        }
        units[kept++] = u'\n';
        if (i + 1 < units.size() && units[i + 1] == u'\n') ++i;
    }
    units.resize(kept);
    return units;
}

}  // namespace

// Decodes strictly. A byte that starts no valid sequence becomes one U+FFFD and the next byte is
// tried afresh, so broken input causes no failure, and the result has at most one unit per byte.
std::u16string utf16(std::string_view utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t code = 0xFFFD;
        std::size_t size = 1;
        const std::size_t need = lead < 0x80                ? 0
                                 : (lead & 0xE0) == 0xC0 ? 1
                                 : (lead & 0xF0) == 0xE0 ? 2
                                 : (lead & 0xF8) == 0xF0 ? 3
                                                         : 4;
        if (need == 0) {
            code = lead;
        } else if (need <= 3 && i + need < utf8.size()) {
            // The mask keeps the payload bits of the lead byte: for 0xC3 0xA9, need is 1, so 0x03
            // is kept and (0x03 << 6) | 0x29 gives U+00E9.
            char32_t value = lead & (0x3F >> need);
            bool ok = true;
            for (std::size_t k = 1; ok && k <= need; ++k) {
                const auto next = static_cast<unsigned char>(utf8[i + k]);
                if ((next & 0xC0) != 0x80) ok = false;
                else value = (value << 6) | (next & 0x3F);
            }
            // The least value each length may hold. Overlong forms fall below it and are refused,
            // as are encoded surrogates and values past U+10FFFF.
            const char32_t least = need == 1 ? 0x80 : need == 2 ? 0x800 : 0x10000;
            if (ok && value >= least && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                code = value;
                size = need + 1;
            }
        }
        i += size;
        if (code >= 0x10000) {
            // A surrogate pair: U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten
            // bits 0xDE00.
            code -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (code >> 10));
            units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
    return units;
}

std::string utf8(std::u16string_view units) {
    // Written through a pointer into room for the longest form (three bytes a unit), then cut to
    // what was written: editors convert their whole text on every key.
    std::string text(units.size() * 3, '\0');
    char* out = text.data();
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code < 0x80) {
            *out++ = static_cast<char>(code);
            continue;
        }
        // A high surrogate with a low one after it is one character and takes both units. A
        // surrogate on its own becomes U+FFFD, as UTF-8 has no form for it.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x800) {
            *out++ = static_cast<char>(0xC0 | (code >> 6));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (code >> 12));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

TextViewDelegate::~TextViewDelegate() = default;

EditableTextView::EditableTextView() {
    selectedTextAttributes.backgroundColor = Color::system(SystemColor::controlAccent).withAlpha(0.3);
    // Runs when the storage is edited. The view's own edits raise editing_ so that the selection
    // is not clamped, and the delegate not told, halfway through: they set the selection
    // themselves afterwards.
    storage_.onEdited = [this] {
        setNeedsDisplay();
        // Edited from outside: the selection stays inside the text.
        if (!editing_ && selection_.end() > length()) select(clamped(selection_));
    };
}

EditableTextView::~EditableTextView() = default;

std::shared_ptr<NativeScrollView> EditableTextView::scrollableTextView() {
    auto scroll = std::make_shared<NativeScrollView>();
    auto text = std::make_shared<EditableTextView>();
    text->isVerticallyResizable = true;
    scroll->setDocumentView(std::move(text));
    return scroll;
}

std::string EditableTextView::string() const { return utf8(storage_.units()); }

// Replaces everything, drops a composition and puts the caret at the end. It records no undo step
// and does not call didChangeText(), so the delegate gets no textDidChange from here; it may still
// hear of the moved selection.
void EditableTextView::setString(std::string_view text) {
    editing_ = true;
    storage_.replaceCharacters({0, length()}, lineFeeds(utf16(text)), typingAttributes);
    editing_ = false;
    marked_.reset();
    select({length(), 0});
    setNeedsDisplay();
}

void EditableTextView::didChangeText() {
    if (auto observer = delegate.lock()) observer->textDidChange(*this);
}

// Brings a range inside the text: with length 5, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
// The location comes first, since the room for the length depends on it.
TextRange EditableTextView::clamped(TextRange range) const {
    const std::int64_t location = std::clamp<std::int64_t>(range.location, 0, length());
    return {location, std::clamp<std::int64_t>(range.length, 0, length() - location)};
}

void EditableTextView::setSelectedRange(TextRange range) { select(clamped(range)); }

// Changes of the selection go through here, with a range already inside the text. The anchor and
// the typing mark are reset even when the range stays the same, so move() and keyDown() must set
// theirs after this call.
void EditableTextView::select(TextRange range) {
    anchor_ = range.location;
    typingAt_.reset();
    if (range == selection_) return;
    selection_ = range;
    // New text takes the look of the unit before the caret, or of the first selected unit: a caret
    // at 5 reads unit 4, a caret at 0 reads unit 0. In an empty text the typing attributes stay as
    // they were.
    if (length() > 0) typingAttributes = storage_.attributes(range.length > 0 || range.location == 0 ? range.location : range.location - 1);
    setNeedsDisplay();
    if (auto observer = delegate.lock()) observer->textViewDidChangeSelection(*this);
}

// Call it before a change: it stores the whole text with the selection. A new step makes the redo
// list stale, so that goes. While typing joins the last step nothing is stored, as the snapshot
// before the first key already serves.
void EditableTextView::remember() {
    if (!allowsUndo || joinsTyping_) return;
    undo_.push_back({storage_.contents(), selection_});
    redo_.clear();
}

// Changes the text alone. Callers settle marked_, move the selection and then call
// didChangeText(), in that order, so the delegate sees text, composition and selection that fit
// together.
void EditableTextView::replace(TextRange range, const std::u16string& with, bool rememberIt) {
    range = clamped(range);
    if (rememberIt) remember();
    editing_ = true;
    storage_.replaceCharacters(range, with, typingAttributes);
    editing_ = false;
    setNeedsDisplay();
}

void EditableTextView::insertText(std::string_view text, std::optional<TextRange> replacementRange) {
    // An explicit range wins, then the composition, then the selection: with "hello" and {1, 3}
    // selected, "a" gives "hao" and the caret at 2.
    const TextRange range = replacementRange ? *replacementRange : marked_ ? *marked_ : selection_;
    const std::u16string units = lineFeeds(utf16(text));
    replace(range, units, true);
    marked_.reset();
    select(clamped({clamped(range).location + static_cast<std::int64_t>(units.size()), 0}));
    didChangeText();
}

void EditableTextView::insertNewline() { insertNewlineIgnoringFieldEditor(); }

void EditableTextView::insertNewlineIgnoringFieldEditor() {
    // A composition is kept as it stands; the line break follows it.
    unmarkText();
    insertText("\n");
}

// Removes the selection, or the character before the caret when nothing is selected. At the start
// of the text it returns before an undo step is stored.
void EditableTextView::deleteBackward() {
    TextRange range = selection_;
    if (range.length == 0) {
        if (range.location == 0) return;
        std::int64_t start = range.location - 1;
        // A surrogate pair goes as one character.
        if (start > 0 && units()[start] >= 0xDC00 && units()[start] <= 0xDFFF && units()[start - 1] >= 0xD800 &&
            units()[start - 1] <= 0xDBFF)
            --start;
        range = {start, range.location - start};
    }
    replace(range, u"", true);
    marked_.reset();
    select({range.location, 0});
    didChangeText();
}

void EditableTextView::deleteForward() {
    TextRange range = selection_;
    // At the end of the text placeFrom gives the caret back, so the range is empty and removeRange
    // does nothing.
    if (range.length == 0) range = {range.location, placeFrom(range.location, Place::right) - range.location};
    removeRange(range);
}

void EditableTextView::deleteWordBackward() {
    if (selection_.length > 0) return removeRange(selection_);
    // From the end of "foo bar" the start is 4 and "foo " stays; a second call steps over the
    // space as well and removes the rest.
    const std::int64_t start = placeFrom(selection_.location, Place::wordLeft);
    removeRange({start, selection_.location - start});
}

void EditableTextView::deleteWordForward() {
    if (selection_.length > 0) return removeRange(selection_);
    removeRange({selection_.location, placeFrom(selection_.location, Place::wordRight) - selection_.location});
}

void EditableTextView::removeRange(TextRange range) {
    range = clamped(range);
    if (range.length == 0) return;
    replace(range, u"", true);
    marked_.reset();
    select({range.location, 0});
    didChangeText();
}

// Gives the caret place one step from another, without touching the selection. Lines here run
// between line feeds, not wraps, and columns are counted in UTF-16 units. The result stays within
// 0 and length().
std::int64_t EditableTextView::placeFrom(std::int64_t from, Place place) const {
    const std::int64_t size = length();
    auto at = [this](std::int64_t i) { return units()[static_cast<std::size_t>(i)]; };
    auto trailing = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    // Letters, digits and the underscore make words, and every character outside ASCII but spaces.
    auto inWord = [](char16_t unit) {
        if (unit < 0x80) return std::isalnum(static_cast<unsigned char>(unit)) != 0 || unit == u'_';
        // Surrogates pass as parts of a word, so a word step does not stop inside a pair.
        return unit != 0x00A0 && unit != 0x3000 && !(unit >= 0x2000 && unit <= 0x200B);
    };
    auto lineStartOf = [&](std::int64_t caret) -> std::int64_t {
        // Searches from the unit before the caret, because a line feed at the caret ends the
        // caret's own line. Caret 0 has no unit before it, and the subtraction would wrap around.
        const std::size_t feed = caret == 0 ? std::u16string::npos : units().rfind(u'\n', static_cast<std::size_t>(caret - 1));
        return feed == std::u16string::npos ? 0 : static_cast<std::int64_t>(feed) + 1;
    };
    auto lineEndOf = [&](std::int64_t caret) -> std::int64_t {
        const std::size_t feed = units().find(u'\n', static_cast<std::size_t>(caret));
        return feed == std::u16string::npos ? size : static_cast<std::int64_t>(feed);
    };
    std::int64_t i = std::clamp<std::int64_t>(from, 0, size);
    switch (place) {
    case Place::left:
        if (i > 0) --i;
        if (i > 0 && trailing(at(i))) --i;  // a surrogate pair is one character
        return i;
    case Place::right:
        if (i < size) ++i;
        if (i < size && trailing(at(i))) ++i;
        return i;
    case Place::wordLeft:
        while (i > 0 && !inWord(at(i - 1))) --i;
        while (i > 0 && inWord(at(i - 1))) --i;
        return i;
    case Place::wordRight:
        while (i < size && !inWord(at(i))) ++i;
        while (i < size && inWord(at(i))) ++i;
        return i;
    case Place::lineStart: return lineStartOf(i);
    case Place::lineEnd: return lineEndOf(i);
    case Place::textStart: return 0;
    case Place::textEnd: return size;
    case Place::up: {
        const std::int64_t start = lineStartOf(i);
        if (start == 0) return 0;
        const std::int64_t previous = lineStartOf(start - 1);
        // Keeps the column, cut to the length of the line above: in "ab\ncdef" caret 7 has column
        // 4, and min(0 + 4, 2) puts it at 2.
        return std::min(previous + (i - start), start - 1);
    }
    case Place::down: {
        const std::int64_t end = lineEndOf(i);
        if (end == size) return size;
        // The same downwards: in "abcd\nef\ngh" caret 4 aims at 5 + 4 = 9 and stops at 7, the end
        // of "ef".
        return std::min(end + 1 + (i - lineStartOf(i)), lineEndOf(end + 1));
    }
    }
    return i;
}

void EditableTextView::move(Place place, bool extending) {
    if (!extending) {
        const bool backwards = place == Place::left || place == Place::wordLeft || place == Place::lineStart ||
                               place == Place::up || place == Place::textStart;
        // A selection collapses to its edge on the way.
        if (selection_.length > 0 && (place == Place::left || place == Place::right)) {
            select({backwards ? selection_.location : selection_.end(), 0});
            return;
        }
        // Other moves start from the edge they head for: with {2, 3} selected, up starts at 2 and
        // down at 5.
        select({placeFrom(backwards ? selection_.location : selection_.end(), place), 0});
        return;
    }
    const std::int64_t anchor = selection_.length == 0 ? selection_.location : anchor_;
    // The end away from the anchor moves. With the anchor at 2 and {2, 3} selected, a step right
    // gives {2, 4}, and a word step left that reaches 0 gives {0, 2}.
    const std::int64_t moving = anchor == selection_.location ? selection_.end() : selection_.location;
    const std::int64_t to = placeFrom(moving, place);
    select({std::min(anchor, to), std::abs(to - anchor)});
    // select() has put the anchor at the start of the range; put back, it lets the next extending
    // move go on from the same fixed end.
    anchor_ = anchor;
}

void EditableTextView::moveLeft() { move(Place::left, false); }

void EditableTextView::moveRight() { move(Place::right, false); }

void EditableTextView::moveUp() { move(Place::up, false); }

void EditableTextView::moveDown() { move(Place::down, false); }

void EditableTextView::selectAll() { select({0, length()}); }

void EditableTextView::copy() const {
    if (selection_.length == 0) return;
    Pasteboard& board = Pasteboard::general();
    board.clearContents();
    board.setString(utf8(std::u16string_view(units()).substr(selection_.location, selection_.length)));
}

void EditableTextView::cut() {
    if (selection_.length == 0) return;
    copy();
    deleteBackward();
}

// Puts a composition into the text, in place of the last one if there is one. selectedRange counts
// from the start of the composition: "ka" at 4 with {1, 1} selects {5, 1}. An empty text ends the
// composition.
void EditableTextView::setMarkedText(std::string_view text, TextRange selectedRange,
                                     std::optional<TextRange> replacementRange) {
    const TextRange range = clamped(replacementRange ? *replacementRange : marked_ ? *marked_ : selection_);
    const std::u16string units = lineFeeds(utf16(text));
    // Stores no undo step: the composition may be replaced many times before it is done, and
    // unmarkText() stores one step for the whole.
    replace(range, units, false);
    const auto size = static_cast<std::int64_t>(units.size());
    if (size == 0) marked_.reset();
    else marked_ = TextRange{range.location, size};
    const std::int64_t inner = std::clamp<std::int64_t>(selectedRange.location, 0, size);
    select({range.location + inner, std::clamp<std::int64_t>(selectedRange.length, 0, size - inner)});
    didChangeText();
}

void EditableTextView::unmarkText() {
    if (!marked_) return;
    const TextRange committed = *marked_;
    marked_.reset();
    if (allowsUndo) {
        // The composition is undone as one typed piece.
        TextStorage before;
        // remember() cannot serve here, since the storage already holds the composition. For
        // "abcxy" with {3, 2} marked, the step stored is "abc" with the caret at 3.
        before.setContents(storage_.contents());
        before.replaceCharacters(committed, u"", {});
        undo_.push_back({before.contents(), {committed.location, 0}});
        redo_.clear();
    }
    select({committed.end(), 0});
}

// The present state goes to the redo list before the last step is taken off, so redo() can mirror
// this. The text is put back before the selection, which is clamped against it.
void EditableTextView::undo() {
    if (undo_.empty()) return;
    redo_.push_back({storage_.contents(), selection_});
    Snapshot back = std::move(undo_.back());
    undo_.pop_back();
    editing_ = true;
    storage_.setContents(std::move(back.contents));
    editing_ = false;
    marked_.reset();
    setNeedsDisplay();
    select(clamped(back.selection));
    didChangeText();
}

void EditableTextView::redo() {
    if (redo_.empty()) return;
    undo_.push_back({storage_.contents(), selection_});
    Snapshot again = std::move(redo_.back());
    redo_.pop_back();
    editing_ = true;
    storage_.setContents(std::move(again.contents));
    editing_ = false;
    marked_.reset();
    setNeedsDisplay();
    select(clamped(again.selection));
    didChangeText();
}

void EditableTextView::keyDown(const KeyEvent& event) {
    const bool command = event.holds(ModifierFlag::command);
    const bool shift = event.holds(ModifierFlag::shift);
    // These codes are worked out at run time, so they cannot be case labels and are tested after
    // the switch.
    static const std::uint16_t home = keyCode(KeyEquivalent::home()), end = keyCode(KeyEquivalent::end()),
                               pageUp = keyCode(KeyEquivalent::pageUp()), pageDown = keyCode(KeyEquivalent::pageDown());
    switch (event.keyCode) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        if (hasMarkedText()) unmarkText();
        else insertNewline();
        return;
    case KeyCode::deleteBackward: command ? deleteWordBackward() : deleteBackward(); return;
    case KeyCode::deleteForward: command ? deleteWordForward() : deleteForward(); return;
    case KeyCode::leftArrow: move(command ? Place::wordLeft : Place::left, shift); return;
    case KeyCode::rightArrow: move(command ? Place::wordRight : Place::right, shift); return;
    case KeyCode::upArrow: move(Place::up, shift); return;
    case KeyCode::downArrow: move(Place::down, shift); return;
    case KeyCode::escape: cancelOperation(); return;
    default: break;
    }
    if (event.keyCode == home || event.keyCode == end) {
        const bool start = event.keyCode == home;
        move(command ? (start ? Place::textStart : Place::textEnd) : (start ? Place::lineStart : Place::lineEnd), shift);
        return;
    }
    if (event.keyCode == pageUp || event.keyCode == pageDown) {
        move(event.keyCode == pageUp ? Place::textStart : Place::textEnd, shift);
        return;
    }
    if (command) {
        std::string key = event.charactersIgnoringModifiers.empty() ? event.characters : event.charactersIgnoringModifiers;
        // A capital counts as shift held, so "Z" redoes as shift with "z" does.
        const bool capital = key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z';
        if (capital) key[0] = static_cast<char>(key[0] - 'A' + 'a');
        if ((key == "z" && (shift || capital)) || key == "y") redo();
        else if (key == "z") undo();
        else if (key == "a") selectAll();
        else if (key == "c") copy();
        else if (key == "x") cut();
        else if (key == "v") paste();
        return;
    }
    if (event.holds(ModifierFlag::control) || event.characters.empty()) return;
    // Typing on from where the last typing stopped is one step for Undo, up to a line break.
    const bool joins = typingAt_ == selection_.location && selection_.length == 0 && !marked_ && !undo_.empty();
    joinsTyping_ = joins;
    insertText(event.characters);
    joinsTyping_ = false;
    // Set after insertText(), whose select() clears it. After a line break it stays empty, so the
    // next key starts a new step.
    if (event.characters.find_first_of("\r\n") == std::string::npos) typingAt_ = selection_.location;
}

void EditableTextView::cancelOperation() {}

// The order is the preference: paste and drop take the first type that is there and reads, so a
// file offered with a text as well gives its path.
std::vector<std::string> EditableTextView::readablePasteboardTypes() const {
    return {std::string(Pasteboard::fileURL), std::string(Pasteboard::plainText)};
}

// Several files give their paths with a space between, and items without a file URL are skipped.
// False means nothing was inserted, which lets the caller try the next type.
bool EditableTextView::readSelection(const Pasteboard& pasteboard, std::string_view type) {
    if (type == Pasteboard::fileURL) {
        std::string paths;
        for (const Pasteboard::Item& item : pasteboard.items()) {
            auto url = item.find(Pasteboard::fileURL);
            if (url == item.end()) continue;
            if (!paths.empty()) paths += ' ';
            paths += pathOfFileURL(std::string_view(reinterpret_cast<const char*>(url->second.data()), url->second.size()));
        }
        if (paths.empty()) return false;
        insertText(paths);
        return true;
    }
    if (type == Pasteboard::plainText) {
        std::optional<std::string> text = pasteboard.string();
        if (!text || text->empty()) return false;
        insertText(*text);
        return true;
    }
    return false;
}

void EditableTextView::paste() {
    const Pasteboard& board = Pasteboard::general();
    for (const std::string& type : readablePasteboardTypes())
        if (board.data(type) && readSelection(board, type)) return;
}

// The answer has three states. A value means this view takes the command, enabled or not, and ends
// the window's search; no value passes it up the chain. So with allowsUndo off, Undo can reach the
// window's own history.
std::optional<bool> EditableTextView::validateEditCommand(EditCommand command) const {
    switch (command) {
    case EditCommand::undo: return allowsUndo ? std::optional<bool>(canUndo()) : std::nullopt;
    case EditCommand::redo: return allowsUndo ? std::optional<bool>(canRedo()) : std::nullopt;
    case EditCommand::cut:
    case EditCommand::copy:
    case EditCommand::remove: return selection_.length > 0;
    case EditCommand::paste: {
        const Pasteboard& board = Pasteboard::general();
        for (const std::string& type : readablePasteboardTypes())
            if (board.data(type)) return true;
        return false;
    }
    case EditCommand::selectAll: return true;
    }
    return std::nullopt;
}

void EditableTextView::performEditCommand(EditCommand command) {
    switch (command) {
    case EditCommand::undo: undo(); break;
    case EditCommand::redo: redo(); break;
    case EditCommand::cut: cut(); break;
    case EditCommand::copy: copy(); break;
    case EditCommand::paste: paste(); break;
    // The window asks validateEditCommand() first, so a selection is there and this removes just
    // that, not the character before a caret.
    case EditCommand::remove: deleteBackward(); break;
    case EditCommand::selectAll: selectAll(); break;
    }
}

bool EditableTextView::performDragOperation(const Pasteboard& dragged) {
    for (const std::string& type : readablePasteboardTypes())
        if (dragged.data(type) && readSelection(dragged, type)) return true;
    return false;
}

void EditableTextView::setFrameSize(Size size) { setFrame({frame().origin, size}); }

double EditableTextView::lineHeight() const { return font.value_or(Font::system(13)).size * boundingScale; }

double EditableTextView::usedHeight() const {
    const double size = font.value_or(Font::system(13)).size;
    const double width = frame().size.width - 2 * textContainerInset.width - 2 * lineFragmentPadding;
    // A view not laid out yet has no width to wrap in.
    const auto perLine = frame().size.width <= 0
                             ? std::numeric_limits<std::int64_t>::max()
                             : static_cast<std::int64_t>(std::max(1.0, std::floor(width / (size * averageGlyphScale))));
    double height = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = units().find(u'\n', start);
        const auto count = static_cast<std::int64_t>((end == std::u16string::npos ? units().size() : end) - start);
        // An empty line still takes one; subtracting 1 keeps a line that is exactly full from
        // counting twice.
        const std::int64_t lines = count == 0 ? 1 : 1 + (count - 1) / perLine;
        // A paragraph's style is its first unit's.
        const std::optional<ParagraphStyle> paragraph = storage_.attributes(static_cast<std::int64_t>(start)).paragraphStyle;
        height += static_cast<double>(lines) * (lineHeight() + (paragraph ? paragraph->lineSpacing : 0));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return height;
}

std::string EditableTextView::html(const ColorTraits& traits) const {
    std::string style = "font-size:" + cssNumber(font.value_or(Font::system(13)).size) + "px;padding:" +
                        cssNumber(textContainerInset.height) + "px " +
                        cssNumber(textContainerInset.width + lineFragmentPadding) + "px;";
    if (textColor) style += "color:" + cssColor(textColor->resolve(traits)) + ";";
    if (insertionPointColor) style += "caret-color:" + cssColor(insertionPointColor->resolve(traits)) + ";";
    if (drawsBackground) style += "background:" + cssColor(Color::system(SystemColor::textBackground).resolve(traits)) + ";";
    // A text area has one look for all its text, so attributes need the styled form.
    if (storage_.hasAttributes() || (isVerticallyResizable && dynamic_cast<const NativeClipView*>(superview())))
        return styledHtml(traits, style);
    // The page edits it as a text area: the selection goes along in the units ranges count (which
    // are the page's own), and whether it has the focus. The line break after the tag is the one
    // the page's parser drops, so a text that starts with one keeps it.
    std::string out = "<textarea class=\"vx-native vx-textview vx-editable\" spellcheck=\"false\" data-start=\"" +
                      std::to_string(selection_.location) + "\" data-end=\"" + std::to_string(selection_.end()) + "\"";
    // The focus is part of the markup, which is why becameFirstResponder() asks for a redraw.
    if (auto shown = window(); shown && shown->firstResponder() == this) out += " data-focus=\"\"";
    return out + " style=\"" + style + "\">\n" + escapeHTML(string()) + "</textarea>";
}

std::string EditableTextView::styledHtml(const ColorTraits& traits, const std::string& viewStyle) const {
    std::string style = viewStyle;
    if (font) style += "font-family:" + escapeHTML(cssFontFamily(*font)) + ";font-weight:" + std::to_string(cssWeight(font->weight)) + ";";
    // The selection's colours, for the page's own selection.
    if (selectedTextAttributes.backgroundColor)
        style += "--vx-select:" + cssColor(selectedTextAttributes.backgroundColor->resolve(traits)) + ";";
    if (selectedTextAttributes.foregroundColor)
        style += "--vx-select-text:" + cssColor(selectedTextAttributes.foregroundColor->resolve(traits)) + ";";
    // The page edits the runs in place: the text is theirs, unit for unit, so the page counts the
    // selection in the units ranges count; the line break at the end gives a last empty line its
    // height and is no part of the text.
    std::string out = "<div class=\"vx-native vx-textview vx-editable vx-styled";
    if (selectedTextAttributes.foregroundColor) out += " vx-select-text";
    out += "\" contenteditable=\"plaintext-only\" spellcheck=\"false\" role=\"textbox\" aria-multiline=\"true\" data-start=\"" +
           std::to_string(selection_.location) + "\" data-end=\"" + std::to_string(selection_.end()) + "\"";
    if (auto shown = window(); shown && shown->firstResponder() == this) out += " data-focus=\"\"";
    out += " style=\"" + style + "\">";
    for (const AttributeRun& run : storage_.runs()) {
        const std::string text = escapeHTML(utf8(std::u16string_view(units()).substr(run.range.location, run.range.length)));
        const TextAttributes& a = run.attributes;
        // A run without attributes goes in bare and takes the look of the view around it.
        if (a.empty()) {
            out += text;
            continue;
        }
        std::string span;
        if (a.font)
            span += "font-family:" + escapeHTML(cssFontFamily(*a.font)) + ";font-size:" + cssNumber(a.font->size) +
                    "px;font-weight:" + std::to_string(cssWeight(a.font->weight)) + ";";
        if (a.foregroundColor) span += "color:" + cssColor(a.foregroundColor->resolve(traits)) + ";";
        if (a.backgroundColor) span += "background:" + cssColor(a.backgroundColor->resolve(traits)) + ";";
        if (a.underlineColor)
            span += "text-decoration:underline;text-decoration-color:" + cssColor(a.underlineColor->resolve(traits)) + ";";
        // The 1.2em matches boundingScale, so a 13 px run with spacing 4 has lines of 15.6 + 4 =
        // 19.6 px, as usedHeight() counts a line of that size.
        if (a.paragraphStyle && a.paragraphStyle->lineSpacing > 0)
            span += "line-height:calc(1.2em + " + cssNumber(a.paragraphStyle->lineSpacing) + "px);";
        out += "<span style=\"" + span + "\">" + text + "</span>";
    }
    return out + "<br class=\"vx-text-end\"></div>";
}

void EditableTextView::becameFirstResponder() { setNeedsDisplay(); }

void EditableTextView::viewDidMoveToWindow() {
    // window_ remembers the window of the last move, so both are known here; it is weak, so a
    // window that has gone reads as null. It is updated before the call, and a windowChanged()
    // that looks at it sees the new one.
    std::shared_ptr<NativeWindow> from = window_.lock();
    std::shared_ptr<NativeWindow> to = window();
    window_ = to;
    windowChanged(from, to);
}

void EditableTextView::windowChanged(const std::shared_ptr<NativeWindow>&, const std::shared_ptr<NativeWindow>&) {}

}  // namespace vexo::ui
