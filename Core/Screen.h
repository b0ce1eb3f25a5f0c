#pragma once

// The screen of one terminal: a libvterm emulator fed with the program's output. It keeps the
// visible text, the cursor and the title the program sets (OSC 0 and 2), and it produces the bytes
// that go back to the program: answers to the program's queries and encoded keys. Owned by its
// terminal; used by the server's one thread.

#include "KeyNames.h"

#include <vterm.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::core {

struct CursorPosition {
    int row = 0;
    int col = 0;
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

    // The latest title the program set since the last call, if it set one.
    std::optional<std::string> takeTitle();
    // Encodes a key for the program's current keyboard mode into the pending replies.
    void pressKey(const Key& key);
    // Bytes to write to the program (query answers and keys), emptied by the call.
    std::string takeReplies();

private:
    static void onOutput(const char* bytes, std::size_t length, void* user);
    static int onTermProp(VTermProp prop, VTermValue* value, void* user);

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    int rows_;
    int cols_;
    std::string replies_;
    std::string title_;
    bool titleChanged_ = false;
};

}  // namespace vexo::core
