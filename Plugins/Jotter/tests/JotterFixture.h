#pragma once

// The notes plug-in activated in process on the fake host with a manual clock: its notes folder and
// the Trash (XDG_DATA_HOME) in a scratch folder, a scriptable thread list and stage, and helpers
// that open notes tabs as the host would and read what landed on disk.

#include "Jotter.h"
#include "NotesEditor.h"
#include "Section/NotesSectionModel.h"

#include "Kit/Contributions.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotter::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline vexo::Data bytes(std::string_view text) { return vexo::Data(text.begin(), text.end()); }

struct NotesTab {
    std::shared_ptr<vexo::TabContext> context;
    std::shared_ptr<std::vector<std::string>> titles;
    vexo::PluginView view;

    const std::string& title() const { return titles->back(); }
};

class JotterFixture : public ::testing::Test {
protected:
    JotterFixture() {
        host->dataFolders["notes"] = vexo::URL::fileURL(notes.string());
        host->threadsService = threads;
    }
    ~JotterFixture() override {
        if (scope) scope->dispose();
    }

    void activate() {
        scope = host->makeScope("notes");
        plugin = std::make_shared<Jotter>();
        plugin->activate(scope);
    }

    // A notes tab the host builds with these saved state bytes (none: no state).
    NotesTab openTab(std::optional<std::string> state, std::optional<vexo::TabContext::ViewState> viewState = {}) {
        auto titles = std::make_shared<std::vector<std::string>>();
        const vexo::TabInfo info{vexo::UUID::random(), "notes.notes", "Notes"};
        auto context = vexo::TabContext::make(
            info, scope->child("tab"), state ? std::optional(bytes(*state)) : std::nullopt, std::move(viewState),
            [](const std::optional<vexo::Data>&) {}, [titles](const std::string& title) { titles->push_back(title); },
            [] {});
        auto* type = registered<vexo::Contribution::TabType>("notes.notes");
        vexo::PluginView view = type->view(context);
        host->fakeWorkspace->tabs.push_back({info, context->state()});
        return {context, titles, view};
    }
    std::shared_ptr<NotesEditor> editor(const NotesTab& tab) const {
        auto found = plugin->editors().find(tab.context->tab().id);
        return found == plugin->editors().end() ? nullptr : found->second;
    }
    // The host closes the tab: its scope goes.
    void close(const NotesTab& tab) { tab.context->scope()->dispose(); }

    template <class Payload>
    const Payload* registered(const std::string& id) const {
        // The tab type and the section share the id "notes.notes": look for the kind asked for.
        for (const vexo::testing::FakeHost::Registration* registration : host->active())
            if (registration->contribution.id() == id)
                if (const auto* payload = std::get_if<Payload>(&registration->contribution.payload)) return payload;
        return nullptr;
    }

    // Puts the thread on the stage, listed with the folder, and tells the plug-in of a focus change.
    void stage(std::optional<std::string> thread, std::optional<std::string> folder = std::nullopt) {
        if (thread) {
            vexo::ThreadSummary summary;
            summary.id = *thread;
            summary.agent = "claude";
            summary.folder = folder;
            std::vector<vexo::ThreadSummary> list = threads->published["threads"];
            std::erase_if(list, [&](const vexo::ThreadSummary& s) { return s.id == *thread; });
            list.push_back(summary);
            threads->publish(list, "threads");
        }
        host->fakeWorkspace->stageThreadAnswer = thread;
        host->fakeWorkspace->setFocusedTab(vexo::TabInfo{vexo::UUID::random(), "vexo.session", "Session"});
    }
    // Another plug-in announces the deletion of these threads.
    void announceDeleted(const std::vector<std::string>& ids) { threads->announceDeleted(ids); }

    void advance(vexo::rt::Clock::Duration by) { fixture.loop.advance(by); }
    std::vector<std::string> logged(const std::string& event) const {
        std::vector<std::string> lines;
        for (const auto& line : host->logLines)
            if (line.event == event) lines.push_back(line.message);
        return lines;
    }
    static std::optional<std::string> contents(const fs::path& file) {
        if (!fs::exists(file)) return std::nullopt;
        return vexo::base::readTextFile(file);
    }
    fs::path file(const std::string& key) const { return notes / (key + ".md"); }
    // What the Trash holds, by file name.
    std::vector<std::string> trashed() const {
        const fs::path files = scratch / "data" / "Trash" / "files";
        return fs::exists(files) ? vexo::testing::folderEntries(files) : std::vector<std::string>{};
    }

    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    vexo::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", (scratch / "data").string()};
    const fs::path notes = scratch / "notes";
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<vexo::PluginScope> scope;
    std::shared_ptr<Jotter> plugin;
};

}  // namespace jotter::testing
