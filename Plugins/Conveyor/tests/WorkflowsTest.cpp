// The workflow-runs values: the three status vocabularies, what a run shows (title, branch, short
// commit, trigger), whole-answer decoding failures, dates beyond range, and log lines.

#include "API/LogLines.h"
#include "API/Workflows.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::conveyor {
namespace {

// Checks the plain values behind the runs views, with no model or host: status texts become a
// RunState, a run yields its title, branch and trigger, JSON answers are decoded strictly, and log
// data is split into a message and labels. Small helpers turn text into the byte spans the
// decoders take and supply a complete run for a case to alter. The tests stand alone; what log
// lines share is a LogLineStore, which pools their labels.
std::span<const std::uint8_t> bytes(std::string_view text) {
    // The span only points into the text and is valid no longer than it. The callers pass string
    // literals, which last for the whole program.
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The result type cannot be deduced from the argument, so each caller names it. A failed decode
// reaches the test as a DecodingError.
template <class T>
T decoded(std::string_view text) {
    return decodeJSON<T>(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Leaves `workflow` unset, so a title comes from the `workflows` list unless a case sets it. The
// sha is longer than seven characters, so that shortening it shows.
WorkflowRun run(std::string status = "queued") {
    WorkflowRun run;
    run.id = "r1";
    run.number = 41;
    run.event = "push";
    run.ref = "refs/heads/main";
    run.sha = "0123456789abcdef";
    run.status = std::move(status);
    run.workflows = {".forgely/workflows/ci.yml"};
    return run;
}

TEST(RunStates, EachVocabularyMapsItsOwnTexts) {
    struct Case {
        std::string text;
        RunState run, job, step;
    };
    // Each row gives one text and the state it means for a run, a job and a step. A text foreign
    // to a vocabulary falls back to queued: "saving" is running for a job only, and "succeeded"
    // counts for a step only. Matching is case-sensitive, so "Running" is queued too.
    const Case cases[] = {
        {"captured", RunState::queued, RunState::queued, RunState::queued},
        {"queued", RunState::queued, RunState::queued, RunState::queued},
        {"admitted", RunState::queued, RunState::queued, RunState::queued},
        {"running", RunState::running, RunState::running, RunState::running},
        {"saving", RunState::queued, RunState::running, RunState::queued},
        {"cleanup", RunState::queued, RunState::running, RunState::queued},
        {"canceling", RunState::canceling, RunState::queued, RunState::queued},
        {"success", RunState::success, RunState::success, RunState::queued},
        {"succeeded", RunState::queued, RunState::queued, RunState::success},
        {"failure", RunState::failure, RunState::failure, RunState::queued},
        {"failed", RunState::queued, RunState::queued, RunState::failure},
        {"canceled", RunState::canceled, RunState::canceled, RunState::canceled},
        {"skipped", RunState::skipped, RunState::queued, RunState::skipped},
        {"Running", RunState::queued, RunState::queued, RunState::queued},
        {"", RunState::queued, RunState::queued, RunState::queued},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunState::ofRun(c.text), c.run) << c.text;
        // With no result given, the status alone decides the job's state.
        EXPECT_EQ(RunState::ofJob(c.text, std::nullopt), c.job) << c.text;
        EXPECT_EQ(RunState::ofStep(c.text), c.step) << c.text;
    }
    // A job's result decides before its status; other results leave it to the status.
    EXPECT_EQ(RunState::ofJob("running", "failure"), RunState::failure);
    EXPECT_EQ(RunState::ofJob("admitted", "canceled"), RunState::canceled);
    // "skipped" is not among the results a job recognises, so the status "admitted" decides and
    // gives queued.
    EXPECT_EQ(RunState::ofJob("admitted", "skipped"), RunState::queued);
    EXPECT_EQ(RunState::ofJob("failure", "success"), RunState::success);

    EXPECT_TRUE(RunState::ofRun("captured").isOpen());
    // A run being canceled has not ended yet, so it still counts as open.
    EXPECT_TRUE(RunState(RunState::canceling).isOpen());
    EXPECT_FALSE(RunState(RunState::skipped).isOpen());
    EXPECT_EQ(RunState(RunState::success).word(), "Passed");
    EXPECT_EQ(RunState(RunState::failure).word(), "Failed");
    EXPECT_EQ(RunState::fromRawValue("canceling"), RunState::canceling);
    // This lookup takes the states' own names and has no fallback: "captured", which a run's
    // status maps to queued, gives nothing here.
    EXPECT_EQ(RunState::fromRawValue("captured"), std::nullopt);
}

TEST(WorkflowRuns, TitlesBranchesShortCommitsAndTriggers) {
    struct Title {
        std::optional<std::string> workflow;
        std::vector<std::string> workflows;
        std::string event;
        std::string title;
    };
    // The title comes from `workflow`, else from the first of `workflows`, else from the event.
    // Folders and the .yml or .yaml ending are dropped from a file name, as is a leading
    // "forgely-build-site-", while "forgely-build-site" alone reads "build". The event is kept
    // whole, dot included, since it is no file name.
    const Title titles[] = {
        {"a/forgely-build-site-deployment.yml", {}, "push", "deployment"},
        {"forgely-build-site.yml", {}, "push", "build"},
        {std::nullopt, {".forgely/deploy.yaml", "x.yml"}, "push", "deploy"},
        {"ci.yml", {"other.yml"}, "push", "ci"},
        {std::nullopt, {}, "workflow_dispatch.v2", "workflow_dispatch.v2"},
    };
    for (const Title& t : titles) {
        WorkflowRun r = run();
        r.workflow = t.workflow;
        r.workflows = t.workflows;
        r.event = t.event;
        EXPECT_EQ(r.title(), t.title) << t.title;
    }

    // Only the heads and tags prefixes are removed, and slashes within the name stay. A ref of
    // another kind, such as a pull request's, is shown in full.
    const std::pair<std::string, std::string> branches[] = {
        {"refs/heads/feature/x", "feature/x"}, {"refs/tags/v1.2", "v1.2"}, {"main", "main"},
        {"refs/pull/3/head", "refs/pull/3/head"}};
    for (const auto& [ref, branch] : branches) {
        WorkflowRun r = run();
        r.ref = ref;
        EXPECT_EQ(r.branch(), branch);
    }

    WorkflowRun r = run();
    EXPECT_EQ(r.shortSHA(), "0123456");
    // A sha shorter than seven characters comes back whole.
    r.sha = "abc";
    EXPECT_EQ(r.shortSHA(), "abc");
    r.event = "workflow_dispatch";
    EXPECT_EQ(r.trigger(), "manual");
    r.event = "pull_request";
    EXPECT_EQ(r.trigger(), "pull request");
}

TEST(WorkflowRuns, AnAnswerLackingARequiredKeyFailsWhole) {
    // The unknown key "extra" must be ignored, and the half millisecond must survive because times
    // are decoded as floating-point numbers.
    std::string good = R"({"id":"1","number":1,"event":"push","ref":"main","sha":"abc","status":"queued",
                          "workflows":[],"createdAt":1700000000000.5,"extra":true})";
    std::string noSHA = R"({"id":"2","number":2,"event":"push","ref":"main","status":"queued",
                           "workflows":[],"createdAt":1})";
    auto list = decoded<std::vector<WorkflowRun>>("[" + good + "]");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].createdAt, 1700000000000.5);
    // A missing completion time gives no date at all, not the epoch.
    EXPECT_EQ(list[0].completed(), std::nullopt);
    // The first entry is valid, yet the whole list fails: a bad entry is not skipped, so a caller
    // never takes a partial list for a full one.
    EXPECT_THROW(decoded<std::vector<WorkflowRun>>("[" + good + "," + noSHA + "]"), DecodingError);
    // A number where text is required, and a null required member, fail too.
    EXPECT_THROW(decoded<WorkflowRun>(R"({"id":3,"number":1,"event":"push","ref":"m","sha":"a","status":"q",
                                         "workflows":[],"createdAt":1})"),
                 DecodingError);
    EXPECT_THROW(decoded<RunDetail>(R"({"run":null,"jobs":[]})"), DecodingError);
    // Optional members may be null.
    auto detail = decoded<RunDetail>(R"({"run":{"id":"1","number":1,"event":"push","ref":"m","sha":"a",
        "status":"running","workflows":[],"createdAt":1,"actor":null,"reason":null},
        "jobs":[{"id":"j","key":"build","name":"Build","workflow":"ci.yml","status":"running","result":null,
                 "startedAt":2000,"steps":[{"id":"s","name":"Check out","order":1,"status":"succeeded"}]}]})");
    // The null result leaves the decision to the job's status. The step below is read with the
    // step vocabulary, where "succeeded" means success.
    EXPECT_EQ(detail.jobs.at(0).state(), RunState::running);
    EXPECT_EQ(detail.jobs.at(0).steps.at(0).state(), RunState::success);
    // Times are in milliseconds, so 2000 is two seconds after the epoch.
    EXPECT_EQ(detail.jobs.at(0).started(), base::Date(std::chrono::seconds(2)));
}

