/*
 * Builds a small closed world around the runs model, in which a real account client talks to a
 * fake service and the repositories are real git folders with remotes naming that service's host.
 * The constructor wires the services into the fake host and makes the plug-in scope last; a test
 * then prepares folders, signs in if it needs to, makes the model and points it at a folder. Work
 * runs on the fixture's loop, so a test sees results by running that loop until a condition holds.
 * Requests from the plug-in pass through a counting wrapper, while the fixture's own sign-in uses
 * the account beneath it.
 */
#pragma once

// The runs model's world in a test: the fake host on a manual-clock main loop, signed in through
// the host's own account client to the fake Forgely on loopback, and real git repositories whose
// remotes name the fake's host.

#include "Model/RunsModel.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeForgely.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeHostAccount.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vexo::conveyor::testing {

using vexo::testing::FakeForgely;
using vexo::testing::FakeHost;
using vexo::testing::FakeWorkflows;

inline constexpr const char* signInToken = "fgt_conveyor_s3cret";

// The host's account, counting the sign-ins and requests plug-ins start and the answers they get
// back, so a test can wait until no request is in flight.
class CountingAccount : public AccountAccess {
public:
    explicit CountingAccount(std::shared_ptr<AccountAccess> inner) : inner_(std::move(inner)) {}

    // Equal counts mean that no request is in flight; `started` runs ahead by the number still
    // waiting for an answer.
    std::size_t started = 0;
    std::size_t finished = 0;
    std::size_t signIns = 0;

    SignInState state() override { return inner_->state(); }
    void signIn() override {
        // Counts the attempt, whatever becomes of it.
        ++signIns;
        inner_->signIn();
    }
    void cancelSignIn() override { inner_->cancelSignIn(); }
    void signOut() override { inner_->signOut(); }
    // Passed on uncounted, like revoke() below; only request() moves `started` and `finished`.
    rt::Task<AccountToken> token(std::string plugin, TokenRequest request) override {
        return inner_->token(std::move(plugin), std::move(request));
    }
    rt::Task<void> revoke(std::string plugin, AccountToken token) override {
        return inner_->revoke(std::move(plugin), std::move(token));
    }
    rt::Task<HTTPAnswer> request(std::string plugin, std::string method, std::string path, AccountBody body,
                                 std::string contentType, double timeout) override {
        return counted(this, inner_->request(std::move(plugin), std::move(method), std::move(path), std::move(body),
                                             std::move(contentType), timeout));
    }
    Off observe(std::function<void()> handler) override { return inner_->observe(std::move(handler)); }

private:
    // Counting in a destructor covers each way out of the coroutine: an answer, an exception from
    // the inner task, or the coroutine being destroyed while it waits. A plain increment after the
    // await would miss the last two, and the counts would never meet again.
    struct Finish {
        CountingAccount* account;
        ~Finish() { ++account->finished; }
    };
    // The parameters live in the coroutine's own frame, which keeps the inner task alive across
    // the wait. The account is held as a bare pointer, so it must outlive each request.
    static rt::Task<HTTPAnswer> counted(CountingAccount* account, rt::Task<HTTPAnswer> inner) {
        ++account->started;
        Finish finish{account};
        HTTPAnswer answer = co_await std::move(inner);
        co_return answer;
    }
    std::shared_ptr<AccountAccess> inner_;
};

class RunsFixture : public ::testing::Test {
protected:
    RunsFixture() {
        std::filesystem::create_directories(sandbox.root());
        // The fake must know the token before signIn() saves it.
        forgely.acceptToken(signInToken);
        // The address is in the settings before the account and the scope are made. The model's
        // hosts and web pages come from it, too.
        host->settings[{"vexo", "forgely.api"}] = SettingValue(forgely.origin());
        account = host::HostAccount::make(fixture.loop,
                                          vexo::testing::fakeHostAccountServices(*host, scratch.path() / "data"));
        counting = std::make_shared<CountingAccount>(account);
        // The host sees the wrapper, but `account` stays the inner client. signIn() and signOut()
        // below use the latter, so they leave `signIns` unchanged.
        host->accountService = counting;
        host->projectsService = projects;
        host->threadsService = threads;
        scope = host->makeScope("conveyor");
    }
    ~RunsFixture() override {
        // The model is stopped while its scope still exists. It may be null, since the constructor
        // makes none.
        if (model) model->stop();
        scope->dispose();
    }

