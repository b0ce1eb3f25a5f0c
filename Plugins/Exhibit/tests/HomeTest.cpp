// Setting up an artifacts home against the fake Forgely: the repository, the token, the clone and
// the pushed definition, and every way it stops before a token could leak.

#include "ExhibitFixture.h"

#include "Base/Process.h"

namespace vexo::exhibit {
namespace {

using testing::ExhibitWorld;

// Drives Home::ensure against the fake Forgely. ensure runs one set-up to its end, failure turns
// what it throws into text, and bare looks into the repository on the fake's side, so a test
// compares what was really pushed and not what a local clone held.
struct HomeSetUp : ExhibitWorld {
    Home home{"ada"};

    void ensure(Git git = Git()) {
        // The starter holds the scope weakly: work handed over after the scope has gone is
        // dropped, and the closure itself can't keep the scope alive.
        std::weak_ptr<PluginScope> weak = scope;
        TaskStarter later = [weak](std::function<rt::Task<void>()> body) {
            if (auto s = weak.lock()) s->task(std::move(body));
        };
        ArtifactLog log = [this](const std::string& event, const std::string& text) { scope->log(event, text); };
        // The coroutine lambda captures nothing and takes all it needs by value. Parameters are
        // kept in the coroutine's frame, while captures would live in the lambda object and could
        // be gone when the body resumes.
        tasks.finish([](PluginAccount a, Home h, ArtifactLog l, TaskStarter t, Git g) -> rt::Task<int> {
            rt::Task<void> ensuring = Home::ensure(a, h, l, t, g);
            co_await std::move(ensuring);
            co_return 0;
        }(scope->account(), home, log, later, std::move(git)));
    }
    // Gives the exception's text, or the fixed words "no failure", so a test can compare an exact
    // message or merely require that something was thrown.
    std::string failure(Git git = Git()) {
        try {
            ensure(std::move(git));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no failure";
    }
    // Git wants --git-dir before the subcommand, so the caller's arguments are appended after it.
    std::string bare(const std::vector<std::string>& arguments) {
        base::RunRequest run;
        std::vector<std::string> all{"--git-dir", forgely.repository("ada", "vexo-artifacts").string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        run.command = base::ProcessCommand{"/usr/bin/git", all, std::nullopt, std::nullopt};
        return base::runProcess(run).outputText();
    }
    // Polls, because a token may still be live at the moment ensure returns.
    bool tokensSettled() {
        return waitFor([&] { return forgely.liveTokens().empty(); });
    }
};

TEST_F(HomeSetUp, MakesTheRepositoryAndPushesTheThreeFilesThenFindsItSetUp) {
    signIn();
    ensure();
    ASSERT_EQ(sent("PUT", "/repos/ada/vexo-artifacts").size(), 1u);
    std::string log = logged();
    EXPECT_NE(log.find("artifacts.home ada/vexo-artifacts created\n"), std::string::npos) << log;
    std::size_t at = log.find("application artifacts defined on ");
    ASSERT_NE(at, std::string::npos) << log;
    // The searched phrase is 33 characters long, its last space included, so the branch name
    // starts at at + 33 and runs to the end of that log line. With the newline at at + 37 the name
    // has four characters.
    std::string branch = log.substr(at + 33, log.find('\n', at) - at - 33);
    EXPECT_EQ(bare({"show", branch + ":README.md"}),
              "# Artifacts\n\nPages and files published from Claude Code. Each one is a preview of the `artifacts` application.\n");
    EXPECT_EQ(bare({"show", branch + ":.github/environments/production.yaml"}),
              "name: Production\ndescription: Where published artifacts are served\n");
    std::string application = bare({"show", branch + ":.github/applications/artifacts.yaml"});
    // The sizes are "id: " (4), the id (26) and its newline (1), then the fixed text. The id's own
    // characters aren't compared.
    ASSERT_EQ(application.size(), 4 + 26 + 1 + std::string("version: 1\nname: Artifacts\nkind: pages\nbuild:\n  environment: production\n  output: .\n").size());
    EXPECT_TRUE(application.starts_with("id: "));
    EXPECT_TRUE(application.ends_with("\nversion: 1\nname: Artifacts\nkind: pages\nbuild:\n  environment: production\n  output: .\n"));
    EXPECT_TRUE(tokensSettled()) << "the set-up's token is revoked";
    EXPECT_EQ(forgely.revokedTokens().size(), 1u);
    EXPECT_TRUE(temporaryIsEmpty()) << "the clone is removed";

    std::string before = bare({"rev-list", "--all", "--count"});
    // Emptied so that the search for artifacts.home below sees the second run's lines and not the
    // first's.
    host->logLines.clear();
    ensure();
    EXPECT_EQ(bare({"rev-list", "--all", "--count"}), before) << "nothing is pushed the second time";
    EXPECT_EQ(logged().find("artifacts.home"), std::string::npos);
    EXPECT_TRUE(tokensSettled());
    EXPECT_EQ(forgely.revokedTokens().size(), 2u) << "yet the second token is revoked too";
    EXPECT_TRUE(temporaryIsEmpty());
    for (const auto& request : forgely.requests()) EXPECT_EQ(request.path.find("fgt_issued"), std::string::npos);
}

TEST_F(HomeSetUp, ARefusedRepositoryCreatesNothingAndAnUnsendableCloneAddressGetsNoToken) {
    signIn();
    // A 403 must not be taken for a missing repository, which would lead on to the PUT that
    // creates one.
    forgely.failNext("GET", "/repos/ada/vexo-artifacts", {403, R"({"error":"Not yours"})"});
    EXPECT_EQ(failure(), "Forgely refused (403): Not yours");
    EXPECT_TRUE(sent("PUT", "/repos").empty());

    for (std::string address : {"ftp://127.0.0.1/ada/vexo-artifacts.git", "--upload-pack=touch /tmp/owned"}) {
        // The reply is otherwise a good one, so the set-up gets as far as judging the address:
        // first a scheme it doesn't accept, then text that git would read as an option.
        forgely.failNext("GET", "/repos/ada/vexo-artifacts", {200, R"({"id":"r1","cloneUrl":")" + address + R"("})"});
        EXPECT_NE(failure(), "no failure") << address;
    }
    EXPECT_TRUE(sent("POST", "/tokens").empty()) << "no token was asked for";
    EXPECT_TRUE(temporaryIsEmpty());
}

TEST_F(HomeSetUp, AGitFailureNamesItsStepAndStillRevokesTheTokenAndRemovesTheClone) {
    signIn();
    // The extra shell line ends any git call whose arguments contain "commit" with status 1. The
    // clone before it still succeeds, so there is a token to revoke and a folder to remove.
    std::string shim = vexo::testing::loggingGit(scratch.path() / "git", "case \"$*\" in *commit*) exit 1;; esac");
    EXPECT_EQ(failure(Git(shim)), "git commit: exit 1");
    EXPECT_TRUE(tokensSettled());
    EXPECT_EQ(forgely.revokedTokens().size(), 1u);
    EXPECT_TRUE(temporaryIsEmpty());
    std::ifstream argumentsLog(shim + ".args");
    std::string arguments((std::istreambuf_iterator<char>(argumentsLog)), std::istreambuf_iterator<char>());
    // The bare -- ends git's options, so whatever follows is taken as an address.
    EXPECT_NE(arguments.find("clone -q --depth 1 -- http://"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("fgt_issued"), std::string::npos) << "the token never reaches git's arguments";
}

}  // namespace
}  // namespace vexo::exhibit
