// The library list, loading and watching, and the prompt file operations.

#include "PromptStore.h"

#include "PromptRules.h"
#include "PromptScan.h"

#include "Kit/Files.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/FileIO.h"
#include "Base/FolderBounds.h"
#include "Base/TemporaryFiles.h"
#include "Base/Trash.h"
#include "Base/UserFolders.h"

#include "Runtime/Background.h"
#include "Runtime/Cancellation.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace cuebook {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Keeps the library list and the prompts in step with storage and disk. A change to the loaded
// list ends in save(), which stores it, watches the folders anew and reloads. A reload scans a
// copy of the list in the background, and applyScan() publishes the result and refreshes the git
// status. The file operations change the disk first and then patch the prompts, so views need not
// wait for the next scan. Scans, watches and timers come back through weak pointers and do nothing
// once the store is gone.
constexpr auto reloadDelay = 200ms;
constexpr double watchLatency = 0.3;
constexpr std::string_view untitledText = "# Untitled\n\n";

// Looks at the name itself without following a link, so a link whose target is missing still
// counts as present.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Builds a relative path in the same form as the scan: {"a", "b"} and "c.md" give "a/b/c.md", and
// an empty section gives the bare name.
std::string joined(const std::vector<std::string>& section, const std::string& name) {
    std::string path;
    for (const std::string& folder : section) path += folder + "/";
    return path + name;
}