TEST(WorkflowRuns, TimesBeyondADateAreClamped) {
    // Converting a floating-point value that does not fit the integer type is undefined in C++, so
    // the limits have to be applied before the conversion.
    EXPECT_EQ(dateFromMilliseconds(1e300), base::Date::max());
    EXPECT_EQ(dateFromMilliseconds(-1e300), base::Date::min());
    EXPECT_EQ(dateFromMilliseconds(1500), base::Date(std::chrono::milliseconds(1500)));
    // An extreme time does not fail the decoding; the run is kept and its dates read as the
    // nearest limit.
    auto far = decoded<WorkflowRun>(R"({"id":"1","number":1,"event":"push","ref":"m","sha":"a","status":"q",
                                       "workflows":[],"createdAt":1e300,"completedAt":-1e300})");
    EXPECT_EQ(far.created(), base::Date::max());
    EXPECT_EQ(far.completed(), base::Date::min());
}

TEST(LogLines, ObjectsWithATextMessageGiveItsPartsEverythingElseStaysText) {
    struct Case {
        std::string data;
        std::optional<std::string> pageJob;
        std::string text;
        std::optional<std::string> job, step, level;
    };
    // Data is split only if it is an object whose "msg" is text. Its own job then replaces the
    // page's, and a missing one falls back to it. One member of the wrong type, such as the step
    // 3, turns the whole line back into plain text without a level, as do a leading space, cut-off
    // JSON and an array.
    const Case cases[] = {
        {R"({"msg":"compiling","level":"info"})", "build", "compiling", "build", std::nullopt, "info"},
        {R"({"msg":"m","job":"test","step":"s1","level":"warn","x":1})", "build", "m", "test", "s1", "warn"},
        {R"({"msg":"caf\u00e9","ctx":{"a":[1]},"level":"info"})", "build", "caf\u00e9", "build", std::nullopt, "info"},
        {R"({"level":"info"})", "build", R"({"level":"info"})", "build", std::nullopt, std::nullopt},
        {R"({"msg":null})", std::nullopt, R"({"msg":null})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"msg":"m","step":3})", "b", R"({"msg":"m","step":3})", "b", std::nullopt, std::nullopt},
        {R"({"msg":"cut)", "b", R"({"msg":"cut)", "b", std::nullopt, std::nullopt},
        {R"( {"msg":"m"})", std::nullopt, R"( {"msg":"m"})", std::nullopt, std::nullopt, std::nullopt},
        {"plain text", "deploy", "plain text", "deploy", std::nullopt, std::nullopt},
        {R"(["msg"])", std::nullopt, R"(["msg"])", std::nullopt, std::nullopt, std::nullopt},
    };
    // One store serves all the cases, so labels pooled for an earlier line must not show up on a
    // later one.
    LogLineStore store;
    for (const Case& c : cases) {
        LogLine line(7, LogPage::Line{c.pageJob, 1000, c.data}, store);
        EXPECT_EQ(line.id, 7);
        EXPECT_EQ(line.at, base::Date(std::chrono::seconds(1)));
        EXPECT_EQ(line.text(), c.text) << c.data;
        EXPECT_EQ(line.job(), c.job) << c.data;
        EXPECT_EQ(line.step(), c.step) << c.data;
        EXPECT_EQ(line.level(), c.level) << c.data;
    }
    // Lines with the same job, step and level share one set of labels.
    LogLineStore shared;
    LogLine a(1, LogPage::Line{"build", 0, R"({"msg":"a","level":"info"})"}, shared);
    LogLine b(2, LogPage::Line{"build", 0, R"({"msg":"b","level":"info"})"}, shared);
    LogLine c(3, LogPage::Line{"build", 0, "plain"}, shared);
    // The first two lines both have job "build", no step and level "info"; the third has no level.
    // Three lines therefore need two sets.
    EXPECT_EQ(shared.labelSets(), 2u);
    // Comparing addresses shows that both lines refer to the same stored string, not just to equal
    // text.
    EXPECT_EQ(&*a.level(), &*b.level());
    EXPECT_EQ(LogLine(1, LogPage::Line{"build", 0, "plain"}), LogLine(1, LogPage::Line{"build", 0, "plain"}));
    // The id, time and data are the same in both, so the page's job alone makes the lines differ.
    EXPECT_NE(LogLine(1, LogPage::Line{"build", 0, "plain"}), LogLine(1, LogPage::Line{"test", 0, "plain"}));
}

TEST(LogLines, APageNeedsEveryMember) {
    auto page = LogPage::decode(bytes(R"({"lines":[{"at":5,"data":"x"}],"next":9,"more":true,"truncated":false})"));
    ASSERT_EQ(page.lines.size(), 1u);
    // The job is the one member a line may leave out.
    EXPECT_EQ(page.lines[0].job, std::nullopt);
    EXPECT_EQ(page.next, 9);
    EXPECT_TRUE(page.more);
    // The rows lack "truncated", lack a line's "at", give a number as data, give a number as job,
    // set the lines to null, give "next" as text, use an array for the page, and cut the JSON
    // short. An optional job must still be text when it is present.
    const char* broken[] = {
        R"({"lines":[],"next":9,"more":true})",
        R"({"lines":[{"data":"x"}],"next":9,"more":true,"truncated":false})",
        R"({"lines":[{"at":1,"data":7}],"next":9,"more":true,"truncated":false})",
        R"({"lines":[{"at":1,"data":"x","job":3}],"next":9,"more":true,"truncated":false})",
        R"({"lines":null,"next":9,"more":true,"truncated":false})",
        R"({"lines":[],"next":"9","more":true,"truncated":false})",
        R"([])",
        R"({"lines":[)",
    };
    for (const char* text : broken) EXPECT_THROW(LogPage::decode(bytes(text)), DecodingError) << text;
}

TEST(DispatchBodies, CarryTheRefAndTheRequestID) {
    Data bytes = encodeJSON(DispatchBody{"main", "0f8e"});
    // Compares the exact bytes sent, which fixes the key order, the underscore in "request_id" and
    // the absence of spaces.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"({"ref":"main","request_id":"0f8e"})");
}

}  // namespace
}  // namespace vexo::conveyor
