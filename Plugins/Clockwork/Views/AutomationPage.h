#pragma once

// The automation tab: a header row (name, the Editor and Runs segments, the schedule summary and
// switch, Run or Stop, and a small menu) over the step editor or the runs. `PageState` is the tab's
// own view state: the mode shown and the run picked. Main thread.

#include "Model/Automation.h"

#include "Runtime/Observable.h"

#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::clockwork {

class AutomationStore;
class Graph;

class PageState {
public:
    enum class Mode { editor, runs };

    const rt::Observable<Mode>& mode() const { return mode_; }
    const rt::Observable<std::optional<UUID>>& run() const { return run_; }
    void setMode(Mode mode) { mode_.set(mode); }
    void setRun(std::optional<UUID> run) { run_.set(run); }

private:
    rt::Observable<Mode> mode_{Mode::editor};
    rt::Observable<std::optional<UUID>> run_;
};

// "editor", "runs".
std::string_view toString(PageState::Mode mode);

struct AutomationPage {
    std::shared_ptr<AutomationStore> store;
    std::shared_ptr<Graph> graph;  // its id names the automation shown
    std::shared_ptr<PageState> page;
    std::function<void(const std::string&)> setTitle;

    AutomationPage(std::shared_ptr<AutomationStore> store, std::shared_ptr<Graph> graph, std::shared_ptr<PageState> page,
                   std::function<void(const std::string&)> setTitle)
        : store(std::move(store)), graph(std::move(graph)), page(std::move(page)), setTitle(std::move(setTitle)) {}
    ui::View body() const;
};

}  // namespace vexo::clockwork

namespace vexo {
template <>
std::optional<clockwork::PageState::Mode> fromString<clockwork::PageState::Mode>(std::string_view text);
}  // namespace vexo
