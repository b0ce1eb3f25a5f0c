#pragma once

// The native scroll view: a clip view that shows part of a document view. The clip view's bounds
// origin is the content offset, kept between zero and the document's size less the clip view's.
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

namespace vexo::ui {

class VEXO_UI_EXPORT NativeClipView : public NativeView {
public:
    NativeClipView();
    ~NativeClipView() override;

    // The content offset: the point of the document shown at the clip view's top left.
    Point boundsOrigin() const { return origin_; }
    // Moves the bounds to `point` kept inside the document; observers hear of a change and the
    // page that shows the clip follows. A clip without a size yet (never laid out here, shown by a
    // page that keeps it inside what it shows) keeps the point, though not below zero.
    void scroll(Point point);
    // The page that shows the clip scrolled it to `point`: observers hear of a change.
    void scrolledByPage(Point point);
    // The document's size, as its frame gives it now.
    Size documentSize() const;

    // Whether bounds changes are told; off by default, as on the platform.
    bool postsBoundsChangedNotifications = false;
    rt::Off onBoundsChange(std::function<void()> observer);

private:
    void moveTo(Point point);

    Point origin_;
    rt::ObserverList<> boundsObservers_;
};

class VEXO_UI_EXPORT NativeScrollView : public NativeView {
public:
    NativeScrollView();
    ~NativeScrollView() override;

    const std::shared_ptr<NativeClipView>& contentView() const { return clip_; }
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
