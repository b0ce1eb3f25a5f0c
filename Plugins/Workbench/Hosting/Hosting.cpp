// The hosting model: restoring its maps, following the account, deploys, liveness and forgetting.

#include "Hosting/Hosting.h"

#include "Hosting/Describe.h"
#include "Hosting/HostingError.h"

#include "Base/Json.h"
#include "Base/PercentEncoding.h"
#include "Kit/HTTP.h"
#include "Kit/PathSegment.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginStorage.h"

#include "Base/UniqueFd.h"
#include "Runtime/Cancellation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace vexo::workbench {

namespace {

// One path segment of an API address: refused when it would not stay one segment.
std::string hostingSegment(const std::string& text) {
    // An owner, project or app name is put between slashes of an address, so a refused one throws
    // here before any request is made.
    std::optional<std::string> segment = pathSegment(text);
    if (!segment) throw HostingError("Not a valid name: \"" + text + "\".");
    return std::move(*segment);
}

std::string hostingOrigin(const URL& origin) {
    // Callers append a path that begins with "/", so an origin ending in a slash would otherwise
    // give "//repos".
    std::string text = origin.string();
    while (text.ends_with('/')) text.pop_back();
    return text;
}

// A file only this user can read, removed with this object: the archive on its way to the service.
class HostingUploadFile {
public:
    HostingUploadFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexo-deploy-XXXXXX").string();
        // mkostemp replaces the X's in the pattern itself, so afterwards it holds the file's real
        // name. O_CLOEXEC closes the descriptor in programs that are started while the file is
        // open.
        fd_.reset(::mkostemp(pattern.data(), O_CLOEXEC));  // made 0600
        if (!fd_) throw HostingError("Couldn't make a temporary file for the upload: " + std::string(std::strerror(errno)));
        path_ = std::move(pattern);
    }
    // If the constructor throws, this doesn't run, and there is then no file to remove. The
    // descriptor is closed after the unlink, when the members are destroyed.
    ~HostingUploadFile() { ::unlink(path_.c_str()); }
    // A copy would remove the same file a second time, possibly while the other object still needs
    // it.
    HostingUploadFile(const HostingUploadFile&) = delete;
    HostingUploadFile& operator=(const HostingUploadFile&) = delete;

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

private:
    base::UniqueFd fd_;
    std::string path_;
};

}  // namespace

