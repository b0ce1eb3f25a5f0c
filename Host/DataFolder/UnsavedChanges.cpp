// Notices of plug-ins' changes that could not be saved, and the count of failed writes.

#include "DataFolder/UnsavedChanges.h"

#include "Kit/MainThread.h"
#include "Kit/Notify.h"

namespace vexo::host {

namespace {

// Keeps track of plug-in files whose last write failed and tells the person once per file.
// written() takes the outcome of each write: a failure is counted, logged and remembered in
// unsaved_, with a notice if none was pending for that file; the next success clears the entry and
// removes the notice by the same ID. failures() and reason() read that state back.
std::string noticeID(const std::string& kind, const std::string& plugin) { return "vexo.unsaved." + kind + "." + plugin; }

std::string whatIsUnsaved(const std::string& kind, const std::string& plugin) {
    const std::string owner = plugin == "vexo" ? "VEXO" : plugin;
    return kind == "settings" ? owner + "'s settings" : "what " + owner + " stores";
}

}  // namespace

UnsavedChanges::UnsavedChanges(Log log) : log_(std::move(log)) {}

void UnsavedChanges::written(const std::string& kind, const std::string& plugin,
                             const std::optional<std::string>& failure) {
    const auto file = std::make_pair(kind, plugin);
    if (!failure) {
        // A success with no failure pending passes without a log line.
        if (unsaved_.erase(file) == 0) return;
        log_(kind + ".saved", plugin);
        Inbox::shared()->remove(noticeID(kind, plugin));
        return;
    }
    ++failures_[plugin];
    log_(kind + ".writeFailed", plugin + ": " + *failure);
    // One notice for as long as the files stay unsaved.
    const bool fresh = !unsaved_.contains(file);
    // The newest reason replaces the old one, while the notice already shown keeps its first text.
    unsaved_.insert_or_assign(file, *failure);
    if (!fresh) return;
    Inbox::Item item;
    item.id = noticeID(kind, plugin);
    item.title = "Changes to " + whatIsUnsaved(kind, plugin) + " aren't saved";
    item.body = *failure + ". VEXO keeps them for now and saves them with the next change.";
    item.kind = Inbox::Item::Kind::notice;
    item.date = MainThread::loop().clock().wallNow();
    NotificationRelay::shared()->post(item.id, item.title, item.body);
    Inbox::shared()->add(std::move(item));
}

// A later success does not lower the count, so a caller can compare it before and after its own
// writes.
std::uint64_t UnsavedChanges::failures(const std::string& plugin) const {
    auto found = failures_.find(plugin);
    return found == failures_.end() ? 0 : found->second;
}

std::optional<std::string> UnsavedChanges::reason(const std::string& plugin) const {
    // The map is ordered by kind first, so with both files unsaved the reason for "settings" is
    // found before the one for "storage".
    for (const auto& [file, why] : unsaved_)
        if (file.second == plugin) return why;
    return std::nullopt;
}

}  // namespace vexo::host
