#pragma once

// Everything a plug-in adds to the host is one `Contribution`: a tagged union of 21 payload
// records, in a fixed order that `ContributionKind` mirrors. Plug-ins build them through the
// registrars of PluginScope, which qualify the id ("plugin.local") and pass the contribution to
// PluginHost::registerContribution. Payloads are values; every closure in them runs on the main
// thread except AgentProvider::reply and ::activity, which the host may call from any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/JSONValue.h"
#include "Kit/KeyBinding.h"
#include "Kit/Launch.h"
#include "Kit/MCP.h"
#include "Kit/Pages.h"
#include "Kit/PluginView.h"
#include "Kit/Search.h"
#include "Kit/Sessions.h"
#include "Kit/SidebarSection.h"
#include "Kit/TabInfo.h"
#include "Kit/Timeline.h"
#include "Kit/URL.h"
#include "Kit/ViewPoint.h"

#include "Runtime/Task.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vexo {

// The kinds of contribution, in the order of the union's cases; raw texts are the case names in
// the plural ("commands" ... "timelineProviders").
enum class ContributionKind {
    commands,
    toolbarItems,
    statusItems,
    sidebarPanels,
    tabTypes,
    tabDecorations,
    viewWraps,
    viewReplacements,
    styles,
    openers,
    agentProviders,
    settingsPanes,
    urlRoutes,
    documentTypes,
    mcpTools,
    launchContributors,
    pages,
    tabHoverCards,
    appearanceAdjustments,
    searchProviders,
    timelineProviders,
};

inline constexpr std::array<ContributionKind, 21> allContributionKinds{
    ContributionKind::commands,         ContributionKind::toolbarItems,      ContributionKind::statusItems,
    ContributionKind::sidebarPanels,    ContributionKind::tabTypes,          ContributionKind::tabDecorations,
    ContributionKind::viewWraps,        ContributionKind::viewReplacements,  ContributionKind::styles,
    ContributionKind::openers,          ContributionKind::agentProviders,    ContributionKind::settingsPanes,
    ContributionKind::urlRoutes,        ContributionKind::documentTypes,     ContributionKind::mcpTools,
    ContributionKind::launchContributors, ContributionKind::pages,          ContributionKind::tabHoverCards,
    ContributionKind::appearanceAdjustments, ContributionKind::searchProviders, ContributionKind::timelineProviders,
};

VEXO_EXPORT std::string_view toString(ContributionKind kind);
template <>
VEXO_EXPORT std::optional<ContributionKind> fromString<ContributionKind>(std::string_view text);
VEXO_EXPORT base::Json toJSON(ContributionKind kind);
VEXO_EXPORT void fromJSON(const base::Json& json, ContributionKind& out);

struct VEXO_EXPORT Contribution {
    // A view built for one tab from its context.
    using TabView = std::function<PluginView(std::shared_ptr<TabContext>)>;
    // A chrome view built for a view point.
    using PointView = std::function<PluginView(const ViewPointContext&)>;

    // A menu or keyboard command.
    struct Command {
        std::string id;
        std::string title;
        std::optional<KeyBinding> key;
        std::optional<MenuLocation> menu;
        std::function<bool()> isEnabled;  // empty: always enabled
        std::function<void()> run;
    };

    // An item of the window toolbar.
    struct ToolbarItem {
        std::string id;
        std::string label;  // accessibility and overflow text
        std::int64_t order = 0;
        PluginView view;
        ToolbarPlacement placement = ToolbarPlacement::trailing;
    };

    // An item of the status bar.
    struct StatusItem {
        std::string id;
        std::int64_t order = 0;
        StatusAlignment alignment = StatusAlignment::leading;
        PluginView view;
    };

    // A panel of a window sidebar; `section` is set for a section of the right sidebar.
    struct SidebarPanel {
        std::string id;
        SidebarSide side = SidebarSide::left;
        std::string title;
        std::string symbol;
        std::int64_t order = 0;
        PluginView view;
        std::optional<SidebarSection> section;
    };

    // A kind of tab the host can open; `id` is what tab states and openTab name ("chat.chat").
    struct TabType {
        std::string id;
        std::string title;
        std::string symbol;
        bool showsInNewTab = false;
        bool showsThreads = false;
        TabView view;
    };

    // Extra view on a tab's strip entry, or none for that tab.
    struct TabDecoration {
        std::string id;
        std::int64_t order = 0;
        std::function<std::optional<PluginView>(const TabInfo&)> decorate;
    };

    // Wraps the host's view at a view point.
    struct ViewWrap {
        std::string id;
        ViewPoint point;
        std::int64_t order = 0;
        std::function<PluginView(PluginView wrapped, const ViewPointContext&)> wrap;
    };

