// The artifact library: restoring and storing records, publishing, opening and following focus.

#include "Library.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"
#include "Kit/TabStates.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

#include "Base/TextShaping.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vexo::exhibit {

namespace {

// How long a publish waits for another's set-up of the same home before looking again.
constexpr auto librarySetupWait = std::chrono::hours(1);

// Strips blanks and tabs at both ends: "  Plan\t" has its first kept character at 2 and its last
// at 5, which gives the four characters of "Plan". A text of blanks alone gives an empty string,
// which the caller treats as no name.
std::string libraryTrimmedName(const std::string& name) {
    std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = name.find_last_not_of(" \t");
    return name.substr(first, last - first + 1);
}

// The name of an artifact: the given one trimmed of blanks and tabs, else the source's last
// component without its extension.
std::string libraryResolvedName(const std::optional<std::string>& given, const URL& source) {
    if (given) {
        std::string trimmed = libraryTrimmedName(*given);
        if (!trimmed.empty()) return trimmed;
    }
    // "/a/site/" has an empty last component, so the loop steps to "/a/site" and the name is
    // "site".
    std::filesystem::path path(source.filePath());
    // Trailing slashes dropped, up to the root, which is its own parent.
    for (std::filesystem::path parent; path.filename().empty() && (parent = path.parent_path()) != path;)
        path = std::move(parent);
    std::filesystem::path last = path.filename();
    // Only the last extension goes: "report.html" becomes "report" and "data.tar.gz" becomes
    // "data.tar". A dot file such as ".env" counts as having no extension and keeps its full name.
    if (last.has_extension() && !last.stem().empty()) return last.stem().string();
    return last.string();
}

// An exception_ptr can be inspected only by throwing it again, so the text is taken in the
// handlers.
std::string libraryErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "Something went wrong.";
    }
}

}  // namespace

// The library has to be owned by a shared_ptr from the start, because its tasks call
// shared_from_this to stay alive across their waits. The stored records are loaded before the
// caller gets it.
std::shared_ptr<Library> Library::make(std::shared_ptr<PluginScope> scope, Git git, Publisher::Limits limits) {
    std::shared_ptr<Library> library(new Library(std::move(scope), std::move(git), limits));
    library->restore();
    library->account.set(library->scope_->account().current());
    return library;
}

// Damage is logged and does not stop the start: the entries that could be read are used, and the
// log line says where the rest was kept.
void Library::restore() {
    auto& storage = *scope_->storage();
    StoredList<Published> records = storage.list<Published>(std::string(publishedKey));
    if (records.damaged())
        scope_->log("artifacts.restore", std::to_string(records.unreadable.size()) + " unreadable records of \"published\" kept under " +
                                             records.keptAside.value_or("nothing"));
    all.set(std::move(records.entries));
    StoredList<std::string> homes = storage.list<std::string>(std::string(readyHomesKey));
    if (homes.damaged())
        scope_->log("artifacts.restore", "unreadable \"readyHomes\" kept under " + homes.keptAside.value_or("nothing"));
    ready = std::set<std::string>(homes.entries.begin(), homes.entries.end());
}

void Library::storePublished() { scope_->storage()->set(all.peek(), std::string(publishedKey)); }

// Written as a list because restore() reads a list; coming from a set, it is sorted and free of
// duplicates.
void Library::storeReady() {
    std::vector<std::string> sorted(ready.begin(), ready.end());
    scope_->storage()->set(sorted, std::string(readyHomesKey));
}

ArtifactLog Library::logger() const {
    // The logger can outlive the plugin's scope, so it holds the scope weakly and drops lines once
    // the scope is gone.
    std::weak_ptr<PluginScope> weak = scope_;
    return [weak](const std::string& event, const std::string& text) {
        if (auto scope = weak.lock()) scope->log(event, text);
    };
}

// Built from the account as last noted in `account`, not asked for afresh; publish() therefore
// refreshes that value first. Without an account there is no home.
std::optional<Home> Library::home() const {
    if (!account.peek()) return std::nullopt;
    return Home(account.peek()->login);
}

std::vector<Published> Library::items(const std::string& thread) const {
    std::vector<Published> found;
    for (const Published& record : all.get())
        if (record.thread == thread) found.push_back(record);
    // Newest first. The sort is stable, so records with the same time keep the order in which they
    // are stored.
    std::ranges::stable_sort(found, [](const Published& a, const Published& b) { return a.publishedAt > b.publishedAt; });
    return found;
}

