// The terminal's native view: the core's styled screen, its changes, focus and its HTML.

#include "Sessions/TerminalView.h"

#include "UI/Html.h"

#include <utility>

namespace vexo::host {

namespace {

// The three readers below are lenient: a missing member or one of another type gives nothing,
// false or 0, so one odd field doesn't cost the whole screen.
std::optional<std::string> stringAt(const base::Json& object, std::string_view key) {
    if (const base::Json* value = object.find(key))
        if (const std::string* text = value->asString()) return *text;
    return std::nullopt;
}

bool flagAt(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value && value->asBool().value_or(false);
}

int intAt(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value ? static_cast<int>(value->asInt64().value_or(0)) : 0;
}

}  // namespace

// Line feeds go between rows only, so three rows give two, and an empty row still keeps its place.
std::string TerminalScreen::text() const {
    std::string joined;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        if (row > 0) joined += '\n';
        for (const Run& run : lines[row]) joined += run.text;
    }
    return joined;
}

// Only "styled" is required; a missing size or cursor stays at 0.
std::optional<TerminalScreen> terminalScreenFromJson(const base::Json& answer) {
    const base::Json* styled = answer.find("styled");
    if (!styled || !styled->asArray()) return std::nullopt;
    TerminalScreen screen;
    screen.rows = intAt(answer, "rows");
    screen.cols = intAt(answer, "cols");
    if (const base::Json* cursor = answer.find("cursor")) {
        screen.cursorRow = intAt(*cursor, "row");
        screen.cursorCol = intAt(*cursor, "col");
    }
    for (const base::Json& row : *styled->asArray()) {
        std::vector<TerminalScreen::Run> runs;
        // A row that isn't an array is still added, as an empty one, so the rows after it keep
        // their index and the cursor's row still fits.
        if (const base::JsonArray* items = row.asArray())
            for (const base::Json& item : *items)
                runs.push_back({stringAt(item, "text").value_or(""), stringAt(item, "fg"), stringAt(item, "bg"),
                                flagAt(item, "bold"), flagAt(item, "italic"), flagAt(item, "underline"),
                                flagAt(item, "reverse")});
        screen.lines.push_back(std::move(runs));
    }
    return screen;
}

TerminalView::TerminalView() = default;

TerminalView::~TerminalView() = default;

void TerminalView::setScreen(TerminalScreen screen) {
    // An equal screen ends here, so observers and redrawing are spared for answers that change
    // nothing. The new screen is stored before observers are called, so they read the current one
    // through screen().
    if (screen == screen_) return;
    screen_ = std::move(screen);
    changes_.fire();
    setNeedsDisplay();
}

bool TerminalView::type(const std::string& text) {
    if (!inputHandler_ || text.empty()) return false;
    // Calls a copy, because the handler may set a new one on this view while it runs; replacing
    // the stored function would otherwise destroy the one being executed. fitCells and
    // becameFirstResponder do likewise.
    auto handler = inputHandler_;
    handler(text);
    return true;
}

bool TerminalView::fitCells(int rows, int cols) {
    // The limits are inclusive: 500 by 1000 is passed on, 501 rows or 0 columns are refused
    // without calling the handler.
    if (!resizeHandler_ || rows < 1 || cols < 1 || rows > largestRows || cols > largestCols) return false;
    auto handler = resizeHandler_;
    handler(rows, cols);
    return true;
}

void TerminalView::becameFirstResponder() {
    // The focus shows in the HTML as data-focus, so the view must be drawn again although its
    // screen is the same.
    setNeedsDisplay();
    if (auto handler = focusHandler_) handler();
}

std::string TerminalView::html(const ui::ColorTraits&) const {
    // Focusable, so the page knows where typing goes; marked while it has the window's keyboard, so
    // the page gives it its own.
    const std::shared_ptr<ui::NativeWindow> shown = window();
    // A view outside any window counts as unfocused.
    const bool focused = shown && shown->firstResponder() == this;
    std::string out = std::string("<pre class=\"vx-terminal\" tabindex=\"0\"") + (focused ? " data-focus=\"\"" : "") + ">";
    for (std::size_t row = 0; row < screen_.lines.size(); ++row) {
        if (row > 0) out += '\n';
        for (const TerminalScreen::Run& run : screen_.lines[row]) {
            std::string style;
            // Reverse swaps the two colours before any style is written: a run with foreground
            // "#ffffff", no background and reverse set gives only "background:#ffffff;".
            std::optional<std::string> fg = run.reverse ? run.background : run.foreground;
            std::optional<std::string> bg = run.reverse ? run.foreground : run.background;
            // The colours are the core's "#rrggbb" texts; escaped all the same.
            if (fg) style += "color:" + *fg + ";";
            if (bg) style += "background:" + *bg + ";";
            if (run.bold) style += "font-weight:bold;";
            if (run.italic) style += "font-style:italic;";
            if (run.underline) style += "text-decoration:underline;";
            // Runs without any style go out as bare text, which keeps a mostly plain screen free
            // of spans. The text is escaped in both branches, since a program may print "<" or
            // "&".
            if (style.empty()) out += ui::escapeHTML(run.text);
            else out += "<span style=\"" + ui::escapeHTML(style) + "\">" + ui::escapeHTML(run.text) + "</span>";
        }
    }
    // The cursor as a cell laid over the screen: the page's style places it by row and column.
    out += "<span class=\"vx-cursor\" style=\"--row:" + std::to_string(screen_.cursorRow) + ";--col:" +
           std::to_string(screen_.cursorCol) + "\"></span>";
    return out + "</pre>";
}

}  // namespace vexo::host
