// The host and its main window for the window benchmarks.

#include "WindowHost.h"

#include "Host/MainWindow.h"

#include "Base/FileIO.h"
#include "TestSupport/BuildFolders.h"

#include "UI/RenderedTree.h"

#include <filesystem>

namespace vexo::hourglass {

namespace {

host::HostFolders folders(const std::filesystem::path& root) {
    host::HostFolders folders;
    folders.plugins = root / "plugins";
    folders.data = root / "data";
    folders.log = root / "state" / "host.jsonl";
    return folders;
}

void collect(const std::shared_ptr<ui::NativeView>& view, std::vector<std::shared_ptr<ui::HostingView>>& into);

// A hosting view and the views its native elements place; a plain native view (a pane holding its
// tabs' views) and the shown views it holds.
void collect(const std::shared_ptr<ui::NativeView>& view, std::vector<std::shared_ptr<ui::HostingView>>& into) {
    // The view is added before anything nested in it, so a parent comes ahead of its children and
    // the window's own hosting view comes first in the result.
    if (auto hosting = std::dynamic_pointer_cast<ui::HostingView>(view)) {
        into.push_back(hosting);
        // Nested views are gathered first and descended into only after the visit has ended, so no
        // inner tree is brought up to date while the outer one is still being walked.
        std::vector<std::shared_ptr<ui::NativeView>> inner;
        hosting->tree().visit([&](const ui::Element& element) {
            if (element.kind() == ui::NodeKind::native && element.nativeView()) inner.push_back(element.nativeView());
        });
        for (const auto& each : inner) collect(each, into);
        return;
    }
    for (const auto& subview : view->subviews())
        if (!subview->isHidden()) collect(subview, into);
}

}  // namespace

WindowHost::WindowHost(const std::vector<std::string>& libraries, std::optional<std::uint16_t> loadPort)
    : loadPort_(loadPort) {
    const host::HostFolders where = folders(temporary_.path());
    std::filesystem::create_directories(where.plugins);
    // Links stand in for copies, so the host finds each library under its plain file name in the
    // scratch plug-in folder.
    for (const std::string& library : libraries)
        std::filesystem::create_symlink(vexo::testing::outputFolder() / library, where.plugins / library);
    host::HostOptions options;
    if (loadPort_) {
        host::EngineHome engine{temporary_.path() / "engine", "bench"};
        std::filesystem::create_directories(engine.home);
        // The port file has to exist before the host is made from these options. It holds the
        // decimal port and a newline.
        base::writeFileAtomically(engine.portFile(), std::to_string(*loadPort_) + "\n");
        options.engine = engine;
    }
    host_ = host::Host::make(where, loop, std::move(options));
}

WindowHost::~WindowHost() {
    // Shutdown may leave work queued, so the loop is drained here, while the host, the scratch
    // folder and the loop all still exist. The members then go in reverse order, the host first
    // and the loop after it.
    host_->shutdown();
    loop.runUntilIdle();
}

void WindowHost::start() {
    host_->loadPlugins();
    host_->mainWindow().chromeView()->setFrame({{0, 0}, {1440, 900}});
    draw();
}

void WindowHost::draw() {
    loop.runUntilIdle();
    // The returned list is dropped on purpose: collecting the views calls tree() on each one, and
    // that is what brings them up to date.
    views();
}

std::vector<std::shared_ptr<ui::HostingView>> WindowHost::views() {
    std::vector<std::shared_ptr<ui::HostingView>> all;
    collect(host_->mainWindow().chromeView(), all);
    return all;
}

std::uint64_t WindowHost::evaluations() {
    std::uint64_t sum = 0;
    // views() has already updated every tree it found, so evaluations still pending are done and
    // counted before the sum is read. Hidden subviews are left out, so two sums compare only while
    // the same views are shown.
    for (const auto& view : views()) sum += view->evaluationCount();
    return sum;
}

}  // namespace vexo::hourglass
