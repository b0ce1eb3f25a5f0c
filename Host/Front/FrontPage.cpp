// A window's page: its views as surfaces, drawn once and kept live with patches.

#include "Front/FrontPage.h"

#include "Front/FrontStreams.h"

#include "Base/JsonWriter.h"
#include "Runtime/Doing.h"
#include "UI/Html.h"
#include "UI/HostingView.h"
#include "UI/HtmlPatch.h"
#include "UI/NativeScrollView.h"
#include "UI/SystemSettings.h"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace vexo::host {

namespace {

// Turns a window's views into HTML for the web front, then sends what changes as patches. keyOf
// gives a view its number and Surface, drawSurface draws it with its children, and observers on
// the view bring later changes to hostingUpdated or needsDisplay, which add to ops_. scheduleFlush
// posts one flush for them, which sweeps surfaces that can no longer be reached, adds focus and
// title ops, sends the patch and then the frames due. pageMessage flushes first and then draws the
// page afresh, so its drawing number matches its HTML.
void appendText(std::string& out, std::string_view text) { base::appendJsonString(out, text, base::JsonSlash::plain); }

// A surface fills its place unless its view takes the size of its content or is pinned to a corner.
std::string surfaceNode(std::uint64_t key, const ui::NativeView& view) {
    const std::string k = std::to_string(key);
    const char* sizing = view.hasIntrinsicSize() ? "vx-surface vx-fit" : "vx-surface vx-fill";
    // A view that takes the pointer hears its movements, the wheel, the pinch and its size.
    const char* pointer = view.takesPointerEvents() ? " data-pointer" : "";
    // A hosting view that fills its place lays its content out for the size the page gives it.
    const char* sized = !view.hasIntrinsicSize() && dynamic_cast<const ui::HostingView*>(&view) ? " data-sized" : "";
    // A view pinned to its superview's top trailing corner floats there at its own size.
    std::string pinned;
    if (const auto& pin = view.pinnedTopTrailing) {
        // Replaces the sizing chosen above and drops data-sized, since a pinned view gets its size
        // from its own frame, written into the style.
        sizing = "vx-surface vx-pinned";
        sized = "";
        pinned = " style=\"top:" + ui::cssNumber(pin->top) + "px;right:" + ui::cssNumber(pin->trailing) +
                 "px;width:" + ui::cssNumber(view.frame().size.width) + "px;height:" + ui::cssNumber(view.frame().size.height) +
                 "px\"";
    }
    const char* area = view.isHoverArea ? " vx-hover-area" : "";
    return std::string("<div class=\"") + sizing + area + "\" id=\"s" + k + "\" data-s=\"" + k + "\"" + pointer + sized + pinned +
           ">";
}

// Full drawings and patches of a surface both pass this prefix, so the two must agree on it: key
// 12 gives "12-".
std::string surfacePrefix(std::uint64_t key) { return std::to_string(key) + "-"; }

// The opening of the layer a magnifying scroll view's document lies in: the document at its own
// size, scaled by the magnification and moved so the clip's bounds origin is at the clip's corner
// (the host scrolls and zooms it; the page does not).
std::string zoomedDocument(const ui::NativeClipView& clip, double magnification) {
    const ui::Size document = clip.documentSize();
    // The origin is in the document's own units, so it is multiplied by the magnification before
    // it becomes a shift: an origin of (10, 0) at magnification 2 moves the layer by -20 px and 0
    // px.
    const ui::Point origin = clip.boundsOrigin();
    std::string style;
    if (document.width > 0 && document.height > 0)
        style += "width:" + ui::cssNumber(document.width) + "px;height:" + ui::cssNumber(document.height) + "px;";
    // Subtracted from zero, so an origin at zero gives "0" rather than "-0".
    style += "transform:translate(" + ui::cssNumber(0.0 - origin.x * magnification) + "px," +
             ui::cssNumber(0.0 - origin.y * magnification) + "px) scale(" + ui::cssNumber(magnification, 6) + ")";
    return "<div class=\"vx-zoomed\" data-zoom=\"" + ui::cssNumber(magnification, 6) + "\" style=\"" + style + "\">";
}

}  // namespace

