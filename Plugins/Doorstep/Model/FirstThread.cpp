// The last step: the starter prompts offered for the role, and the first thread that ends the
// welcome.

#include "Model/WelcomeModel.h"

#include "Kit/Coding.h"
#include "Kit/Pages.h"
#include "Kit/Workspace.h"

#include <array>

namespace vexo::doorstep {

namespace {

// Titles double as keys: starters() picks entries by title and starterTitled() compares them
// exactly, so a title changed here must change there too. The table is built on the first call and
// lives until the program ends, which keeps the references handed out valid.
const std::array<Starter, 8>& allStarters() {
    static const std::array<Starter, 8> starters{{
        {"doc.text.magnifyingglass", "Explain a codebase", "The main parts and where to start reading",
         "Explain how this codebase is organised: the main parts, how they fit together, and where I should start "
         "reading."},
        {"checkmark.seal", "Fix a failing test", "Run the tests, find one that fails, fix it",
         "Run this project's tests, find one that fails, and fix it. Tell me what was wrong."},
        {"sparkles", "Make a small app", "A to-do list in one HTML file",
         "Make a small web app: a to-do list that keeps its items in local storage, in a single HTML file. Open it "
         "when it's done."},
        {"text.magnifyingglass", "Review my changes", "Look over what's uncommitted for bugs",
         "Review the uncommitted changes in this repo for bugs and anything unclear, and suggest fixes."},
        {"rectangle.on.rectangle", "Prototype a page", "A landing page from a description",
         "Prototype a simple landing page for a product I'll describe, as one HTML file with clean CSS. Ask me what "
         "the product is first."},
        {"chart.bar.xaxis", "Analyse a CSV", "Summarise a data file and chart it",
         "Find a CSV file in this folder, summarise what's in it, and make a chart of the most interesting column."},
        {"book.closed", "Write a README", "Document this project for newcomers",
         "Write a README for this project: what it is, how to run it, and how it's organised."},
        {"pencil.line", "Edit a draft", "Tighten a Markdown file's prose",
         "Find the Markdown drafts in this folder and suggest edits to tighten the prose of the most recent one."},
    }};
    return starters;
}

// A title that matches nothing yields the first entry, "Explain a codebase", so a misspelt title
// shows up as a wrong or repeated starter and not as an error.
const Starter& starterTitled(std::string_view title) {
    for (const Starter& each : allStarters())
        if (each.title == title) return each;
    return allStarters().front();
}

}  // namespace

std::vector<Starter> WelcomeModel::starters() const {
    // These four serve engineering, other and a role not yet chosen. The array's size is fixed: a
    // case that listed only three titles would leave the fourth empty, and starterTitled() would
    // turn it into the first table entry.
    std::array<std::string_view, 4> titles{"Explain a codebase", "Fix a failing test", "Make a small app",
                                           "Review my changes"};
    switch (role.get().value_or(Role::engineering)) {
    case Role::design: titles = {"Prototype a page", "Make a small app", "Explain a codebase", "Review my changes"}; break;
    case Role::research: titles = {"Analyse a CSV", "Explain a codebase", "Make a small app", "Write a README"}; break;
    case Role::writing: titles = {"Edit a draft", "Write a README", "Make a small app", "Explain a codebase"}; break;
    case Role::engineering:
    case Role::other: break;
    }
    std::vector<Starter> list;
    for (std::string_view title : titles) list.push_back(starterTitled(title));
    return list;
}

std::optional<std::string> WelcomeModel::prompt(const std::optional<std::string>& about,
                                                const std::optional<Starter>& starter) {
    if (!about) return starter ? std::optional<std::string>(starter->prompt) : std::nullopt;
    return "About my work: " + *about + "\n\n" + (starter ? starter->prompt : std::string());
}

void WelcomeModel::start(const std::optional<Starter>& starter) {
    // Without this reference the model could be destroyed inside done(), while `scope_` and
    // `about` are still read below.
    std::shared_ptr<WelcomeModel> self = shared_from_this();  // done() takes the page away
    done();
    scope_->workspace()->newWorkspace();
    // Without a prompt no chat tab is opened here; the new workspace is still made and the stage
    // page still shown.
    if (std::optional<std::string> text = prompt(about.peek(), starter)) {
        Data state = writeJSONBytes(base::Json::object({{"prompt", *text}}));
        scope_->workspace()->openTab("chat.new", state, TabPlacement::focusedPane);
    }
    scope_->pages()->show(std::string(PagesID::stage));
}

}  // namespace vexo::doorstep
