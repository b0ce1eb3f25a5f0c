// The agent tools against the fake Forgely: their answers, their tabs on the caller's stage, and
// what they refuse.

#include "AgentTools.h"
#include "ExhibitFixture.h"

#include "Kit/MCP.h"
#include "Kit/PreviewState.h"

#include "Base/JsonParser.h"
#include "Base/UserFolders.h"

namespace vexo::exhibit {
namespace {

using testing::ExhibitWorld;
using vexo::testing::FakeHost;

// Plays the agent against the real tool registrations: the constructor registers the tools on the
// fixture's scope, call() turns JSON into a call, and run() looks the tool up on the fake host and
// runs it to its end, giving its answer or its refusal as one string. The stage callbacks work on
// `stage`, which outlives a single call, so a tab opened by one publish is there for the next to
// find.
struct AgentToolsTest : ExhibitWorld {
    // The caller's stage: its tabs, and what the tools did to it.
    std::vector<OpenTab> stage;
    std::vector<std::string> stageLog;

    // make() fills `library`, so it has to come before the tools are handed it.
    AgentToolsTest() {
        make();
        agentTools(scope, library);
    }
    // The JSON must be an object, since asObject() is dereferenced unchecked. `value` is a named
    // local because both iterators must point into the same object while the map copies from it.
    // Without a stage the call carries no handle, as from a caller that has no tabs.
    std::shared_ptr<MCPCall> call(const std::string& json, bool withStage = true, std::string session = "019a2b-s1") {
        JSONValue value = decodeValue<JSONValue>(base::parseJson(json));
        std::map<std::string, JSONValue> arguments(value.asObject()->begin(), value.asObject()->end());
        std::optional<MCPStage> handle;
        if (withStage) {
            // The callbacks list, open and close tabs, in that order. They capture the fixture, so
            // a call must not outlive the test.
            handle = MCPStage{
                [this] { return stage; },
                [this](const std::string& type, const std::optional<std::string>& title,
                       const std::optional<Data>& state) -> std::optional<UUID> {
                    UUID id = UUID::random();
                    stage.push_back({TabInfo{id, type, title.value_or("")}, state});
                    stageLog.push_back("open " + title.value_or(""));
                    return id;
                },
                [this](const UUID& id) {
                    // Removes by id, not by title, as two tabs can share a title; "close" is
                    // logged even if no tab had the id.
                    std::erase_if(stage, [&](const OpenTab& tab) { return tab.info.id == id; });
                    stageLog.push_back("close");
                }};
        }
        return std::make_shared<MCPCall>(SessionID(std::move(session)), std::move(arguments), std::move(handle));
    }
    // Tools are registered under the plug-in's prefix, so "list_artifacts" is looked up as
    // "artifacts.list_artifacts". An MCPToolError becomes text to compare; another exception
    // passes through and fails the test.
    std::string run(const std::string& tool, std::shared_ptr<MCPCall> call) {
        const FakeHost::Registration* registration = host->registration("artifacts." + tool);
        if (!registration) return "no tool";
        const auto& payload = std::get<Contribution::MCPTool>(registration->contribution.payload);
        try {
            return tasks.finish(payload.run(std::move(call)));
        } catch (const MCPToolError& error) {
            return "refused: " + error.description();
        }
    }
};

TEST_F(AgentToolsTest, PublishingAgainUpdatesTheSamePageAndReplacesItsTab) {
    signIn();
    std::filesystem::path page = write("report.html", "<h1>r</h1>");
    // A tab of another type with the artifact's title: replacing tabs by title alone would close
    // the session too.
    stage.push_back({TabInfo{UUID::random(), "vexo.session", "Report"}, std::nullopt});  // the session bears the name too
    std::string first = run("publish_artifact", call(R"({"path":")" + page.string() + R"(","name":"Report"})"));
    // A reference into the library's list, so it is read before the next publish changes that
    // list.
    const Published& record = library->all.peek().back();
    EXPECT_EQ(first, "Published Report (revision 1) to " + record.url.string() + "\nThis exact revision: " +
                         record.deploymentURL.string() +
                         "\nIt's private: only you, signed in, can open it. It's showing in a tab named Report beside this "
                         "session; use read_page or run_js on it.");
    EXPECT_EQ(record.thread, "019a2b-s1");
    ASSERT_EQ(stage.size(), 2u);
    EXPECT_EQ(stage[1].info.type, "preview.preview");
    EXPECT_EQ(PreviewState::decode(stage[1].state)->url, record.url);

    // The same path and name give revision 2 of the same artifact, now public.
    std::string second = run("publish_artifact", call(R"({"path":")" + page.string() + R"(","name":"Report","public":true})"));
    EXPECT_TRUE(second.starts_with("Published Report (revision 2) to ")) << second;
    EXPECT_NE(second.find("\nAnyone with the link can open it. It's showing"), std::string::npos) << second;
    EXPECT_EQ(stage.size(), 2u) << "one preview, and the session's tab left alone";
    EXPECT_EQ(stage[0].info.type, "vexo.session");
    // The old preview is closed before the new one opens, which is why the stage stays at two
    // tabs.
    EXPECT_EQ(stageLog, (std::vector<std::string>{"open Report", "close", "open Report"}));

    // Without "public" the artifact is private again, though the revision before was public. Three
    // lines mean two line breaks, and the sentence about the tab is left out.
    std::string quiet = run("publish_artifact", call(R"({"path":")" + page.string() + R"(","name":"Report","show":false})"));
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), '\n'), 2) << "three lines: " << quiet;
    EXPECT_TRUE(quiet.ends_with("It's private: only you, signed in, can open it.")) << quiet;
    // The same file under another name is an artifact of its own, at revision 1. With no stage
    // there is no tab to mention.
    std::string noStage = run("publish_artifact", call(R"({"path":")" + page.string() + R"(","name":"Other"})", false));
    EXPECT_TRUE(noStage.ends_with("can open it.")) << noStage;

    // Report was published three times and Other once, hence revisions 3 and 1 in the list below.
    std::vector<Published> listed = library->items("019a2b-s1");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(run("list_artifacts", call("{}")),
              "Report: " + listed[0].url.string() + " (private, revision 3, " + page.string() + ")\n" +
                  "Other: " + listed[1].url.string() + " (private, revision 1, " + page.string() + ")")
        << "published at one moment, they keep their stored order";
    EXPECT_EQ(run("list_artifacts", call("{}", true, "another")), "No artifacts published from this thread yet.");
}

