#pragma once

// The screen of one terminal: a libvterm emulator fed with the program's output. It keeps the
// visible text with its colours and attributes, the cursor, the title the program sets (OSC 0
// and 2), the folders a shell reports (OSC 7) and the bells it rings, and it produces the bytes
// that go back to the program: answers to the program's queries and encoded keys. Output arrives
// in reads of any size; an operating system command cut by the end of a read waits for the rest,
// because libvterm drops a command it gets in pieces. Owned by its terminal; used by the server's
// one thread.

#include "Server/KeyNames.h"

#include <vterm.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::core {

struct CursorPosition {
    int row = 0;
    int col = 0;
};

// A run of cells of one row that share colours and attributes. Colours are 0xRRGGBB; absent is
// the terminal's default colour.
struct CellRun {
    std::string text;
    std::optional<std::uint32_t> foreground;
    std::optional<std::uint32_t> background;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;

    bool sameStyle(const CellRun& other) const {
        return foreground == other.foreground && background == other.background && bold == other.bold &&
               italic == other.italic && underline == other.underline && reverse == other.reverse;
    }
};

class Screen {
public:
    Screen(int rows, int cols);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void feed(std::string_view bytes);
    void resize(int rows, int cols);
    int rows() const noexcept { return rows_; }
    int cols() const noexcept { return cols_; }

    // One text per row, trailing blanks removed; the right half of a wide character is skipped.
    std::vector<std::string> lines() const;
    CursorPosition cursor() const;
    // Every row as runs of equal style, trailing default blanks removed.
    std::vector<std::vector<CellRun>> styledRows() const;

    // The latest title the program set since the last call, if it set one.
    std::optional<std::string> takeTitle();
    // The bells rung since the last call.
    int takeBells() { return std::exchange(bells_, 0); }
    // The folders the program reported (OSC 7, "file://host/path") since the last call, in order.
    std::vector<std::string> takeDirectories() { return std::exchange(directories_, {}); }
    // Encodes a key for the program's current keyboard mode into the pending replies.
    void pressKey(const Key& key);
    // Bytes to write to the program (query answers and keys), emptied by the call.
    std::string takeReplies();

private:
    static void onOutput(const char* bytes, std::size_t length, void* user);
    static int onTermProp(VTermProp prop, VTermValue* value, void* user);
    static int onBell(void* user);
    static int onOsc(const char* command, std::size_t length, void* user);

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    VTermParserCallbacks fallbacks_{};
    int rows_;
    int cols_;
    std::string replies_;
    std::string title_;
    bool titleChanged_ = false;
    int bells_ = 0;
    std::vector<std::string> directories_;
    std::string held_;  // the start of a command the next read completes
};

}  // namespace vexo::core
