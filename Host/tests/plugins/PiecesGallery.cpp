// The gallery plug-in's second page, "View Pieces": a slider that tells when editing begins and
// ends, an alert with text fields whose answer is shown, a magnifying scroll view whose zoom is
// shown, a page laid over the main window's content until it is taken away, a list in sections
// whose selection follows Up and Down and whose selected row Delete removes, and a field a button
// gives the focus. Each shows what it did in a line of text the browser test reads.

#include "PiecesGallery.h"

#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"

#include "Runtime/Observable.h"
#include "UI/HostingView.h"
#include "UI/NativeScrollView.h"
#include "UI/SelectableList.h"
#include "UI/Slider.h"
#include "UI/Views.h"
#include "UI/WindowList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::textgallery {

namespace {

// Builds one page of controls around a single shared Pieces object: each control writes an
// observable in it, and a line of text inside a Lazy reads that observable back for the test. The
// page's closure holds Pieces, and Pieces in turn holds the zoom view and the covering page.
// Callbacks stored in those views therefore take Pieces weakly, since a strong reference would
// make a ring that keeps itself alive. Pieces must exist before makeZoomed runs, because the zoom
// observer refers to it.
struct Pieces {
    rt::Observable<double> reach{1};
    rt::Observable<int> began{0};
    rt::Observable<int> ended{0};
    rt::Observable<std::string> answer{"none"};
    rt::Observable<double> zoom{1};
    rt::Observable<std::vector<std::string>> fruit{{"Apple", "Pear", "Plum"}};
    // Holds the name of the selected row. Empty means no selection, which the page shows as
    // "none".
    rt::Observable<std::optional<std::string>> selected;
    rt::Observable<std::string> name;
    rt::Observable<bool> nameFocused{false};
    // The page's Native piece hands out this same view each time, so its zoom and position outlast
    // a rebuild of the page.
    std::shared_ptr<ui::NativeScrollView> zoomed;
    // Null while nothing lies over the window. cover() uses this to refuse a second page, and the
    // page's own button to find what it must remove.
    std::shared_ptr<ui::NativeView> cover;
    // Weak, so an open page does not keep the plug-in's scope alive. askWithFields locks it before
    // use.
    std::weak_ptr<PluginScope> scope;
};

// Two decimals keep the lines predictable for a test: 1 gives "1.00" and 0.05 gives "0.05".
// snprintf cuts anything longer than 31 characters instead of writing past the buffer.
std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A picture to zoom: tiles with their coordinates, 960 by 600 points.
std::shared_ptr<ui::NativeScrollView> makeZoomed(const std::shared_ptr<Pieces>& pieces) {
    std::vector<ui::View> rows;
    for (int row = 0; row < 5; ++row) {
        std::vector<ui::View> tiles;
        // Labels give the column first, so "3,1" is the fourth tile of the second row. The parity
        // of row plus column picks the colour as on a chessboard: 0,0 has an even sum and is
        // orange, 1,0 is odd and blue.
        for (int column = 0; column < 8; ++column)
            tiles.push_back(ui::Text(std::to_string(column) + "," + std::to_string(row))
                                .font(ui::Font::system(11))
                                .frame({.width = 120, .height = 120})
                                .background(ui::Rectangle().fill((row + column) % 2 ? ui::Color::hex("#7aa7e6")
                                                                                    : ui::Color::hex("#e6b47a"))));
        rows.push_back(ui::HStack({.spacing = 0}, std::move(tiles)));
    }
    auto picture = std::make_shared<ui::HostingView>(ui::VStack({.spacing = 0}, std::move(rows)));
    // The size must match the tiles: 8 columns of 120 make 960 and 5 rows of 120 make 600, with no
    // spacing between them. Change the loops and this frame together.
    picture->setFrame({{0, 0}, {960, 600}});
    auto scroll = std::make_shared<ui::NativeScrollView>();
    scroll->allowsMagnification = true;
    scroll->minMagnification = 0.05;
    scroll->maxMagnification = 16;
    scroll->setDocumentView(picture);
    scroll->contentView()->postsBoundsChangedNotifications = true;
    // Kept for the life of the page: the scroll view and its observer go together.
    static_cast<void>(scroll->contentView()->onBoundsChange([weak = std::weak_ptr<Pieces>(pieces)] {
        // Reads the zoom through Pieces, whose zoomed field the caller fills only after makeZoomed
        // has returned. Nothing from here to the return may change the bounds, or this would
        // follow a null pointer.
        if (auto live = weak.lock()) live->zoom.set(live->zoomed->magnification());
    }));
    return scroll;
}

void askWithFields(const std::shared_ptr<Pieces>& pieces) {
    // Once the plug-in's scope has ended there is nothing to show the alert on, so the button does
    // nothing.
    auto scope = pieces->scope.lock();
    if (!scope) return;
    showAlert(*scope,
              Alert{.message = "Start Timer",
                    .informative = "Minutes, and a label if you like.",
                    .buttons = {"Start", "Cancel"},
                    .textFields = {{"Minutes", ""}, {"Label (optional)", ""}}},
              [weak = std::weak_ptr<Pieces>(pieces)](ui::AlertAnswer answer) {
                  auto live = weak.lock();
                  if (!live) return;
                  // The index follows the order of the buttons above: 0 is "Start", and any other
                  // value is written as "Cancel". The field texts follow in order, so Start with
                  // "5" and "tea" gives "Start | 5 | tea", and an empty label gives "Start | 5 |
                  // ".
                  std::string text = answer.button == 0 ? "Start" : "Cancel";
                  for (const std::string& field : answer.texts) text += " | " + field;
                  live->answer.set(text);
              });
}

// Lays a page over the main window's content, sized with it, until its button takes it away.
void cover(const std::shared_ptr<Pieces>& pieces) {
    // One covering page at a time: a second one would overwrite the reference, and the first could
    // no longer be taken away by its button.
    if (pieces->cover) return;
    for (const auto& window : ui::WindowList::shared().windows()) {
        // Only the main window with content in place will do. If there is none, the loop ends with
        // nothing laid and the cover field still null, so the button can be tried again.
        if (window->identifier != "vexo.main" || !window->contentView()) continue;
        const std::shared_ptr<ui::NativeView>& content = window->contentView();
        auto page = std::make_shared<ui::HostingView>(ui::VStack(
            {.spacing = 12},
            {ui::Text("Laid over the window").font(ui::Font::system(22, ui::FontWeight::semibold)),
             ui::Button("Take it away", [weak = std::weak_ptr<Pieces>(pieces)] {
                 auto live = weak.lock();
                 if (!live || !live->cover) return;
                 // The page leaves the window first and the reference is dropped after. Clearing
                 // the field is also what lets cover() lay a new page later.
                 live->cover->removeFromSuperview();
                 live->cover = nullptr;
             })})
                                                                .frame({.maxWidth = HUGE_VAL, .maxHeight = HUGE_VAL})
                                                                .background(ui::Rectangle().fill(
                                                                    ui::Color::system(ui::SystemColor::windowBackground))));
        page->setFrame({{0, 0}, content->frame().size});
        // The frame above fits only the present size of the content. With both dimensions sizable
        // the page goes on covering it when the window is resized.
        page->autoresizingMask = ui::AutoresizingMask::widthSizable | ui::AutoresizingMask::heightSizable;
        content->addSubview(page);
        pieces->cover = page;
        return;
    }
}

ui::View fruitList(const std::shared_ptr<Pieces>& pieces) {
    std::vector<ui::SelectableRow> fruit;
    // The name serves as both the row's identity and its text, so the names in the list have to
    // differ. The selection holds this same name, which is how the delete handler finds the fruit.
    for (const std::string& name : pieces->fruit.get()) fruit.push_back({name, ui::Text(name)});
    ui::SelectableList list(std::vector<ui::ListSection>{{"fruit", ui::View(ui::Text("Fruit")), std::move(fruit)},
                                                         {"greens", ui::View(ui::Text("Greens")), {{"Leek", ui::Text("Leek")}}}},
                            ui::binding(pieces->selected));
    list.rowSize = ui::ListRowSize::small;
    list.onDelete = [weak = std::weak_ptr<Pieces>(pieces)] {
        auto live = weak.lock();
        // Without a selection there is nothing to delete, and the check also makes the dereference
        // two lines below valid.
        if (!live || !live->selected.peek()) return;
        std::vector<std::string> kept = live->fruit.peek();
        // Works on a copy and sets it back as a whole, so observers see one change: with "Pear"
        // selected, Apple, Pear, Plum becomes Apple, Plum. "Leek" is not in this vector, so
        // deleting it removes no row and only clears the selection.
        std::erase(kept, *live->selected.peek());
        live->fruit.set(kept);
        // The selection would otherwise go on naming a row that is gone.
        live->selected.set(std::nullopt);
    };
    return ui::View(std::move(list)).frame({.width = 220, .height = 170});
}

// The same string is drawn and given as the accessibility label, so a test can find the line by
// its exact words.
ui::View line(std::string text) {
    return ui::Text(text).monospacedDigit().accessibility({.label = text});
}

}  // namespace

