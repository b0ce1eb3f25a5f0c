#pragma once

// The automations plug-in's one store: every automation, the stored runs of each, the latest
// runner of each, the selection and page state the plug-in's views share, the project folders of
// the folder pickers and the agents the host lists. It loads its files when made, saves the
// automations half a second after the last change, keeps one wall-clock alarm for every schedule
// trigger, starts and records runs, edits, imports and exports automations, and follows the
// host's routes and focused tab. Runners and the feed poller are made by the makers it is given.
//
// Made once by the plug-in's activation and held through std::shared_ptr; every callback, task
// and alarm it starts holds it weakly. Main thread only; files are read and written off it.

#include "Model/Automation.h"
#include "Model/AutomationFile.h"
#include "Model/Run.h"
#include "Model/SimpleAutomation.h"
#include "Store/Feeds.h"
#include "Store/Runner.h"

#include "Kit/Sessions.h"
#include "Kit/TabInfo.h"
#include "Kit/URL.h"

#include "Runtime/Observable.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::clockwork {

class FileWriter;

// The detail view mode of an automation on the automations page.
enum class DetailMode { overview, steps, runs };

class AutomationStore : public std::enable_shared_from_this<AutomationStore> {
    struct Key {};

public:
    // Which simple form is open: an automation's (by id) or a new one's.
    struct Editing {
        std::optional<UUID> automation;  // nothing: a new automation

        static Editing of(const UUID& id) { return Editing{id}; }
        static Editing fresh() { return Editing{}; }
        // The automation id's upper-case text, or "new".
        std::string id() const;
        friend bool operator==(const Editing&, const Editing&) = default;
    };

    struct Makers {
        RunnerMaker runner;  // required
        FeedsMaker feeds;    // none: no feed poller
    };

    static constexpr std::string_view tabType = "automations.automation";
    static constexpr std::string_view pageID = "automations.automations";
    // How late a schedule trigger may be and still fire.
    static constexpr std::chrono::seconds grace{900};

    // Loads the files, migrates the earlier scheduled tasks, starts reading the run files, makes
    // the feed poller, arms the schedule and follows the host's agents, projects and settings.
    static std::shared_ptr<AutomationStore> make(std::shared_ptr<PluginScope> scope, Makers makers);
    AutomationStore(Key, std::shared_ptr<PluginScope> scope, Makers makers);
    ~AutomationStore();
    AutomationStore(const AutomationStore&) = delete;
    AutomationStore& operator=(const AutomationStore&) = delete;

    // Observed state.
    const rt::Observable<std::vector<Automation>>& list() const { return list_; }
    const rt::Observable<std::map<UUID, std::vector<Run>>>& runs() const { return runs_; }
    const rt::Observable<std::map<UUID, std::shared_ptr<Runner>>>& runners() const { return runners_; }
    const rt::Observable<std::optional<UUID>>& shown() const { return shown_; }
    const rt::Observable<std::optional<UUID>>& selected() const { return selected_; }
    const rt::Observable<std::optional<Editing>>& editing() const { return editing_; }
    const rt::Observable<std::map<UUID, DetailMode>>& modes() const { return modes_; }
    const rt::Observable<std::optional<UUID>>& focusedAutomation() const { return focusedAutomation_; }
    const rt::Observable<std::map<UUID, UUID>>& focus() const { return focus_; }
    const rt::Observable<std::vector<std::string>>& projects() const { return projects_; }
    const rt::Observable<std::optional<std::string>>& entered() const { return entered_; }
    const rt::Observable<bool>& allProjects() const { return allProjects_; }
    const rt::Observable<std::vector<AgentInfo>>& agents() const { return agents_; }
    const std::shared_ptr<PluginScope>& scope() const { return scope_; }
    const std::shared_ptr<Feeds>& feeds() const { return feeds_; }

    // What the views write.
    void setShown(std::optional<UUID> id) { shown_.set(id); }
    void setEditing(std::optional<Editing> editing) { editing_.set(std::move(editing)); }
    void setMode(const UUID& automation, DetailMode mode);
    // The one step selected in the automation's editor; nothing when none or several are.
    void setFocus(const UUID& automation, std::optional<UUID> step);
    void setAllProjects(bool all) { allProjects_.set(all); }
    // The automation's stored runs, oldest first, as if they had been read from its run file.
    void replaceRunsForTesting(const UUID& automation, std::vector<Run> runs);

    // Queries (Store/AutomationStore.cpp).
    std::optional<Automation> automation(const UUID& id) const;
    std::optional<std::string> scopedProject() const;
    std::optional<std::string> enteredName() const;
    bool works(const Automation& automation, const std::string& project) const;
    // The setting "projectFolders" split at commas, each piece trimmed of spaces and tabs, empty
    // pieces left out.
    static std::vector<std::string> projectRoots(PluginScope& scope);

