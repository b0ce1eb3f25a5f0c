// Selection, leaving rules, new prompts and the confirmed move to the Trash.

#include "LibraryState.h"

namespace cuebook {

// Keeps the window's selection as an id and runs the leaving work whenever it changes. select
// stores the new id first; left then flushes the editor and may rename an untitled file. A rename
// changes the id, so prompts are looked up afresh in the store's list.
const Prompt* LibraryState::find(const std::string& id) const {
    for (const Prompt& prompt : store->prompts.peek())
        if (prompt.id() == id) return &prompt;
    return nullptr;
}

void LibraryState::select(std::optional<std::string> id) {
    std::optional<std::string> old = selected_.peek();
    if (!selected_.set(std::move(id))) return;
    left(old);
}

void LibraryState::left(const std::optional<std::string>& id) {
    if (flush) flush();
    if (!id) return;
    const Prompt* prompt = find(*id);
    if (!prompt) return;
    const std::optional<Prompt>& confirmed = deleting.peek();
    if (confirmed && confirmed->id() == *id) return;  // going to the Trash under the name it has
    const std::string relative = prompt->relative;
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so a top-level name is kept
    // whole; "work/untitled 2.md" gives "untitled 2.md".
    const std::string name = relative.substr(relative.rfind('/') + 1);
    if (name.starts_with("untitled")) store->renameFile(*prompt);
}

void LibraryState::leave() {
    const std::optional<std::string> noted = selected_.peek();
    left(noted);
    if (noted && !find(*noted)) selected_.set(std::nullopt);
}

void LibraryState::newPrompt(std::optional<vexo::UUID> library, std::optional<std::vector<std::string>> section) {
    const Prompt* current = selected_.peek() ? find(*selected_.peek()) : nullptr;
    std::optional<vexo::UUID> chosen = library;
    if (!chosen) chosen = scope.peek();
    if (!chosen && current) chosen = current->library;
    if (!chosen && !store->libraries.peek().empty()) chosen = store->libraries.peek().front().id;
    if (!chosen) return;
    if (!section && current && current->library == *chosen && current->kind == Prompt::Kind::prompt)
        section = current->section;
    std::optional<Prompt> made = store->create(*chosen, section.value_or(std::vector<std::string>{}));
    if (!made) return;
    // A leftover search could filter the new prompt's row out of the sidebar.
    query.set("");
    select(made->id());
    focusEditor.mutate([](std::int64_t& count) { ++count; });
}

void LibraryState::trashDeleting() {
    const std::optional<Prompt> confirmed = deleting.peek();
    if (!confirmed) return;
    // deleting must still be set here: left compares against it and skips the rename, so trash
    // gets a path that still matches.
    if (selected_.peek() == confirmed->id()) select(std::nullopt);
    store->trash(*confirmed);
}

}  // namespace cuebook
