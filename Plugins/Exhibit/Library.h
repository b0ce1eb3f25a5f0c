#pragma once

// The artifacts plug-in's one model: every published record (kept in the plug-in's storage, read
// record by record), the thread the user is looking at, the publishes under way, the last failure
// and the account. Publishing sets the account owner's home up once (one set-up at a time per
// home), uploads through the publisher and stores the new record; records open in preview tabs.
// Main thread.

#include "Published.h"
#include "Home/Home.h"
#include "Publisher/Publisher.h"

#include "Kit/Account.h"
#include "Kit/Forward.h"
#include "Kit/Git.h"
#include "Kit/TabInfo.h"

#include "Runtime/Gate.h"
#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::exhibit {

class Library : public std::enable_shared_from_this<Library> {
public:
    static constexpr std::string_view workspace = "workspace";
    static constexpr std::string_view previewType = "preview.preview";
    static constexpr std::string_view sessionType = "vexo.session";
    static constexpr std::string_view chatType = "chat.chat";
    static constexpr std::string_view publishedKey = "published";
    static constexpr std::string_view readyHomesKey = "readyHomes";

    // Reads the records and ready homes from storage and the account from the scope.
    static std::shared_ptr<Library> make(std::shared_ptr<PluginScope> scope, Git git = Git(),
                                         Publisher::Limits limits = {});

    rt::Observable<std::vector<Published>> all;
    rt::Observable<std::optional<std::string>> focusedThread;
    rt::Observable<std::set<std::string>> publishing;
    rt::Observable<std::optional<std::string>> lastError;
    rt::Observable<std::optional<Account>> account;
    // Home::fullName of every home set up.
    std::set<std::string> ready;
    // Called with a record just before it is forgotten.
    std::function<void(const Published&)> onForget;

    const std::shared_ptr<PluginScope>& scope() const { return scope_; }

    // The focused thread's records, newest first.
    std::vector<Published> shown() const;
    // The signed-in account's home.
    std::optional<Home> home() const;
    // A thread's records, newest first (equal dates in stored order).
    std::vector<Published> items(const std::string& thread) const;
    std::optional<std::string> threadTitle(const Published& record) const;
    std::string folder(const Published& record) const;

    // Publishes the file or folder and gives the stored record; throws PublishError, or what the
    // account or the publisher threw.
    rt::Task<Published> publish(URL source, std::optional<std::string> name, bool isPublic, std::string thread);
    // Publishes the record's source again in a task of its own; a failure goes to `failed`.
    void republish(const Published& record);
    void forget(const Published& record);
    // Shows the record's page in a preview tab: in the focused pane, or split to the right.
    void open(const Published& record);
    void show(const Published& record);
    // Records the failure in lastError and posts "Couldn't publish the artifact".
    void failed(std::exception_ptr error);
    // The short text of a failure of the hosting service.
    static std::string describe(std::exception_ptr error);
    void followFocus();
    void accountChanged();

private:
    // Who holds a preview name while a publish of it runs.
    struct Claim {
        std::string home;
        std::string thread;
        std::string key;
        int count = 0;
    };

    Library(std::shared_ptr<PluginScope> scope, Git git, Publisher::Limits limits)
        : scope_(std::move(scope)), git_(std::move(git)), limits_(limits) {}
    void restore();
    void storePublished();
    void storeReady();
    ArtifactLog logger() const;
    // The preview name of the artifact (home, thread, the name's key).
    std::string previewFor(const Home& home, const std::string& thread, const std::string& name) const;
    // Sets the home up unless it is ready; waits for a set-up of it already running.
    rt::Task<void> setUp(Home home);
    rt::Task<Deployed> upload(URL source, std::string preview, bool isPublic, Home home, bool wasReady);
    void showIn(const Published& record, TabPlacement placement);

    std::shared_ptr<PluginScope> scope_;
    Git git_;
    Publisher::Limits limits_;
    std::map<std::string, Claim> claims_;
    std::map<std::string, std::shared_ptr<rt::Gate>> setups_;
};

}  // namespace vexo::exhibit