// With no thread in focus the result is empty, not the records of all threads.
std::vector<Published> Library::shown() const {
    const std::optional<std::string>& thread = focusedThread.get();
    return thread ? items(*thread) : std::vector<Published>{};
}

std::optional<std::string> Library::threadTitle(const Published& record) const {
    if (record.thread == workspace) return std::nullopt;
    for (const ThreadSummary& thread : scope_->threads()->all())
        if (thread.id == record.thread) return thread.title;
    return std::nullopt;
}

// Tries the folder saved with the record, then the one its thread has now, and falls back on the
// source path, so there is an answer even when the thread is gone.
std::string Library::folder(const Published& record) const {
    if (record.folder) return *record.folder;
    for (const ThreadSummary& thread : scope_->threads()->all())
        if (thread.id == record.thread) return thread.folder.value_or(record.source);
    return record.source;
}

// Picks the preview name to publish under. An artifact already recorded for this home, thread and
// key keeps its name, so publishing again updates the same preview. A new one gets the plain name
// unless another artifact holds it, and then a distinct one.
std::string Library::previewFor(const Home& home, const std::string& thread, const std::string& name) const {
    std::string display = home.display();
    std::string key = Publisher::artifactKey(name);
    for (const Published& record : all.peek())
        if (record.home == display && record.thread == thread && Publisher::artifactKey(record.name) == key)
            return record.preview;
    std::string plain = Publisher::previewName(name, thread);
    // The same artifact would have been returned above, so a match here belongs to a different
    // one.
    bool held = std::ranges::any_of(all.peek(), [&](const Published& r) { return r.home == display && r.preview == plain; });
    // A publish still under way has no record yet, so its claim is checked as well. A claim by the
    // same home, thread and key is no conflict: two overlapping publishes of one artifact share
    // the name. Claims are keyed by the name alone, so one made for another home also counts as
    // held.
    if (auto claim = claims_.find(plain); claim != claims_.end())
        held = held || !(claim->second.home == display && claim->second.thread == thread && claim->second.key == key);
    return held ? Publisher::distinctPreviewName(name, thread, key) : plain;
}

// Makes sure a home is set up with at most one set-up running for it in this library. Later
// callers wait at the first one's gate and then look again from the top: a ready home ends the
// loop, while a missing entry, as after a failed run, makes the caller do the set-up itself.
rt::Task<void> Library::setUp(Home home) {
    auto self = shared_from_this();
    std::string full = home.fullName();
    for (;;) {
        if (ready.contains(full)) co_return;
        auto running = setups_.find(full);
        if (running == setups_.end()) break;
        // A copy of the pointer keeps the gate alive during the wait, since the running set-up
        // removes its map entry before it opens the gate.
        std::shared_ptr<rt::Gate> gate = running->second;
        co_await gate->wait(librarySetupWait);
    }
    auto gate = std::make_shared<rt::Gate>(MainThread::loop());
    // There is no wait between leaving the loop and this line, so no second caller can slip in and
    // start the same set-up.
    setups_[full] = gate;
    std::exception_ptr failure;
    try {
        std::weak_ptr<PluginScope> weak = scope_;
        // The revocation is started on the scope, if it still exists, and does not hold this
        // set-up up.
        TaskStarter later = [weak](std::function<rt::Task<void>()> body) {
            if (auto scope = weak.lock()) scope->task(std::move(body));
        };
        rt::Task<void> ensuring = Home::ensure(scope_->account(), home, logger(), std::move(later), git_);
        co_await std::move(ensuring);
    } catch (...) {
        failure = std::current_exception();
    }
    // Done after failures too, or the waiters would stay blocked. The entry goes before the gate
    // opens, so that a woken caller does not find the finished run and wait for it again.
    setups_.erase(full);
    gate->open();
    if (failure) {
        // Cancellation keeps its own type so that callers can tell it from a failure; other errors
        // become a PublishError that carries a readable description.
        try {
            std::rethrow_exception(failure);
        } catch (const rt::CancelledError&) {
            throw;
        } catch (...) {
            throw PublishError::home(describe(failure));
        }
    }
    // Noted and stored only after success, so a failed set-up is tried again by the next publish.
    ready.insert(full);
    storeReady();
}

