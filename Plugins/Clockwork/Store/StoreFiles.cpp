// The store's files: reading the automations file record by record (a damaged file is copied aside
// before anything replaces it), reading the run files in the background, the debounced and the
// immediate save, the run files, and the listing of project folders.

#include "Store/AutomationStore.h"

#include "Model/RecordCoding.h"
#include "Store/FileWriter.h"
#include "Housekeeping.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include "Runtime/Background.h"

#include <algorithm>

namespace vexo::clockwork {

namespace {

// Every saveSoon starts this wait again, so edits that follow each other within half a second end
// in one write.
constexpr auto saveDelay = std::chrono::milliseconds(500);

// The copy stays in the folder of the original: automations.json becomes automations.json.damaged-
// followed by the time.
std::filesystem::path asideName(const std::filesystem::path& file, Date now) {
    return file.parent_path() / (file.filename().string() + ".damaged-" + base::formatISO8601(now));
}

std::optional<Data> encoded(const base::Json& json) {
    std::optional<std::string> text = base::writeJson(json);
    if (!text) return std::nullopt;  // a number that is not finite: nothing to write
    return Data(text->begin(), text->end());
}

// What reading the run files found, handed back to the main thread.
struct ReadRuns {
    std::map<UUID, std::vector<Run>> runs;
    std::vector<std::string> problems;  // for "load.failed"
};

// Runs off the main thread, so it works only on copied ids and paths and touches no member of the
// store; problems come back as text for the main thread to log. An id absent from the result had
// no file or one that could not be parsed, while an id with an empty or shorter list had records
// that failed one by one.
ReadRuns readRunFilesIn(const std::vector<UUID>& ids, const std::filesystem::path& folder, Date now) {
    ReadRuns read;
    for (const UUID& id : ids) {
        std::filesystem::path file = folder / "runs" / (id.toString() + ".json");
        std::string text;
        try {
            text = base::readTextFile(file);
        } catch (const std::exception&) {
            continue;  // no runs stored yet
        }
        // Stays empty when the parse throws, so the loop over failures then has nothing to report
        // and only the one general problem is listed.
        RecordList<Run> list;
        bool unreadable = false;
        try {
            list = decodeRunList(base::parseJson(text));
        } catch (const std::exception& error) {
            read.problems.push_back(id.toString() + " runs: " + error.what());
            unreadable = true;
        }
        for (const auto& failure : list.failures)
            read.problems.push_back(id.toString() + " run " + std::to_string(failure.index) + ": " + failure.reason);
        if (unreadable || !list.failures.empty()) {
            // Kept aside before the next save of the runs replaces what could not be read.
            try {
                // The text is copied as it was read, not as it was decoded, so the failed records
                // survive in it. A failed copy only adds a problem; the runs that did decode are
                // still returned.
                base::writeFileAtomically(asideName(file, now), text);
            } catch (const std::exception& error) {
                read.problems.push_back(id.toString() + " runs: cannot keep the damaged file: " + error.what());
            }
        }
        if (!unreadable) read.runs[id] = std::move(list.records);
    }
    return read;
}

}  // namespace

void AutomationStore::load() {
    // Without a folder the store lives in memory only; the save functions below return early in
    // the same way.
    if (!folder_) return;
    std::filesystem::path file = *folder_ / "automations.json";
    std::string text;
    try {
        text = base::readTextFile(file);
    } catch (const std::exception&) {
        return;  // no automations yet
    }
    bool damaged = false;
    try {
        RecordList<Automation> read = decodeAutomationList(base::parseJson(text));
        for (const auto& failure : read.failures)
            scope_->log("load.failed", "index " + std::to_string(failure.index) + ": " + failure.reason);
        damaged = !read.failures.empty();
        // One bad record does not cost the others: of three records with the second failing, two
        // are shown, index 1 is logged and the whole original text is kept aside.
        list_.set(std::move(read.records));
    } catch (const std::exception& error) {
        scope_->log("load.failed", error.what());
        damaged = true;
    }
    // Kept aside before the first save replaces what could not be read.
    if (damaged) writer_->write(asideName(file, now()), Data(text.begin(), text.end()));
}

// Needs folder_ to be set, since it is dereferenced here without a check.
void AutomationStore::readRunFiles(std::vector<UUID> ids) {
    // From here until mergeReadRuns clears the set, saveRuns postpones these ids instead of
    // replacing files that are still being read.
    unread_ = std::set<UUID>(ids.begin(), ids.end());
    std::weak_ptr<AutomationStore> weak = weak_from_this();
    std::filesystem::path folder = *folder_;
    Date at = now();
    // Raised before the task is made, so the reading is already counted when this function
    // returns.
    ++reading_;
    scope_->task([weak, ids = std::move(ids), folder, at]() -> rt::Task<void> {
        ReadingCount counted{weak};
        auto read = [ids, folder, at] { return readRunFilesIn(ids, folder, at); };
        auto reading = rt::background(std::move(read));
        ReadRuns found = co_await std::move(reading);
        // Only a weak pointer is held while the files are read, so a store released in the
        // meantime is not kept alive and the result is dropped.
        auto self = weak.lock();
        if (!self) co_return;
        for (const std::string& problem : found.problems) self->scope_->log("load.failed", problem);
        self->mergeReadRuns(std::move(found.runs));
    });
}

void AutomationStore::mergeReadRuns(std::map<UUID, std::vector<Run>> read) {
    // Both sets are emptied before the saves at the end: saveRuns would put an id that is still in
    // unread_ back into savedUnread_ and write nothing.
    std::set<UUID> saved = std::move(savedUnread_);
    savedUnread_.clear();
    unread_.clear();
    std::set<UUID> present;
    for (const Automation& automation : list_.peek()) present.insert(automation.id);
    runs_.mutate([&](std::map<UUID, std::vector<Run>>& runs) {
        for (auto& [id, fromFile] : read) {
            if (!present.contains(id)) continue;  // removed while its file was read
            auto kept = runs.find(id);
            // Nothing was recorded meanwhile, so the file's runs are taken as they are, without
            // sorting or trimming.
            if (kept == runs.end()) {
                runs.emplace(id, std::move(fromFile));
                continue;
            }
            // Runs recorded before the file was read join the file's runs, newest twenty kept.
            std::vector<Run> merged = std::move(fromFile);
            // A run known to both sides is taken from memory: the file's copy with the same id is
            // erased first, so no id appears twice.
            for (Run& run : kept->second) {
                std::erase_if(merged, [&](const Run& old) { return old.id == run.id; });
                merged.push_back(std::move(run));
            }
            // Sorted oldest first, so the surplus is cut from the front: of 23 merged runs with 20
            // kept, the first three go. Runs of equal date keep their order, those from the file
            // before those recorded since.
            std::ranges::stable_sort(merged, {}, &Run::date);
            if (merged.size() > Run::kept) merged.erase(merged.begin(), merged.end() - static_cast<std::ptrdiff_t>(Run::kept));
            kept->second = std::move(merged);
        }
    });
    // Only the ids whose save was postponed are written; the other files already hold what was
    // read from them.
    for (const UUID& id : saved) saveRuns(id);
}

void AutomationStore::saveSoon() {
    // saving_ is the function that cancels the pending timer. It is cleared before it is called,
    // so it is never used twice.
    if (saving_) std::exchange(saving_, nullptr)();
    saving_ = MainThread::loop().after(saveDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->flush();
    });
}

