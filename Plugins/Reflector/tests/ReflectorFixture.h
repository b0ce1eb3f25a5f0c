#pragma once

// The window mirror plug-in in a test: the fake host on a manual-clock main loop, the plug-in
// activated on the scripted window services, window tabs built the way the host builds them (each
// with a scope of its own, its saves and titles recorded), and a calling session's stage for the
// window tools.

#include "MirrorTab/MirrorTab.h"
#include "Reflector.h"
#include "ScriptedMirrors.h"

#include "Kit/MCP.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Testing/FakeHost.h"
#include "Testing/GitRuns.h"

#include "Base/JsonParser.h"
#include "UI/Services/Dialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace reflector::testing {

using vexo::testing::FakeHost;

struct BuiltTab {
    vexo::TabInfo info;
    std::shared_ptr<vexo::PluginScope> scope;
    std::shared_ptr<vexo::TabContext> context;
    std::shared_ptr<vexo::NativeView> view;
    std::vector<std::optional<vexo::Data>> saves;
    std::vector<std::string> titles;
};

// A workspace whose revealTab builds a tab's view when it was not built yet, as the host does.
class BuildingWorkspace : public vexo::testing::FakeWorkspace {
public:
    std::function<void(const vexo::UUID&)> build;
    bool revealTab(const vexo::UUID& id) override {
        bool known = FakeWorkspace::revealTab(id);
        if (build) build(id);
        return known;
    }
    using FakeWorkspace::revealTab;
};

class ReflectorWorld : public ::testing::Test {
protected:
    ReflectorWorld() {
        host->fakeWorkspace = workspace;
        scope = host->makeScope("mirror");
        plugin = std::make_shared<Reflector>(mirrors);
        plugin->activate(scope);
    }
    ~ReflectorWorld() override {
        vexo::ui::Dialogs::shared().withdrawAllForTesting();
        scope->dispose();
        loop().runUntilIdle();
    }

    vexo::rt::MainLoop& loop() { return tasks.fixture.loop; }
    void tick() { loop().advance(std::chrono::seconds(1)); }

    // Builds the tab's view through the registered tab type, as the host does when it shows a tab.
    std::shared_ptr<BuiltTab> build(const std::optional<vexo::Data>& state, vexo::UUID id = vexo::UUID::random()) {
        auto tab = std::make_shared<BuiltTab>();
        tab->info = vexo::TabInfo{id, "mirror.window", "Window"};
        tab->scope = scope->child("tab-" + id.toLowercaseString());
        std::weak_ptr<BuiltTab> weak = tab;
        tab->context = vexo::TabContext::make(
            tab->info, tab->scope, state,
            [weak](const std::optional<vexo::Data>& saved) {
                if (auto built = weak.lock()) built->saves.push_back(saved);
            },
            [weak](const std::string& title) {
                if (auto built = weak.lock()) built->titles.push_back(title);
            });
        const FakeHost::Registration* type = host->registration("mirror.window");
        const auto& payload = std::get<vexo::Contribution::TabType>(type->contribution.payload);
        tab->view = payload.view(tab->context).makeNSView(vexo::PluginView::Sizing::fill);
        tab->view->setFrame({{0, 0}, {1000, 700}});
        tabs[id] = tab;
        return tab;
    }
    std::shared_ptr<BuiltTab> build(const MirrorState& state) { return build(state.encoded()); }
    std::shared_ptr<MirrorTab> controller(const BuiltTab& tab) const {
        auto found = plugin->tabs().find(tab.info.id);
        return found == plugin->tabs().end() ? nullptr : found->second;
    }
    // The host closes a tab: its scope is disposed.
    void close(BuiltTab& tab) {
        tab.scope->dispose();
        loop().runUntilIdle();
    }

    // A tool call from session "s1", with the stage below unless `withStage` is false.
    std::shared_ptr<vexo::MCPCall> call(const std::string& json, bool withStage = true) {
        vexo::JSONValue value = vexo::decodeValue<vexo::JSONValue>(vexo::base::parseJson(json));
        std::map<std::string, vexo::JSONValue> arguments(value.asObject()->begin(), value.asObject()->end());
        std::optional<vexo::MCPStage> handle;
        if (withStage)
            handle = vexo::MCPStage{
                [this] { return stage; },
                [this](const std::string& type, const std::optional<std::string>& title,
                       const std::optional<vexo::Data>& state) -> std::optional<vexo::UUID> {
                    vexo::UUID id = vexo::UUID::random();
                    stage.push_back({vexo::TabInfo{id, type, title.value_or("")}, state});
                    stageLog.push_back("open " + title.value_or(""));
                    return id;
                },
                [this](const vexo::UUID& id) {
                    std::erase_if(stage, [&](const vexo::OpenTab& tab) { return tab.info.id == id; });
                    stageLog.push_back("close");
                }};
        return std::make_shared<vexo::MCPCall>(vexo::SessionID("s1"), std::move(arguments), std::move(handle));
    }
    std::string run(const std::string& tool, const std::string& json, bool withStage = true) {
        const FakeHost::Registration* registration = host->registration("mirror." + tool);
        if (!registration) return "no tool";
        const auto& payload = std::get<vexo::Contribution::MCPTool>(registration->contribution.payload);
        try {
            return tasks.finish(payload.run(call(json, withStage)));
        } catch (const std::exception& error) {
            return "refused: " + std::string(error.what());
        }
    }
    std::vector<std::string> logged(const std::string& event) const {
        std::vector<std::string> lines;
        for (const auto& line : host->logLines)
            if (line.event == event) lines.push_back(line.message);
        return lines;
    }

    vexo::testing::TaskLoop tasks;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<BuildingWorkspace> workspace = std::make_shared<BuildingWorkspace>();
    std::shared_ptr<ScriptedMirrors> mirrors = std::make_shared<ScriptedMirrors>();
    std::shared_ptr<vexo::PluginScope> scope;
    std::shared_ptr<Reflector> plugin;
    std::map<vexo::UUID, std::shared_ptr<BuiltTab>> tabs;
    std::vector<vexo::OpenTab> stage;
    std::vector<std::string> stageLog;
};

}  // namespace reflector::testing
