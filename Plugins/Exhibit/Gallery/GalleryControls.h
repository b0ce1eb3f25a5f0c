#pragma once

// The gallery's small pieces: the symbol of an artifact's kind, its thumbnail (the cached picture
// filling the area from the top, else the kind's symbol), a card picture's edge, the filter tabs
// and the round icon buttons of the toolbar. Main thread.

#include "Published.h"

#include "Kit/Appearance.h"

#include "UI/Shape.h"
#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo::exhibit {

class GalleryModel;

struct ArtifactKind {
    // By the source's extension, lower-cased: folder, page, note, picture, PDF or document.
    static std::string symbol(const Published& item);
};

struct Thumbnail {
    std::shared_ptr<GalleryModel> model;
    Published item;
    double glyphSize;

    Thumbnail(std::shared_ptr<GalleryModel> model, Published item, double glyphSize)
        : model(std::move(model)), item(std::move(item)), glyphSize(glyphSize) {}
    ui::View body() const;
};

// The content's edge along `shape`: a faint border and a hover shadow, or the theme's card shadow
// (the popover shadow while hovered).
ui::View thumbnailEdge(ui::View content, bool hover, const ui::Shape& shape, const Appearance& a);

struct FilterTab {
    std::string title;
    bool selected;
    std::function<void()> action;
    ui::State<bool> hover{false};

    FilterTab(std::string title, bool selected, std::function<void()> action)
        : title(std::move(title)), selected(selected), action(std::move(action)) {}
    ui::View body() const;
};

struct IconButton {
    std::string symbol;
    std::string help;
    std::function<void()> action;
    ui::State<bool> hover{false};

    IconButton(std::string symbol, std::string help, std::function<void()> action)
        : symbol(std::move(symbol)), help(std::move(help)), action(std::move(action)) {}
    ui::View body() const;
};

}  // namespace vexo::exhibit
