#pragma once

// A picture in the tree: encoded bytes (PNG, JPEG, GIF or WebP) that the front draws, filling its
// frame (cropped) or fitting inside it, with the picture's size in points as its natural size.
// The stand-in for the platform's image views; decoding and scaling are the caller's business.
// Main thread.

#include "UI/Export.h"
#include "UI/NativeView.h"
#include "UI/ContentMode.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

struct PictureData {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string mediaType = "image/png";
    Size size;  // in points
    friend bool operator==(const PictureData&, const PictureData&) = default;
};

class VEXO_UI_EXPORT ImageView : public NativeView {
public:
    ImageView();
    ~ImageView() override;

    PictureData picture;
    ContentMode mode = ContentMode::fit;

    std::optional<Size> intrinsicContentSize() const override;
    std::string html(const ColorTraits& traits) const override;
};

// The picture as a view, resizable, keeping its aspect ratio.
VEXO_UI_EXPORT View Image(PictureData picture, ContentMode mode);

}  // namespace vexo::ui
