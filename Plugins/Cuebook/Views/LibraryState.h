#pragma once

// The library window's shared state: the selected prompt (by id, so it survives reloads), the
// library the sidebar is narrowed to, the search text, the prompt waiting for a delete
// confirmation, the commit sheet's library and message, and the editor's focus requests. It
// carries the window's operations: leaving a prompt (save it, and name an untitled file after its
// title), leaving the window, making a new prompt and moving a confirmed prompt to the Trash.
// Nothing of it is stored. Made once per activation; main thread.

#include "Library/PromptStore.h"

#include "Runtime/Observable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cuebook {

class LibraryState {
public:
    explicit LibraryState(std::shared_ptr<PromptStore> store) : store(std::move(store)) {}
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    // The selected prompt's id. Choosing another value (none included) leaves the old prompt.
    const std::optional<std::string>& selected() const { return selected_.get(); }
    void select(std::optional<std::string> id);

    vexo::rt::Observable<std::optional<vexo::UUID>> scope;
    vexo::rt::Observable<std::string> query;
    vexo::rt::Observable<std::optional<Prompt>> deleting;
    vexo::rt::Observable<std::optional<vexo::UUID>> committing;
    vexo::rt::Observable<std::string> message;
    // Each raise asks the prompt editor to take the keyboard focus.
    vexo::rt::Observable<std::int64_t> focusEditor;
    // The libraries sheet is shown over the window.
    vexo::rt::Observable<bool> managing{false};
    // Opens where libraries are managed; the plug-in sets it.
    std::function<void()> manage = [] {};
    // Writes the open editor's unsaved text at once; the editor sets it.
    std::function<void()> flush;
    const std::shared_ptr<PromptStore> store;

    // The window closes: leaves the selected prompt, and drops the selection when its prompt is
    // gone (an untitled prompt renamed just now has a new id).
    void leave();
    // Makes a prompt in the given library and section, else the scoped library, the selected
    // prompt's library and (for a plain prompt of that library) section, or the first library's
    // top level; selects it, clears the search and asks for the editor's focus.
    void newPrompt(std::optional<vexo::UUID> library, std::optional<std::vector<std::string>> section);
    // The delete confirmation's "Move to Trash": the prompt in `deleting` goes, under the name it
    // has; leaving it first never renames it away from the file the person confirmed.
    void trashDeleting();

private:
    void left(const std::optional<std::string>& id);
    const Prompt* find(const std::string& id) const;

    vexo::rt::Observable<std::optional<std::string>> selected_;
};

}  // namespace cuebook
