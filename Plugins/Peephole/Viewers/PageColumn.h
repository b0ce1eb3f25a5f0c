#pragma once

// The pages of a document in one column: each page a rectangle of the column and, once drawn, its
// picture. The column draws itself as one element, the pages placed inside it, each page casting a
// shadow into the gap around it. Main thread.

#include "UI/Image.h"
#include "UI/NativeView.h"

#include <memory>
#include <vector>

namespace vexo::peephole {

class PageColumn final : public ui::NativeView {
public:
    struct Page {
        ui::Rect frame;
        std::shared_ptr<const ui::NativeImage> picture;
    };

    const std::vector<Page>& pages() const { return pages_; }
    void setPages(std::vector<Page> pages);
    void setFrameOfPage(std::size_t index, ui::Rect frame);
    // Gives the page its picture; `display` false holds back the redrawing for a later page.
    void setPicture(std::size_t index, std::shared_ptr<const ui::NativeImage> picture, bool display);

    std::string html(const ui::ColorTraits& traits) const override;

private:
    std::vector<Page> pages_;
};

}  // namespace vexo::peephole
