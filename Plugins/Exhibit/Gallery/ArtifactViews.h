#pragma once

// One published artifact on the gallery page: a card of the grid or a row of the list, each
// opening its page on a click and offering `artifactMenu` (open, open the published link, reveal
// the source, copy the link, delete after a confirmation). The detail line shimmers "Publishing…"
// while the artifact is published again. Main thread.

#include "Published.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <vector>

namespace vexo::exhibit {

class GalleryModel;

struct ArtifactCard {
    std::shared_ptr<GalleryModel> model;
    Published item;
    double pictureHeight;
    ui::State<bool> hover{false};

    ArtifactCard(std::shared_ptr<GalleryModel> model, Published item, double pictureHeight)
        : model(std::move(model)), item(std::move(item)), pictureHeight(pictureHeight) {}
    ui::View body() const;
};

struct ArtifactListRow {
    std::shared_ptr<GalleryModel> model;
    Published item;
    ui::State<bool> hover{false};

    ArtifactListRow(std::shared_ptr<GalleryModel> model, Published item) : model(std::move(model)), item(std::move(item)) {}
    ui::View body() const;
};

// The context menu of a card or row, built when it opens.
std::vector<ui::View> artifactMenu(const std::shared_ptr<GalleryModel>& model, const Published& item);
// The modal question before an artifact is forgotten; "Delete" forgets it.
void confirmDelete(const std::shared_ptr<GalleryModel>& model, const Published& item);

// The marker of an artifact anyone with the link may open.
ui::View PublicGlyph();

}  // namespace vexo::exhibit