FrontPage::FrontPage(rt::MainLoop& loop, std::shared_ptr<ui::NativeWindow> window, Services services)
    : loop_(loop), window_(std::move(window)), services_(std::move(services)) {
    // The callbacks hold alive_ weakly, so one that runs after the page is gone finds nothing to
    // lock and returns.
    std::weak_ptr<bool> alive = alive_;
    responderObservation_ = window_->onFirstResponderChange([this, alive] {
        if (alive.lock()) firstResponderChanged();
    });
}

// A view that streams frames carries the focus in its drawing, so both the stream left and the
// stream entered are drawn again. Another kind of view is drawn again when it loses the focus, not
// when it gains it.
void FrontPage::firstResponderChanged() {
    ui::NativeView* responder = window_->firstResponder();
    // The new responder is stored while the old one is taken out. The reference is weak, so the
    // page does not keep a resigned view alive.
    const std::shared_ptr<ui::NativeView> resigned =
        std::exchange(responder_, responder ? responder->weak_from_this() : std::weak_ptr<ui::NativeView>()).lock();
    if (resigned && resigned.get() != responder && !streamsFrames(*resigned))
        if (auto known = keys_.find(resigned.get()); known != keys_.end()) needsDisplay(known->second);
    std::optional<std::uint64_t> focused;
    if (responder && streamsFrames(*responder))
        if (auto known = keys_.find(responder); known != keys_.end()) focused = known->second;
    if (focused == focusedStream_) return;
    // focusedStream_ holds the new value before either redraw starts.
    const std::optional<std::uint64_t> left = std::exchange(focusedStream_, focused);
    if (left) needsDisplay(*left);
    if (focused) needsDisplay(*focused);
}

FrontPage::~FrontPage() {
    *alive_ = false;
    // The observers capture this page, so they are taken off before its members go.
    if (responderObservation_) responderObservation_();
    for (auto& [key, surface] : surfaces_)
        for (rt::Off& off : surface.observations) off();
}

ui::ColorTraits FrontPage::traits() const {
    return ui::ColorTraits(window_->appearance(), ui::AccessibilityDisplay::shared().increaseContrast());
}

// Gives a view the same key for as long as it lives. Keys count up and are not used again, so an
// op or a posted task that names an old key cannot reach a newer view.
std::uint64_t FrontPage::keyOf(ui::NativeView& view) {
    if (auto known = keys_.find(&view); known != keys_.end()) {
        auto surface = surfaces_.find(known->second);
        // The address alone proves nothing, as a new view may lie where a destroyed one was; the
        // weak reference tells the two apart.
        if (surface != surfaces_.end() && surface->second.view.lock().get() == &view) return known->second;
        // A view that went left its address to this one.
        if (surface != surfaces_.end()) {
            for (rt::Off& off : surface->second.observations) off();
            surfaces_.erase(surface);
        }
        keys_.erase(known);
    }
    const std::uint64_t key = ++nextKey_;
    Surface& surface = surfaces_[key];
    // The view must already be owned by a shared pointer for this call to work.
    surface.view = view.shared_from_this();
    // A plain pointer into the same view, good only while surface.view can still be locked; code
    // that uses it later has to check that first.
    surface.hosting = dynamic_cast<ui::HostingView*>(&view);
    std::weak_ptr<bool> alive = alive_;
    if (surface.hosting) {
        surface.observations.push_back(surface.hosting->onUpdate([this, alive, key] {
            if (alive.lock()) hostingUpdated(key);
        }));
        // Views are evaluated once per turn of the loop after a change, whoever else asks.
        surface.observations.push_back(surface.hosting->onNeedsUpdate([this, alive, key] {
            loop_.post([this, alive, key] {
                if (!alive.lock()) return;
                auto found = surfaces_.find(key);
                if (found == surfaces_.end()) return;
                // Asked again here, because several changes in one turn post several tasks: the
                // first one updates the view and the others find nothing left to do.
                if (auto live = found->second.view.lock(); live && found->second.hosting->needsUpdate()) {
                    rt::Doing doing("a page's views brought up to date");
                    found->second.hosting->update();
                }
            });
        }));
    } else {
        surface.observations.push_back(view.onNeedsDisplay([this, alive, key] {
            if (alive.lock()) needsDisplay(key);
        }));
        if (streamsFrames(view))
            surface.observations.push_back(observeFrames(view, [this, alive, key] {
                if (!alive.lock()) return;
                auto found = surfaces_.find(key);
                if (found == surfaces_.end() || !found->second.mounted) return;
                // Only the key is noted, so many new frames before the flush lead to one message,
                // made from the view as it is then.
                framesDue_.insert(key);
                scheduleFlush();
            }));
    }
    keys_[&view] = key;
    return key;
}

