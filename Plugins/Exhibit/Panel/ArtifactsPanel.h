#pragma once

// The content of the right sidebar's "Artifacts" section: the last failure, then one row per
// artifact of the focused thread, newest first. A row opens its page beside the current pane; its
// menu opens it in the browser, copies its links, publishes it again, reveals its source or forgets
// it. Everything is read from the library. Main thread.

#include "Published.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo::exhibit {

class Library;

struct ArtifactsPanel {
    std::shared_ptr<Library> library;

    ui::View body() const;
};

struct ArtifactRow {
    Published item;
    bool busy = false;
    std::shared_ptr<Library> library;
    ui::State<bool> hovering{false};

    ArtifactRow(Published item, bool busy, std::shared_ptr<Library> library)
        : item(std::move(item)), busy(busy), library(std::move(library)) {}
    ui::View body() const;
    std::vector<ui::View> menu() const;

    // The row's icon for a source path: by its extension, lower-cased.
    static std::string symbol(const std::string& source);
};

}  // namespace vexo::exhibit
