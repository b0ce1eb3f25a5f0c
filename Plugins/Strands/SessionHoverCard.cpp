// The session tab hover card: its status rule, its relative date and its view.

#include "SessionHoverCard.h"

#include "ThreadsModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginView.h"

#include "Base/DateText.h"

#include "UI/Truncation.h"
#include "UI/Views.h"

namespace vexo::strands {

using namespace ui;

// Builds the hover card of a session tab and registers it with the host. The registered callback
// finds the thread a tab shows and makes a view whose body reads the thread and the host's session
// info from the model each time it is built. The status rule puts the thread's live record before
// the host's session, and an ended session counts as no activity. Rows whose data is missing are
// left out, so a thread the model does not know still gets a title and a status.
std::optional<Activity> SessionHoverCard::status(const std::optional<ThreadRecord::Live>& live,
                                                 const std::optional<SessionInfo>& info) {
    if (live) return live->activity;
    if (!info || info->activity.state() == SessionActivity::State::ended) return std::nullopt;
    return activityFromSession(info->activity);
}

std::string SessionHoverCard::relative(Date date, Date now) { return base::relativeDate(date, now); }

ui::View SessionHoverCard::body() const {
    const AppearanceColors& colors = env()[vexoAppearance].colors;
    // Both lookups read the model's observable values inside the body, which is what lets a
    // visible card follow their changes.
    std::optional<ThreadRecord> thread = model->observedThread(id);
    const auto& infos = model->sessionInfos().get();
    auto found = infos.find(id);
    std::optional<SessionInfo> info = found == infos.end() ? std::nullopt : std::optional(found->second);
    std::optional<Activity> activity = status(thread ? thread->live : std::nullopt, info);

    // This grey stays when there is no activity, matching the "Not running" text below.
    Color dot = colors.secondaryText.opacity(0.5);
    if (activity) {
        switch (*activity) {
        case Activity::working: dot = colors.warning; break;
        case Activity::waiting: dot = colors.accent; break;
        case Activity::idle: dot = colors.success; break;
        }
    }
    std::vector<View> status{Circle().fill(dot).frame({.width = 6, .height = 6}),
                             Text(activity ? std::string(title(*activity)) : "Not running")};
    if (thread && thread->live && thread->live->name) {
        status.push_back(Text("\u00b7").foreground(colors.tertiaryText));
        status.push_back(Text(*thread->live->name));
    }

    std::vector<View> rows{
        Text(tabTitle).font(Font::system(13, FontWeight::semibold)).lineLimit(2).fixedSize(false, true),
        HStack({.alignment = VAlign::center, .spacing = 6}, std::move(status))
            .font(Font::system(11))
            .foreground(colors.secondaryText),
    };
    // The thread's own folder wins over the one in the host's session info; with neither, the row
    // is left out.
    std::optional<std::string> folder = thread && thread->folder ? thread->folder : info ? info->folder : std::nullopt;
    if (folder) {
        // Cutting at the head keeps the end of a long path visible, which tells folders apart
        // best.
        rows.push_back(HStack({.alignment = VAlign::center, .spacing = 4},
                              {Symbol("folder"), Text(ThreadsModel::tilde(*folder)).lineLimit(1).truncationMode(TruncationMode::head)})
                           .font(Font::system(11))
                           .foreground(colors.secondaryText));
    }
    // The divider belongs to the preview, so both appear or neither does.
    if (thread && !thread->preview.empty()) {
        rows.push_back(Rectangle().fill(colors.divider).frame({.height = 1}).opacity(0.5));
        rows.push_back(Text(thread->preview)
                           .font(Font::system(11.5))
                           .foreground(colors.text.opacity(0.85))
                           .lineLimit(4)
                           .fixedSize(false, true));
    }
    if (thread) {
        // The age is worked out when the body is built, against the main loop's wall clock.
        rows.push_back(Text(relative(thread->lastActivity, MainThread::loop().clock().wallNow()))
                           .font(Font::system(10.5))
                           .foreground(colors.tertiaryText));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 8}, std::move(rows))
        .foreground(colors.text)
        .padding(12)
        .frame({.width = 300, .alignment = Alignment::leading()});
}

void ThreadsModel::registerSessionRefs(PluginScope& scope) {
    std::weak_ptr<ThreadsModel> weak = weak_from_this();
    // The callback holds the model weakly, so registering it does not prolong the model's life. No
    // value means no card, as for a tab whose state names no thread.
    scope.tabHoverCard("session", 0, [weak](const TabInfo& tab) -> std::optional<PluginView> {
        std::shared_ptr<ThreadsModel> model = weak.lock();
        if (!model) return std::nullopt;
        std::optional<std::string> id = model->thread(tab);
        if (!id) return std::nullopt;
        // The view, by contrast, holds the model strongly, so the model lives at least as long as
        // the card.
        return PluginView([model, id = *id, title = tab.title] { return ui::View(SessionHoverCard{model, id, title}); });
    });
}

}  // namespace vexo::strands