TEST_F(AgentToolsTest, RefusesPathsThatAreNotAbsoluteAndReportsFailuresToTheAgentOnly) {
    signIn();
    for (std::string arguments : {R"({"path":"report.html"})", R"({})"})
        EXPECT_EQ(run("publish_artifact", call(arguments)), "refused: path must be an absolute path") << arguments;
    EXPECT_EQ(run("publish_artifact", call(R"({"path":42})")), "refused: path must be a text.");
    // The escape puts a zero character inside the path, where a C string would end at "/tmp/a".
    EXPECT_TRUE(run("publish_artifact", call(R"({"path":"/tmp/a\u0000b"})")).starts_with("refused: "));
    // Checked before the next call: the refusals so far came before anything was sent.
    EXPECT_TRUE(forgely.uploads().empty());
    EXPECT_EQ(run("publish_artifact", call(R"({"path":"/no/such/thing"})")), "refused: No file or folder at /no/such/thing.");
    EXPECT_FALSE(library->lastError.peek()) << "the agent's failure is not the user's";

    std::string home = base::homeFolder().string();
    // Gives for example "tmp/x/mine.html" for a scratch folder under the home folder. Outside it
    // the result starts with "..", which cannot be written after "~/", so the check is skipped. No
    // name is passed, so the artifact takes the file's name without its extension.
    std::string underHome = std::filesystem::relative(write("mine.html", "<p>m</p>"), home).string();
    if (!underHome.starts_with("..")) {
        std::string answer = run("publish_artifact", call(R"({"path":"~/)" + underHome + R"(","show":false})"));
        EXPECT_TRUE(answer.starts_with("Published mine (revision 1)")) << answer;
    }
    EXPECT_EQ(run("publish_artifact", call(R"({"path":"/x","public":"true"})")), "refused: public must be true or false.");

    // A copy of the tool, run directly below so that the error's own text is compared, without the
    // prefix run() adds.
    auto list = std::get<Contribution::MCPTool>(host->registration("artifacts.list_artifacts")->contribution.payload);
    // Drops the fixture's reference; a tool that kept the library alive would answer here.
    library.reset();
    try {
        tasks.finish(list.run(call("{}")));
        ADD_FAILURE() << "answered without a library";
    } catch (const MCPToolError& error) {
        EXPECT_EQ(error.description(), "Artifacts is off");
    }
}

// The root folder, however written or reached, is refused at once: it is no artifact, and its name
// is its own parent.
TEST_F(AgentToolsTest, RefusesTheRootFolderHoweverItIsWritten) {
    // A path that does not look like the root until the link is followed.
    std::filesystem::create_directory_symlink("/", scratch.path() / "everything");
    const std::string refused = "refused: path can't be the root folder; give the file or folder to publish";
    // Signed out and signed in give the same refusal, so the path is judged before the account
    // matters.
    for (bool signedIn : {false, true}) {
        if (signedIn) signIn();
        for (std::string path : {"/", "//", "///", "/.", "/..", "//tmp/..", "/tmp/../"})
            EXPECT_EQ(run("publish_artifact", call(R"({"path":")" + path + R"(","show":false})")), refused) << path;
    }
    // "show" is left at its default here, so the empty stage below also proves that a refused
    // publish opens no tab.
    EXPECT_EQ(run("publish_artifact", call(R"({"path":")" + (scratch.path() / "everything").string() + R"("})")), refused);
    EXPECT_TRUE(forgely.uploads().empty());
    EXPECT_TRUE(library->all.peek().empty());
    EXPECT_TRUE(stage.empty());
}

}  // namespace
}  // namespace vexo::exhibit
