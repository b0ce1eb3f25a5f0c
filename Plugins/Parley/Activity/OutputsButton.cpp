// The outputs button and the popover list of a thread's written and attached files.

#include "Activity/OutputsButton.h"

#include "Chat/Chat.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Opening.h"
#include "Kit/URL.h"

#include "Transcripts/Lines.h"

#include "UI/ButtonStyle.h"
#include "UI/Presentations.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vexo::parley {

using namespace ui;

namespace {

// Each action hands the path to the host's opener as one argument; a file that is gone reports
// nothing.
void openFile(const std::string& path) { openWithDefaultApplication(URL::fileURL(path)); }
void revealFile(const std::string& path) { revealInFileManager({URL::fileURL(path)}); }

// The file's icon: a folder or a document.
std::string iconOf(const std::string& path) {
    // With an error code passed in, the check does not throw. A path that is gone or can't be read
    // counts as no directory and gets the document icon. The disk is asked each time a row is
    // built.
    std::error_code error;
    return std::filesystem::is_directory(path, error) ? "folder" : "doc";
}

// The popover's content. It shares ownership of the chat, so the lists stay readable for as long
// as this view exists.
struct OutputsList {
    std::shared_ptr<Chat> chat;

    View body() const {
        // Both sections end up in one flat list, so that a single stack spaces headings, notes and
        // rows alike. The second section's views are moved behind the first.
        std::vector<View> rows = section("Outputs", chat->outputs(), "Nothing written or edited yet");
        std::vector<View> sources = section("Sources", chat->attachments(), "No files attached");
        for (View& view : sources) rows.push_back(std::move(view));
        return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(rows)).padding(14).frame({.width = 320});
    }

    // Yields the heading, then either the note for an empty list or one row per path in the order
    // given. There is thus at least a heading to show, even for a chat without files.
    std::vector<View> section(const std::string& title, const std::vector<std::string>& paths, const std::string& empty) const {
        const Appearance& a = env()[vexoAppearance];
        // The title serves as the heading's text and as the stem of the ids in its section:
        // "Outputs", "Outputs-empty" and "Outputs:" followed by a path.
        std::vector<View> views{Text(title).font(Font::system(11, FontWeight::semibold)).foreground(a.colors.tertiaryText).id(title)};
        if (paths.empty())
            views.push_back(Text(empty).font(Font::system(12)).foreground(a.colors.secondaryText).id(title + "-empty"));
        const std::optional<std::string> folder = chat->folder.get();
        // A file can be both attached and edited, and the title in front keeps its two rows' ids
        // apart. Within one section the ids differ only if the paths do.
        for (const std::string& path : paths) views.push_back(row(path, folder).id(title + ":" + path));
        return views;
    }

    static View row(const std::string& path, const std::optional<std::string>& folder) {
        const Appearance& a = env()[vexoAppearance];
        const std::filesystem::path file(path);
        // For /work/app/notes.md the first line shows notes.md, and /work/app goes to shortPath()
        // together with the chat's folder. The result is cut at its head when too long, so the
        // innermost folders stay visible.
        const std::string folderLine = transcripts::Lines::shortPath(file.parent_path().string(), folder);
        View label = HStack({.alignment = VAlign::center, .spacing = 8},
                            {
                                Symbol(iconOf(path)).font(Font::system(13)).foreground(a.colors.secondaryText).frame({.width = 16, .height = 16}),
                                VStack({.alignment = HAlign::leading, .spacing = 1},
                                       {
                                           Text(file.filename().string()).font(Font::system(12.5)).foreground(a.colors.text),
                                           Text(folderLine)
                                               .font(Font::system(10.5))
                                               .foreground(a.colors.tertiaryText)
                                               .lineLimit(1)
                                               .truncationMode(TruncationMode::head),
                                       }),
                                Spacer(0),
                            })
                         .contentShape(Rectangle());
        // The handlers run long after this function has returned, so each captures its own copy of
        // the path. Capturing the reference would leave it dangling.
        return Button([path] { openFile(path); }, std::move(label))
            .buttonStyle(ButtonStyle::plain())
            .contextMenu({
                Button("Open", [path] { openFile(path); }),
                Button("Reveal in File Manager", [path] { revealFile(path); }),
                Button("Copy Path", [path] { ChatStore::copy(path); }),
            });
    }
};

}  // namespace

View OutputsButton::body() const {
    const Appearance& a = env()[vexoAppearance];
    // Both read here, so that the button follows the page and the route.
    const bool shown = store->pageShown.get();
    const bool onThread = store->route.get().threadID().has_value();
    // The store is asked for its current chat only when the page is shown and the route leads to a
    // thread. In other cases the pointer is null and nothing is drawn.
    const std::shared_ptr<Chat> chat = shown && onThread ? store->current() : nullptr;
    if (!chat) return View();
    // The click handler holds a copy of the State, not the view, and toggles the same flag that
    // the popover below is bound to. Button and popover therefore agree on whether it is open.
    const State<bool> flag = open;
    View button = Button([flag] { flag.set(!flag.get()); },
                         Symbol("doc.on.doc")
                             .font(Font::system(12.5))
                             .foreground(a.colors.secondaryText)
                             .frame({.width = 28, .height = 24})
                             .contentShape(Rectangle()))
                      .buttonStyle(ButtonStyle::plain())
                      .help("Outputs and sources")
                      .accessibilityLabel("Outputs");
    // The content is made by a function that holds the chat itself, so the list belongs to the
    // chat found in this draw and does not look it up again in the store.
    return popover(std::move(button), open.binding(), [chat] { return View(OutputsList{chat}); });
}

}  // namespace vexo::parley
