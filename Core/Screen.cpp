// The libvterm screen behind a terminal: output in, text, cursor, title and replies out.

#include "Screen.h"

#include <utility>

namespace vexo::core {

namespace {

// Keeps a terminal's visible state by feeding its output to libvterm and reading the cells back as
// UTF-8 text. While feed or pressKey runs, libvterm calls onOutput and onTermProp, which store
// replies and the title in the object until takeReplies and takeTitle collect them.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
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

}  // namespace

Screen::Screen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    // libvterm keeps `this` and the address of callbacks_, so the object must stay where it is
    // while vt_ lives.
    vterm_output_set_callback(vt_, &Screen::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Screen::onTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

// The screen belongs to vt_ and is freed with it.
Screen::~Screen() { vterm_free(vt_); }

void Screen::feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Screen::resize(int rows, int cols) {
    // Kept in step with libvterm because lines() uses them as its bounds.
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
            // Marks the right half of a wide character, whose text was added with the left half.
            if (cell.chars[0] == 0xFFFFFFFF) continue;
            if (cell.chars[0] == 0) {
                // A blank cell becomes a space so that later text keeps its column.
                line += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) appendUtf8(line, cell.chars[i]);
        }
        // "ab  " is cut at index 2. For a blank row npos + 1 wraps to 0 and leaves an empty
        // string, so rows keep their numbers.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

CursorPosition Screen::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

// Reports a change once; several changes between two calls yield only the latest title.
std::optional<std::string> Screen::takeTitle() {
    if (!titleChanged_) return std::nullopt;
    titleChanged_ = false;
    return title_;
}

void Screen::pressKey(const Key& key) {
    if (key.special != VTERM_KEY_NONE) {
        vterm_keyboard_key(vt_, key.special, key.modifiers);
    } else {
        vterm_keyboard_unichar(vt_, key.character, key.modifiers);
    }
}

// Holds the bytes of pressed keys as well as the terminal's own answers, in the order libvterm
// produced them.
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