rt::Task<Deployed> Library::upload(URL source, std::string preview, bool isPublic, Home home, bool wasReady) {
    auto self = shared_from_this();
    Publisher publisher(scope_->account(), logger(), limits_);
    try {
        rt::Task<Deployed> sending = Publisher::publish(publisher, source, preview, isPublic, home);
        co_return co_await std::move(sending);
    } catch (const PublishError& error) {
        // Only a refusal with 404 or 500 from a home believed ready leads to a second try. A 403
        // goes straight to the caller, and so does a 404 when this very publish has just set the
        // home up.
        if (!(wasReady && error.kind() == PublishError::Kind::refused && (error.status() == 404 || error.status() == 500)))
            throw;
    }
    // The home was believed ready but the service does not know it (any more): set it up again once.
    ready.erase(home.fullName());
    // The home must leave `ready` first, or setUp() would return at once. Storing that now means a
    // failed set-up is not forgotten after a restart.
    storeReady();
    rt::Task<void> settingUp = setUp(home);
    co_await std::move(settingUp);
    // This attempt stands outside the try, so its error reaches the caller and there is no third
    // one. It is also outside the handler, where C++ does not allow co_await.
    rt::Task<Deployed> again = Publisher::publish(publisher, source, preview, isPublic, home);
    co_return co_await std::move(again);
}

// Checks the request, claims a preview name, sets the home up if needed, uploads, and only then
// replaces the artifact's record. A failure at an earlier step leaves the stored records as they
// were.
rt::Task<Published> Library::publish(URL source, std::optional<std::string> name, bool isPublic, std::string thread) {
    auto self = shared_from_this();
    if (Publisher::isRootFolder(source.filePath())) throw PublishError::rootFolder();
    // Taken afresh, so a sign-in or sign-out since the last look decides whose home is used.
    account.set(scope_->account().current());
    std::optional<Home> maybeHome = home();
    if (!maybeHome) throw PublishError::signedOut();
    Home home = *maybeHome;
    std::string resolved = libraryResolvedName(name, source);
    // Names also come from the file chooser's file names: none may hold a NUL, a line break or
    // another control character, which would split the records and lines they are written into.
    if (base::text::hasControlCharacter(resolved))
        throw std::invalid_argument("An artifact's name can't hold a line break or another control character.");
    std::string preview = previewFor(home, thread, resolved);

    // No wait lies between choosing the name and claiming it, so a different artifact cannot pick
    // the same one in between. The count tells how many publishes share the claim: with two
    // running, the first to end leaves 1 and the claim stays, the second brings it to 0 and
    // removes it.
    Claim& claim = claims_[preview];
    claim = Claim{home.display(), thread, Publisher::artifactKey(resolved), claim.count + 1};
    publishing.update([&](auto& set) { set.insert(preview); });
    // However the publish ends, its preview name leaves `publishing` last.
    struct Release {
        // A plain pointer is enough: `self` is declared earlier, so it is destroyed later and
        // keeps the library alive until this destructor has run.
        Library* library;
        std::string preview;
        ~Release() {
            auto found = library->claims_.find(preview);
            if (found != library->claims_.end() && --found->second.count <= 0) library->claims_.erase(found);
            library->publishing.update([&](auto& set) { set.erase(preview); });
        }
    } release{this, preview};

    if (lastError.peek()) lastError.set(std::nullopt);
    // Read before the set-up, because upload() must know whether the home was merely believed
    // ready or has just been made.
    bool wasReady = ready.contains(home.fullName());
    if (!wasReady) {
        rt::Task<void> settingUp = setUp(home);
        co_await std::move(settingUp);
    }
    rt::Task<Deployed> sending = upload(source, preview, isPublic, home, wasReady);
    Deployed deployed = co_await std::move(sending);

    std::string display = home.display();
    // What makes a record the same artifact is thread, preview and home. The display name is left
    // out, so a new spelling with the same key replaces the old record.
    auto sameArtifact = [&](const Published& record) {
        return record.thread == thread && record.preview == preview && record.home == display;
    };
    // Looked up only now, since other publishes may have changed the list during the waits above.
    const std::vector<Published>& records = all.peek();
    auto earlier = std::ranges::find_if(records, sameArtifact);
    std::optional<std::string> folder;
    for (const ThreadSummary& summary : scope_->threads()->all())
        if (summary.id == thread) {
            folder = summary.folder;
            break;
        }
    // The thread's present folder wins; if the thread is gone or has none, the folder saved with
    // the earlier record is carried over.
    if (!folder && earlier != records.end()) folder = earlier->folder;
    // Built in full before the list is changed, because erasing would invalidate `earlier`. A
    // first publish gets revision 1, and one that follows revision 3 gets 4.
    Published record{deployed.id,
                     thread,
                     resolved,
                     preview,
                     source.filePath(),
                     deployed.url,
                     deployed.deploymentURL,
                     isPublic,
                     display,
                     MainThread::loop().clock().wallNow(),
                     earlier == records.end() ? 1 : earlier->revisions + 1,
                     folder};
    // Old out and new in within a single update, so observers do not see the artifact missing or
    // doubled.
    all.update([&](auto& list) {
        std::erase_if(list, sameArtifact);
        list.push_back(record);
    });
    storePublished();
    co_return record;
}

