// The libvterm screen behind a terminal: output in; text, styles, cursor, title, folder, bells and
// replies out.

#include "Server/Screen.h"

#include <utility>

namespace vexo::core {

namespace {

// The lead byte carries the length mark and the top bits, and each further byte carries six bits
// under 0x80. U+00E9 takes the second branch: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is
// 0x29, giving 0xA9.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The default test has to come before the conversion, which turns the colour into plain RGB and
// loses that mark. `color` is a copy, so the caller's cell stays as it was. Red 0x12, green 0x34
// and blue 0x56 give 0x123456.
std::optional<std::uint32_t> rgbOf(VTermScreen* screen, VTermColor color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return std::nullopt;
    vterm_screen_convert_color_to_rgb(screen, &color);
    return (std::uint32_t{color.rgb.red} << 16) | (std::uint32_t{color.rgb.green} << 8) | color.rgb.blue;
}

// Takes either letter case; -1 makes pathOfFileURL keep the percent sign as it stands.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of "file://host/path" with its percent escapes decoded; nothing for anything else.
std::optional<std::string> pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < rest.size(); ++i) {
        int high = 0, low = 0;
        // An escape needs two characters after the percent sign, hence the bound on i + 2. "%20"
        // gives 2 * 16 + 0 = 32, a space. An incomplete or invalid escape, such as "%2" at the end
        // or "%zz", stays literal.
        if (rest[i] == '%' && i + 2 < rest.size() && (high = hexDigit(rest[i + 1])) >= 0 &&
            (low = hexDigit(rest[i + 2])) >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// Longest unfinished command held back for the next read; a longer one goes to libvterm as it is.
constexpr std::size_t longestHeldCommand = 64 * 1024;

// Where an operating system command (ESC ], ended by BEL or ESC \) that `bytes` leaves unfinished
// begins, counting a lone ESC at the end as one; npos when none is.
std::size_t unfinishedCommandStart(std::string_view bytes) {
    // The scan begins in `text` on each call, so held bytes have to start at the ESC itself to be
    // recognised again. For "ab", ESC, "]0;hi" the result is 2, the index of the ESC.
    enum class State { text, escape, command, commandEscape } state = State::text;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        switch (state) {
        case State::text:
            if (c == '\x1b') {
                state = State::escape;
                start = i;
            }
            break;
        case State::escape:
            // A second ESC restarts the sequence. Other sequences, such as ESC [, return to text
            // at their second byte and are not held back.
            if (c == '\x1b') start = i;
            else state = c == ']' ? State::command : State::text;
            break;
        case State::command:
            if (c == '\x07' || c == '\x18' || c == '\x1a') state = State::text;  // ended, or cancelled
            else if (c == '\x1b') state = State::commandEscape;
            break;
        case State::commandEscape:
            // ESC \ ends the command; an ESC before anything else cancels it and begins anew.
            if (c == '\\') {
                state = State::text;
            } else if (c == '\x1b') {
                start = i;
                state = State::escape;
            } else {
                // The ESC at i - 1 may itself open the next command, so the start moves there.
                start = i - 1;
                state = c == ']' ? State::command : State::text;
            }
            break;
        }
    }
    return state == State::text ? std::string_view::npos : start;
}

}  // namespace

Screen::Screen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    // libvterm keeps `this` and, below, the addresses of callbacks_ and fallbacks_. Those tables
    // must therefore stay members that live as long as vt_, and a Screen must stay at one address.
    vterm_output_set_callback(vt_, &Screen::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Screen::onTermProp;
    callbacks_.bell = &Screen::onBell;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    fallbacks_.osc = &Screen::onOsc;
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    // libvterm needs this reset before the screen is first used. It follows the callback setup so
    // that properties set by the reset already reach onTermProp.
    vterm_screen_reset(screen_, 1);
}

// Frees the screen layer along with the terminal, so screen_ needs no release of its own.
Screen::~Screen() { vterm_free(vt_); }

void Screen::feed(std::string_view bytes) {
    std::string joined;
    if (!held_.empty()) {
        // Taking held_ out leaves it empty, so the assignment below cannot overwrite the bytes
        // being viewed; `joined` owns them until the write is done.
        joined = std::exchange(held_, {});
        joined.append(bytes);
        bytes = joined;
    }
    std::size_t cut = unfinishedCommandStart(bytes);
    // A read of "ab", ESC, "]0;hi" writes "ab" and holds six bytes; a BEL in the next read
    // completes the command. Past the limit nothing is cut, which bounds held_.
    if (cut != std::string_view::npos && bytes.size() - cut <= longestHeldCommand) {
        held_.assign(bytes.substr(cut));
        bytes = bytes.substr(0, cut);
    }
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Screen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

std::vector<std::string> Screen::lines() const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(rows_));
    VTermScreenCell cell;
    for (int row = 0; row < rows_; ++row) {
        std::string line;
        for (int col = 0; col < cols_; ++col) {
            if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) continue;
            // libvterm marks the cell behind a wide character with this value, which is not a
            // character to encode.
            if (cell.chars[0] == 0xFFFFFFFF) continue;
            if (cell.chars[0] == 0) {
                line += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) appendUtf8(line, cell.chars[i]);
        }
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased. The empty string still goes into the list, keeping indexes equal to row numbers.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::vector<CellRun>> Screen::styledRows() const {
    std::vector<std::vector<CellRun>> rows;
    rows.reserve(static_cast<std::size_t>(rows_));
    VTermScreenCell cell;
    for (int row = 0; row < rows_; ++row) {
        std::vector<CellRun> runs;
        for (int col = 0; col < cols_; ++col) {
            if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) continue;
            if (cell.chars[0] == 0xFFFFFFFF) continue;
            CellRun style{{}, rgbOf(screen_, cell.fg, true), rgbOf(screen_, cell.bg, false), cell.attrs.bold != 0,
                          cell.attrs.italic != 0, cell.attrs.underline != 0, cell.attrs.reverse != 0};
            // A new run opens where the style changes, so neighbouring runs differ in style.
            if (runs.empty() || !runs.back().sameStyle(style)) runs.push_back(std::move(style));
            if (cell.chars[0] == 0) runs.back().text += ' ';
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) appendUtf8(runs.back().text, cell.chars[i]);
        }
        // Trailing blanks in the default style carry nothing.
        while (!runs.empty() && runs.back().sameStyle(CellRun{})) {
            // Blanks with a background or an attribute stay. A default run of blanks alone is
            // removed, and the loop then stops at the differently styled run before it.
            std::string& text = runs.back().text;
            text.erase(text.find_last_not_of(' ') + 1);
            if (!text.empty()) break;
            runs.pop_back();
        }
        rows.push_back(std::move(runs));
    }
    return rows;
}

