// The welcome model: creation from stored progress, the conversation's actions and what they store.

#include "Model/WelcomeModel.h"

#include "Model/Progress.h"

#include "Kit/ProjectPatterns.h"
#include "Kit/Projects.h"

#include "Base/TextShaping.h"
#include "Base/UserFolders.h"

#include <filesystem>
#include <system_error>

namespace vexo::doorstep {

namespace {

// Drives the welcome from its first question to its end. make() builds the model and restore()
// fills it from the saved record, the host's patterns or a folder found on disk. The actions then
// change the observed values and write the whole conversation back through saveProgress(), so the
// save has to come after the changes. Choosing Role::other holds the step at work until describe()
// or skipAbout() moves it on. done() ends the saving, marks the welcome finished and runs
// `finish`.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

// The error_code overload of exists answers false when the path cannot be examined, so an
// unreadable candidate counts as absent.
bool exists(const std::string& path) {
    std::error_code error;
    try {
        return std::filesystem::exists(base::expandingTilde(path), error);
    } catch (const std::exception&) {
        return false;  // no home folder: no candidate exists
    }
}

}  // namespace

// The order is a ranking: restore() takes the first folder that exists and stops. With both
// ~/Developer and ~/src on disk, only ~/Developer yields a pattern.
const std::vector<std::string> WelcomeModel::candidates{"~/code", "~/Developer", "~/Projects",
                                                        "~/src",  "~/dev",       "~/repos"};

std::shared_ptr<WelcomeModel> WelcomeModel::make(std::shared_ptr<PluginScope> scope, Options options) {
    auto model = std::make_shared<WelcomeModel>(std::move(scope), options);
    // This cannot move into the constructor: weak_from_this() is empty until make_shared has taken
    // ownership, and the timer callback would never reach the model.
    model->restore();
    return model;
}

WelcomeModel::WelcomeModel(std::shared_ptr<PluginScope> scope, Options options)
    : scope_(std::move(scope)), options_(options) {}

WelcomeModel::~WelcomeModel() {
    stopTimer();
}

void WelcomeModel::restore() {
    PluginStorage& storage = *scope_->storage();
    std::optional<Progress> saved = storage.value<Progress>("progress");
    // A finished welcome starts afresh even if a record is still stored. A missing "done" is not
    // equal to true, so it leaves a valid record in use.
    if (storage.value<bool>("done") == true || (saved && !isValid(*saved))) saved.reset();
    std::vector<std::string> hostPatterns = scope_->projects()->patterns().value_or(std::vector<std::string>{});
    if (saved) {
        patterns_.set(saved->patterns);
        step.set(saved->step);
        role.set(saved->role);
        patternDraft_.set(saved->patternDraft);
        answers.set(saved->answers);
        about.set(saved->about);
        aboutDraft_.set(saved->aboutDraft.value_or(""));
    } else if (!hostPatterns.empty()) {
        patterns_.set(hostPatterns);
    } else {
        for (const std::string& candidate : candidates)
            if (exists(candidate)) {
                patterns_.set({ProjectPatterns::pattern(candidate)});
                break;
            }
    }
    saveProgress();
    storage.set(false, "done");
    refreshGrants();
    checkClaude();
    timer_ = scope_->child("grants");
    // The callback holds the model weakly; a strong pointer would form a cycle through timer_ and
    // keep the destructor from running.
    timer_->interval(1.0, 0, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->refreshGrants();
    });
}

void WelcomeModel::setPatterns(std::vector<std::string> value) {
    patterns_.set(std::move(value));
    saveProgress();
}

void WelcomeModel::setPatternDraft(std::string draft) {
    patternDraft_.set(std::move(draft));
    saveProgress();
}

void WelcomeModel::setAboutDraft(std::string draft) {
    aboutDraft_.set(std::move(draft));
    saveProgress();
}

bool WelcomeModel::asksAbout() const {
    return role.get() == Role::other && step.get() == Step::work;
}

