// The plug-in library as the host loads it: its entry, the toolbar item it registers, the samples it
// turns into icons and log lines, and what disposing its scope undoes.

#include "Kit/AppearanceCenter.h"
#include "Kit/Contributions.h"
#include "Kit/VEXOPlugin.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"

#include "UI/Driver.h"
#include "UI/HostingView.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace gauges {
namespace {

using vexo::MachineLoadSample;
using Level = MachineLoadSample::Level;
using Resource = MachineLoadSample::Resource;

// Goes through the exported entry by name instead of linking the plug-in, so a missing library or
// symbol fails the test with an exception.
std::shared_ptr<vexo::PluginFactory> loadGauges() {
    std::string path = (vexo::testing::outputFolder() / "libGauges.so").string();
    // RTLD_NOW resolves the library's functions here, so an undefined one fails the load rather
    // than a later call. RTLD_LOCAL keeps its symbols from resolving those of libraries loaded
    // afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<vexo::PluginEntryFunction>(
        dlsym(library, std::string(vexo::PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    // The entry returns a bare pointer made by `exportFactory`; `take` is its counterpart and
    // turns it back into a shared factory.
    return vexo::PluginEntry::take(entry());
}

// The cpu stays ok in every sample, so only the memory level passed in can raise an icon or a log
// line.
MachineLoadSample sample(Level memory) {
    return {{{Resource::cpu, Level::ok, "load 1 on 8 cores", std::nullopt, std::nullopt, std::nullopt},
             {Resource::memory, memory, "7 of 8 GB in use", std::nullopt, std::nullopt, std::nullopt}},
            1,
            0};
}

class GaugesPlugin : public ::testing::Test {
protected:
    // Returns void because ASSERT_EQ can only be used in such a function. The version is checked
    // before the plug-in is made, so the expected number has to follow the kit version the library
    // is built with.
    void activate() {
        std::shared_ptr<vexo::PluginFactory> factory = loadGauges();
        ASSERT_EQ(factory->compiledVersion(), (vexo::Version{0, 33, 0}));
        plugin = factory->makePlugin();
        plugin->activate(scope);
    }
    // Keeps only the monitor's own event and puts the plug-in's name in front, so a line reads
    // "load memory:critical".
    std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        for (const auto& line : host->logLines)
            if (line.event == "load.indicators") lines.push_back(line.plugin + " " + line.message);
        return lines;
    }

    // Members are destroyed in reverse order: the plug-in goes first, then the scope, the host and
    // last this fixture.
    vexo::testing::FakeHost::Fixture fixture;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::PluginScope> scope = host->makeScope("load");
    std::shared_ptr<vexo::VEXOPlugin> plugin;
};

TEST_F(GaugesPlugin, RegistersTheToolbarRowThatShowsTheRaisedResourcesOfTheRelayedSamples) {
    activate();
    // The identifier joins the scope's name "load" and the item's name "indicators".
    const auto* registration = host->registration("load.indicators");
    ASSERT_NE(registration, nullptr);
    const auto& item = std::get<vexo::Contribution::ToolbarItem>(registration->contribution.payload);
    EXPECT_EQ(item.label, "Machine Load");
    EXPECT_EQ(item.order, -10);
    EXPECT_EQ(host->machineLoadObserverCount(), 1u);

    auto view = std::dynamic_pointer_cast<vexo::ui::HostingView>(item.view.makeNSView(vexo::PluginView::Sizing::fit));
    ASSERT_NE(view, nullptr);
    // LoadIcon reads the appearance from its environment, so it is set before the first raised
    // sample creates an icon.
    vexo::ui::EnvironmentValues values;
    values.set(vexo::vexoAppearance, vexo::Appearance::system());
    view->setBaseEnvironment(values);
    vexo::ui::Rendered toolbar(view);
    // The sample runs through the observer into the monitor, whose shown list stays empty. Equal
    // to what showed before, it causes no log line either.
    host->sendMachineLoad(sample(Level::ok));
    EXPECT_FALSE(toolbar.find(vexo::ui::bySymbol("memorychip")).exists());
    EXPECT_TRUE(logged().empty());

    // A single critical sample is enough, since holding delays only the fall of a level, not its
    // rise.
    host->sendMachineLoad(sample(Level::critical));
    EXPECT_TRUE(toolbar.find(vexo::ui::bySymbol("memorychip")).exists());
    EXPECT_EQ(logged(), std::vector<std::string>{"load memory:critical"});
}

TEST_F(GaugesPlugin, DisposingTheScopeEndsTheObserverAndTheItemAndLogsNothingMore) {
    activate();
    // The observer and the toolbar item are what keep the monitor reachable, so both must be gone
    // before the sample below is sent.
    scope->dispose();
    EXPECT_EQ(host->machineLoadObserverCount(), 0u);
    EXPECT_EQ(host->registration("load.indicators"), nullptr);
    host->sendMachineLoad(sample(Level::critical));
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(plugin->handOff(), std::nullopt) << "nothing is handed to the next instance";
}

}  // namespace
}  // namespace gauges
