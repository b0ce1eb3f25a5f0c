// Reading, writing and checking the stored progress of a welcome.

#include "Model/Progress.h"

#include "Kit/Coding.h"

#include "Base/TextShaping.h"

namespace vexo::doorstep {

namespace {

// Empty text counts as not trimmed, so an `about` that passes has some content.
bool isTrimmed(const std::string& text) {
    return !text.empty() && base::text::trimmed(text) == text;
}

// At the work step `about` must still be unset. Without a role there may be no answers and no
// draft text. The one role that may be stored here is `other`, with its work answer as the single
// entry; only then may the draft hold text.
bool validAtWork(const Progress& progress) {
    if (progress.about) return false;
    const bool draftEmpty = progress.aboutDraft.value_or("").empty();
    if (!progress.role) return progress.answers.empty() && draftEmpty;
    return progress.role == Role::other && progress.answers.size() == 1 &&
           progress.answers.begin()->first == Step::work && progress.answers.begin()->second == toString(Role::other);
}

// Past the work step a role is required, and the stored work answer must name that same role.
bool validPastWork(const Progress& progress) {
    if (!progress.role) return false;
    auto work = progress.answers.find(Step::work);
    if (work == progress.answers.end() || work->second != toString(*progress.role)) return false;
    // Answers may only belong to steps before the current one, so this leans on the order of
    // Step's enumerators. An answer to the current step itself makes the progress invalid.
    for (const auto& [step, answer] : progress.answers)
        if (step >= progress.step) return false;
    if (!progress.aboutDraft.value_or("").empty()) return false;
    if (progress.about && (progress.role != Role::other || !isTrimmed(*progress.about))) return false;
    // The claude and grants steps need a projects answer, and the start step needs projects and
    // grants. A missing claude answer is accepted.
    const bool hasProjects = progress.answers.contains(Step::projects);
    if ((progress.step == Step::claude || progress.step == Step::grants) && !hasProjects) return false;
    if (progress.step == Step::start && (!hasProjects || !progress.answers.contains(Step::grants))) return false;
    return true;
}

}  // namespace

// The answers are written as one flat list, step then answer, so two answers become four strings.
// fromJSON() relies on that pairing. Nothing is validated here.
base::Json toJSON(const Progress& progress) {
    std::vector<std::string> answers;
    for (const auto& [step, answer] : progress.answers) {
        answers.emplace_back(toString(step));
        answers.push_back(answer);
    }
    std::optional<std::string> role;
    if (progress.role) role = std::string(toString(*progress.role));
    return JSONObjectWriter()
        .field("version", progress.version)
        .field("step", std::string(toString(progress.step)))
        .optionalField("role", role)
        .field("patterns", progress.patterns)
        .field("patternDraft", progress.patternDraft)
        .field("answers", answers)
        .optionalField("about", progress.about)
        .optionalField("aboutDraft", progress.aboutDraft)
        .finish();
}

// Everything is decoded into a local value and moved to `out` last, so a throw leaves `out` as it
// was. This checks only that fields decode and names are known; whether they fit together, and
// whether the version is supported, is for isValid().
void fromJSON(const base::Json& json, Progress& out) {
    Progress read;
    read.version = decodeField<std::int64_t>(json, "version");
    std::optional<Step> step = stepFromString(decodeField<std::string>(json, "step"));
    if (!step) throw DecodingError::dataCorrupted("no such step");
    read.step = *step;
    if (std::optional<std::string> role = decodeOptionalField<std::string>(json, "role")) {
        read.role = roleFromString(*role);
        if (!read.role) throw DecodingError::dataCorrupted("no such role");
    }
    read.patterns = decodeField<std::vector<std::string>>(json, "patterns");
    read.patternDraft = decodeField<std::string>(json, "patternDraft");
    auto answers = decodeField<std::vector<std::string>>(json, "answers");
    // An odd count would make the loop read one element past the end for the last step.
    if (answers.size() % 2 != 0) throw DecodingError::dataCorrupted("answers come in pairs");
    for (std::size_t i = 0; i < answers.size(); i += 2) {
        std::optional<Step> answered = stepFromString(answers[i]);
        if (!answered) throw DecodingError::dataCorrupted("no such step");
        // If a step appears twice, the later answer replaces the earlier one.
        read.answers[*answered] = answers[i + 1];
    }
    read.about = decodeOptionalField<std::string>(json, "about");
    read.aboutDraft = decodeOptionalField<std::string>(json, "aboutDraft");
    out = std::move(read);
}

bool isValid(const Progress& progress) {
    if (progress.version != 1) return false;
    return progress.step == Step::work ? validAtWork(progress) : validPastWork(progress);
}

}  // namespace vexo::doorstep