std::string WelcomeModel::reply() const {
    static constexpr std::string_view pick =
        "Every thread runs Claude Code in a folder you pick, so it can make and change real files.";
    // With no role picked yet, the engineering text is returned. Role::other has two openings
    // before the shared sentence, depending on whether `about` was given.
    switch (role.get().value_or(Role::engineering)) {
    case Role::engineering:
        return "Nice. I'm at my best inside a codebase: reading it, fixing what's broken and shipping changes. Every "
               "thread runs Claude Code in one of your projects, so it can do the work rather than describe it.";
    case Role::design:
        return "Lovely. I can turn an idea or a sketch into a working prototype, and tidy up the front-end code around "
               "your designs. Every thread runs Claude Code in a folder you pick.";
    case Role::research:
        return "Good. I can read through code, papers and data with you, run the analysis, and keep notes as we go. "
               "Every thread runs Claude Code in a folder you pick.";
    case Role::writing:
        return "Great. I can draft and edit with you, keep docs in a repo in shape, and build small tools around your "
               "writing. Every thread runs Claude Code in a folder you pick.";
    case Role::other: return std::string(about.get() ? "Thanks, that helps. " : "That's fine. ") + std::string(pick);
    }
    return {};
}

std::string WelcomeModel::pattern(const std::string& count) const { return ProjectPatterns::countText(count); }

void WelcomeModel::choose(Role picked) {
    role.set(picked);
    answers.update([&](auto& map) { map[Step::work] = std::string(toString(picked)); });
    scope_->log("welcome.role", std::string(toString(picked)));
    // Role::design records "Design" and moves to projects. Role::other records "Something else"
    // and leaves the step alone, which at Step::work makes asksAbout() true.
    if (picked != Role::other) step.set(Step::projects);
    saveProgress();
}

void WelcomeModel::describe(const std::string& text) {
    // The copy matters: AboutField::send passes a reference to the model's own draft, which
    // setAboutDraft("") empties below.
    std::string trimmed(base::text::trimmed(text));
    if (!asksAbout() || trimmed.empty()) return;
    about.set(trimmed);
    scope_->log("welcome.about", "given");
    step.set(Step::projects);
    // Besides clearing the draft, this call is what stores the new `about` and step, so it stays
    // last.
    setAboutDraft("");
}

void WelcomeModel::skipAbout() {
    if (!asksAbout()) return;
    scope_->log("welcome.about", "skipped");
    step.set(Step::projects);
    setAboutDraft("");
}

void WelcomeModel::usePatterns() {
    const std::vector<std::string>& list = patterns_.get();
    scope_->projects()->setPatterns(list);
    answers.update([&](auto& map) { map[Step::projects] = list.empty() ? "I don't have any yet" : joined(list, ", "); });
    scope_->log("welcome.patterns", joined(list, " "));
    step.set(Step::claude);
    saveProgress();
}

void WelcomeModel::skipPatterns() {
    // Emptied first, because usePatterns() reads the list back to pass it to the host and word the
    // answer.
    setPatterns({});
    usePatterns();
}

void WelcomeModel::claudeDone() {
    // Covers a check still running as well as a missing program; when the program was found, no
    // answer is written for this step.
    if (claude.get().state != ClaudeCheck::State::found)
        answers.update([](auto& map) { map[Step::claude] = "Continue anyway"; });
    step.set(Step::grants);
    saveProgress();
}

void WelcomeModel::grantsDone(const std::string& answer) {
    answers.update([&](auto& map) { map[Step::grants] = answer; });
    step.set(Step::start);
    saveProgress();
}

void WelcomeModel::done() {
    std::shared_ptr<WelcomeModel> self = shared_from_this();  // `finish` lets go of the page that holds it
    std::shared_ptr<ProjectsAccess> projects = scope_->projects();
    // Only an absent host setting is filled in. An empty list the host already holds, as after
    // skipPatterns(), counts as a choice and is kept.
    if (!projects->patterns()) projects->setPatterns(patterns_.get());
    // Set before the record is removed: from here saveProgress() returns early, so a late setter
    // call cannot bring "progress" back.
    finished_ = true;
    scope_->storage()->set(true, "done");
    scope_->storage()->remove("progress");
    scope_->log("welcome.done", std::string(toString(step.get())));
    stopTimer();
    if (finish) finish();
}

void WelcomeModel::saveProgress() {
    if (finished_) return;
    Progress progress{
        .step = step.peek(),
        .role = role.peek(),
        .patterns = patterns_.peek(),
        .patternDraft = patternDraft_.peek(),
        .answers = answers.peek(),
        .about = about.peek(),
        .aboutDraft = aboutDraft_.peek(),
    };
    scope_->storage()->set(progress, "progress");
}

void WelcomeModel::stopTimer() {
    // The exchange empties timer_ before disposing, so the destructor's call after done() finds
    // nothing left to do.
    if (std::shared_ptr<PluginScope> timer = std::exchange(timer_, nullptr)) timer->dispose();
}

}  // namespace vexo::doorstep
