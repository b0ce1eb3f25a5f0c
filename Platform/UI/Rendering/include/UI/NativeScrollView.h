#pragma once

// The native scroll view: a clip view that shows part of a document view. The clip view's bounds
// origin is the content offset, kept between zero and the document's size less the clip view's
// bounds size (its frame's size over the magnification); a clip view subclass may constrain the
// bounds otherwise (`constrainBoundsRect`: one that centres a small document lets the origin go
// below zero). A scroll view that allows magnification scales its document between its least and
// greatest magnification, by code or by the person's pinch, and then takes the pointer's wheel
// and pinch. A subclass that overrides `layout` calls this one's first.
// Scrolling moves the clip view's bounds; when the clip view posts bounds changes, every change
// is told to its observers (the stand-in for the platform's bounds-did-change notification). In
// the host's pages the clip is the element that scrolls, and the two follow each other.
// Held through std::shared_ptr like every native view. Main thread.

#include "UI/Export.h"
#include "UI/NativeView.h"

#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <functional>
#include <memory>
#include <optional>

namespace vexo::ui {

class VEXO_UI_EXPORT NativeClipView : public NativeView {
public:
    NativeClipView();
    ~NativeClipView() override;

    // The content offset: the point of the document shown at the clip view's top left.
    Point boundsOrigin() const { return origin_; }
    // The part of the document shown: the origin, and the frame's size over the magnification.
    Rect bounds() const;
    // Moves the bounds to `point`, constrained (`constrainBoundsRect`); observers hear of a change
    // and the page that shows the clip follows. A clip without a size yet (never laid out here,
    // shown by a page that keeps it inside what it shows) keeps the point, though not below zero.
    void scroll(Point point);
    // The page that shows the clip scrolled it to `point`: observers hear of a change.
    void scrolledByPage(Point point);
    // The document's size, as its frame gives it now.
    Size documentSize() const;
    // The bounds a request for `proposed` gets: by default kept inside the document.
    virtual Rect constrainBoundsRect(Rect proposed) const;

    // Whether bounds changes are told; off by default, as on the platform.
    bool postsBoundsChangedNotifications = false;
    rt::Off onBoundsChange(std::function<void()> observer);

private:
    friend class NativeScrollView;
    void moveTo(Point point);

    Point origin_;
    double magnification_ = 1;
    rt::ObserverList<> boundsObservers_;
};

class VEXO_UI_EXPORT NativeScrollView : public NativeView {
public:
    NativeScrollView();
    ~NativeScrollView() override;

    const std::shared_ptr<NativeClipView>& contentView() const { return clip_; }
    // Puts `clip` (a subclass with bounds of its own) in place of the clip view, with the document.
    void setContentView(std::shared_ptr<NativeClipView> clip);

    bool allowsMagnification = false;
    double minMagnification = 0.25;
    double maxMagnification = 4;
    double magnification() const { return clip_->magnification_; }
    // Scales the document to `magnification` kept within the least and greatest, keeping the
    // document point under `centeredAt` (in the clip view's coordinates) where it was, else the
    // bounds origin; the bounds are constrained again.
    void setMagnification(double magnification, std::optional<Point> centeredAt = std::nullopt);
    bool takesPointerEvents() const override { return allowsMagnification; }
    // A pinch scales by 1 + its magnification about the pointer; the wheel scrolls.
    void magnify(const MagnifyEvent& event) override;
    void scrollWheel(const ScrollWheelEvent& event) override;
    // The document scrolled in the clip view (null until set).
    std::shared_ptr<NativeView> documentView() const;
    void setDocumentView(std::shared_ptr<NativeView> document);
    // Brings the scroll bars in line with where the clip view has been scrolled.
    void reflectScrolledClipView(const NativeClipView& clip);
    // How often the scroll bars were brought in line, for tests.
    int reflectCountForTesting() const { return reflections_; }

protected:
    void layout() override;

private:
    std::shared_ptr<NativeClipView> clip_;
    int reflections_ = 0;
};

}  // namespace vexo::ui
