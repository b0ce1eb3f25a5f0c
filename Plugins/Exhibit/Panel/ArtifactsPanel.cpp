// The artifacts sidebar section: its error line, its rows and their menu.

#include "Panel/ArtifactsPanel.h"

#include "Library.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"
#include "Kit/MainThread.h"
#include "Kit/Opening.h"
#include "Kit/Pasteboard.h"

#include "Base/BidiControls.h"
#include "Base/DateText.h"
#include "Runtime/Sleep.h"
#include "Runtime/Task.h"
#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

namespace vexo::exhibit {

using namespace ui;

namespace {

// Draws the artifacts list from what the library publishes: the body reads the last failure, the
// previews being published and the focused thread's records, and builds a row for each record. A
// row holds a copy of its record, a busy flag and the time it is dated against; the only state of
// its own is whether the pointer is over it. Clicks and the library entries of the menu go back to
// the library through a captured shared pointer. The clock state is shared by the body, which
// reads it, and a task on the view, which sets it every second so that the dates move on.
constexpr double panelCallout = 12;
constexpr double panelCaption = 10;

// How often the panel reads its relative dates again: their finest step ("5 seconds ago").
constexpr auto panelClockStep = std::chrono::seconds(1);

// The time is passed in rather than read here, so that every row of one drawing is dated against
// the same moment.
std::string panelRevisionLine(const Published& item, base::Date now) {
    char count[32];
    // A 64-bit count takes at most 20 characters with its sign, so 32 bytes hold it with the
    // closing zero.
    std::snprintf(count, sizeof count, "%lld", static_cast<long long>(item.revisions));
    return "Revision " + std::string(count) + " \u00B7 " + base::relativeDate(item.publishedAt, now);
}

// Has no end of its own and runs as long as the view's task that holds it. It takes the state by
// value and relies on copies of a State sharing one value.
rt::Task<void> tickPanelClock(ui::State<base::Date> now) {
    rt::MainLoop& loop = MainThread::loop();
    for (;;) {
        co_await rt::sleep(loop, panelClockStep);
        // Reads the wall clock anew instead of adding a step, so late wake-ups don't add up.
        now.set(loop.clock().wallNow());
    }
}

}  // namespace

// Judges by the path's text alone, without asking the disk: "Report.HTML" gives "html" and so
// "doc.richtext", "notes.md" gives "doc", and a path without an extension counts as a folder.
std::string ArtifactRow::symbol(const std::string& source) {
    std::string extension = std::filesystem::path(source).extension().string();
    // extension() keeps its leading dot; the names below are written without it.
    if (!extension.empty()) extension.erase(0, 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII names can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension.empty()) return "folder";
    if (extension == "html" || extension == "htm") return "doc.richtext";
    for (const char* picture : {"png", "jpg", "jpeg", "gif", "svg", "webp"})
        if (extension == picture) return "photo";
    return "doc";
}

std::vector<View> ArtifactRow::menu() const {
    // The actions capture these copies and not `this`, since the row is a passing value and may be
    // gone when an entry is chosen.
    auto library = this->library;
    Published record = item;
    return {
        Button("Open Beside", [library, record] { library->show(record); }),
        Button("Open in Browser", [url = record.url] { openWithDefaultApplication(url); }),
        Button("Copy Link", [text = record.url.string()] { copyText(text); }),
        Button("Copy Link to This Revision", [text = record.deploymentURL.string()] { copyText(text); }),
        Divider(),
        Button("Publish Again", [library, record] { library->republish(record); }),
        Button("Show Source in File Manager", [source = record.source] { revealInFileManager({URL::fileURL(source)}); }),
        Divider(),
        Button("Forget", [library, record] { library->forget(record); }),
    };
}

View ArtifactRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    bool isPublic = item.isPublic;
    View badge = Text(isPublic ? "Public" : "Private")
                     .font(Font::system(panelCaption))
                     .padding(Edges::horizontal, 5)
                     .padding(Edges::vertical, 1)
                     .background(Capsule().fill(isPublic ? Color::system(SystemColor::systemOrange).opacity(0.18)
                                                         : a.colors.secondaryText.opacity(0.15)));
    // An address without a host is shown whole below, so that the line is not left blank.
    std::string host = item.url.host();
    // While a publish runs, the shimmer takes the place of the revision line, whose count and date
    // are about to change.
    View status = busy ? View(ShimmerText("Publishing\u2026", true))
                       : View(Text(panelRevisionLine(item, now)).foreground(a.colors.tertiaryText));
    // Bidi controls are dropped from the name so that it can't reorder the text around it. The
    // content shape makes the whole padded rectangle answer the pointer, also where the background
    // is clear.
    View label =
        HStack({.alignment = VAlign::top, .spacing = 8},
               {Symbol(symbol(item.source)).foreground(a.colors.secondaryText).frame({.width = 16}),
                VStack({.alignment = HAlign::leading, .spacing = 2},
                       {HStack({.spacing = 6}, {Text(base::withoutBidiControls(item.name))
                                                    .font(Font::system(panelCallout, FontWeight::medium))
                                                    .foreground(a.colors.text)
                                                    .lineLimit(1),
                                                std::move(badge)}),
                        Text(host.empty() ? item.url.string() : host)
                            .font(Font::system(panelCaption, FontWeight::regular, Font::Design::monospaced))
                            .foreground(a.colors.secondaryText)
                            .lineLimit(1)
                            .truncationMode(TruncationMode::middle),
                        std::move(status).font(Font::system(panelCaption))}),
                Spacer(0)})
            .padding(6)
            .background(RoundedRectangle(6).fill(hovering.get() ? a.colors.secondaryText.opacity(0.1) : Color::clear()))
            .contentShape(RoundedRectangle(6));
    auto library = this->library;
    Published record = item;
    return Button([library, record] { library->show(record); }, std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hovering = hovering](bool inside) { hovering.set(inside); })
        .help(item.url.string())
        .contextMenu(menu());
}

// Gives `now` its first value, so the rows can be dated before the clock's first tick.
base::Date ArtifactsPanel::currentDate() { return MainThread::loop().clock().wallNow(); }

View ArtifactsPanel::body() const {
    const base::Date shownAt = now.get();
    ui::State<base::Date> clock = now;
    std::vector<View> items;
    if (const std::optional<std::string>& error = library->lastError.get())
        items.push_back(Text(*error).font(Font::system(panelCaption)).foreground(Color::system(SystemColor::systemRed)).textSelection(true).id("error"));
    const std::set<std::string>& publishing = library->publishing.get();
    // Busy is looked up by preview name because a record's id comes from an upload's reply, which
    // a running publish doesn't have yet. The view ids tie each row's hover state to its record
    // when the list changes.
    for (const Published& record : library->shown())
        items.push_back(View(ArtifactRow(record, publishing.contains(record.preview), library, shownAt)).id(record.id));
    // The task is attached to the stack and not to a row, so one clock serves all rows and runs
    // even when the list is empty.
    return VStack({.alignment = HAlign::leading, .spacing = 4}, std::move(items))
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()})
        .task("clock", [clock] { return tickPanelClock(clock); });
}

}  // namespace vexo::exhibit