// Static and with its arguments by value, so it needs no living Hosting. Failures are dropped
// because the token ends by itself after its lifetime; only cancellation is passed on.
rt::Task<void> Hosting::revoke(PluginAccount account, AccountToken token) {
    try {
        rt::Task<void> revoking = account.revoke(std::move(token));
        co_await std::move(revoking);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (...) {
    }
}

std::shared_ptr<Hosting> Hosting::make(std::shared_ptr<PluginScope> scope, Git git) {
    // The constructor is private, so std::make_shared can't reach it.
    std::shared_ptr<Hosting> hosting(new Hosting(std::move(scope), std::move(git)));
    hosting->restore();
    std::weak_ptr<Hosting> weak = hosting;
    // The closure is held by the scope, which this object holds in turn; a strong pointer here
    // would keep both alive for good.
    hosting->scope_->onAccountChange([weak] {
        if (auto self = weak.lock()) self->accountRevision.set(self->accountRevision.peek() + 1);
    });
    return hosting;
}

template <class T>
std::map<std::string, T> Hosting::restoredMap(std::string_view key) {
    StoredMap<T> read = scope_->storage()->map<T>(std::string(key));
    // Damage is only logged: the entries that could be read are returned all the same, so one bad
    // record doesn't cost the user the others.
    if (read.damaged())
        scope_->log("hosting.restore", "skipped unreadable \"" + std::string(key) + "\" entries: " +
                                           (read.unreadableWhole ? std::string("(the whole value)")
                                                                 : std::to_string(read.unreadable.size())) +
                                           (read.keptAside ? "; kept under \"" + *read.keptAside + "\"" : ""));
    return std::move(read.entries);
}

void Hosting::restore() {
    hosted.set(restoredMap<HostedProject>(hostedKey));
    std::map<std::string, HostingSetup> restored = restoredMap<HostingSetup>(setupsKey);
    // No pipeline survives a restart, so a step stored as running would seem to run forever. It
    // becomes failed with the quit reason, while steps in other states stay as they were. This
    // happens before setups is set, so observers never see the stale state.
    for (auto& [path, setup] : restored)
        for (SetupStep& step : setup.steps)
            if (std::holds_alternative<SetupStep::Running>(step.state))
                step.state = SetupStep::Failed{std::string(quitReason)};
    setups.set(std::move(restored));
}

std::optional<Account> Hosting::account() {
    // The value is dropped on purpose: reading the revision ties an observing caller to it, so the
    // caller is told when the account changes.
    accountRevision.get();
    return scope_->account().current();
}

SignInState Hosting::signInState() {
    accountRevision.get();
    return scope_->account().state();
}

void Hosting::signIn() { scope_->account().signIn(); }

void Hosting::storeHosted() { scope_->storage()->set(hosted.peek(), std::string(hostedKey)); }
void Hosting::storeSetups() { scope_->storage()->set(setups.peek(), std::string(setupsKey)); }

rt::Task<AccountToken> Hosting::pluginToken(HostedProject project) {
    TokenRequest request;
    request.permissions = {"code:write", "deployment:write"};
    // Limits the token to this one project, so it is of no use for the user's others.
    request.projects = std::vector<std::string>{project.id};
    request.lifetime = 3600;
    request.label = project.owner + "/" + project.name;
    PluginAccount account = scope_->account();
    rt::Task<AccountToken> issuing = account.token(std::move(request));
    co_return co_await std::move(issuing);
}

rt::Task<Hosting::Uploaded> Hosting::upload(std::string path, HostedProject project, AccountToken token) {
    std::optional<Account> signedIn = scope_->account().current();
    if (!signedIn) throw AccountError::signedOut();
    std::string address = hostingOrigin(signedIn->origins.api) + "/repos/" + hostingSegment(project.owner) + "/" +
                          hostingSegment(project.name) + "/applications/" + hostingSegment(project.app) +
                          "/deployments";
    // The full hash goes to the service as a query parameter; the record keeps only its first
    // seven characters.
    std::vector<std::string> revParse{"rev-parse", "HEAD"};
    rt::Task<std::string> reading = git_.run(std::move(revParse), path);
    std::string commit = co_await std::move(reading);
    // The archive goes through a file, so a large site is never held in memory whole.
    HostingUploadFile archive;
    rt::Task<void> archiving = git_.archive(path, archive.fd());
    co_await std::move(archiving);

    HTTPRequest request;
    request.method = "POST";
    request.url = URL(address + "?target=production&commit=" + base::percentEncodeComponent(commit));
    request.headers = {{"Authorization", "Bearer " + token.secret},
                       {"Content-Type", "application/gzip"},
                       {"Accept", "application/json"}};
    request.bodyFile = archive.path();
    request.timeout = uploadIdleTimeout;
    request.idleTimeout = uploadIdleTimeout;
    // The steady clock isn't moved by changes of the system time, so the logged duration holds;
    // the deploy's own date comes from the system clock.
    auto started = std::chrono::steady_clock::now();
    rt::Task<HTTPAnswer> sending = sendHTTP(std::move(request));
    HTTPAnswer answer = co_await std::move(sending);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::int64_t status = answer.response.statusCode;
    scope_->log("deploy", project.owner + "/" + project.name + " " + std::to_string(status) + " in " +
                              std::to_string(elapsed.count()) + " ms");
    // Anything but a 2xx answer ends here, after the log line, so refused deploys are logged too.
    if (status < 200 || status > 299) throw PluginAccount::refusal(answer.body, answer.response);

    base::Json reply = readJSONBytes(answer.body);
    std::string id = decodeField<std::string>(reply, "id");
    std::map<std::string, std::string> urls = decodeField<std::map<std::string, std::string>>(reply, "urls");
    auto deployment = urls.find("deployment");
    // The deployment's address is required, while the production address may be missing and then
    // stays empty in the result.
    if (deployment == urls.end()) throw HostingError("The deploy reply had no deployment URL.");
    Uploaded uploaded;
    uploaded.deploy = HostedProject::Deploy{id, URL(deployment->second), commit.substr(0, 7),
                                            std::chrono::system_clock::now()};
    if (auto production = urls.find("production"); production != urls.end()) uploaded.production = URL(production->second);
    co_return uploaded;
}

rt::Task<void> Hosting::deploy(std::string path) {
    // Keeps the object alive while the coroutine is suspended, even if every other owner lets go.
    auto self = shared_from_this();
    auto found = hosted.peek().find(path);
    if (found == hosted.peek().end()) co_return;
    // A copy, because the map may change during the awaits below and leave the iterator dangling.
    HostedProject project = found->second;
    activity.update([&](auto& map) { map[path] = {HostingActivity::Kind::working, "Deploying…"}; });
    std::optional<AccountToken> token;
    try {
        rt::Task<AccountToken> issuing = pluginToken(project);
        token = co_await std::move(issuing);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (...) {
        std::string text = describeHostingError(std::current_exception());
        activity.update([&](auto& map) { map[path] = {HostingActivity::Kind::failed, text}; });
        co_return;
    }
    // A coroutine can't await inside a catch handler, so the revocation is started as a task of
    // the scope and not waited for. The closure holds its own copy of the token.
    auto revokeLater = [self, token = *token] {
        PluginAccount account = self->scope_->account();
        self->scope_->task([account, token] { return revoke(account, token); });
    };
    std::optional<Uploaded> uploaded;
    try {
        rt::Task<Uploaded> uploading = upload(path, project, *token);
        uploaded = co_await std::move(uploading);
    } catch (const rt::CancelledError&) {
        revokeLater();
        throw;
    } catch (...) {
        std::string text = describeHostingError(std::current_exception());
        revokeLater();
        activity.update([&](auto& map) { map[path] = {HostingActivity::Kind::failed, text}; });
        co_return;
    }
    // A project forgotten while the upload ran stays forgotten; a record changed meanwhile keeps
    // its other fields.
    if (hosted.peek().contains(path)) {
        hosted.update([&](auto& map) {
            HostedProject& current = map.at(path);
            // A reply without a production address leaves the known one in place; the last deploy
            // is replaced in either case.
            if (uploaded->production) current.production = uploaded->production;
            current.lastDeploy = uploaded->deploy;
        });
        storeHosted();
    }
    // Outside the condition above, so the "Deploying…" entry also goes when the project was
    // forgotten meanwhile.
    activity.update([&](auto& map) { map.erase(path); });
    rt::Task<void> checking = refresh(path);
    co_await std::move(checking);
    revokeLater();
}

rt::Task<void> Hosting::refresh(std::string path) {
    auto self = shared_from_this();
    auto found = hosted.peek().find(path);
    // Without a record or a production address there is nothing to ask, and live stays untouched.
    if (found == hosted.peek().end() || !found->second.production) co_return;
    URL production = *found->second.production;
    bool answered = false;
    std::string scheme = production.scheme();
    // A production address of another scheme is not asked at all and counts as not answering.
    if (scheme == "http" || scheme == "https") {
        HTTPRequest request;
        // HEAD asks for the status and headers without the page itself.
        request.method = "HEAD";
        request.url = production;
        request.timeout = liveTimeout;
        try {
            rt::Task<HTTPAnswer> asking = sendHTTP(std::move(request));
            HTTPAnswer answer = co_await std::move(asking);
            // Redirects count as an answer: 200 and 302 give true, 404 and 500 give false.
            answered = answer.response.statusCode >= 200 && answer.response.statusCode <= 399;
        } catch (const HTTPError& error) {
            // Cancellation says nothing about the site, so it leaves live as it was. Any other
            // HTTPError, a timeout for example, falls through with answered still false.
            if (error.kind() == HTTPError::Kind::cancelled) throw;
        }
    }
    live.update([&](auto& map) { map[path] = answered; });
}

void Hosting::refreshAll(const std::vector<std::string>& paths) {
    auto self = shared_from_this();
    for (const std::string& path : paths) {
        // A path known as not answering is skipped too, since only the entry's presence counts;
        // deploy() calls refresh() directly and so renews it.
        if (!hosted.peek().contains(path) || live.peek().contains(path)) continue;
        scope_->task([self, path] { return self->refresh(path); });
    }
}

// A deploy still running for this path finds the record gone after its upload and doesn't bring it
// back. Only hosted is written to storage, as live and activity exist in memory alone; the path's
// set-up is left to dismissSetup().
void Hosting::forget(const std::string& path) {
    hosted.update([&](auto& map) { map.erase(path); });
    live.update([&](auto& map) { map.erase(path); });
    activity.update([&](auto& map) { map.erase(path); });
    storeHosted();
}

}  // namespace vexo::workbench
