// The pending alert or panel as a modal sheet; panels browse this computer's folders, listed off
// the main thread.

#include "Window/WindowViews.h"

#include "Base/DesktopEntry.h"
#include "Base/UserFolders.h"
#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/Modal.h"

#include "UI/Scrolling.h"
#include "UI/Truncation.h"
#include "UI/Services/AlertFields.h"
#include "UI/Services/Dialogs.h"
#include "UI/Views.h"

#include "Runtime/Background.h"

#include <algorithm>
#include <functional>

namespace vexo::host {

using namespace ui;
namespace fs = std::filesystem;

namespace {

// Shows the dialog at the front of the shared Dialogs queue, either as an alert or as a file
// panel, and sends the person's answer back under that dialog's id. A panel keeps its folder,
// picks and typed name in State. Its task, keyed by the folder shown, reads that folder in the
// background through folderRead, listFolder and readListing, then publishes one immutable Listing.
// The body draws the rows from that listing only when it belongs to the folder now shown. Clicks
// change the State, and the confirm button turns it into paths.
View sheetButton(const std::string& title, bool primary, std::function<void()> action) {
    View button = Button(title, std::move(action));
    return primary ? std::move(button).buttonStyle(ButtonStyle(VEXOPrimaryButtonStyle(28)))
                   : std::move(button).buttonStyle(ButtonStyle(VEXOSecondaryButtonStyle(28, false)));
}

View alertSheet(std::uint64_t id, const Alert& alert) {
    const Appearance& theme = env()[vexoAppearance];
    std::vector<std::string> titles = alertButtons(alert);
    std::vector<View> buttons{Spacer().id("gap")};
    // Runs backwards so that the first title ends up rightmost: "OK", "Cancel", "Help" are laid
    // out as Help, Cancel, OK. Each button still answers with its index in `titles`. Testing
    // before the decrement lets the unsigned counter stop after 0.
    for (std::size_t i = titles.size(); i-- > 0;) {
        View button = sheetButton(titles[i], i == 0, [id, i] { Dialogs::shared().answer(id, i); });
        // The first title is both the primary button and the one the default key presses.
        if (i == 0) button = std::move(button).keyboardShortcut(KeyboardShortcut::defaultAction());
        buttons.push_back(std::move(button).id(static_cast<std::int64_t>(i)));
    }
    // Only a critical alert wears a warning sign: the usual style (the one a plain question such as
    // "Start Timer" gets) is drawn as information, as the desktop draws it.
    const bool critical = alert.style == AlertStyle::critical;
    View content = VStack({.alignment = HAlign::leading, .spacing = 14},
                          {HStack({.alignment = VAlign::top, .spacing = 12},
                                  {Symbol(critical ? "exclamationmark.triangle.fill" : "info.circle")
                                       .font(Font::system(28))
                                       .foreground(critical ? theme.colors.error : theme.colors.secondaryText),
                                   Text(alert.informative).font(theme.type.body.font()).foreground(theme.colors.secondaryText)}),
                           View(AlertFields(id, alert.textFields)).frame({.width = 220}).id(static_cast<std::int64_t>(id)),
                           HStack({.spacing = 8}, std::move(buttons))});
    // The sheet's title is the message. Closing it answers a "Cancel" button, or the only button;
    // an alert with other choices waits for one of them.
    std::optional<std::size_t> closing;
    if (titles.size() == 1) closing = 0;
    // "Save", "Don't Save", "Cancel" gives 2, and a lone "OK" gives 0 from the line above.
    // "Delete", "Keep" leaves `closing` empty, so closing the sheet does nothing.
    if (auto cancel = std::ranges::find(titles, "Cancel"); cancel != titles.end())
        closing = static_cast<std::size_t>(cancel - titles.begin());
    std::function<void()> close = [id, closing] {
        if (closing) Dialogs::shared().answer(id, *closing);
    };
    return View(VEXOModal(alert.message, 420, std::move(close), [content] { return content.frame({.maxWidth = infinity}); }))
        .accessibility({.label = alert.message, .role = Role::group});
}

// The folder's entries, folders first, each by the name shown; hidden ones left out. An
// application's desktop entry is shown by the application's name, as the person knows it. Read
// off the main thread: a folder, and each entry in it, may be slow or large.
struct ListedEntry {
    fs::path path;
    bool isFolder = false;
    std::string title;
};

// One finished read. `folder` records what was read, so the panel can tell whether the listing
// matches the folder it shows.
struct Listing {
    fs::path folder;
    std::vector<ListedEntry> entries;
    std::string problem;  // why it cannot be read, or why it is shown in part
};

// Bounds the entries kept, sorted and turned into rows for one folder.
constexpr std::size_t kListingLimit = 20000;

// Folds only A to Z, independent of the locale. Other bytes keep their value, so a title starting
// with "É" sorts after one starting with "z".
std::string foldedForOrder(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

Listing listFolder(const fs::path& folder) {
    Listing listing{.folder = folder};
    std::error_code error;
    // Both the constructor and increment report through `error` instead of throwing, and a failure
    // ends the loop with the entries found so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        // Checked before adding, and after hidden names are skipped: exactly 20000 visible items
        // give no message, the next one does. The cut comes before the sort, so the items kept are
        // those the file system returned first, not the first by name.
        if (listing.entries.size() == kListingLimit) {
            listing.problem = "This folder holds more than " + std::to_string(kListingLimit) + " items; the first " +
                              std::to_string(kListingLimit) + " found are shown.";
            break;
        }
        // A separate error code, so an entry that cannot be examined, such as a dangling link, is
        // listed as a file and does not end the loop.
        std::error_code ignored;
        ListedEntry entry{it->path(), it->is_directory(ignored), name};
        // The title is already the file name and stays so when the desktop entry cannot be read or
        // names nothing.
        if (!entry.isFolder && it->path().extension() == ".desktop")
            if (std::optional<base::DesktopEntry> app = base::readDesktopEntry(it->path()); app && !app->name.empty())
                entry.title = app->name;
        listing.entries.push_back(std::move(entry));
    }
    // Leaving the loop at the limit keeps `error` clear, so this does not replace the limit
    // message.
    if (error) listing.problem = "Cannot read " + folder.string() + ": " + error.message();
    std::ranges::sort(listing.entries, [](const ListedEntry& a, const ListedEntry& b) {
        if (a.isFolder != b.isFolder) return a.isFolder;
        std::string left = foldedForOrder(a.title), right = foldedForOrder(b.title);
        // Equal folded titles fall back to the file name, which keeps the order the same from one
        // read to the next: "README" comes before "readme".
        return left != right ? left < right : a.path.filename() < b.path.filename();
    });
    return listing;
}

// The read is made outside the coroutine: g++ 12 miscompiles a capturing lambda made inside one.
std::function<Listing()> folderRead(fs::path folder) {
    return [folder = std::move(folder)] { return listFolder(folder); };
}

// Parameters are taken by value so that the coroutine frame owns them while the read runs. The
// result is published as a shared pointer to a const Listing, so a body can hold it without
// copying its entries.
rt::Task<void> readListing(std::function<Listing()> read, State<std::shared_ptr<const Listing>> listed) {
    Listing listing = co_await rt::background(std::move(read));
    listed.set(std::make_shared<const Listing>(std::move(listing)));
}

// `types` holds extensions without the dot, and an empty list allows every file. Only the last
// extension counts, so "a.tar.gz" is matched as "gz", and a file without one is matched as an
// empty text.
bool typeAllowed(const std::vector<std::string>& types, const fs::path& file) {
    if (types.empty()) return true;
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return std::ranges::find(types, extension) != types.end();
}

// An open or save panel. `folder` stays empty until the person moves to another folder, `picked`
// holds full paths, and `name` is the save panel's text field.
struct PanelSheet {
    std::uint64_t id;
    Dialogs::Request request;
    State<std::string> folder;
    State<std::string> name;
    State<std::set<std::string>> picked;
    State<std::shared_ptr<const Listing>> listed;