    // Files (Store/StoreFiles.cpp).
    void saveSoon();
    void flush();
    // Saves the runs given, or the automation's stored runs, to its run file; removes the file for
    // none.
    void saveRuns(const UUID& automation, std::optional<std::vector<Run>> runs = std::nullopt);
    void listProjects();
    // Whether run files or project folders are still being read in the background.
    bool isReading() const { return reading_ > 0; }

    // Runs (Store/RunControl.cpp).
    bool run(const UUID& automation, std::optional<std::vector<UUID>> triggers = std::nullopt, bool scheduled = false,
             std::map<UUID, std::string> payloads = {});
    void fire(const UUID& automation, const UUID& trigger, std::string payload, std::function<void(bool)> done);
    void stop(const UUID& automation);
    std::optional<Run> latest(const UUID& automation) const;
    // The run's agent step: its last step with a session.
    static std::optional<Run::Step> thread(const Run& run);
    void openThread(const Run::Step& step);

    // Editing (Store/Editing.cpp, Store/Documents.cpp).
    Automation add(const SimpleAutomation& form, Automation::Notify notify);
    Automation add(const AutomationFile& file);
    std::vector<std::string> importFiles(const std::vector<URL>& files);
    // A document that came as bytes under its file name (a drop), never as a path.
    struct DroppedDocument {
        std::string name;
        Data bytes;
    };
    // As importFiles, for documents given as their bytes; failures and logs name the file name.
    std::vector<std::string> importDocuments(const std::vector<DroppedDocument>& documents);
    void chooseImport();
    void report(const std::vector<std::string>& failures);
    void setEnabled(const UUID& automation, bool enabled);
    // Shows a save panel and writes the automation as a document ("export" is a C++ keyword).
    void exportAutomation(const UUID& automation);
    void update(Automation automation);
    void remove(const UUID& automation);

    // Selection, routes and tabs (Store/Routes.cpp).
    static std::optional<std::string> route(const std::optional<UUID>& automation);
    void route(const std::optional<std::string>& route);
    void select(const std::optional<UUID>& automation);
    void focused(const std::optional<TabInfo>& tab);
    void open(const UUID& automation);

private:
    void start();
    void follow();
    void load();
    std::map<UUID, std::vector<Run>> migrateScheduled();
    void readRunFiles(std::vector<UUID> ids);
    void mergeReadRuns(std::map<UUID, std::vector<Run>> read);
    void schedule();
    void finished(Runner& runner);
    void waiting(const UUID& automation, const Node& step, const Runner::Started& session);
    void notifyFinished(const UUID& automation, const Run& run);
    void flushNow();
    // Adds the document `read` gives; on failure logs it under `origin` and adds the person's text.
    std::optional<UUID> importOne(const std::string& origin, const std::string& name, const std::function<Data()>& read,
                                  std::vector<std::string>& failures);
    Date now() const;
    std::optional<std::filesystem::path> runFile(const UUID& automation) const;

    std::shared_ptr<PluginScope> scope_;
    Makers makers_;

    rt::Observable<std::vector<Automation>> list_;
    rt::Observable<std::map<UUID, std::vector<Run>>> runs_;
    rt::Observable<std::map<UUID, std::shared_ptr<Runner>>> runners_;
    rt::Observable<std::optional<UUID>> shown_;
    rt::Observable<std::optional<UUID>> selected_;
    rt::Observable<std::optional<Editing>> editing_;
    rt::Observable<std::map<UUID, DetailMode>> modes_;
    rt::Observable<std::optional<UUID>> focusedAutomation_;
    rt::Observable<std::map<UUID, UUID>> focus_;
    rt::Observable<std::vector<std::string>> projects_;
    rt::Observable<std::optional<std::string>> entered_;
    rt::Observable<bool> allProjects_{false};
    rt::Observable<std::vector<AgentInfo>> agents_;

    std::shared_ptr<Feeds> feeds_;
    std::optional<std::filesystem::path> folder_;
    std::shared_ptr<PluginScope> alarm_;
    Off saving_;
    std::map<UUID, std::function<void(bool)>> onFinish_;
    // Automations whose run file is still being read, and those whose runs were saved meanwhile.
    std::set<UUID> unread_;
    std::set<UUID> savedUnread_;
    int reading_ = 0;  // background reads under way
    // Held by a background read's task: ends its count however the task ends.
    struct ReadingCount {
        std::weak_ptr<AutomationStore> store;
        explicit ReadingCount(std::weak_ptr<AutomationStore> counted) : store(std::move(counted)) {}
        ReadingCount(const ReadingCount&) = delete;
        ReadingCount& operator=(const ReadingCount&) = delete;
        ~ReadingCount() {
            if (auto self = store.lock()) --self->reading_;
        }
    };
    std::unique_ptr<FileWriter> writer_;
};

}  // namespace vexo::clockwork
