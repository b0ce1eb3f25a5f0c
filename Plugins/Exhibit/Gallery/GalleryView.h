#pragma once

// The gallery page: its title, the toolbar (filter tabs, the search icon or field, the sort menu,
// the grid/list switch), then the shown artifacts as a grid of cards or a list of rows, or an empty
// state that says why nothing shows. Everything is read from and written to the model. Main thread.

#include "UI/Focus.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>

namespace vexo::exhibit {

class GalleryModel;

struct GalleryView {
    static constexpr double maxWidth = 1120;

    std::shared_ptr<GalleryModel> model;
    ui::State<bool> searchFocused{false};

    explicit GalleryView(std::shared_ptr<GalleryModel> model) : model(std::move(model)) {}
    ui::View body() const;

private:
    ui::View toolbar() const;
    ui::View searchField() const;
    ui::View artifacts(double width) const;
    ui::View emptyState() const;
};

}  // namespace vexo::exhibit
