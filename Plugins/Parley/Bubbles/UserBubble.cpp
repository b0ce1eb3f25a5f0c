// Drawing user and pending bubbles and their copy button.

#include "Bubbles/UserBubble.h"

#include "Chat/Chat.h"
#include "Look/ThreadLook.h"
#include "Pictures/PictureGrid.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "Base/FileIO.h"
#include "Runtime/Background.h"
#include "Runtime/Task.h"

#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <chrono>
#include <limits>

namespace vexo::parley {

using namespace ui;

namespace {

// Holds the pictures' state by its shared value, never the bubble: the bubble may be gone by the
// time the files are read, and then the task is cancelled with it.
rt::Task<void> loadPictures(std::vector<std::string> files, State<std::vector<transcripts::Picture>> pictures) {
    // Without files the state isn't touched and no background work starts.
    if (files.empty()) co_return;
    // Owns its copy of the paths, since it runs off the main thread and may use nothing that
    // belongs to the view.
    auto read = [files] {
        std::vector<transcripts::Picture> loaded;
        for (const std::string& file : files) {
            try {
                // The file's bytes become the picture directly. The order of the files is kept,
                // but a skipped file shifts the later ones, so an index here doesn't match one in
                // `files`.
                loaded.emplace_back(base::readFile(file));
            } catch (const base::FileError&) {
                // A file that cannot be read is left out.
            }
        }
        return loaded;
    };
    std::vector<transcripts::Picture> loaded = co_await rt::background(std::move(read));
    // Set once with the whole list, so the grid goes from empty to complete rather than filling
    // picture by picture.
    pictures.set(std::move(loaded));
}

}  // namespace

void flashCopied(State<bool> copied) {
    // The timer below captures the state by value, so the reset doesn't need the bubble that
    // started it.
    copied.set(true);
    // Each copy schedules its own reset; an earlier one is not cancelled.
    MainThread::loop().after(std::chrono::milliseconds(1200), [copied] { copied.set(false); });
}

View UserBubble::body() const {
    const Appearance& a = env()[vexoAppearance];
    const ThreadAppearance& t = a.thread;
    const bool isCopied = copied.get();

    // The row is built from the leading side: spacer, then the copy button if shown, then the
    // column. The spacer pushes the rest to the trailing edge.
    std::vector<View> row{Spacer(80)};
    // `isCopied` keeps the button in place after the pointer has left, so its checkmark stays
    // visible until the reset.
    if (hover.get() || isCopied) {
        State<bool> copiedState = copied;
        const std::string copiedText = text;
        row.push_back(Button(
                          [copiedState, copiedText] {
                              ChatStore::copy(copiedText);
                              flashCopied(copiedState);
                          },
                          Symbol(isCopied ? "checkmark" : "doc.on.doc").font(Font::system(11)).frame({.width = 16}))
                          .buttonStyle(ButtonStyle::plain())
                          .foreground(a.colors.tertiaryText)
                          .help(isCopied ? "Copied" : "Copy")
                          .accessibilityLabel(isCopied ? "Copied" : "Copy message")
                          .padding(Edges::bottom, 8));
    }
    std::vector<View> column;
    // Each part of the column is optional: a message with only pictures gets no empty text bubble,
    // and one with only text no grid.
    if (!images.empty()) column.push_back(PictureGrid{images});
    if (!text.empty()) {
        // One radius for every corner: the layer's shapes have no separate corner radii yet.
        column.push_back(StyledText({TextRun{.text = text}}, t.bodyLineSpacing)
                             .font(ThreadLook::threadBody(a))
                             .foreground(a.colors.text)
                             .textSelection(true)
                             .fixedSize(false, true)
                             .padding(EdgeInsets{.top = t.bubblePaddingV, .leading = t.bubblePaddingH,
                                                 .bottom = t.bubblePaddingV, .trailing = t.bubblePaddingH})
                             .background(RoundedRectangle(t.bubbleRadius).fill(ThreadLook::bubbleFill(a))));
    }
    if (note) column.push_back(Text(*note).font(Font::system(a.type.small.size)).foreground(a.colors.tertiaryText));
    row.push_back(VStack({.alignment = HAlign::trailing, .spacing = 4}, std::move(column)));

    // The padding is the difference between the two spacings, so it is negative when joined
    // bubbles sit closer than ordinary rows: a group spacing of 4 with a row spacing of 10 gives
    // -6. Without a group spacing, or with nothing joined above, it is 0.
    const double top = t.bubbleGroupSpacing && join.above ? *t.bubbleGroupSpacing - t.rowSpacing : 0;
    State<bool> hoverState = hover;
    return HStack({.alignment = VAlign::bottom, .spacing = 6}, std::move(row))
        .onHover([hoverState](bool inside) { hoverState.set(inside); })
        .padding(Edges::top, top);
}

// The order of the tests decides which line shows when several flags are set. Failure comes first,
// then a hold, because a held message is also undelivered and would otherwise read "Sending…".
// `queued` counts only once the message is delivered.
std::optional<std::string> PendingBubble::note(const Pending& pending) {
    if (pending.failed) return "Not sent";
    if (pending.held) return "Sends after you answer the question below";
    if (!pending.delivered) return "Sending…";
    if (pending.queued) return "Queued";
    return std::nullopt;
}

// Reuses `UserBubble` for the message itself and adds what only a pending one needs: the status
// line, dimming and the two actions after a failure, and the task that fills `pictures`. Until
// that task finishes, the bubble draws with whatever the state holds.
View PendingBubble::body() const {
    const Appearance& a = env()[vexoAppearance];
    const bool failed = pending.failed.has_value();
    std::vector<View> column{
        View(UserBubble{.text = pending.shownText(), .images = pictures.get(), .note = note(pending), .join = join})
            .opacity(failed ? 0.6 : 1)};
    if (failed) {
        const std::shared_ptr<Chat> target = chat;
        // The actions carry the id rather than the message, so the chat looks up its current
        // record when one is pressed.
        const base::Uuid id = pending.id;
        const Font font = Font::system(a.type.small.size);
        column.push_back(HStack({.alignment = VAlign::center, .spacing = 10},
                                {
                                    Button([target, id] { target->retry(id); }, Text("Retry")),
                                    Button([target, id] { target->discard(id); }, Text("Discard")),
                                })
                             .buttonStyle(ButtonStyle::plain())
                             .foreground(a.colors.accent)
                             .font(font));
    }
    // Shares its value with `pictures`, so what the task loads reaches the bubble drawn above.
    const State<std::vector<transcripts::Picture>> shown = pictures;
    std::vector<std::string> files = pending.imageFiles();
    return VStack({.alignment = HAlign::trailing, .spacing = 4}, std::move(column))
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::trailing()})
        .task(pending.id.toString(), [files = std::move(files), shown] { return loadPictures(files, shown); });
}

}  // namespace vexo::parley
