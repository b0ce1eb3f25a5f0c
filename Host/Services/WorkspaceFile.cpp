// The workspace file: stages, panes and tabs with their states and captured view states.

#include "Host/Workspace.h"

#include "Storage/StoredBytes.h"

#include <set>

namespace vexo::host {

namespace {

// Turns the workspace's tree into JSON and back. toJSON writes the stored states as they stand, so
// live contexts must be read into the tabs beforehand; load runs at start, before any tab is
// bound. Focus and selection are saved as ids rather than indexes, so they survive entries being
// skipped. Loading repairs what it can, to keep ids unique and give each stage a pane.
std::optional<UUID> readID(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? UUID::fromString(*text) : std::nullopt;
}

const std::string* readText(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value ? value->asString() : nullptr;
}

// The words must match those readSplit accepts. Any other text, or none, reads back as
// PaneSplit::none.
std::string_view splitText(PaneSplit split) {
    switch (split) {
    case PaneSplit::right: return "right";
    case PaneSplit::down: return "down";
    case PaneSplit::none: break;
    }
    return "none";
}

PaneSplit readSplit(const base::Json& pane) {
    const std::string* text = readText(pane, "split");
    if (text && *text == "right") return PaneSplit::right;
    if (text && *text == "down") return PaneSplit::down;
    return PaneSplit::none;
}

}  // namespace

// Optional parts are left out rather than written as null, so a tab without state has no "state"
// key and loads without one.
base::Json Workspace::toJSON() const {
    base::JsonArray stages;
    for (const Stage& stage : stages_) {
        base::JsonArray panes;
        for (const Pane& pane : stage.panes) {
            base::JsonArray tabs;
            for (const Tab& tab : pane.tabs) {
                base::Json json = base::Json::object({
                    {"id", tab.info.id.toString()},
                    {"type", tab.info.type},
                    {"title", tab.info.title},
                });
                if (tab.state) json.asObject()->push_back({"state", storedBytes(*tab.state)});
                if (tab.viewState) {
                    base::JsonObject parts;
                    // View state is a set of named byte parts, each encoded on its own, so one
                    // that cannot be read back does not cost the others.
                    for (const auto& [key, bytes] : *tab.viewState) parts.push_back({key, storedBytes(bytes)});
                    json.asObject()->push_back({"viewState", base::Json(std::move(parts))});
                }
                tabs.push_back(std::move(json));
            }
            base::Json json = base::Json::object({{"id", pane.id.toString()}, {"split", splitText(pane.split)}});
            if (pane.selected) json.asObject()->push_back({"selected", pane.selected->toString()});
            json.asObject()->push_back({"tabs", base::Json(std::move(tabs))});
            panes.push_back(std::move(json));
        }
        base::Json json = base::Json::object({{"id", stage.id.toString()}});
        if (stage.session) json.asObject()->push_back({"session", stage.session->rawValue});
        json.asObject()->push_back({"focusedPane", stage.focusedPane.toString()});
        json.asObject()->push_back({"panes", base::Json(std::move(panes))});
        stages.push_back(std::move(json));
    }
    return base::Json::object({
        {"focusedStage", stages_[focusedStage_].id.toString()},
        {"stages", base::Json(std::move(stages))},
    });
}

// Reads what it can: entries without a usable id or type are skipped, and the rest is made whole
// (every stage gets a pane, every focus and selection points at something that exists).
void Workspace::load(const base::Json& json) {
    // Holds the ids of stages, panes and tabs together, so an id is unique across all three kinds.
    std::set<UUID> seen;
    auto fresh = [&](std::optional<UUID> id) {
        // A stage or pane with a missing or repeated id is kept under a new one, so its tabs are
        // not lost.
        if (!id || seen.contains(*id)) id = UUID::random();
        seen.insert(*id);
        return *id;
    };
    const base::Json* stages = json.find("stages");
    // Leaves stages_ empty, which start answers with a default stage.
    if (!stages || !stages->asArray()) return;
    for (const base::Json& stageJSON : *stages->asArray()) {
        if (!stageJSON.asObject()) continue;
        Stage stage;
        stage.id = fresh(readID(stageJSON, "id"));
        if (const std::string* session = readText(stageJSON, "session")) stage.session = SessionID(*session);
        const base::Json* panes = stageJSON.find("panes");
        // A missing or non-array "panes" gives an empty list. Both branches yield a temporary,
        // which the loop keeps alive while it runs.
        for (const base::Json& paneJSON : panes && panes->asArray() ? *panes->asArray() : base::JsonArray{}) {
            if (!paneJSON.asObject()) continue;
            Pane pane{fresh(readID(paneJSON, "id")), readSplit(paneJSON)};
            const base::Json* tabs = paneJSON.find("tabs");
            for (const base::Json& tabJSON : tabs && tabs->asArray() ? *tabs->asArray() : base::JsonArray{}) {
                std::optional<UUID> id = readID(tabJSON, "id");
                const std::string* type = readText(tabJSON, "type");
                // Unlike a stage or pane, a tab with a repeated id is dropped: the first one read
                // wins.
                if (!id || seen.contains(*id) || !type) continue;
                seen.insert(*id);
                const std::string* title = readText(tabJSON, "title");
                Tab tab{TabInfo{*id, *type, title ? *title : *type}};
                if (const base::Json* state = tabJSON.find("state")) tab.state = bytesFromStored(*state);
                if (const base::Json* parts = tabJSON.find("viewState"); parts && parts->asObject()) {
                    TabContext::ViewState viewState;
                    // Parts that do not decode are skipped, and if none remain the tab has no view
                    // state at all.
                    for (const base::JsonMember& part : *parts->asObject())
                        if (auto bytes = bytesFromStored(part.value)) viewState.emplace(part.key, std::move(*bytes));
                    if (!viewState.empty()) tab.viewState = std::move(viewState);
                }
                pane.tabs.push_back(std::move(tab));
            }
            std::optional<UUID> selected = readID(paneJSON, "selected");
            // The saved selection counts if it names a tab that was kept in this pane.
            for (const Tab& tab : pane.tabs)
                if (tab.info.id == selected) pane.selected = selected;
            // A pane saved without a selection, as newWorkspace leaves it, comes back showing its
            // first tab.
            if (!pane.selected && !pane.tabs.empty()) pane.selected = pane.tabs.front().info.id;
            stage.panes.push_back(std::move(pane));
        }
        if (stage.panes.empty()) stage.panes.push_back(Pane{fresh(std::nullopt)});
        std::optional<UUID> focusedPane = readID(stageJSON, "focusedPane");
        // The first pane is the default; the saved id replaces it when it names a pane of this
        // stage.
        stage.focusedPane = stage.panes.front().id;
        for (const Pane& pane : stage.panes)
            if (pane.id == focusedPane) stage.focusedPane = pane.id;
        stages_.push_back(std::move(stage));
    }
    std::optional<UUID> focusedStage = readID(json, "focusedStage");
    // When no stage matches the saved id, focusedStage_ keeps the value it had.
    for (std::size_t s = 0; s < stages_.size(); ++s)
        if (stages_[s].id == focusedStage) focusedStage_ = s;
}

}  // namespace vexo::host