// Runs when the timer goes off, or earlier when called directly; dropping the pending timer then
// spares a second write of the same list.
void AutomationStore::flush() {
    if (saving_) std::exchange(saving_, nullptr)();
    if (!folder_) return;
    // When the list cannot be encoded nothing is written, and the file on disk stays as it was.
    if (std::optional<Data> bytes = encoded(encode(list_.peek()))) writer_->write(*folder_ / "automations.json", std::move(*bytes));
}

// Differs from flush only in using writeNow, for callers such as schedule that must have the list
// on disk before they go on.
void AutomationStore::flushNow() {
    if (saving_) std::exchange(saving_, nullptr)();
    if (!folder_) return;
    if (std::optional<Data> bytes = encoded(encode(list_.peek())))
        writer_->writeNow(*folder_ / "automations.json", std::move(*bytes));
}

std::optional<std::filesystem::path> AutomationStore::runFile(const UUID& automation) const {
    if (!folder_) return std::nullopt;
    return *folder_ / "runs" / (automation.toString() + ".json");
}

// Writes the given runs when there are some, otherwise those in runs_. A given list is written
// even while the file is still unread, since only the stored runs have to wait for the merge.
void AutomationStore::saveRuns(const UUID& automation, std::optional<std::vector<Run>> given) {
    std::optional<std::filesystem::path> file = runFile(automation);
    if (!file) return;
    if (!given && unread_.contains(automation)) {
        // Written once the file's own runs have joined these, so none of them is lost.
        savedUnread_.insert(automation);
        return;
    }
    std::vector<Run> runs;
    if (given) {
        runs = std::move(*given);
    } else if (auto stored = runs_.peek().find(automation); stored != runs_.peek().end()) {
        runs = stored->second;
    }
    // An automation with no runs has no file rather than an empty list; this also covers an id
    // that has no entry in runs_.
    if (runs.empty()) {
        writer_->remove(*file);
        return;
    }
    if (std::optional<Data> bytes = encoded(encode(runs))) writer_->write(*file, std::move(*bytes));
}

void AutomationStore::listProjects() {
    // The scope is asked here, before the task starts, so the background work gets plain strings
    // and never touches the scope.
    std::vector<std::string> roots = projectRoots(*scope_);
    ++reading_;
    scope_->task([weak = weak_from_this(), roots = std::move(roots)]() -> rt::Task<void> {
        ReadingCount counted{weak};
        auto list = [roots] {
            std::vector<std::string> projects = Housekeeping::projects(roots);
            std::ranges::sort(projects);
            return projects;
        };
        auto listing = rt::background(std::move(list));
        std::vector<std::string> projects = co_await std::move(listing);
        if (auto self = weak.lock()) self->projects_.set(std::move(projects));
    });
}

}  // namespace vexo::clockwork
