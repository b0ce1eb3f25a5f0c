#pragma once

// The welcome conversation: its five steps, the role and answers, the project patterns being
// edited, the stored progress that lets a welcome left half-way resume, the agent check, the two
// window permissions and the first thread. One model per shown page; the page reads it and calls
// its actions. Held through std::shared_ptr (make()); main thread only.

#include "Model/Steps.h"

#include "Kit/MirrorWindow.h"
#include "Kit/PluginScope.h"

#include "Runtime/Observable.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::doorstep {

struct WelcomeOptions {
    // How long the agent check may run.
    double checkTimeout = 15;
};

class WelcomeModel : public std::enable_shared_from_this<WelcomeModel> {
public:
    using Options = WelcomeOptions;

    // Restores the saved conversation, or starts a fresh one, stores it, and starts the agent
    // check and the grant refresh.
    static std::shared_ptr<WelcomeModel> make(std::shared_ptr<PluginScope> scope, Options options = {});
    WelcomeModel(std::shared_ptr<PluginScope> scope, Options options);
    ~WelcomeModel();
    WelcomeModel(const WelcomeModel&) = delete;
    WelcomeModel& operator=(const WelcomeModel&) = delete;

    static const std::vector<std::string> candidates;
    static constexpr std::string_view askAbout =
        "Fair enough. If you can describe it, I can have a go. What do you work on? A sentence or two is plenty; "
        "I'll put it at the top of the first thread you start here.";
    static constexpr std::string_view skippedAbout = "I'd rather not say";

    // Observed state; the drafts and patterns are written through their setters, which save.
    rt::Observable<Step> step{Step::work};
    rt::Observable<std::optional<Role>> role;
    rt::Observable<std::map<Step, std::string>> answers;
    rt::Observable<std::optional<std::string>> about;
    rt::Observable<ClaudeCheck> claude{ClaudeCheck::checking()};
    rt::Observable<std::map<MirrorGrant, bool>> grants;
    const std::vector<std::string>& patterns() const { return patterns_.get(); }
    const std::string& patternDraft() const { return patternDraft_.get(); }
    const std::string& aboutDraft() const { return aboutDraft_.get(); }
    void setPatterns(std::vector<std::string> patterns);
    void setPatternDraft(std::string draft);
    void setAboutDraft(std::string draft);

    const std::shared_ptr<PluginScope>& scope() const { return scope_; }
    // Run by done(): the plug-in takes the page away.
    std::function<void()> finish;

    bool asksAbout() const;
    std::string reply() const;
    // The label beside a pattern in the editor; it lists the folders on disk each time.
    std::string pattern(const std::string& count) const;

    void choose(Role role);
    void describe(const std::string& text);
    void skipAbout();
    void usePatterns();
    void skipPatterns();
    void claudeDone();
    void grantsDone(const std::string& answer);
    void done();

    // The outward members (AgentCheck.cpp, FirstThread.cpp).
    void checkClaude();
    void refreshGrants();
    std::vector<Starter> starters() const;
    std::string installCommand() const;
    void start(const std::optional<Starter>& starter);
    static std::optional<std::string> prompt(const std::optional<std::string>& about,
                                             const std::optional<Starter>& starter);

private:
    void restore();
    void saveProgress();
    void stopTimer();
    static rt::Task<void> runCheck(std::weak_ptr<WelcomeModel> weak, std::shared_ptr<PluginScope> scope,
                                   double timeout);

    std::shared_ptr<PluginScope> scope_;
    Options options_;
    rt::Observable<std::vector<std::string>> patterns_;
    rt::Observable<std::string> patternDraft_;
    rt::Observable<std::string> aboutDraft_;
    // Holds the grant refresh; disposed by done() and with the model.
    std::shared_ptr<PluginScope> timer_;
    bool finished_ = false;
};

}  // namespace vexo::doorstep