// Gives the surface's element with its content the first time. A surface already mounted comes
// back as an empty element with the same key, so a parent can be drawn again without drawing its
// children again.
std::string FrontPage::drawSurface(ui::NativeView& view) {
    const std::uint64_t key = keyOf(view);
    Surface& surface = surfaces_[key];
    // Brought up to date before it counts as shown, so the update is not sent as a patch too.
    if (!surface.mounted && surface.hosting) surface.hosting->tree();
    if (surface.mounted) return surfaceNode(key, view) + "</div>";
    surface.mounted = true;
    return surfaceNode(key, view) + drawContent(key, surface) + "</div>";
}

// Draws what lies inside the surface's element and records the surface's children, which sweep and
// hostingViews follow. A path that left old children in place would keep removed views mounted.
std::string FrontPage::drawContent(std::uint64_t key, Surface& surface) {
    std::shared_ptr<ui::NativeView> view = surface.view.lock();
    if (!view) return "";
    if (surface.hosting) {
        const ui::RenderedTree* tree = surface.hosting->currentTree();
        // Asked for only when the view has no tree yet.
        if (!tree) tree = &surface.hosting->tree();
        ui::HtmlOptions options{surfacePrefix(key), [this](ui::NativeView& inner) { return drawSurface(inner); }};
        std::string html = ui::html(*tree, traits(), options);
        // Read after the drawing, because it is drawSurface, called from within ui::html, that
        // gives a new nested view the key looked up here.
        surfaces_[key].children = nativeChildren(*tree);
        return html;
    }
    if (!view->subviews().empty()) {
        // Subviews lie on top of each other, each filling the view; hidden ones are left out. A
        // scroll view's clip scrolls its document, starting where the host has it.
        std::string html = "<div class=\"vx-views\">";
        std::string close = "</div>";
        if (auto* clip = dynamic_cast<ui::NativeClipView*>(view.get())) {
            // Only the clip of a magnifying scroll view gets the scaled layer, which needs a
            // second closing tag; another clip passes its scroll position to the page.
            if (auto* scroll = dynamic_cast<ui::NativeScrollView*>(clip->superview()); scroll && scroll->allowsMagnification) {
                html = "<div class=\"vx-views vx-zoom\">" + zoomedDocument(*clip, scroll->magnification());
                close += "</div>";
            } else {
                html = "<div class=\"vx-views vx-clip\" data-scroll-x=\"" + ui::cssNumber(clip->boundsOrigin().x) +
                       "\" data-scroll-y=\"" + ui::cssNumber(clip->boundsOrigin().y) + "\">";
            }
        }
        std::vector<std::uint64_t> children;
        for (const auto& subview : view->subviews()) {
            // A hidden subview is also left out of the children, so the next sweep unmounts it and
            // it is drawn in full when shown again.
            if (subview->isHidden()) continue;
            html += drawSurface(*subview);
            children.push_back(keyOf(*subview));
        }
        surfaces_[key].children = std::move(children);
        return html + close;
    }
    // A view without subviews may have had some at its last drawing.
    surfaces_[key].children.clear();
    if (streamsFrames(*view)) {
        // Its frame follows the drawing.
        framesDue_.insert(key);
        scheduleFlush();
        // Asked of the window rather than read from focusedStream_, so a stream drawn for the
        // first time while it has the focus is marked too.
        const bool focused = window_->firstResponder() == view.get();
        if (focused) focusedStream_ = key;
        return std::string("<div class=\"vx-stream\" tabindex=\"0\"") + (focused ? " data-focus=\"\"" : "") +
               "><canvas class=\"vx-frame\"></canvas></div>";
    }
    return view->html(traits());
}

// Lists the keys of the native views placed in the tree. One without a key is passed over, so this
// has to run after the tree was drawn.
std::vector<std::uint64_t> FrontPage::nativeChildren(const ui::RenderedTree& tree) {
    std::vector<std::uint64_t> children;
    tree.visit([&](const ui::Element& element) {
        if (element.kind() == ui::NodeKind::native && element.nativeView())
            if (auto known = keys_.find(element.nativeView().get()); known != keys_.end())
                children.push_back(known->second);
    });
    return children;
}