CursorPosition Screen::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

std::optional<std::string> Screen::takeTitle() {
    // The flag, not the text, marks a change, so a title set to the same text again is reported
    // too.
    if (!titleChanged_) return std::nullopt;
    titleChanged_ = false;
    return title_;
}

void Screen::pressKey(const Key& key) {
    if (key.special != VTERM_KEY_NONE) {
        // libvterm hands the encoded key to onOutput, so it waits in replies_ until takeReplies.
        vterm_keyboard_key(vt_, key.special, key.modifiers);
    } else {
        vterm_keyboard_unichar(vt_, key.character, key.modifiers);
    }
}

std::string Screen::takeReplies() { return std::exchange(replies_, std::string()); }

void Screen::onOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<Screen*>(user)->replies_.append(bytes, length);
}

int Screen::onTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Screen*>(user);
    if (prop == VTERM_PROP_TITLE && value->string) {
        self->title_ = value->string;
        self->titleChanged_ = true;
    }
    return 1;
}

}  // namespace vexo::core

namespace vexo::core {

int Screen::onBell(void* user) {
    ++static_cast<Screen*>(user)->bells_;
    return 1;
}

int Screen::onOsc(const char* command, std::size_t length, void* user) {
    std::string_view text(command, length);
    // Returning 0 reports other commands as unhandled. An OSC 7 with an unusable URL counts as
    // handled but adds no folder.
    if (text.substr(0, 2) != "7;") return 0;
    if (auto path = pathOfFileURL(text.substr(2))) static_cast<Screen*>(user)->directories_.push_back(std::move(*path));
    return 1;
}

}  // namespace vexo::core
