#pragma once

// The notes section's content: a plain text editor over the followed thread's note, between 90
// and 260 points tall, with a placeholder while the note is empty, and the outcome of the last
// "Save Notes to Repo" below it. It owns no state: it reads the model and sets its text. Main
// thread.

#include "UI/View.h"

#include <memory>

namespace jotter {

class NotesSectionModel;

struct NotesSection {
    // Held weakly: the plug-in owns the model; the section's registration outlives neither.
    std::weak_ptr<NotesSectionModel> model;

    vexo::ui::View body() const;
};

}  // namespace jotter
