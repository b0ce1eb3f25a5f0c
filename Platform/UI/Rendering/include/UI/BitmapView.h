#pragma once

// A native view that shows one picture filling its frame (a rendered backdrop, say). A page draws
// the picture only when it changes: setting another picture marks the view for display, and the
// page's drawings of the views around it never carry the picture again. While `pixelated`, a
// picture of another size than the view is stretched with nearest-neighbour sampling (cheap, for a
// stand-in during a live resize); otherwise smoothly. Main thread.

#include "UI/Image.h"
#include "UI/NativeView.h"

#include <memory>

namespace vexo::ui {

class VEXO_UI_EXPORT BitmapView : public NativeView {
public:
    BitmapView();
    ~BitmapView() override;

    const std::shared_ptr<const NativeImage>& image() const { return image_; }
    // Shows `image` (none: nothing); the same picture again changes nothing.
    void setImage(std::shared_ptr<const NativeImage> image);
    bool pixelated() const { return pixelated_; }
    void setPixelated(bool pixelated);

    std::string html(const ColorTraits& traits) const override;

private:
    std::shared_ptr<const NativeImage> image_;
    bool pixelated_ = false;
};

}  // namespace vexo::ui