PluginView piecesGallery(const std::shared_ptr<PluginScope>& scope) {
    auto pieces = std::make_shared<Pieces>();
    pieces->scope = scope;
    pieces->zoomed = makeZoomed(pieces);
    return PluginView([pieces] {
        return ui::VStack(
                   {.alignment = ui::HAlign::leading, .spacing = 14},
                   {ui::Text("View pieces").font(ui::Font::system(15, ui::FontWeight::semibold)),
                    ui::HStack({.alignment = ui::VAlign::top, .spacing = 24},
                               {ui::VStack({.alignment = ui::HAlign::leading, .spacing = 10},
                                           {ui::View(ui::Slider(ui::binding(pieces->reach), {0, 2}, std::nullopt,
                                                                [pieces](bool editing) {
                                                                    // The slider reports true when editing starts and
                                                                    // false when it stops, so one complete drag adds one
                                                                    // to each count. Unequal counts mean a drag is still
                                                                    // under way or an end was missed.
                                                                    auto& count = editing ? pieces->began : pieces->ended;
                                                                    count.set(count.peek() + 1);
                                                                }))
                                                .frame({.width = 260}),
                                            ui::Lazy([pieces] {
                                                // Before anyone touches the slider this reads
                                                // "Slider began 0, ended 0 at 1.00". The value comes
                                                // from the binding, separately from the two counts.
                                                return line("Slider began " + std::to_string(pieces->began.get()) + ", ended " +
                                                            std::to_string(pieces->ended.get()) + " at " +
                                                            fixed(pieces->reach.get()));
                                            }),
                                            ui::Button("Start Timer…", [pieces] { askWithFields(pieces); }),
                                            ui::Lazy([pieces] { return line("Answer: " + pieces->answer.get()); }),
                                            ui::Button("Cover the window", [pieces] { cover(pieces); }),
                                            ui::HStack({ui::Button("Focus the name", [pieces] { pieces->nameFocused.set(true); }),
                                                        ui::TextField("Name", ui::binding(pieces->name))
                                                            .focused(ui::binding(pieces->nameFocused))
                                                            .frame({.width = 140})}),
                                            ui::Lazy([pieces] {
                                                return line(std::string("Name focused: ") +
                                                            (pieces->nameFocused.get() ? "yes" : "no"));
                                            })}),
                                ui::VStack({.alignment = ui::HAlign::leading, .spacing = 10},
                                           {ui::Lazy([pieces] { return fruitList(pieces); }),
                                            ui::Lazy([pieces] {
                                                return line("Selected: " + pieces->selected.get().value_or("none"));
                                            })}),
                                ui::VStack({.alignment = ui::HAlign::leading, .spacing = 10},
                                           {ui::Native<ui::NativeScrollView>(
                                                [pieces](const ui::EnvironmentValues&) { return pieces->zoomed; })
                                                .frame({.width = 420, .height = 300})
                                                .accessibility({.label = "Zoomed picture"}),
                                            ui::Lazy([pieces] { return line("Zoom " + fixed(pieces->zoom.get())); })})})})
            .padding(20);
    });
}

}  // namespace vexo::textgallery
