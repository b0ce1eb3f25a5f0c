// The artifacts plug-in with every part a process of its own: `vexo sign-in` keeps a token the fake
// Forgely knows, then the terminal core, the engine and the `vexo` host start with the artifacts and
// threads plug-ins in their folder. An agent's publish_artifact, posted to the engine, sets the
// home up and publishes revision 1, then 2 of one preview; list_artifacts and list_threads answer
// through the same engine; and after the host stops, a one-shot `vexo call` still lists the record.
// A one-shot `vexo call` right after the sign-in publishes as the signed-in account.

#include "EndToEndFixture.h"

#include "Testing/FakeForgely.h"

#include "Base/FileIO.h"

#include <fstream>

namespace vexo::exhibit {
namespace {

using host::testing::call;
using host::testing::EndToEnd;
using host::testing::resultText;
using vexo::testing::FakeForgely;

constexpr const char* exhibitProcessesToken = "fgt_exhibit_processes_s3cret";

class ExhibitProcesses : public EndToEnd {
protected:
    // Keeps the token as a person does, with the service's address in the settings.
    base::RunResult signIn() {
        std::filesystem::create_directories(temporary.path() / "home" / "Settings");
        std::ofstream(temporary.path() / "home" / "Settings" / "vexo.json") << R"({"vexo.forgely.api":")" + forgely.origin() + "\"}";
        base::RunRequest request;
        request.command = {(host::testing::outputFolder() / "vexo").string(),
                           {"--plugins", (temporary.path() / "plugins").string(), "sign-in"}, std::nullopt, environment};
        std::string typed = std::string(exhibitProcessesToken) + "\n";
        request.input = std::vector<std::uint8_t>(typed.begin(), typed.end());
        request.timeout = vexo::testing::kGiveUp;
        return base::runProcess(request);
    }

    FakeForgely forgely{temporary.path() / "forgely"};
};

TEST_F(ExhibitProcesses, AnAgentPublishesTwiceThroughTheEngineAndTheRecordOutlivesTheHost) {
    const std::filesystem::path site = temporary.path() / "site";
    std::filesystem::create_directories(site);
    std::ofstream(site / "index.html") << "<h1>Report</h1>";
    forgely.acceptToken(exhibitProcessesToken);
    link("libExhibit.so");
    link("libStrands.so");
    base::RunResult signedIn = signIn();
    ASSERT_EQ(signedIn.status, 0) << signedIn.errorText();
    std::uint16_t port = startSystem("publish_artifact");
    ASSERT_NE(port, 0) << log();

    const std::string arguments = R"({"path":")" + site.string() + R"(","name":"Report","show":false})";
    // The whole reply goes with a failure: an answer with no text says why only there.
    const std::string firstReply = post(port, "/mcp/s1", call("publish_artifact", arguments));
    const std::string first = resultText(firstReply);
    ASSERT_TRUE(first.starts_with("Published Report (revision 1) to " + forgely.origin() + "/previews/ada/artifacts/report-"))
        << firstReply << "\n" << log();
    EXPECT_EQ(std::ranges::count(first, '\n'), 2) << "not shown: three lines";
    const std::string secondReply = post(port, "/mcp/s1", call("publish_artifact", arguments));
    const std::string second = resultText(secondReply);
    EXPECT_TRUE(second.starts_with("Published Report (revision 2) to ")) << secondReply;
    EXPECT_EQ(forgely.uploads().size(), 2u);

    const std::string url = first.substr(first.find(" to ") + 4, first.find('\n') - first.find(" to ") - 4);
    const std::string listed = "Report: " + url + " (private, revision 2, " + site.string() + ")";
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("list_artifacts", "{}"))), listed);
    const std::string threads = post(port, "/mcp/s1", call("list_threads", R"({"project":")" + site.string() + "\"}"));
    EXPECT_NE(resultText(threads), "") << threads;
    EXPECT_EQ(threads.find("\"isError\":true"), std::string::npos) << "the other plug-in answers beside it: " << threads;

    ASSERT_TRUE(stopHost()) << log();
    base::RunResult kept = vexoOnce({"call", "list_artifacts", "--session", "s1", "--args", "{}"});
    EXPECT_EQ(kept.status, 0) << kept.errorText();
    EXPECT_EQ(kept.outputText(), listed + "\n");
}

// A one-shot call right after the sign-in, with no application running, runs its tool once the
// account check has settled: the tool sees the signed-in account.
TEST_F(ExhibitProcesses, AOneShotCallRightAfterTheSignInPublishesAsTheSignedInAccount) {
    const std::filesystem::path site = temporary.path() / "site";
    std::filesystem::create_directories(site);
    std::ofstream(site / "index.html") << "<h1>Report</h1>";
    forgely.acceptToken(exhibitProcessesToken);
    link("libExhibit.so");
    base::RunResult signedIn = signIn();
    ASSERT_EQ(signedIn.status, 0) << signedIn.errorText();
    const std::string arguments = R"({"path":")" + site.string() + R"(","name":"Report","show":false})";
    base::RunResult published = vexoOnce({"call", "publish_artifact", "--session", "s1", "--args", arguments});
    EXPECT_EQ(published.status, 0) << published.errorText();
    EXPECT_TRUE(published.outputText().starts_with("Published Report (revision 1) to " + forgely.origin()))
        << published.outputText() << published.errorText();
    EXPECT_EQ(forgely.uploads().size(), 1u);
}

}  // namespace
}  // namespace vexo::exhibit