    void signIn() {
        // Skips the sign-in dialogue by saving the token directly. A model that already exists is
        // not told: the test calls accountChanged() itself.
        rt::spawn(fixture.loop, account->saveToken(signInToken));
        ASSERT_TRUE(fixture.loop.runUntil([&] { return account->account().has_value(); }));
    }
    void signOut() {
        account->signOut();
        ASSERT_TRUE(fixture.loop.runUntil([&] { return !account->account().has_value(); }));
    }

    std::shared_ptr<RunsModel> makeModel(GitCommand git = RunsModel::defaultGit()) {
        model = RunsModel::make(scope, std::move(git));
        return model;
    }

    // Waits until a request started after `mark` (a `counting->finished` reading) has been answered
    // and none is in flight.
    void waitForAnswers(std::size_t mark) {
        // The mark is needed because the counts are also equal before a request has started. With
        // a mark of 3, the wait ends once `finished` is at least 4 and `started` has caught up
        // with it.
        waitFor([&] { return counting->finished > mark && counting->started == counting->finished; });
    }

    // The fake's host, as remotes name it.
    std::string forgelyHost() const { return URL(forgely.origin()).host(); }
    // A repository with one commit on "main" whose remote "origin" is `owner/name` on the fake.
    std::string hostedRepository(const std::string& folder, const std::string& owner, const std::string& name) {
        std::filesystem::path path = sandbox.committed(folder, {{"README.md", "hello\n"}});
        // Only the host goes into the remote, not the port: git@HOST:o/n.git for owner "o" and
        // name "n". Adding a remote does not contact it.
        sandbox.git(path, {"remote", "add", "origin", "git@" + forgelyHost() + ":" + owner + "/" + name + ".git"});
        return path.string();
    }

    void waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = vexo::testing::kGiveUp) {
        // A failed ASSERT leaves only this helper, and the test goes on after it. Tests that index
        // a list afterwards should check its size themselves.
        ASSERT_TRUE(fixture.loop.runUntil(done, limit));
    }
    std::vector<std::string> logged(const std::string& event) const {
        std::vector<std::string> messages;
        for (const auto& line : host->logLines)
            if (line.event == event) messages.push_back(line.message);
        return messages;
    }
    // Requests the fake received whose path (as sent) and method are these.
    std::size_t requestCount(const std::string& method, const std::string& path) const {
        auto sent = forgely.requests();
        return static_cast<std::size_t>(std::ranges::count_if(sent, [&](const FakeForgely::Request& request) {
            // The path must match in full, so counting the list of runs leaves out requests for a
            // single run below it.
            return request.method == method && request.path == path;
        }));
    }
    std::size_t requestCount() const { return forgely.requests().size(); }

    static FakeWorkflows::Run run(std::string id, std::int64_t number, std::string status,
                                  std::string workflow = ".forgely/workflows/CI.yml") {
        FakeWorkflows::Run made;
        made.id = std::move(id);
        made.number = number;
        made.status = std::move(status);
        made.workflow = std::move(workflow);
        // Each number is one second later than the one before, in milliseconds: run 41 is created
        // 1000 after run 40, so a higher number is also the newer run.
        made.createdAt = 1767225600000.0 + static_cast<double>(number) * 1000;
        return made;
    }

    FakeHost::Fixture fixture;
    // The sandbox and the fake keep their folders inside this one, so it is declared before them
    // and destroyed after them.
    vexo::testing::ScratchFolder scratch;
    vexo::testing::GitSandbox sandbox{scratch.path() / "code"};
    FakeForgely forgely{scratch.path() / "forgely"};
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<host::HostAccount> account;
    std::shared_ptr<CountingAccount> counting;
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<RunsModel> model;
};

}  // namespace vexo::conveyor::testing