// Turns the changes of a hosting view's last update into ops. Without a previous tree, or when the
// patch says so, the whole content is sent as one "s" op; otherwise each patch op becomes a small
// array with a letter in front. An unmounted surface sends nothing, as it will be drawn in full
// when it is next shown.
void FrontPage::hostingUpdated(std::uint64_t key) {
    auto found = surfaces_.find(key);
    if (found == surfaces_.end() || !found->second.mounted) return;
    ui::HostingView& hosting = *found->second.hosting;
    const ui::RenderedTree* before = hosting.previousTree();
    const ui::RenderedTree* after = hosting.currentTree();
    if (!after || (before && hosting.lastChanges().empty())) return;
    ui::HtmlOptions options{surfacePrefix(key), [this](ui::NativeView& inner) { return drawSurface(inner); }};
    ui::HtmlPatch patch;
    if (before) patch = ui::htmlPatch(*before, *after, hosting.lastChanges(), traits(), options);
    // Whether views may have come or gone, in which case the children must be listed again.
    bool structural = !before || patch.whole;
    for (const ui::Change& change : hosting.lastChanges())
        structural = structural || change.kind == ui::Change::Kind::inserted || change.kind == ui::Change::Kind::removed;
    if (!before || patch.whole) {
        beginOp(key);
        ops_ += "[\"s\"," + std::to_string(key) + ",";
        appendText(ops_, ui::html(*after, traits(), options));
        ops_ += ']';
    } else {
        for (const ui::HtmlPatch::Op& op : patch.ops) {
            beginOp(key);
            switch (op.kind) {
            case ui::HtmlPatch::Op::Kind::remove:
                ops_ += "[\"d\",";
                appendText(ops_, op.target);
                break;
            case ui::HtmlPatch::Op::Kind::replace:
                ops_ += "[\"r\",";
                appendText(ops_, op.target);
                ops_ += ',';
                appendText(ops_, op.html);
                break;
            case ui::HtmlPatch::Op::Kind::insert:
                ops_ += "[\"i\",";
                appendText(ops_, op.target);
                ops_ += ',';
                appendText(ops_, op.before);
                ops_ += ',';
                appendText(ops_, op.html);
                break;
            case ui::HtmlPatch::Op::Kind::order:
                ops_ += "[\"o\",";
                appendText(ops_, op.target);
                ops_ += ",[";
                // The keys are written in the order the children are to have, each as a JSON
                // string.
                for (std::size_t i = 0; i < op.keys.size(); ++i) {
                    if (i) ops_ += ',';
                    appendText(ops_, op.keys[i]);
                }
                ops_ += ']';
                break;
            case ui::HtmlPatch::Op::Kind::style:
                ops_ += "[\"y\",";
                appendText(ops_, op.target);
                ops_ += ',';
                appendText(ops_, op.html);
                break;
            case ui::HtmlPatch::Op::Kind::scroll:
                ops_ += "[\"v\",";
                appendText(ops_, op.target);
                // Both positions are already numbers in text form and go in without quotes: keys
                // "0" and "120" with "end" finish the op as 0,120,1. Fewer than two keys would
                // throw.
                ops_ += ',' + op.keys.at(0) + ',' + op.keys.at(1) + (op.before == "end" ? ",1" : ",0");
                break;
            case ui::HtmlPatch::Op::Kind::path:
                ops_ += "[\"p\",";
                appendText(ops_, op.target);
                // Goes in without quotes, so it must already be valid JSON.
                ops_ += "," + op.before + ",";
                appendText(ops_, op.html);
                break;
            }
            ops_ += ']';
        }
    }
    // Done after the ops are built, since drawing an inserted part is what gives its native views
    // their keys. Skipping it would let the next sweep unmount views that were just added.
    if (structural) surfaces_[key].children = nativeChildren(*after);
    scheduleFlush();
}

// Draws the surface's content anew and sends it whole. Mounted subviews appear in it as empty
// elements, so the cost stays with this one view.
void FrontPage::needsDisplay(std::uint64_t key) {
    auto found = surfaces_.find(key);
    if (found == surfaces_.end() || !found->second.mounted) return;
    std::string html = drawContent(key, found->second);
    beginOp(key);
    ops_ += "[\"s\"," + std::to_string(key) + ",";
    appendText(ops_, html);
    ops_ += ']';
    scheduleFlush();
}