// The text written to a new temporary file beside `path` and moved to `path` unless something is
// there by then: false when it was, and nothing is left behind.
bool placeNew(const fs::path& path, std::string_view text) {
    vexo::base::TemporaryFile temporary = vexo::base::createTemporaryBeside(path, 0666);
    try {
        for (std::size_t written = 0; written < text.size();) {
            // One write may take fewer bytes than asked, so each round goes on from what has been
            // written.
            const ssize_t n = ::write(temporary.fd.get(), text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw vexo::base::FileError("write", path, errno);
            written += static_cast<std::size_t>(n);
        }
        // The contents reach the disk before the file gets its final name, so a crash does not
        // leave that name on a half-written file.
        if (::fsync(temporary.fd.get()) != 0) throw vexo::base::FileError("write", path, errno);
        temporary.fd.reset();
        if (vexo::base::renameWithoutReplacing(temporary.path, path)) return true;
    } catch (...) {
        // A failure anywhere above removes the temporary file first and then goes on to the
        // caller, which reports it.
        std::error_code ignored;
        fs::remove(temporary.path, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove(temporary.path, ignored);
    return false;
}

}  // namespace

std::shared_ptr<PromptStore> PromptStore::make(std::shared_ptr<vexo::PluginScope> scope) {
    // Plain new, because make_shared cannot reach the private constructor.
    std::shared_ptr<PromptStore> store(new PromptStore(std::move(scope)));
    store->restore();
    return store;
}

void PromptStore::restore() {
    // Entry by entry: one that does not decode costs only itself, and the stored bytes are kept
    // aside before the next save writes the list.
    vexo::StoredList<PromptLibrary> stored = scope_->storage()->list<PromptLibrary>(std::string(librariesKey));
    // A list that is unreadable as a whole is logged as 1, otherwise the number of entries that
    // failed.
    if (stored.damaged())
        scope_->log("library.unreadable",
                    std::to_string(stored.unreadableWhole ? 1 : stored.unreadable.size()) + " unreadable, kept under " +
                        stored.keptAside.value_or("nothing"));
    if (stored.entries.empty()) stored.entries.push_back(local());
    libraries.set(std::move(stored.entries));
}

std::optional<PromptLibrary> PromptStore::library(const vexo::UUID& id) const {
    for (const PromptLibrary& library : libraries.peek())
        if (library.id == id) return library;
    return std::nullopt;
}

// The id differs on each call, but the path stays the same while the data folder does, so the
// default library is recognised by its path. Without a data folder it lies in the temporary
// directory.
PromptLibrary PromptStore::local() const {
    fs::path folder;
    if (std::optional<vexo::URL> data = scope_->dataFolder())
        folder = fs::path(data->filePath()) / "Prompts";
    else
        folder = fs::temp_directory_path() / "vexo-prompts";
    return PromptLibrary{vexo::UUID::random(), "Local", vexo::base::abbreviatingHome(folder.string()), std::nullopt};
}

void PromptStore::save() {
    if (std::optional<std::string> failure = scope_->storage()->set(libraries.peek(), std::string(librariesKey)))
        scope_->log("library.save", *failure);  // the host keeps the value and saves it with a later change
    // Watching starts before the scan, so a change made while the scan runs still raises an event
    // and leads to another one.
    startWatching();
    reload();
}

void PromptStore::add(const std::string& folder) {
    const std::string path = vexo::base::abbreviatingHome(folder);
    const fs::path expanded = vexo::base::expandingTilde(path);
    // A folder that is already listed changes nothing: no save, no new watch and no scan.
    for (const PromptLibrary& library : libraries.peek())
        if (library.folder() == expanded) return;
    // This comes before the new library is added, because the default one is dropped just while it
    // is alone in the list.
    dropEmptyLocal();
    libraries.update([&](std::vector<PromptLibrary>& list) {
        list.push_back(PromptLibrary{vexo::UUID::random(), fs::path(folder).filename().string(), path, std::nullopt});
    });
    scope_->log("library.add", path);
    save();
}

// Takes the default library out when it is the sole one and holds nothing of the person's. It does
// not save; the callers add their own library next and then save.
void PromptStore::dropEmptyLocal() {
    const std::vector<PromptLibrary>& list = libraries.peek();
    if (list.size() != 1 || list.front().path != local().path) return;
    std::error_code error;
    fs::directory_iterator entries(list.front().folder(), error);
    // A folder that cannot be opened, for instance one not made yet, counts as untouched.
    bool untouched = true;
    if (!error)
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            // Hidden entries do not count as content unless they end in ".md": ".cache" leaves the
            // folder untouched, while "notes" or ".draft.md" keeps the library.
            if (!name.starts_with(".") || name.ends_with(".md")) untouched = false;
        }
    if (untouched) libraries.set({});
}

void PromptStore::remove(const vexo::UUID& id) {
    libraries.update([&](std::vector<PromptLibrary>& list) {
        std::erase_if(list, [&](const PromptLibrary& library) { return library.id == id; });
        if (list.empty()) list.push_back(local());
    });
    save();
}

void PromptStore::update(const PromptLibrary& library) {
    // Works on a copy, so an unknown id publishes nothing and saves nothing.
    std::vector<PromptLibrary> list = libraries.peek();
    auto found = std::find_if(list.begin(), list.end(), [&](const PromptLibrary& l) { return l.id == library.id; });
    if (found == list.end()) return;
    *found = library;
    libraries.set(std::move(list));
    save();
}

void PromptStore::reload() {
    if (!watch_) startWatching();
    // One scan runs at a time. Requests made meanwhile fold into a single further scan, which
    // applyScan() starts: three requests during a scan make two scans in all, not four.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    ++scans_;
    // The scan gets its own copy of the list, since it reads it off the main thread while the list
    // may change here.
    scope_->task([weak = weak_from_this(), copy = libraries.peek()] { return scanAll(weak, copy); });
}

// Static and given a weak pointer, so a running scan does not keep the store alive. The arguments
// are values because the coroutine outlives the call that made it.
vexo::rt::Task<void> PromptStore::scanAll(std::weak_ptr<PromptStore> weak, std::vector<PromptLibrary> libraries) {
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    auto work = [libraries = std::move(libraries)] {
        std::vector<Prompt> all;
        for (const PromptLibrary& library : libraries) {
            // Each library arrives sorted in itself and is appended in list order; there is no
            // sorting across libraries.
            std::vector<Prompt> found = scan(library);
            all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        return all;
    };
    std::optional<std::vector<Prompt>> scanned;
    try {
        scanned = co_await vexo::rt::background(std::move(work));
    } catch (const vexo::rt::CancelledError&) {
        // Caught ahead of the general handler, so an ended task is not logged as a failed scan.
        throw;
    } catch (const std::exception& failure) {
        // The prompts stay as they were; the flags are cleared below so later reloads still run.
        if (auto self = weak.lock()) self->scope_->log("scan.failed", failure.what());
    }
    if (auto self = weak.lock()) self->applyScan(std::move(scanned));
}

// Takes nothing for a failed scan, which leaves the prompts alone but still ends the reading
// state.
void PromptStore::applyScan(std::optional<std::vector<Prompt>> scanned) {
    if (scanned) prompts.set(std::move(*scanned));
    // This must be cleared before the reload below, which would otherwise see a running scan and
    // just ask for another.
    reading_ = false;
    refreshStatus();
    if (readAgain_) {
        // Cleared before the new scan starts; left set, it would make each finished scan start
        // another without end.
        readAgain_ = false;
        reload();
    }
}

// Replaces the watch with one for the present list of folders. The skipped names repeat those in
// PromptScan.cpp: a name listed just here would hide changes to files the scan does read.
void PromptStore::startWatching() {
    if (watch_) watch_->stop();
    std::vector<vexo::URL> folders;
    for (const PromptLibrary& library : libraries.peek())
        if (present(library.folder())) folders.push_back(vexo::URL::fileURL(library.folder().string()));
    // Nothing inside ".git" or the folders the scan skips changes what the scan finds.
    vexo::FolderWatch::Limits limits{.skippedNames = {".git", "node_modules", "site", "src", "tests", "bin"}};
    watch_ = scope_->watch(
        folders, watchLatency,
        [weak = weak_from_this()](const std::vector<std::string>&) {
            if (auto self = weak.lock()) self->scheduleReload();
        },
        std::move(limits));
}

// Calling the kept handle cancels the waiting timer, so a burst of events ends in one reload 200
// ms after the last: events at 0, 100 and 250 ms reload at 450 ms.
void PromptStore::scheduleReload() {
    if (pending_) pending_();
    pending_ = vexo::MainThread::loop().after(reloadDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // The timer has fired, so its handle is dropped before anything could try to cancel it.
        self->pending_ = nullptr;
        self->reload();
    });
}

PromptStore::~PromptStore() {
    if (pending_) pending_();
}

// Joins the library's folder and the relative path without looking at the disk. Gives nothing when
// the prompt's library is no longer in the list.
std::optional<fs::path> PromptStore::url(const Prompt& prompt) const {
    std::optional<PromptLibrary> owner = library(prompt.library);
    if (!owner) return std::nullopt;
    return owner->folder() / prompt.relative;
}

void PromptStore::write(const Prompt& prompt, const std::string& body) {
    std::optional<fs::path> file = url(prompt);
    std::optional<PromptLibrary> owner = library(prompt.library);
    if (!file || !owner) return;
    // The save goes to the file the prompt's path really names, so a link stays a link; a path that
    // leads out of the library (a committed link to a file elsewhere) is never written.
    std::optional<fs::path> target = vexo::base::FolderBounds(owner->folder()).inside(*file);
    std::error_code missing;
    // When the name itself is gone, as after a deletion elsewhere, the save makes the file again
    // at its own path. The look does not follow links, so a link with a missing target is not
    // mistaken for a deleted file.
    if (!target && fs::symlink_status(*file, missing).type() == fs::file_type::not_found) target = *file;
    if (!target) {
        error.set("Couldn't save " + prompt.relative + ": it leads outside the library");
        return;
    }
    try {
        vexo::base::writeFileAtomically(*target, body);
    } catch (const std::exception& failure) {
        error.set("Couldn't save " + prompt.relative + ": " + failure.what());
        return;
    }
    // Taken before the update, since the prompt passed in may be an element of the list being
    // changed.
    const std::string id = prompt.id();
    prompts.update([&](std::vector<Prompt>& list) {
        auto found = std::find_if(list.begin(), list.end(), [&](const Prompt& p) { return p.id() == id; });
        if (found == list.end()) return;
        // The same choice as in the scan, so the entry gets the title the next scan would give it.
        // The list is not sorted again here; the next scan does that.
        std::string title = found->kind == Prompt::Kind::global ? found->title : titleOf(body, *file);
        *found = Prompt::make(found->library, found->relative, std::move(title), body, found->section, found->kind);
    });
}

std::optional<Prompt> PromptStore::create(const vexo::UUID& libraryID, const std::vector<std::string>& section) {
    std::optional<PromptLibrary> owner = library(libraryID);
    if (!owner) return std::nullopt;
    fs::path folder = owner->folder();
    for (const std::string& name : section) folder /= name;
    std::error_code ignored;
    // A failure here is not lost: no temporary file can then be made in the folder, and the loop
    // below reports that.
    fs::create_directories(folder, ignored);
    std::string name;
    try {
        // A name taken between the look and the move takes the next number.
        for (int number = 1;; ++number) {
            // With "untitled.md" and "untitled-2.md" taken, the third round settles on
            // "untitled-3.md".
            name = number == 1 ? "untitled.md" : "untitled-" + std::to_string(number) + ".md";
            // The look spares writing a file for a name known to be taken; the move in placeNew()
            // is what decides.
            if (!present(folder / name) && placeNew(folder / name, untitledText)) break;
        }
    } catch (const std::exception& failure) {
        error.set(std::string("Couldn't create a prompt: ") + failure.what());
        return std::nullopt;
    }
    Prompt made = Prompt::make(libraryID, joined(section, name), "Untitled", std::string(untitledText), section,
                               Prompt::Kind::prompt);
    prompts.update([&](std::vector<Prompt>& list) { list.push_back(made); });
    scope_->log("create", made.relative);
    return made;
}

std::optional<Prompt> PromptStore::renameFile(const Prompt& prompt) {
    // Skills and the global file are recognised by their fixed names, so a rename would turn them
    // into something else for the next scan.
    if (prompt.kind != Prompt::Kind::prompt) return std::nullopt;
    std::optional<fs::path> file = url(prompt);
    if (!file) return std::nullopt;
    const std::string base = slug(prompt.title);
    // A title such as "!!!" leaves no usable name, and the file keeps the one it has.
    if (base.empty()) return std::nullopt;
    const std::string name = base + ".md";
    // The title "My Plan" asks for "my-plan.md"; a file already called that has nothing to move.
    if (name == file->filename().string()) return std::nullopt;
    try {
        // Never over a file: one made at the destination meanwhile stays and nothing moves.
        if (!vexo::base::renameWithoutReplacing(*file, file->parent_path() / name)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // the prompt keeps its name; the next leaving tries again
    }
    // Built from the prompt in hand, without reading the file again, and before the list changes,
    // as the prompt may be one of its elements.
    Prompt moved = Prompt::make(prompt.library, joined(prompt.section, name), prompt.title, prompt.body,
                                prompt.section, Prompt::Kind::prompt);
    const std::string oldID = prompt.id();
    prompts.update([&](std::vector<Prompt>& list) {
        std::erase_if(list, [&](const Prompt& p) { return p.id() == oldID; });
        list.push_back(moved);
    });
    return moved;
}

void PromptStore::trash(const Prompt& prompt) {
    std::optional<fs::path> file = url(prompt);
    if (!file) return;
    // For "skills/review/SKILL.md" this is "skills/review", so whatever else the skill's folder
    // holds goes with it.
    const fs::path item = prompt.kind == Prompt::Kind::skill ? file->parent_path() : *file;
    try {
        vexo::base::moveToTrash(item, vexo::MainThread::loop().clock().wallNow());
    } catch (const std::exception& failure) {
        error.set(std::string("Couldn't move it to the Trash: ") + failure.what());
        return;
    }
    // Copies: the prompt may be an element of the list about to change.
    const std::string id = prompt.id();
    const std::string relative = prompt.relative;
    prompts.update([&](std::vector<Prompt>& list) { std::erase_if(list, [&](const Prompt& p) { return p.id() == id; }); });
    scope_->log("trash", relative);
}

// Collects the sections from the loaded prompts, not from the disk, so an empty folder does not
// appear. Prompts at the library's root give an empty section, which sorts first as a prefix of
// the others.
std::vector<std::vector<std::string>> PromptStore::sections(const vexo::UUID& libraryID) const {
    std::vector<std::vector<std::string>> found;
    for (const Prompt& prompt : prompts.peek())
        if (prompt.library == libraryID && prompt.kind == Prompt::Kind::prompt &&
            std::find(found.begin(), found.end(), prompt.section) == found.end())
            found.push_back(prompt.section);
    std::sort(found.begin(), found.end(), sectionLess);
    return found;
}

}  // namespace cuebook
