// Scroll offsets in a tab's view state.

#include "Kit/Restoration.h"

#include "Hashing.h"

#include "Kit/TabContext.h"

#include "UI/Scrolling.h"
#include "UI/State.h"

#include <optional>

namespace vexo {

// Stores scroll offsets as JSON and wraps a view so that its offset is saved and restored with its
// tab. The scroll view's reports go into a shared box, and each one tells the tab that its view
// state changed. On first appearance the wrapper registers a save and a restore function under its
// key with the tab. Saving reads the box, and restoring writes both the box and the bound scroll
// position.
base::Json toJSON(const ScrollOffset& offset) {
    return JSONObjectWriter().field("x", offset.x).field("y", offset.y).finish();
}

void fromJSON(const base::Json& json, ScrollOffset& out) {
    out.x = decodeField<double>(json, "x");
    out.y = decodeField<double>(json, "y");
}

namespace {

// The last offset the scroll view reported; changing it redraws nothing.
struct OffsetBox {
    std::optional<ui::Point> offset;
};

struct RestoresScroll {
    std::shared_ptr<TabContext> tab;
    std::string key;
    ui::View content;
    ui::State<ui::ScrollPosition> position{ui::ScrollPosition{}};
    ui::State<std::shared_ptr<OffsetBox>> box{std::make_shared<OffsetBox>()};
    ui::State<bool> registered{false};

    ui::View body() const {
        std::shared_ptr<OffsetBox> seen = box.get();
        // The closures hold the tab weakly, because the tab keeps the restorable ones and a strong
        // pointer would form a cycle.
        std::weak_ptr<TabContext> weakTab = tab;
        ui::State<ui::ScrollPosition> scroller = position;
        ui::State<bool> done = registered;
        return content.scrollPosition(position.binding())
            .onScrollOffsetChange([seen, weakTab](ui::Point offset) {
                // Stored before the tab is told, so a capture made during that call already reads
                // the new offset.
                seen->offset = offset;
                if (auto context = weakTab.lock()) context->viewStateDidChange();
            })
            .onAppear([seen, weakTab, scroller, done, key = key] {
                auto context = weakTab.lock();
                // A view can appear more than once, but its part is registered once. If the tab is
                // gone the flag stays unset.
                if (!context || done.get()) return;
                done.set(true);
                context->restorable<ScrollOffset>(
                    key,
                    [seen]() -> std::optional<ScrollOffset> {
                        // Before the first report there is no offset to give, which differs from
                        // an offset of zero.
                        if (!seen->offset) return std::nullopt;
                        return ScrollOffset::from(*seen->offset);
                    },
                    [seen, scroller](ScrollOffset offset) {
                        // Filled in right away, so a capture before the scroll view's next report
                        // still gives the restored offset.
                        seen->offset = offset.point();
                        ui::ScrollPosition next = scroller.get();
                        next.scrollTo(offset.point());
                        scroller.set(next);
                    });
            });
    }
};

}  // namespace

ui::View restoresScroll(ui::View content, std::shared_ptr<TabContext> tab, std::string key) {
    return RestoresScroll{std::move(tab), std::move(key), std::move(content)};
}

}  // namespace vexo

std::size_t std::hash<vexo::ScrollOffset>::operator()(const vexo::ScrollOffset& offset) const noexcept {
    return vexo::detail::Hasher().combineNumber(offset.x).combineNumber(offset.y).finish();
}
