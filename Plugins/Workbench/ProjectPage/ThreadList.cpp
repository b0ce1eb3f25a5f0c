// Thread rows and their list: status mark, title, detail line, and opening the thread.

#include "ProjectPage/ThreadList.h"

#include "ProjectPage/PageControls.h"
#include "ProjectsModel.h"

#include "Kit/AppearanceCenter.h"

#include "Base/BidiControls.h"
#include "UI/Controls.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <cctype>

namespace vexo::workbench {

using namespace ui;

namespace {

// Each word's first letter in upper case, the others in lower case.
std::string capitalised(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& ch : out) {
        // The character functions are undefined for negative values, which the bytes of non-ASCII
        // text have where char is signed, hence the cast.
        auto byte = static_cast<unsigned char>(ch);
        if (std::isspace(byte)) {
            start = true;
            continue;
        }
        // Whitespace alone starts a new word: "codex cli" becomes "Codex Cli", but "my-agent"
        // becomes "My-agent".
        ch = static_cast<char>(start ? std::toupper(byte) : std::tolower(byte));
        start = false;
    }
    return out;
}

}  // namespace

std::string ThreadRow::detail(const std::optional<SessionActivity>& activity) const {
    std::vector<std::string> parts;
    if (activity && activity->state() == SessionActivity::State::blocked) parts.push_back("Waiting for you");
    if (activity && activity->state() == SessionActivity::State::working) parts.push_back("Working");
    std::optional<std::string> page = model->page.get();
    // The added slash keeps out folders that merely share the prefix. With the page at
    // "/code/app", a thread in "/code/app/ui/forms" adds "ui/forms", while one in "/code/app2" or
    // in "/code/app" itself adds nothing.
    if (thread.folder && page && *thread.folder != *page && thread.folder->starts_with(*page + "/"))
        parts.push_back(thread.folder->substr(page->size() + 1));
    if (thread.agent != "claude") parts.push_back(capitalised(thread.agent));
    std::string text;
    // The separator is left out while the text is still empty, so it stands only between parts, as
    // in "Working · ui/forms · Codex". Without parts the line is empty.
    for (const std::string& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    return text;
}

View ThreadRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    std::optional<SessionActivity> activity = model->activity(thread);
    View mark;
    if (activity && activity->state() == SessionActivity::State::blocked)
        mark = Circle().fill(a.colors.accent).frame({.width = 8, .height = 8});
    else if (activity && activity->state() == SessionActivity::State::working)
        mark = ProgressView(ControlSize::mini);
    else
        mark = Symbol("bubble.left").font(Font::system(12)).foreground(a.colors.secondaryText);
    // Direction controls in a title could reorder the characters shown in the row, so they are
    // dropped for display; opening the thread still passes the title unchanged.
    View text = VStack({.alignment = HAlign::leading, .spacing = 2},
                       {Text(base::withoutBidiControls(thread.title)).font(Font::system(13.5)).foreground(a.colors.text).lineLimit(1),
                        Text(detail(activity)).font(Font::system(11.5)).foreground(a.colors.tertiaryText).lineLimit(1)});
    // The closure holds its own copies of the model pointer and the thread, so it does not depend
    // on this row value still existing when the click comes.
    auto open = [model = model, thread = thread] { model->open(thread); };
    return listRow(std::move(mark), std::move(text), hover.get(), [hover = hover](bool inside) { hover.set(inside); },
                   std::move(open), "Open this thread");
}

View ThreadList::body() const {
    std::vector<View> rows;
    // Rows are identified by thread id rather than by position, so a row stays tied to its thread
    // when the order of the list changes.
    for (std::size_t i = 0; i < threads.size() && i < limit; ++i)
        rows.push_back(View(ThreadRow(model, threads[i])).id(threads[i].id));
    return CardGroup(dividedRows(std::move(rows)));
}

}  // namespace vexo::workbench