    // Replaces the host's view at a view point.
    struct ViewReplacement {
        std::string id;
        ViewPoint point;
        std::int64_t priority = 0;
        PointView view;
    };

    // A selectable look of the whole application, with chrome views it puts in place of the host's.
    struct Style {
        std::string id;
        std::string title;
        std::function<Appearance()> appearance;
        std::map<ViewPoint, PointView> chrome;
    };

    // Turns a URL into a tab, or declines it.
    struct Opener {
        std::string id;
        std::string title;
        std::int64_t priority = 0;
        std::function<std::optional<OpenedTab>(const URL&)> tab;
    };

    // A kind of coding agent the host can run. `name` is the unqualified provider id that sessions
    // and launch requests carry. `reply` and `activity` may be empty, may run on any thread, and
    // read the last reply and the activity of the thread with that session id.
    struct AgentProvider {
        std::string id;
        std::string name;
        std::string title;
        std::function<AgentProgram(const AgentRequest&)> command;
        std::function<rt::Task<std::optional<std::string>>(SessionID, std::string)> reply;
        std::function<rt::Task<std::optional<SessionActivity>>(SessionID, std::string)> activity;
        std::optional<AgentThreads> threads;
        // A reason the agent cannot be used now; nothing means available. Empty: always available.
        std::function<std::optional<std::string>()> unavailable;
    };

    // A pane of the settings window.
    struct SettingsPane {
        std::string id;
        std::optional<std::string> title;
        std::int64_t order = 0;
        std::function<ui::View()> view;
    };

    // Handles URLs of the application's own scheme routed to this plug-in.
    struct URLRoute {
        std::string id;
        std::function<void(const URL&)> open;
    };

    // Files the plug-in can open; extensions without the dot.
    struct DocumentType {
        std::string id;
        std::vector<std::string> extensions;
        std::function<void(const std::vector<URL>&)> open;
    };

    // An MCP tool. `id` is qualified, `name` is the tool name agents see ("list_threads"); `run`
    // gives the result text or throws (MCPToolError's text goes back to the agent).
    struct MCPTool {
        std::string id;
        std::string name;
        std::string description;
        JSONValue schema;
        std::function<rt::Task<std::string>(std::shared_ptr<MCPCall>)> run;
    };

    // Adds to every agent launch.
    struct LaunchContributor {
        std::string id;
        std::int64_t order = 0;
        std::function<std::optional<LaunchAdditions>(const LaunchInfo&)> contribute;
    };

    // A page of the page rail; `id` is what PagesAccess::show names. `route` is told the page's
    // current route (nothing when shown without one).
    struct Page {
        std::string id;
        std::string title;
        std::string symbol;
        std::int64_t order = 0;
        PluginView view;
        PagePlacement placement = PagePlacement::rail;
        std::optional<PluginView> sidebar;
        std::function<void(const std::optional<std::string>&)> route;
    };

    // The card shown while the pointer rests on a tab, or none for that tab.
    struct TabHoverCard {
        std::string id;
        std::int64_t order = 0;
        std::function<std::optional<PluginView>(const TabInfo&)> card;
    };

    // A change applied on top of the current style, in `order`.
    struct AppearanceAdjustment {
        std::string id;
        std::int64_t order = 0;
        std::function<void(Appearance&)> adjust;
    };

    // Results for the host's search.
    struct SearchProvider {
        std::string id;
        std::string title;
        std::int64_t order = 0;
        std::function<rt::Task<std::vector<SearchResult>>(std::string query)> search;
    };

    // Entries for the host's timeline since a date.
    struct TimelineProvider {
        std::string id;
        std::function<rt::Task<std::vector<TimelineEntry>>(Date since)> entries;
    };

    using Payload = std::variant<Command, ToolbarItem, StatusItem, SidebarPanel, TabType, TabDecoration, ViewWrap,
                                 ViewReplacement, Style, Opener, AgentProvider, SettingsPane, URLRoute, DocumentType,
                                 MCPTool, LaunchContributor, Page, TabHoverCard, AppearanceAdjustment, SearchProvider,
                                 TimelineProvider>;

    Payload payload;

    template <class P>
        requires std::is_constructible_v<Payload, P&&> && (!std::is_same_v<std::remove_cvref_t<P>, Contribution>)
    Contribution(P&& payload) : payload(std::forward<P>(payload)) {}

    // The payload's id, whatever the case.
    const std::string& id() const;
    // The kind at the same position as the case.
    ContributionKind kind() const { return static_cast<ContributionKind>(payload.index()); }

    // The payload when it is of that case.
    template <class P>
    const P* as() const {
        return std::get_if<P>(&payload);
    }
};

}  // namespace vexo
