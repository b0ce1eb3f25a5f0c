#pragma once

// The content of the right sidebar's "Artifacts" section: the last failure, then one row per
// artifact of the focused thread, newest first. A row opens its page beside the current pane; its
// menu opens it in the browser, copies its links, publishes it again, reveals its source or forgets
// it. Everything is read from the library; the rows' relative dates ("2 minutes ago") are read
// against a clock the panel moves on while it shows. Main thread.

#include "Published.h"

#include "Base/Dates.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo::exhibit {

class Library;

struct ArtifactsPanel {
    std::shared_ptr<Library> library;
    // The time the rows' relative dates are read against.
    ui::State<base::Date> now{currentDate()};

    ui::View body() const;
    static base::Date currentDate();
};

struct ArtifactRow {
    Published item;
    bool busy = false;
    std::shared_ptr<Library> library;
    base::Date now;
    ui::State<bool> hovering{false};

    ArtifactRow(Published item, bool busy, std::shared_ptr<Library> library, base::Date now)
        : item(std::move(item)), busy(busy), library(std::move(library)), now(now) {}
    ui::View body() const;
    std::vector<ui::View> menu() const;

    // The row's icon for a source path: by its extension, lower-cased.
    static std::string symbol(const std::string& source);
};

}  // namespace vexo::exhibit
