// The stored progress: which saved records a new model takes up and which it drops whole.

#include "WelcomeFixture.h"

#include "Model/Progress.h"

namespace vexo::doorstep::testing {
namespace {

using base::Json;

// Checks that a stored progress record is taken up whole or dropped whole. A record is written to
// the fake host's storage, a new model is made from it, and the model then stands either at the
// record's step with its drafts or at the first question with nothing filled in. A finished
// welcome drops even a good record, and the written form of a Progress has to read back as an
// equal value.
struct RecordCase {
    std::string_view name;
    Json record;
    bool restored;
};

// Starts from members that are valid by themselves and appends the extra ones, so version stays at
// index 0 and extra should not repeat a key. The answers are one flat list in which a step name is
// followed by its answer.
Json record(std::string_view step, std::initializer_list<Json> answers, std::initializer_list<base::JsonMember> extra = {}) {
    base::JsonObject members{{"version", 1}, {"step", step}, {"patterns", Json::array({"~/code/*"})},
                             {"patternDraft", "~/dr"}, {"answers", Json(base::JsonArray(answers))}};
    for (const auto& member : extra) members.push_back(member);
    return Json(std::move(members));
}

TEST_F(WelcomeFixture, SavedRecordsAreRestoredOnlyWhenEveryRuleHolds) {
    // The answers must be pairs for steps already passed, and the work answer must match the role:
    // at projects, "work", "Design" goes with the role Design. A start record is taken without a
    // claude answer but not without a grants one. The step work may carry its own answer only
    // while the description for "Something else" is still being asked for.
    const std::vector<RecordCase> cases{
        {"fresh at work", record("work", {}), true},
        {"projects with design", record("projects", {"work", "Design"}, {{"role", "Design"}}), true},
        {"role title differs", record("projects", {"work", "Engineering"}, {{"role", "Design"}}), false},
        {"claude without projects answer", record("claude", {"work", "Design"}, {{"role", "Design"}}), false},
        {"version 2", [] {
             // Relies on record() putting version first; index 0 is overwritten below.
             Json json = record("work", {});
             (*json.asObject())[0].value = 2;
             return json;
         }(), false},
        {"answer for the current step",
         record("claude", {"work", "Design", "projects", "~/code/*", "claude", "Continue anyway"}, {{"role", "Design"}}), false},
        {"about draft past work", record("projects", {"work", "Design"}, {{"role", "Design"}, {"aboutDraft", "x"}}), false},
        {"about with a trailing newline",
         record("projects", {"work", "Something else"}, {{"role", "Something else"}, {"about", "I bake\n"}}), false},
        {"about for another role", record("projects", {"work", "Design"}, {{"role", "Design"}, {"about", "I bake"}}), false},
        {"asking about with a draft",
         record("work", {"work", "Something else"}, {{"role", "Something else"}, {"aboutDraft", "I make b"}}), true},
        {"role at work other than other", record("work", {"work", "Design"}, {{"role", "Design"}}), false},
        {"no role but a draft", record("work", {}, {{"aboutDraft", "x"}}), false},
        {"start without grants",
         record("start", {"work", "Design", "projects", "~/code/*"}, {{"role", "Design"}}), false},
        {"start complete",
         record("start", {"work", "Design", "projects", "~/code/*", "grants", "Not now"}, {{"role", "Design"}}), true},
        {"unknown step", record("later", {}), false},
        {"unknown role", record("projects", {"work", "Design"}, {{"role", "Baking"}}), false},
        {"odd answers", record("projects", {"work", "Design", "projects"}, {{"role", "Design"}}), false},
        {"missing patterns", Json::object({{"version", 1}, {"step", "work"}, {"patternDraft", ""}, {"answers", Json::array()}}),
         false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        store("progress", c.record);
        // With done true the model would start afresh whatever the record holds, and the restored
        // rows would fail.
        store("done", false);
        auto model = makeModel();
        if (c.restored) {
            EXPECT_EQ(toString(model->step.peek()), *c.record.stringAt("step"));
            // A fresh conversation also stands at work, so for a record at that step the draft is
            // what shows it was really read.
            EXPECT_EQ(model->patternDraft(), "~/dr");
            if (const Json* draft = c.record.find("aboutDraft")) {
                EXPECT_EQ(model->aboutDraft(), *draft->asString());
            }
        } else {
            // Nothing of the dropped record is used: a fresh conversation starts.
            EXPECT_EQ(model->step.peek(), Step::work);
            EXPECT_FALSE(model->role.peek());
            EXPECT_EQ(model->patternDraft(), "");
            EXPECT_TRUE(model->answers.peek().empty());
        }
    }
}

TEST_F(WelcomeFixture, AFinishedWelcomeStartsAfresh) {
    store("progress", record("projects", {"work", "Design"}, {{"role", "Design"}}));
    store("done", true);
    // Making the model is enough to reset storage: done turns false and the good record at
    // projects is replaced by one at work, before a question is answered.
    auto model = makeModel();
    EXPECT_EQ(model->step.peek(), Step::work);
    EXPECT_EQ(stored("done"), Json(false));
    EXPECT_EQ(stored("progress")->stringAt("step"), "work");
}

TEST(Progress, WritesAnswersAsPairsAndLeavesOutWhatIsAbsent) {
    // The empty aboutDraft is present and is written as "", while about is not set and gets no
    // member. The single answer becomes two neighbouring array elements.
    Progress progress{.step = Step::projects, .role = Role::other, .patterns = {"~/a/*"},
                      .answers = {{Step::work, "Something else"}}, .aboutDraft = ""};
    Json json = toJSON(progress);
    EXPECT_EQ(json, Json::object({{"version", 1}, {"step", "projects"}, {"role", "Something else"},
                                  {"patterns", Json::array({"~/a/*"})}, {"patternDraft", ""},
                                  {"answers", Json::array({"work", "Something else"})}, {"aboutDraft", ""}}));
    // Reading back must keep an absent value apart from an empty one, or the two records would not
    // be equal.
    EXPECT_EQ(decodeValue<Progress>(json), progress);
}

}  // namespace
}  // namespace vexo::doorstep::testing
