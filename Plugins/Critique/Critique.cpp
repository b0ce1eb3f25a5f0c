// The review plug-in's activation and its launch instructions.

#include "Critique.h"

#include "Deck/DoneSection.h"
#include "Deck/WaitingSection.h"

#include "Harvest/Harvester.h"
#include "Store/CardStore.h"
#include "Tools/Tools.h"

#include "Kit/Launch.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectSections.h"

namespace vexo::critique {

// Built on the first call and kept for the rest of the run, so the reference stays valid.
// Initialization of a local static is thread-safe.
const std::string& Critique::instructions() {
    // Adjacent literals are joined without a separator, hence the space that ends each piece but
    // the last. The layout words list, cards and images match the texts of AskLayout and must
    // follow them if they change.
    static const std::string text =
        "When you finish a piece of work someone can see or try (a fix, a feature, a UI change) or an investigation, "
        "call present_proof instead of only saying it's done: a screenshot of each state the change has (for example "
        "idle, hovering, dragging over, dropped, and the error), or a before and after, or a recording, with how to "
        "try it (the dev instance or URL) and the checks you ran, judgeable without reading this thread. Say its "
        "state. If you already shipped it (merged, released, published, deployed) or there's nothing to ship, it's "
        "done: a record the user marks Done, with nothing coming back to you, so don't wait and don't ask for "
        "approval in it. If you need a go-ahead before you act (merge, release, delete), it's needs_decision, with a "
        "question (\"Merge #123?\") and its answers: that's an ask with your proof attached, and you wait for the "
        "answer. When you need a call from the user that shouldn't stop you (a direction, a name, which of two "
        "designs), use the ask tool and keep working on what doesn't depend on it. An ask sits in a deck beside "
        "other threads' asks, so write it to be decided at a glance: a one-line question, at most two short "
        "sentences of context, short option labels that say what differs (never what they share), and the shared "
        "material (a tree, a diff, a plan) once in the ask's preview or as a published page's url, never inside one "
        "option. Pick its layout: list for options that differ by one thing, cards when each has its own short "
        "snippet, images for a visual pick.";
    return text;
}

// The store comes first because the harvester, the tools and the section callbacks are all handed
// it. The plug-in must already be owned by a shared_ptr, or weak_from_this yields an empty pointer
// and the disposal callback does nothing.
void Critique::activate(std::shared_ptr<PluginScope> scope) {
    store_ = CardStore::make(scope);
    harvester_ = std::make_shared<Harvester>(store_);
    // The callback holds the plug-in weakly, so registering it does not extend the plug-in's life.
    scope->onDispose([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Stopped explicitly because the session callback below owns a second reference; dropping
        // this one alone would not end the harvester.
        if (self->harvester_) self->harvester_->stop();
        self->harvester_.reset();
        self->store_.reset();
    });
    Tools::registerTools(*scope, store_);
    // Subscribed before the current list is read, so a change arriving between the two steps is
    // not lost.
    scope->onSessionsChange([harvester = harvester_](const std::vector<SessionInfo>& sessions) {
        harvester->update(sessions);
    });
    // Only SessionError is absorbed, so activation goes on to the sections and launch instructions
    // without a first list; other exceptions leave activate.
    try {
        harvester_->update(scope->sessions()->all());
    } catch (const SessionError&) {
        // no sessions while the engine is down: the list arrives with its first change
    }

    // The condition and the view capture the same store and ask it per project, so the section
    // applies only while that project has waiting cards.
    scope->projectSection(
        "waiting", "Waiting for you", 1, ProjectSection::Placement::main,
        [store = store_](const std::string& project) { return !store->waiting(project).empty(); },
        [store = store_](const std::string& project) { return ui::View(WaitingSection(store, project)); });
    scope->projectSection(
        "done", "Recently done", 2, ProjectSection::Placement::main,
        [store = store_](const std::string& project) { return !store->finished(project).empty(); },
        [store = store_](const std::string& project) { return ui::View(DoneSection(store, project)); });
    // Captures nothing and ignores the launch details: each launch gets its own copy of the same
    // text, without touching the store or the plug-in.
    scope->launchContributor("proofs", 0, [](const LaunchInfo&) {
        LaunchAdditions additions;
        additions.instructions = instructions();
        return std::optional<LaunchAdditions>(std::move(additions));
    });
}

}  // namespace vexo::critique