    View body() const {
        const Appearance& theme = env()[vexoAppearance];
        const auto* open = std::get_if<OpenPanel>(&request);
        // One of the two pointers must be set, as `save` is used below without a test whenever
        // `open` is null. DialogSheet::body takes alerts out before it makes this view.
        const auto* save = std::get_if<SavePanel>(&request);
        std::string start;
        try {
            start = base::homeFolder().string();
        } catch (const std::exception&) {
            // homeFolder may throw; the panel then starts at the root instead of failing to draw.
            start = "/";
        }
        const std::optional<fs::path>& given = open ? open->directory : save->directory;
        if (given) start = given->string();
        // The folder moved to wins, then the directory the request gave, then the home folder.
        const fs::path here = folder.get().empty() ? fs::path(start) : fs::path(folder.get());
        const std::set<std::string> chosen = picked.get();
        // The last listing read stays until the folder shown has its own.
        const std::shared_ptr<const Listing> read = listed.get();
        // After a move, `listed` still holds the previous folder's entries. Without the comparison
        // they would appear as rows under the new path.
        const bool current = read && read->folder == here;
        // A lasting empty listing for the reference below to bind to while the read is under way.
        static const Listing reading;
        const Listing& listing = current ? *read : reading;
        State<std::string> where = folder;
        State<std::set<std::string>> choice = picked;
        State<std::string> typed = name;
        std::vector<View> rows;
        for (const ListedEntry& entry : listing.entries) {
            const bool isFolder = entry.isFolder;
            const std::string path = entry.path.string();
            // An open panel accepts folders and files as the request allows, with the type filter
            // applied to files alone. In a save panel a file is selectable just to lend its name.
            const bool selectable = open ? (isFolder ? open->canChooseDirectories
                                                     : open->canChooseFiles && typeAllowed(open->allowedTypes, entry.path))
                                         : !isFolder;
            const bool isPicked = chosen.count(path) > 0;
            const bool several = open && open->allowsMultipleSelection;
            std::function<void()> pick = [choice, typed, path, several, name = entry.path.filename().string(), saving = save != nullptr] {
                if (saving) {
                    typed.set(name);
                    return;
                }
                std::set<std::string> set = choice.get();
                // erase returns 1 for a path already picked, so a second click unpicks it.
                // Otherwise, with "a" picked, clicking "b" leaves only "b", or both when several
                // are allowed.
                if (!set.erase(path)) {
                    if (!several) set.clear();
                    set.insert(path);
                }
                choice.set(std::move(set));
            };
            std::function<void()> enter = [where, choice, path] {
                where.set(path);
                // Picks are dropped on entering a folder, so the confirmed paths come from the
                // folder on show and not from one out of sight.
                choice.set({});
            };
            // Clicking a folder row enters it, even where folders can be chosen; picking it takes
            // the row's own "Choose" button. Files that cannot be selected keep a row that does
            // nothing.
            rows.push_back(Button(isFolder ? enter : (selectable ? pick : std::function<void()>([] {})),
                                  HStack({.alignment = VAlign::center, .spacing = 8},
                                         {Symbol(isFolder ? "folder" : "doc").foreground(theme.colors.secondaryText),
                                          Text(entry.title)
                                              .foreground(selectable || isFolder ? theme.colors.text : theme.colors.tertiaryText)
                                              .lineLimit(1),
                                          Spacer(),
                                          isFolder && selectable ? Button("Choose", pick).buttonStyle(ButtonStyle::plain())
                                                                       .foreground(theme.colors.accent)
                                                                 : View(),
                                          isPicked ? Symbol("checkmark").foreground(theme.colors.accent) : View()})
                                      .padding(EdgeInsets{4, 8, 4, 8})
                                      .frame({.maxWidth = infinity})
                                      .background(RoundedRectangle(theme.radii.control)
                                                      .fill(isPicked ? vexoOpacity(theme.colors.accent, 0.16) : Color::clear())))
                               .buttonStyle(ButtonStyle::plain())
                               .accessibilityLabel(entry.title)
                               .id(path));
        }
        // At most one of these rows is added. A problem row follows any entries that were read, so
        // a partial listing stays usable, and "empty" is said only after a finished read without a
        // problem.
        if (!current) rows.push_back(Text("Reading\u2026").foreground(theme.colors.tertiaryText).id("reading"));
        else if (!listing.problem.empty()) rows.push_back(Text(listing.problem).foreground(theme.colors.error).id("problem"));
        else if (rows.empty()) rows.push_back(Text("This folder is empty.").foreground(theme.colors.tertiaryText).id("empty"));
        const std::uint64_t dialog = id;
        const std::string prompt = open ? open->prompt : save->prompt;
        // `chosen` and `here` are fixed when the body is drawn, while `typed` is a State read at
        // the press, so it gives the name as it then stands.
        std::function<void()> confirm = [dialog, chosen, here, typed, saving = save != nullptr,
                                         folders = open && open->canChooseDirectories] {
            if (saving) {
                Dialogs::shared().chooseSave(dialog, here / typed.get());
                return;
            }
            // The paths come in the set's sorted order, not in the order of the clicks.
            std::vector<fs::path> paths(chosen.begin(), chosen.end());
            // Confirming without a pick chooses the folder being shown, where folders may be
            // chosen; otherwise the list goes out empty.
            if (paths.empty() && folders) paths.push_back(here);
            Dialogs::shared().choose(dialog, paths);
        };
        const std::string message = open ? open->message : save->message;
        View content = VStack(
            {.alignment = HAlign::leading, .spacing = 10},
            {message.empty() ? View() : Text(message).foreground(theme.colors.secondaryText).id("message"),
             HStack({.alignment = VAlign::center, .spacing = 8},
                    {Button([where, choice, parent = here.parent_path().string()] {
                         where.set(parent);
                         // Cleared for the same reason as when entering a folder: the picks belong
                         // to the folder being left.
                         choice.set({});
                     },
                            Symbol("arrow.up").frame({.width = 24, .height = 24}))
                         .buttonStyle(ButtonStyle::plain())
                         .help("Enclosing Folder")
                         .accessibilityLabel("Enclosing Folder")
                         .disabled(here == here.root_path()),
                     Text(here.string()).font(theme.type.mono.font()).foreground(theme.colors.text).lineLimit(1)
                         .truncationMode(TruncationMode::head)}),
             ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows)).frame({.maxWidth = infinity}))
                 .frame({.maxWidth = infinity, .minHeight = 260, .maxHeight = 360})
                 .background(RoundedRectangle(theme.radii.control).fill(theme.colors.contentBackground)),
             save ? TextField("Name", typed.binding()).onSubmit(confirm).frame({.maxWidth = infinity}) : View(),
             HStack({.spacing = 8},
                    {Spacer(), sheetButton("Cancel", false, [dialog] { Dialogs::shared().cancel(dialog); })
                                   .keyboardShortcut(KeyboardShortcut::cancelAction()),
                     sheetButton(prompt, true, confirm)})});
        // The request's own title wins for an open panel. Without one, a panel that takes folders
        // but no files is "Choose a Folder", and any other open panel is "Open".
        std::string title = "Save";
        if (open && !open->title.empty()) title = open->title;
        else if (open) title = open->canChooseDirectories && !open->canChooseFiles ? "Choose a Folder" : "Open";
        // The sheet is named by its title, as the modal names it.
        return View(VEXOModal(title,
                              560, [dialog] { Dialogs::shared().cancel(dialog); }, [content] { return content.frame({.maxWidth = infinity}); }))
            .task(here.string(), [here, listed = listed] { return readListing(folderRead(here), listed); });
    }
};

}  // namespace

// Draws nothing while no dialog is pending. The dialog's id is also the view's identity, so a
// panel that follows another starts with its own folder, picks and name rather than those left by
// the one before.
ui::View DialogSheet::body() const {
    std::optional<Dialogs::Pending> shown = Dialogs::shared().front();
    if (!shown) return View();
    if (const auto* alert = std::get_if<Alert>(&shown->request))
        return alertSheet(shown->id, *alert).id(static_cast<std::int64_t>(shown->id));
    return View(PanelSheet{shown->id, shown->request}).id(static_cast<std::int64_t>(shown->id));
}

}  // namespace vexo::host
