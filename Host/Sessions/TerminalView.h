#pragma once

// The native view of a plug-in's terminal: it holds the terminal's screen as the terminal core
// keeps it (rows of styled runs, the cursor) and is given each new screen as the program's output
// changes it. Becoming its window's first responder tells the terminal it has the focus; what the
// person types on it goes to the terminal as input. It draws itself into HTML for the host's pages
// and marks itself for display at each new screen. Held through std::shared_ptr; main thread.

#include "Base/Json.h"
#include "Runtime/ObserverList.h"
#include "UI/NativeView.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

// One terminal screen: rows of runs of equal style. Colours are "#rrggbb", absent for the default.
struct TerminalScreen {
    struct Run {
        std::string text;
        std::optional<std::string> foreground;
        std::optional<std::string> background;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool reverse = false;
        friend bool operator==(const Run&, const Run&) = default;
    };

    int rows = 0;
    int cols = 0;
    std::vector<std::vector<Run>> lines;
    int cursorRow = 0;
    int cursorCol = 0;

    // The text of every row, joined by line feeds.
    std::string text() const;
    friend bool operator==(const TerminalScreen&, const TerminalScreen&) = default;
};

// The core's styled screen answer ("styled", "rows", "cols", "cursor"); nothing when it has no
// "styled" rows.
std::optional<TerminalScreen> terminalScreenFromJson(const base::Json& answer);

class TerminalView : public ui::NativeView {
public:
    TerminalView();
    ~TerminalView() override;

    const TerminalScreen& screen() const { return screen_; }
    void setScreen(TerminalScreen screen);
    // Called after each change of the screen.
    rt::Off onScreenChange(std::function<void()> observer) { return changes_.add(std::move(observer)); }

    // Called when the view becomes its window's first responder.
    void setFocusHandler(std::function<void()> handler) { focusHandler_ = std::move(handler); }
    // Called with what the person types on the view, as the bytes a terminal reads.
    void setInputHandler(std::function<void(const std::string&)> handler) { inputHandler_ = std::move(handler); }
    // Gives the terminal `text` as typed input; false when no terminal takes it.
    bool type(const std::string& text);
    // Called with the screen size in cells the view is shown at.
    void setResizeHandler(std::function<void(int rows, int cols)> handler) { resizeHandler_ = std::move(handler); }
    // The view is shown `rows` by `cols` cells large: the terminal takes that size. False when no
    // terminal takes it or the size is beyond what a terminal screen can be.
    bool fitCells(int rows, int cols);
    static constexpr int largestRows = 500;
    static constexpr int largestCols = 1000;
    bool acceptsFirstResponder() const override { return true; }
    void becameFirstResponder() override;

    std::string html(const ui::ColorTraits& traits) const override;

private:
    TerminalScreen screen_;
    rt::ObserverList<> changes_;
    std::function<void()> focusHandler_;
    std::function<void(const std::string&)> inputHandler_;
    std::function<void(int, int)> resizeHandler_;
};

}  // namespace vexo::host