// Has to be called before each op is written: it adds the comma between ops and notes where a run
// of ops for one surface begins. The start is taken before the comma, so if the first run is 20
// characters long, the second starts at 20, on its comma.
void FrontPage::beginOp(std::uint64_t surface) {
    if (opsOf_.empty() || opsOf_.back().surface != surface) opsOf_.push_back({surface, ops_.size()});
    if (!ops_.empty()) ops_ += ',';
}

// Takes the collected ops and leaves out those of surfaces that are no longer mounted. A view may
// change and then go in the same turn, and its ops would name an element the page is dropping.
std::string FrontPage::shownOps() {
    std::string ops = std::exchange(ops_, {});
    const std::vector<OpsOf> runs = std::exchange(opsOf_, {});
    auto gone = [this](std::uint64_t surface) {
        // Surface 0 stands for ops of the page as a whole, which are kept.
        if (surface == 0) return false;
        auto found = surfaces_.find(surface);
        return found == surfaces_.end() || !found->second.mounted;
    };
    // With nothing to leave out, the text goes on as it is.
    if (std::ranges::none_of(runs, [&](const OpsOf& run) { return gone(run.surface); })) return ops;
    std::string shown;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (gone(runs[i].surface)) continue;
        std::size_t start = runs[i].start;
        const std::size_t end = i + 1 < runs.size() ? runs[i + 1].start : ops.size();
        // Steps over the comma noted by beginOp, so a kept run can come first: with the run at 0
        // dropped, the one at 20 is copied from 21.
        if (start < end && ops[start] == ',') ++start;
        if (start == end) continue;
        if (!shown.empty()) shown += ',';
        shown.append(ops, start, end - start);
    }
    return shown;
}

void FrontPage::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive] {
        if (!alive.lock()) return;
        // Cleared before the flush, so a change made during it can schedule another.
        flushScheduled_ = false;
        flush();
    });
}

// Walks from the content view through the recorded children and unmounts what the walk does not
// reach. Surfaces whose view is destroyed are erased with their observers, while those whose view
// still lives keep their key for a return.
void FrontPage::sweep() {
    std::set<std::uint64_t> reachable;
    if (const auto& root = window_->contentView())
        if (auto known = keys_.find(root.get()); known != keys_.end()) {
            std::deque<std::uint64_t> next{known->second};
            while (!next.empty()) {
                std::uint64_t key = next.front();
                next.pop_front();
                // A key already seen is not followed again, so the walk ends even if children
                // repeat.
                if (!reachable.insert(key).second) continue;
                if (auto found = surfaces_.find(key); found != surfaces_.end())
                    for (std::uint64_t child : found->second.children) next.push_back(child);
            }
        }
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        Surface& surface = it->second;
        if (surface.mounted && !reachable.count(it->first)) {
            surface.mounted = false;
            // Filed under the page, not the surface: the surface has just been unmounted, so
            // shownOps would drop an op under its own key.
            beginOp(0);
            ops_ += "[\"u\"," + std::to_string(it->first) + "]";
        }
        if (surface.view.expired()) {
            for (rt::Off& off : surface.observations) off();
            // Searched by key, because the view that the address belonged to is gone.
            std::erase_if(keys_, [key = it->first](const auto& entry) { return entry.second == key; });
            it = surfaces_.erase(it);
            continue;
        }
        ++it;
    }
}

