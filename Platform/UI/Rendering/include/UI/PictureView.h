#pragma once

// A picture in the tree: pixels already encoded as PNG, drawn either fitted into the space offered
// (its aspect ratio kept, as wide as offered) or filling it and cropped, clipped to its frame.
// Callers decode and scale the picture once and share the encoded form, so drawing reads no file.
// Main thread.

#include "UI/Export.h"
#include "UI/NativeView.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexo::ui {

struct EncodedPicture {
    int width = 0;   // in pixels
    int height = 0;  // in pixels
    std::vector<std::uint8_t> png;
};

enum class PictureMode : std::uint8_t { fit, fill };

class VEXO_UI_EXPORT PictureView : public NativeView {
public:
    PictureView();
    ~PictureView() override;

    std::shared_ptr<const EncodedPicture> picture;
    PictureMode mode = PictureMode::fit;

    std::string html(const ColorTraits& traits) const override;
};

// The picture as a view; its accessibility role is image.
View Picture(std::shared_ptr<const EncodedPicture> picture, PictureMode mode = PictureMode::fit);

}  // namespace vexo::ui