// Publishes the record's source again under the same name and thread, which leads previewFor()
// back to the same preview while the home is unchanged.
void Library::republish(const Published& record) {
    std::shared_ptr<Library> self = shared_from_this();
    scope_->task([self, record]() -> rt::Task<void> {
        // The inner lambda captures nothing and takes its values as parameters, which are copied
        // into the coroutine's frame. Captures would live in the lambda object and could be gone
        // after the first wait.
        return [](std::shared_ptr<Library> library, Published again) -> rt::Task<void> {
            try {
                rt::Task<Published> publishing = library->publish(URL::fileURL(again.source), again.name, again.isPublic, again.thread);
                co_await std::move(publishing);
            } catch (const rt::CancelledError&) {
                throw;
            } catch (...) {
                // Nobody awaits this task, so a failure is shown to the user here instead of being
                // thrown on.
                library->failed(std::current_exception());
            }
        }(self, record);
    });
}

void Library::forget(const Published& record) {
    // The hook runs while the record is still listed; the removal after it goes by id alone.
    if (onForget) onForget(record);
    all.update([&](auto& list) { std::erase_if(list, [&](const Published& r) { return r.id == record.id; }); });
    storePublished();
}

void Library::showIn(const Published& record, TabPlacement placement) {
    auto workspace = scope_->workspace();
    // A preview already open at the record's address is brought forward, and `placement` is then
    // ignored. Tabs whose state can't be decoded are passed over.
    for (const OpenTab& tab : workspace->openTabs(std::string(previewType))) {
        std::optional<PreviewState> state = PreviewState::decode(tab.state);
        if (state && state->url == record.url) {
            workspace->revealTab(tab.info.id);
            return;
        }
    }
    workspace->openTab(std::string(previewType), PreviewState{record.url, record.name, std::nullopt}.encoded(), placement);
}

void Library::open(const Published& record) { showIn(record, TabPlacement::focusedPane); }

void Library::show(const Published& record) { showIn(record, TabPlacement::splitRight); }

// The text is kept for the views as well as sent as a notice; it stays in `lastError` until the
// next publish gets past its checks.
void Library::failed(std::exception_ptr error) {
    std::string description = libraryErrorText(error);
    lastError.set(description);
    scope_->notify("failed", "Couldn't publish the artifact", description);
}

// Puts account errors into words for setUp(): a refusal with status 403 and the message "no
// access" reads "the server refused (403): no access". Other errors leave through the empty
// handler and give their own text below.
std::string Library::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& failure) {
        switch (failure.kind()) {
        case AccountError::Kind::refused:
            return "the server refused (" + std::to_string(failure.status()) + "): " + failure.message();
        case AccountError::Kind::unreachable:
            return "couldn't reach the server: " + failure.message();
        case AccountError::Kind::signedOut:
            return "Not signed in.";
        }
    } catch (...) {
    }
    return libraryErrorText(error);
}

void Library::followFocus() {
    auto workspace = scope_->workspace();
    std::optional<std::string> thread;
    if (std::optional<TabInfo> focused = workspace->focusedTab();
        focused && (focused->type == sessionType || focused->type == chatType)) {
        // The focused tab's info lacks the saved state that names the thread, so the tab is looked
        // up by id among the open session and chat tabs.
        std::vector<OpenTab> tabs = workspace->openTabs(std::string(sessionType));
        std::vector<OpenTab> chats = workspace->openTabs(std::string(chatType));
        tabs.insert(tabs.end(), chats.begin(), chats.end());
        auto found = std::ranges::find_if(tabs, [&](const OpenTab& tab) { return tab.info.id == focused->id; });
        if (found != tabs.end())
            if (std::optional<SessionTabState> state = SessionTabState::decode(found->state)) thread = state->thread;
    }
    // Reached with no focused tab, with one of another type, or with a state that names no thread.
    // If the stage has no thread either, the empty value is set and shown() returns nothing.
    if (!thread) thread = workspace->stageThread();
    focusedThread.set(thread);
}

// Keeps `account`, and with it home(), in step with a sign-in or sign-out between publishes.
void Library::accountChanged() { account.set(scope_->account().current()); }

}  // namespace vexo::exhibit