// The sweep comes first, so that shownOps knows which surfaces are gone and no focus is told for
// them.
void FrontPage::flush() {
    sweep();
    // A field a hosting view gave the keyboard focus (its focus binding turned true) takes the
    // page's focus; its drawing need not change, so the page is told apart.
    for (auto& [key, surface] : surfaces_) {
        if (!surface.mounted || !surface.hosting || surface.view.expired()) continue;
        const std::optional<std::uint64_t> focused = surface.hosting->focusedField();
        if (focused == surface.toldFocus) continue;
        // Remembered even when no field has the focus, so that the same field is told again if it
        // is focused later.
        surface.toldFocus = focused;
        if (!focused) continue;
        char hex[24];
        // Sixteen digits and the ending zero fit the 24 bytes; a field numbered 255 is sent as
        // "00000000000000ff".
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(*focused));
        beginOp(0);
        ops_ += "[\"f\"," + std::to_string(key) + ",\"" + hex + "\"]";
    }
    // The window's title follows what it shows: the pages hear of each change with the turn's ops.
    if (window_->title != toldTitle_) {
        toldTitle_ = window_->title;
        beginOp(0);
        ops_ += "[\"t\",";
        appendText(ops_, toldTitle_);
        ops_ += ']';
    }
    // The drawing number rises only when there are ops to send, so a turn without visible changes
    // leaves no gap in the numbers.
    if (std::string ops = shownOps(); !ops.empty()) {
        std::string message = "{\"t\":\"patch\",\"ops\":[" + ops + "],\"d\":" + std::to_string(++drawings_) + "}";
        if (services_.send) services_.send(message);
    }
    // Frames go after the patch, which may hold the canvas they are drawn on. The set is emptied
    // first, so a frame that falls due while these are made waits for the next flush.
    for (std::uint64_t key : std::exchange(framesDue_, {})) {
        auto found = surfaces_.find(key);
        if (found == surfaces_.end() || !found->second.mounted) continue;
        std::shared_ptr<ui::NativeView> view = found->second.view.lock();
        if (!view) continue;
        if (std::optional<std::string> frame = frameMessage(*view, key); frame && services_.sendFrame)
            services_.sendFrame(key, *frame);
    }
}

// Gives the whole page as one message. The flush sends what is pending under its own number first;
// "d" then names the last patch already contained in the HTML, so after 7 the next patch is 8.
std::string FrontPage::pageMessage(std::int64_t textsTaken) {
    flush();
    // Unmounting them makes drawSurface give full content instead of empty elements. Surfaces the
    // drawing does not reach stay unmounted.
    for (auto& [key, surface] : surfaces_) surface.mounted = false;
    const auto& root = window_->contentView();
    std::string html = root ? drawSurface(*root) : std::string();
    std::string message = "{\"t\":\"page\",\"title\":";
    appendText(message, toldTitle_);
    message += ",\"n\":" + std::to_string(textsTaken);
    message += ",\"d\":" + std::to_string(drawings_);
    message += ",\"html\":";
    appendText(message, html);
    message += '}';
    return message;
}

// Brings waiting hosting views up to date at once rather than in a posted task.
void FrontPage::settle() {
    // An update may show views that wait for theirs in turn; each view is brought up once.
    std::set<std::uint64_t> done;
    for (bool again = true; again;) {
        again = false;
        for (ui::HostingView* hosting : hostingViews()) {
            auto known = keys_.find(hosting);
            // The insert into done comes last, so a view is marked only when it is really updated.
            // As a marked view is passed over from then on, one that asks for an update each time
            // cannot keep the loop going.
            if (known == keys_.end() || !hosting->needsUpdate() || !done.insert(known->second).second) continue;
            hosting->update();
            again = true;
            // The update may have changed which views are shown, so the list is made again instead
            // of being followed further.
            break;
        }
    }
}

// Null for a key that is unknown, not mounted or whose view is gone. The result does not keep the
// view alive, so it should not be held on to.
ui::NativeView* FrontPage::view(std::uint64_t surface) const {
    auto found = surfaces_.find(surface);
    if (found == surfaces_.end() || !found->second.mounted) return nullptr;
    return found->second.view.lock().get();
}

ui::HostingView* FrontPage::hostingView(std::uint64_t surface) const {
    auto found = surfaces_.find(surface);
    // The expiry is checked because the hosting pointer itself does not tell when its view is
    // gone.
    if (found == surfaces_.end() || !found->second.mounted || found->second.view.expired()) return nullptr;
    return found->second.hosting;
}

// Lists hosting views from the content view downwards, outer ones before those nested in them.
// Before the first drawing the content view has no key, so the list is empty.
std::vector<ui::HostingView*> FrontPage::hostingViews() const {
    std::vector<ui::HostingView*> views;
    const auto& root = window_->contentView();
    if (!root) return views;
    auto known = keys_.find(root.get());
    if (known == keys_.end()) return views;
    std::deque<std::uint64_t> next{known->second};
    std::set<std::uint64_t> seen;
    while (!next.empty()) {
        std::uint64_t key = next.front();
        next.pop_front();
        if (!seen.insert(key).second) continue;
        auto found = surfaces_.find(key);
        if (found == surfaces_.end() || found->second.view.expired()) continue;
        if (found->second.hosting) views.push_back(found->second.hosting);
        for (std::uint64_t child : found->second.children) next.push_back(child);
    }
    return views;
}

}  // namespace vexo::host
