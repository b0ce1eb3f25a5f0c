// Rendered trees as HTML and CSS.

#include "UI/Html.h"

#include "HtmlLayout.h"
#include "HtmlMotion.h"

#include "UI/AlignedGrid.h"
#include "UI/Focus.h"
#include "UI/Layout.h"
#include "UI/Menus.h"
#include "UI/NativeView.h"
#include "UI/ImageData.h"
#include "UI/SubtreeLooks.h"
#include "UI/Symbols.h"
#include "UI/TextFieldStyle.h"
#include "UI/Truncation.h"

#include "Base/Graphemes.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace vexo::ui {

std::string cssNumber(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0 || !std::isfinite(rounded)) rounded = 0;  // no "-0", and CSS has no NaN
    // Room for every digit of the largest double written out in full.
    char buffer[400];
    std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    std::string text(buffer, end.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

std::string cssColor(const RGBA& rgba) {
    auto channel = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3g)", channel(rgba.red), channel(rgba.green),
                  channel(rgba.blue), std::clamp(rgba.alpha, 0.0, 1.0));
    return buffer;
}

namespace {

std::string number(double value) { return cssNumber(value); }

std::string px(double value) { return number(value) + "px"; }

// Drawings and layer scales keep six places: a scale's small error grows with the layer it scales.
std::string fine(double value) { return cssNumber(value, 6); }

// A CSS string literal: quotes and backslashes escaped, control characters dropped.
std::string cssString(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) >= 0x20) {
            out += ch;
        }
    }
    return out + "\"";
}

std::string fontCSS(const Font& font) {
    return "font:" + std::to_string(cssWeight(font.weight)) + " " + px(font.size) + "/1.25 " + cssFontFamily(font) + ";";
}

// Where a background picture lies in its box.
std::string backgroundPosition(Alignment alignment) {
    const char* x = alignment.horizontal == HAlign::leading ? "left" : alignment.horizontal == HAlign::trailing ? "right" : "center";
    const char* y = alignment.vertical == VAlign::top ? "top" : alignment.vertical == VAlign::bottom ? "bottom" : "center";
    if (alignment == Alignment::center()) return "center";
    return std::string(x) + " " + y;
}

const char* flexAlign(HAlign alignment) {
    switch (alignment) {
    case HAlign::leading: return "flex-start";
    case HAlign::center: return "center";
    case HAlign::trailing: return "flex-end";
    }
    return "center";
}

const char* flexAlign(VAlign alignment) {
    switch (alignment) {
    case VAlign::top: return "flex-start";
    case VAlign::center: return "center";
    case VAlign::bottom: return "flex-end";
    case VAlign::firstTextBaseline: return "baseline";
    case VAlign::lastTextBaseline: return "last baseline";
    }
    return "center";
}

const char* gridAlign(HAlign alignment) {
    return alignment == HAlign::leading ? "start" : alignment == HAlign::trailing ? "end" : "center";
}

const char* gridAlign(VAlign alignment) {
    return alignment == VAlign::top ? "start" : alignment == VAlign::bottom ? "end" : "center";
}

std::string radiusCSS(const Shape& shape) {
    switch (shape.kind) {
    case Shape::Kind::rectangle: return "";
    case Shape::Kind::roundedRectangle: return "border-radius:" + px(std::max(0.0, shape.cornerRadius - shape.inset)) + ";";
    case Shape::Kind::capsule: return "border-radius:9999px;";
    case Shape::Kind::circle: return "border-radius:50%;";
    }
    return "";
}

std::string materialCSS(Material material, bool dark) {
    double alpha = 0.6;
    switch (material) {
    case Material::ultraThin: alpha = 0.3; break;
    case Material::thin: alpha = 0.45; break;
    case Material::thick: alpha = 0.75; break;
    case Material::ultraThick: alpha = 0.85; break;
    case Material::hudWindow: alpha = 0.7; break;
    case Material::menu:
    case Material::popover: alpha = 0.72; break;
    default: break;
    }
    std::string tint = dark ? "rgba(40,40,40," : "rgba(246,246,246,";
    return "background:" + tint + number(alpha) + ");backdrop-filter:blur(20px) saturate(1.8);"
           "-webkit-backdrop-filter:blur(20px) saturate(1.8);";
}

double strokeWidth(FontWeight weight) {
    switch (weight) {
    case FontWeight::light: return 1.5;
    case FontWeight::regular: return 2;
    case FontWeight::medium: return 2.2;
    case FontWeight::semibold: return 2.4;
    case FontWeight::bold: return 2.7;
    }
    return 2;
}

// The animation a change of the element would run under: the nearest one set on it or around it.
std::optional<Animation> animationAround(const Element& element) {
    for (const Element* at = &element; at; at = at->parent())
        for (const mod::AnimationValue* value : at->modifiersOf<mod::AnimationValue>())
            if (value->animation) return value->animation;
    return std::nullopt;
}

// The ARIA role of an accessibility role; none for those the element's own tag tells.
const char* ariaRole(Role role) {
    switch (role) {
    case Role::button: return "button";
    case Role::image: return "img";
    case Role::link: return "link";
    case Role::group: return "group";
    case Role::list: return "list";
    case Role::row: return "listitem";
    case Role::tab: return "tab";
    case Role::menu: return "menu";
    case Role::menuItem: return "menuitem";
    case Role::separator: return "separator";
    case Role::checkBox: return "checkbox";
    case Role::switchToggle: return "switch";
    case Role::progressIndicator: return "progressbar";
    case Role::sheet: return "dialog";
    case Role::radioGroup: return "radiogroup";
    case Role::radioButton: return "radio";
    case Role::stepper: return "group";
    case Role::slider: return "slider";
    case Role::none:
    case Role::staticText:
    case Role::textField:
    case Role::scrollArea: return nullptr;
    }
    return nullptr;
}

std::string hexIdentity(std::uint64_t identity) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(identity));
    return buffer;
}

bool containsText(const Element& element) {
    if (element.kind() == NodeKind::text) return true;
    for (const Element* child : element.children())
        if (containsText(*child)) return true;
    return false;
}

const Element* layerAt(const Element& element, std::size_t index) {
    for (const auto& layer : element.layers())
        if (layer.modifierIndex == index) return layer.root;
    return nullptr;
}

}  // namespace

std::string cssFontFamily(const Font& font) {
    std::string family;
    switch (font.design) {
    case Font::Design::standard: family = "system-ui,-apple-system,\"Segoe UI\",\"DejaVu Sans\",sans-serif"; break;
    case Font::Design::monospaced: family = "ui-monospace,\"SF Mono\",\"DejaVu Sans Mono\",monospace"; break;
    case Font::Design::rounded: family = "ui-rounded,system-ui,\"DejaVu Sans\",sans-serif"; break;
    case Font::Design::serif: family = "ui-serif,\"New York\",\"DejaVu Serif\",serif"; break;
    }
    if (font.family) family = cssString(*font.family) + "," + family;
    return family;
}

// The axis along which an element lays out its children (none: they are laid out one by one in
// a column that stretches them, or as layers). A group without modifiers draws no box: its
// children are laid out by what holds it.
std::optional<Axis> htmlChildAxis(const Element& parent) {
    switch (parent.kind()) {
    case NodeKind::stack: return std::get<StackContent>(parent.node().content).axis;
    case NodeKind::button: return Axis::depth;
    case NodeKind::menu: return Axis::vertical;
    case NodeKind::group:
        if (parent.modifierCount() == 0 && parent.parent() && !parent.parentModifierIndex())
            return htmlChildAxis(*parent.parent());
        return std::nullopt;
    default: return std::nullopt;
    }
}

namespace {

using Flexibility = HtmlFlexibility;

std::string paintAttributes(const DrawCommand& command, const ColorTraits& traits) {
    const std::string color = cssColor(command.color.resolve(traits));
    if (!command.stroke) return " fill=\"" + color + "\"";
    const StrokeStyle& style = *command.stroke;
    static constexpr const char* caps[] = {"butt", "round", "square"};
    static constexpr const char* joins[] = {"miter", "round", "bevel"};
    std::string attributes = " fill=\"none\" stroke=\"" + color + "\" stroke-width=\"" + fine(style.lineWidth) +
                             "\" stroke-linecap=\"" + caps[static_cast<int>(style.lineCap)] + "\" stroke-linejoin=\"" +
                             joins[static_cast<int>(style.lineJoin)] + "\"";
    if (style.lineJoin == LineJoin::miter) attributes += " stroke-miterlimit=\"" + number(style.miterLimit) + "\"";
    if (!style.dash.empty()) {
        attributes += " stroke-dasharray=\"";
        for (std::size_t i = 0; i < style.dash.size(); ++i) attributes += (i ? " " : "") + number(style.dash[i]);
        attributes += "\"";
        if (style.dashPhase != 0) attributes += " stroke-dashoffset=\"" + number(style.dashPhase) + "\"";
    }
    return attributes;
}

// The widest a view may be and still keep its width in a row that lacks room.
constexpr double shortWidth = 200;

std::string svgPaths(const std::vector<DrawCommand>& commands, const ColorTraits& traits) {
    std::string paths;
    for (const DrawCommand& command : commands) paths += htmlPath(command, traits);
    return paths;
}

class Writer {
public:
    Writer(const ColorTraits& traits, const HtmlOptions& options) : traits_(traits), options_(options) {}

    std::string out;

    void element(const Element& e, std::optional<Axis> parentAxis) {
        if (options_.identities) elementID_ = e.identity();
        // A subtree fixed to a scheme resolves its colours, and draws the browser's own controls,
        // in that scheme.
        const ColorTraits around = traits_;
        std::string style = flexItemStyle(e, parentAxis);
        if (const std::optional<ColorScheme> fixed = e.environment()[fixedColorSchemeKey]) {
            traits_.isDark = *fixed == ColorScheme::dark;
            if (traits_ != around) style += traits_.isDark ? "color-scheme:dark;" : "color-scheme:light;";
        }
        wrapped(e, e.modifierCount(), std::move(style));
        traits_ = around;
    }

public:
    // Whether the element, with its modifiers below `count`, grows to fill what it is offered on
    // each axis: shapes and native views (but those with a size of their own) do, scroll views across
    // and along the axes they scroll (a row that scrolls sideways is as tall as its content), spacers
    // along their stack, stacks when a child does; frames decide for their axis, a maximum width
    // making it wide up to that width.
    static Flexibility flexibility(const Element& e, std::size_t count) {
        Flexibility flex;
        switch (e.kind()) {
        case NodeKind::shape:
        case NodeKind::image:
        case NodeKind::drawing:
        case NodeKind::reader: flex = {true, true}; break;
        case NodeKind::scrollView: flex = {true, std::get<ScrollContent>(e.node().content).vertical}; break;
        case NodeKind::grid: flex.wide = true; break;
        // A field takes the width it is offered, as a field of the platform's does, starting from the
        // width of its text (beside a flexible space it shows its text while the row has room); a
        // text editor takes the height too, so its text starts at the top of its frame and a click
        // anywhere in the frame lands in it.
        case NodeKind::textField:
            flex.wide = true;
            flex.tall = std::get<TextFieldContent>(e.node().content).kind == TextFieldKind::multiline;
            break;
        case NodeKind::native:
            // A native view fills what it is offered unless it takes the size of its content.
            if (!e.nativeView() || !e.nativeView()->hasIntrinsicSize()) flex = {true, true};
            break;
        case NodeKind::stack:
            // A custom layout container takes the width of its place, as a grid does.
            if (std::get<StackContent>(e.node().content).layout) {
                flex.wide = true;
                break;
            }
            [[fallthrough]];
        case NodeKind::group:
        case NodeKind::button: {
            // A group that draws no box lays its children out along the stack around it.
            Axis axis = e.kind() == NodeKind::stack   ? std::get<StackContent>(e.node().content).axis
                        : e.kind() == NodeKind::group ? htmlChildAxis(e).value_or(Axis::depth)
                                                      : Axis::depth;
            for (const Element* child : e.children()) {
                if (child->kind() == NodeKind::spacer) {
                    flex.wide = flex.wide || axis == Axis::horizontal;
                    flex.tall = flex.tall || axis == Axis::vertical;
                    continue;
                }
                Flexibility inner = flexibility(*child, child->modifierCount());
                flex.wide = flex.wide || inner.wide;
                flex.tall = flex.tall || (inner.tall && !inner.heightCapped);
            }
            break;
        }
        default: break;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Modifier& modifier = e.modifier(i);
            if (auto* frame = std::get_if<mod::Frame>(&modifier)) {
                const FrameOptions o = frame->options();
                if (o.width) {
                    flex.wide = flex.capped = false;
                } else if (o.maxWidth) {
                    flex.wide = true;
                    flex.capped = std::isfinite(*o.maxWidth);
                    flex.cap = flex.capped ? *o.maxWidth : 0;
                }
                if (o.height) {
                    flex.tall = flex.heightCapped = false;
                } else if (o.maxHeight) {
                    flex.tall = true;
                    flex.heightCapped = std::isfinite(*o.maxHeight);
                    flex.heightCap = flex.heightCapped ? *o.maxHeight : 0;
                }
            } else if (auto* fixed = std::get_if<mod::FixedSize>(&modifier)) {
                if (fixed->horizontal) flex.wide = flex.capped = false;
                if (fixed->vertical) flex.tall = flex.heightCapped = false;
            } else if (auto* padding = std::get_if<mod::Padding>(&modifier)) {
                // The box around a capped frame is capped by the frame's maximum and the padding
                // together, across as down.
                if (flex.capped) flex.cap += padding->insets.leading + padding->insets.trailing;
                if (flex.heightCapped) flex.heightCap += padding->insets.top + padding->insets.bottom;
            }
        }
        return flex;
    }

private:
    // Whether the element grows in a row beside another that grows: such views share the row's room
    // equally whatever their content, as the platform's stacks offer each flexible view the same
    // part (option cards of unequal labels are as wide as each other); a lone one takes what is left.
    static bool sharesRow(const Element& e) {
        const Element* row = e.parent();
        if (!row || row->kind() != NodeKind::stack || e.parentModifierIndex()) return false;
        const auto& stack = std::get<StackContent>(row->node().content);
        if (stack.axis != Axis::horizontal || stack.wraps || stack.layout) return false;
        int growing = 0;
        for (const Element* child : row->children())
            if (child->kind() != NodeKind::spacer && flexibility(*child, child->modifierCount()).wide && ++growing == 2)
                return true;
        return false;
    }

    // The width of a capped element: what it is offered up to its maximum, on every node around it.
    static std::string cappedWidth(const Flexibility& flex) { return "width:100%;max-width:" + px(flex.cap) + ";"; }

    // How a wrapper's content fills it (wrappers are columns that stretch their content across).
    static std::string fillInside(const Element& e, std::size_t count) {
        return flexibility(e, count).tall ? "flex:1 1 auto;min-height:0;" : "";
    }

    std::string flexItemStyle(const Element& e, std::optional<Axis> parentAxis) const {
        std::string style = "min-width:0;";
        if (e.kind() == NodeKind::spacer && parentAxis) {
            double length = std::get<SpacerContent>(e.node().content).minLength.value_or(8);
            if (*parentAxis == Axis::horizontal) return "flex:1 1 0;min-width:" + px(length) + ";";
            if (*parentAxis == Axis::vertical) return "flex:1 1 0;min-height:" + px(length) + ";";
            return style;
        }
        if (!parentAxis) return style;
        Flexibility flex = flexibility(e, e.modifierCount());
        // What grows takes the room it is offered and no more: its content (a scroll view's above
        // all) never stretches it past that, so the scroll view scrolls inside it.
        std::string heightLimits = flex.heightCapped ? "max-height:" + px(flex.heightCap) + ";" : "";
        if (flex.tall) heightLimits += "min-height:0;";
        if (*parentAxis == Axis::depth) {
            // In a grid cell the inline axis is justify's and the block axis align's.
            if (flex.capped) style += cappedWidth(flex);
            else if (flex.wide) style += "justify-self:stretch;width:100%;";
            if (flex.tall) style += "align-self:stretch;height:100%;" + heightLimits;
            return style;
        }
        bool alongWide = *parentAxis == Axis::horizontal;
        bool growAlong = alongWide ? flex.wide : flex.tall;
        bool growAcross = alongWide ? flex.tall : flex.wide;
        if (growAlong) style += alongWide && sharesRow(e) ? "flex:1 1 0;" : "flex:1 1 auto;";
        // In a row, what is short keeps its width and the long texts beside it give way: a badge,
        // a status or a button's label is never squeezed into a column of letters.
        else if (alongWide && idealSize(e).width <= shortWidth) style += "flex-shrink:0;";
        if (growAcross) style += !alongWide && flex.capped ? cappedWidth(flex) : "align-self:stretch;";
        // A divider spans its column, also when a fade or a margin wraps it in boxes of their own.
        else if (!alongWide && e.kind() == NodeKind::divider) style += "align-self:stretch;";
        if (flex.tall) style += heightLimits;
        return style;
    }

    void open(const char* tag, std::string_view cls, const std::string& style, const std::string& attributes = {}) {
        out += '<';
        out += tag;
        out += " class=\"";
        out += cls;
        out += '"';
        if (!style.empty()) out += " style=\"" + escapeHTML(style) + "\"";
        out += attributes;
        out += takePending();
        out += '>';
    }

    std::string takePending() {
        std::string attributes = std::move(pending_);
        pending_.clear();
        if (elementID_) {
            attributes += " id=\"" + htmlElementID(*options_.identities, *elementID_) + "\"";
            elementID_.reset();
        }
        if (!events_.empty()) {
            std::string names;
            for (const auto& name : events_) names += (names.empty() ? "" : " ") + name;
            attributes += " data-vx=\"" + hexIdentity(eventIdentity_) + "\" data-on=\"" + names + "\"";
            events_.clear();
        }
        return attributes;
    }

    void addEvent(const Element& e, const char* name) {
        eventIdentity_ = e.identity();
        events_.insert(name);
    }

    void wrapped(const Element& e, std::size_t count, std::string outer) {
        if (count == 0) {
            content(e, outer);
            return;
        }
        std::size_t index = count - 1;
        const Modifier& modifier = e.modifier(index);
        std::string inner = fillInside(e, index);
        auto wrap = [&](std::string style, const char* cls = "vx-w") {
            open("div", cls, outer + style);
            wrapped(e, index, inner);
            out += "</div>";
        };
        if (auto* padding = std::get_if<mod::Padding>(&modifier)) {
            const auto& in = padding->insets;
            wrap("padding:" + px(in.top) + " " + px(in.trailing) + " " + px(in.bottom) + " " + px(in.leading) + ";");
        } else if (auto* frame = std::get_if<mod::Frame>(&modifier)) {
            const FrameOptions o = frame->options();
            std::string style = "display:flex;flex-direction:column;";
            Flexibility content = flexibility(e, index);
            inner = (content.capped ? cappedWidth(content) : std::string(content.wide ? "align-self:stretch;" : "")) +
                    (content.tall ? "flex:1 1 auto;min-height:0;" : "");
            style += std::string("align-items:") + flexAlign(o.alignment.horizontal) + ";";
            style += std::string("justify-content:") + flexAlign(o.alignment.vertical == VAlign::firstTextBaseline ||
                                                                          o.alignment.vertical == VAlign::lastTextBaseline
                                                                      ? VAlign::center
                                                                      : o.alignment.vertical) +
                     ";";
            if (o.width) style += "width:" + px(*o.width) + ";flex-shrink:0;";
            if (o.height) style += "height:" + px(*o.height) + ";";
            if (o.minWidth) style += "min-width:" + px(*o.minWidth) + ";";
            if (o.minHeight) style += "min-height:" + px(*o.minHeight) + ";";
            if (o.maxWidth && std::isfinite(*o.maxWidth)) style += "max-width:" + px(*o.maxWidth) + ";";
            if (o.maxHeight && std::isfinite(*o.maxHeight)) style += "max-height:" + px(*o.maxHeight) + ";";
            wrap(style);
        } else if (auto* offset = std::get_if<mod::Offset>(&modifier)) {
            wrap("transform:translate(" + px(offset->x) + "," + px(offset->y) + ");");
        } else if (std::holds_alternative<mod::Background>(modifier) || std::holds_alternative<mod::Overlay>(modifier)) {
            bool behind = std::holds_alternative<mod::Background>(modifier);
            Alignment alignment = behind ? std::get<mod::Background>(modifier).alignment
                                         : std::get<mod::Overlay>(modifier).alignment;
            open("div", "vx-w vx-layered", outer);
            const Element* layer = layerAt(e, index);
            if (layer && behind) layerDiv(*layer, alignment, "vx-layer vx-behind");
            wrapped(e, index, inner);
            if (layer && !behind) layerDiv(*layer, alignment, "vx-layer");
            out += "</div>";
        } else if (std::holds_alternative<mod::Mask>(modifier)) {
            mask(e, index, outer);
        } else if (auto* opacity = std::get_if<mod::Opacity>(&modifier)) {
            wrap("opacity:" + number(opacity->value) + ";");
        } else if (auto* scale = std::get_if<mod::Scale>(&modifier)) {
            wrap("transform:scale(" + number(scale->x) + "," + number(scale->y) + ");transform-origin:" +
                 number(scale->anchor.x * 100) + "% " + number(scale->anchor.y * 100) + "%;");
        } else if (auto* rotation = std::get_if<mod::Rotation>(&modifier)) {
            wrap("transform:rotate(" + number(rotation->degrees) + "deg);transform-origin:" +
                 number(rotation->anchor.x * 100) + "% " + number(rotation->anchor.y * 100) + "%;");
        } else if (auto* blur = std::get_if<mod::Blur>(&modifier)) {
            wrap("filter:blur(" + px(blur->radius) + ");");
        } else if (auto* brightness = std::get_if<mod::Brightness>(&modifier)) {
            wrap("filter:brightness(" + number(1 + brightness->amount) + ");");
        } else if (auto* shadow = std::get_if<mod::Shadow>(&modifier)) {
            wrap("filter:drop-shadow(" + px(shadow->x) + " " + px(shadow->y) + " " + px(shadow->radius) + " " +
                 cssColor(shadow->color.resolve(traits_)) + ");");
        } else if (auto* clip = std::get_if<mod::Clip>(&modifier)) {
            wrap("overflow:hidden;" + radiusCSS(clip->shape));
        } else if (auto* blend = std::get_if<mod::Blend>(&modifier)) {
            const char* mode = blend->mode == BlendMode::multiply     ? "multiply"
                               : blend->mode == BlendMode::screen     ? "screen"
                               : blend->mode == BlendMode::plusLighter ? "plus-lighter"
                                                                       : nullptr;
            if (mode) wrap(std::string("mix-blend-mode:") + mode + ";");
            else wrapped(e, index, outer);
        } else if (std::holds_alternative<mod::CompositingGroup>(modifier)) {
            wrap("isolation:isolate;");
        } else if (auto* hits = std::get_if<mod::HitTesting>(&modifier)) {
            if (hits->allowed) wrapped(e, index, outer);
            else wrap("pointer-events:none;");
        } else if (auto* help = std::get_if<mod::Help>(&modifier)) {
            pending_ += " title=\"" + escapeHTML(help->text) + "\"";
            wrapped(e, index, outer);
        } else if (auto* transition = std::get_if<mod::TransitionValue>(&modifier)) {
            // The page animates the element from and to the looks its properties name.
            if (std::optional<Animation> animation = animationAround(e)) {
                pending_ += " data-motion";
                wrapped(e, index, outer + cssTransition(transition->transition, *animation));
            } else {
                wrapped(e, index, outer);
            }
        } else if (auto* options = std::get_if<mod::Accessibility>(&modifier)) {
            const auto& a = *options->options;
            if (a.label) pending_ += " aria-label=\"" + escapeHTML(*a.label) + "\"";
            if (a.header) pending_ += " role=\"heading\"";
            else if (a.role)
                if (const char* role = ariaRole(*a.role)) pending_ += std::string(" role=\"") + role + "\"";
            if (a.role == Role::sheet) pending_ += " aria-modal=\"true\"";
            if (a.selected) pending_ += " aria-selected=\"true\"";
            if (a.checked) pending_ += std::string(" aria-checked=\"") + (*a.checked ? "true" : "false") + "\"";
            if (a.value) pending_ += " aria-valuetext=\"" + escapeHTML(*a.value) + "\"";
            wrapped(e, index, outer);
        } else if (auto* hidden = std::get_if<mod::AccessibilityHidden>(&modifier)) {
            if (hidden->hidden) pending_ += " aria-hidden=\"true\"";
            wrapped(e, index, outer);
        } else if (auto* container = std::get_if<mod::AccessibilityContainer>(&modifier)) {
            pending_ += " role=\"group\" aria-label=\"" + escapeHTML(container->label) + "\"";
            wrapped(e, index, outer);
        } else if (std::holds_alternative<mod::Hover>(modifier)) {
            addEvent(e, "hover");
            wrapped(e, index, outer);
        } else if (std::holds_alternative<mod::ShownOnHover>(modifier)) {
            wrap("", "vx-w vx-hover-shown");
        } else if (std::holds_alternative<mod::HoverArea>(modifier)) {
            wrap("", "vx-w vx-hover-area");
        } else if (auto* selection = std::get_if<mod::TextSelection>(&modifier)) {
            wrap("", selection->enabled ? "vx-w vx-selectable" : "vx-w vx-unselectable");
        } else if (auto* tap = std::get_if<mod::Tap>(&modifier)) {
            addEvent(e, tap->count == 2 ? "doubletap" : "tap");
            if (tap->located)
                pending_ += " data-tap-space=\"" + escapeHTML(tap->space.empty() ? std::string("-") : tap->space) + "\"";
            wrapped(e, index, outer);
        } else if (std::holds_alternative<mod::ExitCommand>(modifier)) {
            addEvent(e, "exit");
            wrapped(e, index, outer);
        } else if (std::holds_alternative<mod::SizeChange>(modifier)) {
            addEvent(e, "size");
            wrapped(e, index, outer);
        } else if (auto* presentation = std::get_if<mod::Presentation>(&modifier);
                   presentation && presentation->style == mod::PresentationStyle::popover) {
            // A popover hangs under its anchor, its arrow (in the popover's fill) on the anchor's edge.
            addEvent(e, "dismiss");
            pending_ += " role=\"dialog\"";
            wrap("--vx-arrow:" + (traits_.isDark ? std::string("rgb(58,58,58)") : std::string("rgb(250,250,250)")) + ";",
                 "vx-w vx-popover");
        } else if (std::holds_alternative<mod::Presentation>(modifier)) {
            // A sheet or a dialog covers the window: a dimmed backdrop with it centred on it, on the
            // window's own background, so nothing under it shows through. It has its own width, its
            // content's: the place of the view it is presented from (stretched across a row, say)
            // is not its own.
            out += "<div class=\"vx-backdrop\">";
            addEvent(e, "dismiss");
            pending_ += " role=\"dialog\" aria-modal=\"true\"";
            open("div", "vx-w vx-sheet", "background:" + cssColor(Color::system(SystemColor::windowBackground).resolve(traits_)) + ";");
            wrapped(e, index, inner);
            out += "</div></div>";
        } else if (std::holds_alternative<mod::Drag>(modifier)) {
            addEvent(e, "drag");
            pending_ += " draggable=\"true\"";
            wrapped(e, index, outer);
        } else if (std::holds_alternative<mod::Drop>(modifier)) {
            addEvent(e, "drop");
            wrapped(e, index, outer);
        } else if (auto* space = std::get_if<mod::CoordinateSpace>(&modifier)) {
            pending_ += " data-space=\"" + escapeHTML(space->name) + "\"";
            wrapped(e, index, outer);
        } else if (auto* gesture = std::get_if<mod::Gesture>(&modifier)) {
            // The front measures the drag in the gesture's space and tells where it went.
            addEvent(e, "gesture");
            pending_ += " data-gesture-min=\"" + number(gesture->drag->minimumDistance) + "\"";
            if (!gesture->drag->coordinateSpace.empty())
                pending_ += " data-gesture-space=\"" + escapeHTML(gesture->drag->coordinateSpace) + "\"";
            wrapped(e, index, outer);
        } else if (std::holds_alternative<mod::ContextMenu>(modifier)) {
            // The menu's items wait hidden beside the content; the page shows them at the pointer.
            addEvent(e, "context");
            open("div", "vx-w vx-layered", outer);
            wrapped(e, index, inner);
            if (const Element* menu = layerAt(e, index)) {
                std::string saved = std::move(pending_);
                auto savedEvents = std::move(events_);
                auto savedID = std::exchange(elementID_, std::nullopt);
                pending_.clear();
                events_.clear();
                out += "<div class=\"vx-context-menu\" role=\"menu\" hidden>";
                children(*menu, Axis::vertical);
                out += "</div>";
                pending_ = std::move(saved);
                events_ = std::move(savedEvents);
                elementID_ = savedID;
            }
            out += "</div>";
        } else {
            wrapped(e, index, outer);
        }
    }

    void layerDiv(const Element& layer, Alignment alignment, const char* cls) {
        std::string saved = std::move(pending_);
        auto savedEvents = std::move(events_);
        auto savedID = std::exchange(elementID_, std::nullopt);
        pending_.clear();
        events_.clear();
        out += std::string("<div class=\"") + cls + "\" style=\"justify-content:" + flexAlign(alignment.horizontal) +
               ";align-items:" +
               flexAlign(alignment.vertical == VAlign::firstTextBaseline || alignment.vertical == VAlign::lastTextBaseline
                             ? VAlign::center
                             : alignment.vertical) +
               "\">";
        element(layer, Axis::depth);
        out += "</div>";
        pending_ = std::move(saved);
        events_ = std::move(savedEvents);
        elementID_ = savedID;
    }

    // Cut-out circles (destination-out circles over a full rectangle) become radial gradients;
    // a text mask over a view that paints a CSS background shows that paint through the text;
    // other masks are not drawn.
    void mask(const Element& e, std::size_t index, const std::string& outer) {
        const Element* maskRoot = layerAt(e, index);
        if (maskRoot && e.kind() == NodeKind::native && e.nativeView() && containsText(*maskRoot)) {
            if (auto paint = e.nativeView()->cssPaint(traits_)) {
                std::string style = outer + *paint +
                                    "-webkit-background-clip:text;background-clip:text;"
                                    "-webkit-text-fill-color:transparent;color:transparent;";
                open("div", "vx-w", style);
                element(*maskRoot, std::nullopt);
                out += "</div>";
                return;
            }
        }
        if (maskRoot) {
            if (auto gradients = cutOutGradients(*maskRoot)) {
                std::string style = outer + "-webkit-mask-image:" + *gradients + ";mask-image:" + *gradients +
                                    ";-webkit-mask-composite:source-in;mask-composite:intersect;";
                open("div", "vx-w", style);
                wrapped(e, index, fillInside(e, index));
                out += "</div>";
                return;
            }
        }
        pending_ += " data-vx-mask=\"unsupported\"";
        wrapped(e, index, outer);
    }

    std::optional<std::string> cutOutGradients(const Element& root) const {
        if (root.kind() != NodeKind::stack || std::get<StackContent>(root.node().content).axis != Axis::depth)
            return std::nullopt;
        Alignment alignment = std::get<StackContent>(root.node().content).alignment;
        std::string gradients;
        for (const Element* child : root.children()) {
            if (child->kind() != NodeKind::shape) return std::nullopt;
            const auto& shape = std::get<ShapeContent>(child->node().content);
            auto blends = child->modifiersOf<mod::Blend>();
            bool cut = !blends.empty() && blends.back()->mode == BlendMode::destinationOut;
            if (!cut) {
                if (shape.shape.kind != Shape::Kind::rectangle) return std::nullopt;
                continue;
            }
            if (shape.shape.kind != Shape::Kind::circle) return std::nullopt;
            auto frames = child->modifiersOf<mod::Frame>();
            if (frames.empty() || !frames.front()->options().width) return std::nullopt;
            double radius = *frames.front()->options().width / 2;
            double opacity = 1;
            for (auto* o : child->modifiersOf<mod::Opacity>()) opacity *= o->value;
            double dx = 0, dy = 0;
            for (auto* o : child->modifiersOf<mod::Offset>()) {
                dx += o->x;
                dy += o->y;
            }
            auto position = [](double fraction, double offset, double r) {
                if (fraction == 0) return px(r + offset);
                if (fraction == 1) return "calc(100% - " + px(r - offset) + ")";
                return "calc(50% + " + px(offset) + ")";
            };
            double fx = alignment.horizontal == HAlign::leading ? 0 : alignment.horizontal == HAlign::trailing ? 1 : 0.5;
            double fy = alignment.vertical == VAlign::top ? 0 : alignment.vertical == VAlign::bottom ? 1 : 0.5;
            std::string inside = "rgba(0,0,0," + number(1 - opacity) + ")";
            if (!gradients.empty()) gradients += ",";
            gradients += "radial-gradient(circle at " + position(fx, dx, radius) + " " + position(fy, dy, radius) + "," +
                         inside + " " + px(radius) + ",#000 " + px(radius) + ")";
        }
        if (gradients.empty()) return std::nullopt;
        return gradients;
    }

    // A custom layout container takes the width of its place, which the page reports as its
    // proposal, and the height its layout asks for; each child lies at its point in a place of its
    // own that takes the child's size, which the page reports in place of the estimate.
    void customLayout(const Element& e, const std::string& outer) {
        if (const auto* grid = dynamic_cast<const GridLayout*>(std::get<StackContent>(e.node().content).layout.get())) {
            alignedGrid(e, *grid, outer);
            return;
        }
        const CustomPlacement placement = customPlacement(e);
        addEvent(e, "size");
        open("div", "vx-layout", outer + "height:" + px(placement.size.height) + ";", containerID(e));
        const auto children = e.children();
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Point at = placement.origins[i];
            out += "<div class=\"vx-place\" style=\"left:" + px(at.x) + ";top:" + px(at.y) + "\" data-vx=\"" +
                   hexIdentity(children[i]->identity()) + "\" data-on=\"size\">";
            element(*children[i], std::nullopt);
            out += "</div>";
        }
        out += "</div>";
    }

    // An aligned grid is the page's own grid: its columns as wide as their widest cell, at the
    // leading edge, the last one giving way when the place is narrower; each cell in its row and
    // column, so a short row leaves its last columns empty.
    void alignedGrid(const Element& e, const GridLayout& grid, const std::string& outer) {
        const GridOptions& options = grid.options();
        std::string columns;
        for (std::size_t column = 1; column < grid.columnCount(); ++column) columns += "max-content ";
        columns += "minmax(0,max-content)";
        const std::string across = options.alignment == HAlign::leading    ? "flex-start"
                                   : options.alignment == HAlign::trailing ? "flex-end"
                                                                           : "center";
        open("div", "vx-grid", outer + "grid-template-columns:" + columns + ";column-gap:" + px(options.horizontalSpacing) +
                                   ";row-gap:" + px(options.verticalSpacing) + ";justify-content:start;align-items:center;",
             containerID(e));
        const auto cells = e.children();
        std::size_t index = 0;
        for (std::size_t row = 0; row < grid.rowLengths().size(); ++row)
            for (std::size_t column = 0; column < grid.rowLengths()[row] && index < cells.size(); ++column, ++index) {
                out += "<div class=\"vx-cell\" style=\"grid-area:" + std::to_string(row + 1) + "/" + std::to_string(column + 1) +
                       ";align-items:" + across + "\">";
                element(*cells[index], std::nullopt);
                out += "</div>";
            }
        out += "</div>";
    }

    void children(const Element& e, std::optional<Axis> axis) {
        for (const Element* child : e.children()) element(*child, axis);
    }

    // The id of the node that holds an element's children, when that node is not the element's
    // outermost one (a wrapper took the element's id) or always is another (menus).
    std::string containerID(const Element& e, bool always = false) const {
        if (!options_.identities || (elementID_ && !always)) return "";
        return " id=\"" + htmlContainerID(*options_.identities, e.identity()) + "\"";
    }

    void content(const Element& e, const std::string& outer) {
        EnvironmentValues values = e.environment();
        Color foreground = values.foregroundColor.value_or(Color::system(SystemColor::label));
        switch (e.kind()) {
        case NodeKind::text: text(e, values, foreground, outer); break;
        case NodeKind::symbol: {
            Font font = values.effectiveFont();
            const auto& name = std::get<SymbolContent>(e.node().content).name;
            std::string style = outer + "color:" + cssColor(foreground.resolve(traits_)) + ";";
            // A symbol playing an effect names the value that played it, so a new value draws it anew
            // and plays the effect again.
            std::string cls = "vx-sym";
            std::string effectAttribute;
            if (const auto& effect = values[symbolEffectKey]) {
                cls += " " + std::string(symbolEffectClass(effect->effect));
                style += cssSymbolEffect(effect->effect);
                effectAttribute = " data-effect=\"" + hexIdentity(effect->trigger) + "\"";
            }
            out += "<svg class=\"" + cls + "\"" + effectAttribute + " viewBox=\"0 0 24 24\" width=\"" + number(font.size) + "\" height=\"" +
                   number(font.size) + "\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"" +
                   number(strokeWidth(font.weight)) +
                   "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" data-symbol=\"" + escapeHTML(name) +
                   "\" style=\"" + escapeHTML(style) + "\"" + takePending() + ">";
            out += symbolMarkup(name);
            out += "</svg>";
            break;
        }
        case NodeKind::shape: shape(e, values, foreground, outer); break;
        case NodeKind::image: image(e, outer); break;
        case NodeKind::drawing: drawing(e, outer); break;
        case NodeKind::transform: {
            // The place keeps the element's id and events; the layer inside carries the transform
            // alone, so a patch can change it without drawing the content again.
            open("div", "vx-xform-place", outer);
            out += "<div class=\"vx-xform\" style=\"" +
                   escapeHTML(htmlTransformStyle(std::get<TransformContent>(e.node().content))) + "\"" +
                   containerID(e, true) + ">";
            children(e, Axis::depth);
            out += "</div></div>";
            break;
        }
        case NodeKind::spacer: open("div", "vx-spacer", outer); out += "</div>"; break;
        case NodeKind::stack: {
            const auto& stack = std::get<StackContent>(e.node().content);
            if (stack.layout) {
                customLayout(e, outer);
                break;
            }
            std::string style = outer;
            if (stack.axis == Axis::depth) {
                style += std::string("place-items:") + gridAlign(stack.alignment.vertical) + " " +
                         gridAlign(stack.alignment.horizontal) + ";";
                open("div", "vx-z", style, containerID(e));
            } else {
                style += "gap:" + px(stack.spacing.value_or(8)) + ";align-items:" +
                         (stack.axis == Axis::horizontal ? flexAlign(stack.alignment.vertical)
                                                         : flexAlign(stack.alignment.horizontal)) +
                         ";";
                if (stack.wraps) style += "flex-wrap:wrap;";
                open("div", stack.axis == Axis::horizontal ? "vx-h" : "vx-v", style, containerID(e));
            }
            children(e, stack.axis);
            out += "</div>";
            break;
        }
        case NodeKind::group:
            open("div", "vx-group", outer, containerID(e));
            children(e, htmlChildAxis(e));
            out += "</div>";
            break;
        case NodeKind::button: {
            // A <button> inside a <button> ends the outer one when the page is parsed, so a button
            // within a button's label (a tab's close button) is a span in the button's role.
            const bool nested = buttonDepth_ > 0;
            std::string attributes = containerID(e) + (nested ? "" : " type=\"button\"") + " data-vx=\"" +
                                     hexIdentity(e.identity()) + "\" data-on=\"tap press\"";
            bool item = isMenuItem(e);
            if (item) attributes += " role=\"menuitem\"";
            else if (nested) attributes += " role=\"button\"";
            if (!values.isEnabled) attributes += nested ? " aria-disabled=\"true\"" : " disabled";
            open(nested ? "span" : "button", item ? "vx-button vx-item" : "vx-button", outer, attributes);
            ++buttonDepth_;
            children(e, Axis::depth);
            --buttonDepth_;
            if (item)
                if (auto shortcuts = e.modifiersOf<mod::Shortcut>(); !shortcuts.empty())
                    out += "<span class=\"vx-key\">" + escapeHTML(shortcutText(shortcuts.back()->shortcut)) + "</span>";
            out += nested ? "</span>" : "</button>";
            break;
        }
        case NodeKind::scrollView: {
            const auto& axes = std::get<ScrollContent>(e.node().content);
            std::string style = outer + "overflow-x:" + (axes.horizontal ? "auto" : "hidden") +
                                ";overflow-y:" + (axes.vertical ? "auto" : "hidden") + ";";
            if (e.environment()[scrollIndicatorsKey] == ScrollIndicatorVisibility::hidden) style += "scrollbar-width:none;";
            // At the end of its content the page shows the end of its own, whose height it knows best.
            std::string attributes = " data-vx=\"" + hexIdentity(e.identity()) + "\" data-on=\"scroll\" data-scroll-x=\"" +
                                     number(e.scrollOffset().x) + "\" data-scroll-y=\"" + number(e.scrollOffset().y) + "\"" +
                                     (e.scrolledToEnd() ? " data-scroll-end" : "") + containerID(e);
            if (const auto& animation = e.scrollAnimation()) attributes += " data-scroll-animation=\"" + escapeHTML(cssTiming(*animation)) + "\"";
            open("div", "vx-scroll", style, attributes);
            children(e, std::nullopt);
            out += "</div>";
            break;
        }
        case NodeKind::menu: {
            const auto& menu = std::get<MenuContent>(e.node().content);
            // Named, so a menu the person holds open stays open when a patch draws it again; the title
            // is drawn in the menu's own foreground, resolved in the scheme it is drawn in.
            open("details", "vx-menu", outer + "color:" + cssColor(foreground.resolve(traits_)) + ";",
                 " data-menu=\"" + hexIdentity(e.identity()) + "\"");
            auto items = e.children();
            if (menu.hasLabel && !items.empty()) {
                out += "<summary class=\"vx-menu-title\" aria-label=\"" + escapeHTML(menu.title) + "\">";
                element(*items.front(), Axis::depth);
                items = items.subspan(1);
            } else {
                out += "<summary class=\"vx-menu-title\">" + escapeHTML(menu.title);
            }
            // A labelled menu draws its first child in the summary, so its items are no container of
            // its children a patch could insert into: it is drawn anew instead.
            out += "</summary><div class=\"vx-menu-items\" role=\"menu\" aria-label=\"" + escapeHTML(menu.title) + "\"" +
                   (menu.hasLabel ? std::string() : containerID(e, true)) + ">";
            for (const Element* item : items) element(*item, Axis::vertical);
            out += "</div></details>";
            break;
        }
        case NodeKind::progress: {
            double side = idealSize(e).width;
            open("div", "vx-spinner",
                 outer + "width:" + px(side) + ";height:" + px(side) + ";color:" + cssColor(foreground.resolve(traits_)) + ";",
                 " role=\"progressbar\" aria-busy=\"true\"");
            out += "</div>";
            break;
        }
        case NodeKind::grid: {
            const auto& grid = std::get<GridContent>(e.node().content);
            // As many columns as fit, each at least the minimum or the whole width where that is less;
            // a minimum of zero fits one column (an automatic repeat of empty tracks would make
            // hundreds of one-pixel columns).
            std::string columns = grid.minimum > 0 ? "repeat(auto-fill,minmax(min(" + px(grid.minimum) + ",100%),1fr))"
                                                   : std::string("minmax(0,1fr)");
            // A fixed count: that many equal columns, each at least the minimum.
            if (grid.columnCount > 0)
                columns = "repeat(" + std::to_string(grid.columnCount) + ",minmax(" + px(grid.minimum) + ",1fr))";
            std::string style = outer + "grid-template-columns:" + columns + ";column-gap:" + px(grid.spacing) +
                                ";row-gap:" + px(grid.rowSpacing) +
                                ";justify-items:" + gridAlign(grid.alignment) + ";";
            open("div", "vx-grid", style);
            if (e.gridLead() > 0)
                out += "<div class=\"vx-rest\" style=\"grid-column:1/-1;height:" + px(e.gridLead()) + "\"></div>";
            for (const Element* cell : e.children()) {
                out += std::isfinite(grid.maximum) ? "<div class=\"vx-cell\" style=\"max-width:" + px(grid.maximum) + "\">"
                                                   : std::string("<div class=\"vx-cell\">");
                element(*cell, std::nullopt);
                out += "</div>";
            }
            if (e.gridRest() > 0)
                out += "<div class=\"vx-rest\" style=\"grid-column:1/-1;height:" + px(e.gridRest()) + "\"></div>";
            out += "</div>";
            break;
        }
        case NodeKind::reader:
            addEvent(e, "size");
            open("div", "vx-w vx-reader", outer);
            children(e, std::nullopt);
            out += "</div>";
            break;
        case NodeKind::divider:
            open("hr", "vx-divider", outer, " role=\"separator\"");
            break;
        case NodeKind::textField: {
            // One line is an input of its kind; a text editor or a growing field is a text area holding
            // its text, which the front compares as it does an input's value.
            const auto& field = std::get<TextFieldContent>(e.node().content);
            const bool editor = field.kind == TextFieldKind::multiline;
            const bool grows = !editor && field.lines.maximum > 1;
            const char* type = field.kind == TextFieldKind::time       ? "time"
                               : field.kind == TextFieldKind::dateTime ? "datetime-local"
                                                                       : "text";
            std::string attributes = " placeholder=\"" + escapeHTML(field.placeholder) + "\"";
            if (!editor && !grows)
                attributes += std::string(" type=\"") + type + "\" value=\"" + escapeHTML(e.fieldText()) + "\"";
            attributes += " data-vx=\"" + hexIdentity(e.identity()) + "\" data-on=\"type submit focus\"";
            if (const auto& focus = values[focusBindingKey].isFocused; focus && focus->get()) attributes += " autofocus data-focused";
            if (!values.isEnabled) attributes += " disabled";
            const std::string fieldClass = values[textFieldStyleKey] == TextFieldStyle::plain ? "vx-field vx-plain" : "vx-field";
            std::string style = outer + fontCSS(values.effectiveFont()) + "color:" + cssColor(foreground.resolve(traits_)) + ";";
            if (!editor && !grows) {
                open("input", fieldClass, style, attributes);
                break;
            }
            if (grows) {
                // Sized by its content between its line limits (the padding and border are 8 pixels).
                style += "min-height:calc(" + std::to_string(std::max(1, field.lines.minimum)) + "lh + 8px);max-height:calc(" +
                         std::to_string(field.lines.maximum) + "lh + 8px);";
            }
            open("textarea", fieldClass + (editor ? " vx-lines" : " vx-grow"), style, attributes + (grows ? " rows=\"1\"" : ""));
            // The parser drops a line feed right after the tag: this one, so the text keeps its own.
            out += "\n" + escapeHTML(e.fieldText()) + "</textarea>";
            break;
        }
        case NodeKind::native:
            open("div", "vx-w", outer);
            if (e.nativeView()) out += options_.native ? options_.native(*e.nativeView()) : e.nativeView()->html(traits_);
            out += "</div>";
            break;
        default:
            open("div", "vx-w", outer);
            out += "</div>";
            break;
        }
    }

    static bool isMenuItem(const Element& e) {
        for (const Element* up = e.parent(); up; up = up->parent()) {
            if (up->kind() == NodeKind::menu) return true;
            if (up->kind() == NodeKind::button) return false;
        }
        return false;
    }

    // Every run's text is escaped; a link keeps its target only as an attribute the front reads.
    void textRun(const TextRun& run) {
        std::string style;
        if (run.emphasis) style += "font-style:italic;";
        if (run.strong) style += "font-weight:600;";
        if (run.code) style += "font-family:ui-monospace,monospace;font-size:0.92em;";
        if (run.background) style += "background:" + cssColor(run.background->resolve(traits_)) + ";border-radius:3px;";
        if (run.link) style += "text-decoration:underline;color:" + cssColor(Color::system(SystemColor::link).resolve(traits_)) + ";";
        out += "<span class=\"vx-run\"";
        if (run.link) out += " data-href=\"" + escapeHTML(*run.link) + "\"";
        if (!style.empty()) out += " style=\"" + escapeHTML(style) + "\"";
        out += ">" + escapeHTML(run.text) + "</span>";
    }

    // A one-line text cut at its head shows its end: the line runs right to left, and the marks
    // around the text keep its own characters in order. One cut in its middle is the whole text,
    // shown while it fits, and two halves over it, shown only when it does not: the first cut at its
    // tail and the second at its head, each giving up the same share of its width; its one grid
    // column may shrink to nothing, so its whole length
    // widens no box that holds it. More lines are cut at the tail.
    void text(const Element& e, const EnvironmentValues& values, const Color& foreground, const std::string& outer) {
        std::string style = fontCSS(values.effectiveFont()) + "color:" + cssColor(foreground.resolve(traits_)) + ";";
        if (values[monospacedDigitKey]) style += "font-variant-numeric:tabular-nums;";
        if (values[strikethroughKey]) style += "text-decoration:line-through;";
        const std::string& content = std::get<TextContent>(e.node().content).text;
        TruncationMode mode = values[truncationModeKey];
        const bool middle = values.lineLimit == 1 && mode == TruncationMode::middle;
        // One line is cut to the width offered, never wider: its whole length is no minimum.
        if (values.lineLimit == 1)
            style += middle ? "white-space:pre;overflow:hidden;max-width:100%;"
                            : "white-space:pre;overflow:hidden;text-overflow:ellipsis;max-width:100%;";
        else if (values.lineLimit)
            style += "display:-webkit-box;-webkit-box-orient:vertical;overflow:hidden;-webkit-line-clamp:" +
                     std::to_string(*values.lineLimit) + ";";
        if (values.multilineTextAlignment == TextAlignment::center) style += "text-align:center;";
        if (values.multilineTextAlignment == TextAlignment::trailing) style += "text-align:end;";
        if (values.lineLimit == 1 && mode == TruncationMode::head) {
            open("span", "vx-text vx-cut-head", outer + style + "direction:rtl;text-align:left;");
            out += "\u200e" + escapeHTML(content) + "\u200e</span>";
            return;
        }
        if (middle) {
            std::vector<std::string_view> characters = base::graphemes(content);
            std::string first, second;
            for (std::size_t i = 0; i < characters.size(); ++i) (i < (characters.size() + 1) / 2 ? first : second) += characters[i];
            open("span", "vx-text vx-cut-middle", outer + style);
            out += "<span class=\"vx-whole\">" + escapeHTML(content) +
                   "</span><span class=\"vx-halves\" aria-hidden=\"true\"><span class=\"vx-half\">" + escapeHTML(first) +
                   "</span><span class=\"vx-half vx-end\">\u200e" + escapeHTML(second) + "\u200e</span></span></span>";
            return;
        }
        const TextContent& styled = std::get<TextContent>(e.node().content);
        if (styled.lineSpacing > 0) style += "line-height:calc(1.2em + " + px(styled.lineSpacing) + ");";
        if (!styled.runs.empty()) style += "white-space:pre-wrap;";
        // A text of fixed width keeps its lines whole (a terminal's line in a scroll view).
        for (const auto* fixed : e.modifiersOf<mod::FixedSize>())
            if (fixed->horizontal && !values.lineLimit) style += "white-space:pre;overflow-wrap:normal;flex-shrink:0;";
        // A text with links names itself, so a click on one can be sent back to it.
        if (std::any_of(styled.runs.begin(), styled.runs.end(), [](const TextRun& run) { return run.link.has_value(); }))
            addEvent(e, "link");
        open("span", "vx-text", outer + style);
        if (styled.runs.empty()) {
            out += escapeHTML(content);
        } else {
            for (const TextRun& run : styled.runs) textRun(run);
        }
        out += "</span>";
    }

    void shape(const Element& e, const EnvironmentValues& values, const Color& foreground, const std::string& outer) {
        const auto& content = std::get<ShapeContent>(e.node().content);
        std::string style = outer + radiusCSS(content.shape);
        if (content.shape.inset != 0) style += "margin:" + px(content.shape.inset) + ";";
        auto color = [&] { return cssColor(content.color.resolve(traits_, &foreground)); };
        switch (content.paint) {
        case ShapeContent::Paint::foreground: style += "background:" + cssColor(foreground.resolve(traits_)) + ";"; break;
        case ShapeContent::Paint::fill: style += "background:" + color() + ";"; break;
        case ShapeContent::Paint::gradient:
            if (content.gradient) style += "background:" + cssLinearGradient(*content.gradient, traits_) + ";";
            break;
        case ShapeContent::Paint::material:
            style += materialCSS(content.material, values.colorScheme == ColorScheme::dark);
            break;
        // A stroke takes the pointer only along its line, which a box cannot tell: it takes none.
        case ShapeContent::Paint::stroke:
            if (content.shape.kind == Shape::Kind::circle &&
                (content.lineCap != LineCap::butt || content.shape.trimFrom > 0 || content.shape.trimTo < 1)) {
                strokedCircle(content, color(), style);
                return;
            }
            style += "box-shadow:inset 0 0 0 " + px(content.lineWidth / 2) + " " + color() + ",0 0 0 " +
                     px(content.lineWidth / 2) + " " + color() + ";pointer-events:none;";
            break;
        case ShapeContent::Paint::strokeBorder:
            style += "box-shadow:inset 0 0 0 " + px(content.lineWidth) + " " + color() + ";pointer-events:none;";
            break;
        case ShapeContent::Paint::outerShadow: {
            std::string shadows;
            if (content.shadows)
                for (const auto& layer : *content.shadows) {
                    if (!shadows.empty()) shadows += ",";
                    shadows += px(layer.x) + " " + px(layer.y) + " " + px(layer.blur) + " " + px(layer.spread) + " " +
                               cssColor(layer.color.resolve(traits_));
                }
            if (!shadows.empty()) style += "box-shadow:" + shadows + ";";
            style += "clip-path:inset(" + px(-content.clipOutset) + ");pointer-events:none;";
            break;
        }
        }
        open("div", "vx-shape", style);
        out += "</div>";
    }

    // A circle's outline drawn in part or with round ends: an SVG circle inscribed in the box (its
    // radius half the box's shorter side, through the box's container units), the part drawn as
    // one dash of a path one unit long, starting at its rightmost point and going clockwise.
    void strokedCircle(const ShapeContent& content, const std::string& color, std::string style) {
        style += "container-type:size;pointer-events:none;overflow:visible;";
        open("div", "vx-shape", style);
        const double length = content.shape.trimTo - content.shape.trimFrom;
        if (length > 0) {
            out += "<svg width=\"100%\" height=\"100%\" style=\"overflow:visible;display:block\"><circle style=\"cx:50%;cy:50%;r:calc(50cqmin - " +
                   px(content.shape.inset) + ")\" fill=\"none\" stroke=\"" + escapeHTML(color) + "\" stroke-width=\"" +
                   fine(content.lineWidth) + "\" stroke-linecap=\"" + (content.lineCap == LineCap::round ? "round" : content.lineCap == LineCap::square ? "square" : "butt") +
                   "\" pathLength=\"1\"";
            if (length < 1)
                out += " stroke-dasharray=\"" + fine(length) + " 1\" stroke-dashoffset=\"" + fine(-content.shape.trimFrom) + "\"";
            out += "/></svg>";
        }
        out += "</div>";
    }

    // A pattern is a CSS background: its tile as an SVG picture the size of one grid cell, with the
    // tile's origin at the cell's centre, repeated from the pattern's origin.
    std::string patternCSS(const std::vector<Pattern>& patterns) const {
        std::string images, sizes, positions;
        for (const Pattern& pattern : patterns) {
            const double w = pattern.spacing.width, h = pattern.spacing.height;
            if (w <= 0 || h <= 0) continue;
            std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" + fine(w) + "' height='" + fine(h) +
                              "'><g transform='translate(" + fine(w / 2) + " " + fine(h / 2) + ")'>" +
                              svgPaths(pattern.tile, traits_) + "</g></svg>";
            std::replace(svg.begin(), svg.end(), '"', '\'');
            std::string encoded;
            for (unsigned char ch : svg) {
                if (std::isalnum(ch) || std::strchr(" '=/:.,()-_", ch)) {
                    encoded += static_cast<char>(ch);
                } else {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", ch);
                    encoded += hex;
                }
            }
            const char* comma = images.empty() ? "" : ",";
            images += comma + std::string("url(\"data:image/svg+xml,") + encoded + "\")";
            sizes += comma + fine(w) + "px " + fine(h) + "px";
            positions += comma + fine(pattern.origin.x - w / 2) + "px " + fine(pattern.origin.y - h / 2) + "px";
        }
        if (images.empty()) return "";
        return "background-image:" + images + ";background-size:" + sizes + ";background-position:" + positions + ";";
    }

    void drawing(const Element& e, const std::string& outer) {
        const auto& list = std::get<DrawingContent>(e.node().content).list;
        open("div", "vx-drawing", outer + (list ? patternCSS(list->patterns()) : std::string()));
        if (list && !list->commands().empty())
            // The surface holds the paths, so a patch can change one of them.
            out += "<svg class=\"vx-draw\" xmlns=\"http://www.w3.org/2000/svg\"" + containerID(e, true) + ">" +
                   svgPaths(list->commands(), traits_) + "</svg>";
        out += "</div>";
    }

    // A box painted with the picture, so it fills the box as the content mode says.
    void image(const Element& e, const std::string& outer) {
        const auto& content = std::get<ImageContent>(e.node().content);
        std::string style = outer;
        if (std::optional<std::string> url = content.image ? imageDataURL(*content.image) : std::nullopt)
            style += "background:url(" + *url + ") " + backgroundPosition(content.alignment) + "/" + (content.mode == ContentMode::fill ? "cover" : "contain") +
                     " no-repeat;";
        // Where only a width is given, the height follows the picture's own proportions.
        if (content.image && content.image->width > 0 && content.image->height > 0)
            style += "aspect-ratio:" + std::to_string(content.image->width) + "/" + std::to_string(content.image->height) + ";";
        open("div", "vx-shape vx-img", style);
        out += "</div>";
    }

    ColorTraits traits_;
    const HtmlOptions& options_;
    std::optional<std::uint64_t> elementID_;  // the element whose outermost node is still to open
    std::string pending_;
    std::set<std::string> events_;
    int buttonDepth_ = 0;  // the buttons whose labels are being written
    std::uint64_t eventIdentity_ = 0;
};

constexpr std::string_view styleSheet = R"CSS(
.vx-root{display:flex;flex-direction:column;align-items:flex-start;font:400 13px/1.25 system-ui,-apple-system,"DejaVu Sans",sans-serif;-webkit-font-smoothing:antialiased}
.vx-root *{box-sizing:border-box}
.vx-w{display:flex;flex-direction:column;align-items:stretch;min-width:0}
/* Shown while the pointer is over the nearest hover area around it, or the focus is inside it. */
.vx-hover-shown{opacity:0;transition:opacity .12s}
.vx-hover-area:hover .vx-hover-shown,.vx-hover-shown:focus-within{opacity:1}
.vx-hover-area:hover .vx-hover-area:not(:hover) .vx-hover-shown:not(:focus-within){opacity:0}
.vx-selectable{user-select:text;-webkit-user-select:text}
.vx-unselectable{user-select:none;-webkit-user-select:none}
.vx-h{display:flex;flex-direction:row;min-width:0}
.vx-v{display:flex;flex-direction:column;min-width:0}
.vx-z{display:grid;grid-template:minmax(0,1fr)/minmax(0,1fr);min-width:0}
.vx-z>*{grid-area:1/1;position:relative}
.vx-group{display:contents}
.vx-text{white-space:pre-wrap;overflow-wrap:anywhere;min-width:0}
.vx-sym{flex:none;display:block}
.vx-shape{flex:1 1 auto;align-self:stretch;min-width:0;min-height:0}
.vx-spacer{flex:1 1 0}
.vx-layered{position:relative;isolation:isolate}
.vx-layered:has(.vx-menu[open],.vx-context-menu:not([hidden])){z-index:900}
.vx-layer{position:absolute;inset:0;display:flex;pointer-events:none}
.vx-layer>*{pointer-events:auto}
.vx-behind{z-index:-1}
/* A button gives way with the row it stands in: its label is cut inside it, never drawn past it. */
.vx-button{all:unset;display:grid;grid-template:minmax(0,1fr)/minmax(0,1fr);cursor:default}
.vx-button>*{grid-area:1/1}
.vx-button:disabled{cursor:default}
.vx-field{border:1px solid rgba(128,128,128,.4);border-radius:5px;padding:3px 6px;background:transparent;color:inherit}
input.vx-field{field-sizing:content}
.vx-field:focus{outline:0;border-color:rgba(10,132,255,.8);box-shadow:0 0 0 3px rgba(10,132,255,.25)}
.vx-field.vx-plain,.vx-field.vx-plain:focus{border:0;border-radius:0;padding:3px 0;box-shadow:none}
.vx-grow{field-sizing:content;resize:none;overflow-y:auto;line-height:1.25;box-sizing:border-box}
.vx-lines{resize:none;border:none;outline:none;width:100%;height:100%;box-sizing:border-box;font-family:inherit}
.vx-native{display:block}
.vx-editable{display:block;box-sizing:border-box;width:100%;height:100%;margin:0;border:0;outline:0;resize:none;overflow:auto;background:transparent;color:inherit;font-family:inherit;line-height:1.2;white-space:pre-wrap;overflow-wrap:anywhere}
.vx-styled{cursor:text}.vx-styled::selection,.vx-styled ::selection{background:var(--vx-select,Highlight)}.vx-select-text::selection,.vx-select-text ::selection{color:var(--vx-select-text)}
.vx-scroll{min-width:0;min-height:0}
.vx-menu{display:block;anchor-scope:--vx-menu}
.vx-menu-items{display:flex;flex-direction:column;min-width:160px;padding:4px 0}
/* A menu hangs under its title and stays in the window: near the right edge it ends under the title's end. */
.vx-menu>.vx-menu-title{anchor-name:--vx-menu}
details.vx-menu>.vx-menu-items{position:fixed;position-anchor:--vx-menu;position-area:bottom span-right;position-try-fallbacks:flip-inline}
.vx-item{display:flex;justify-content:space-between;gap:16px;padding:3px 12px}
.vx-menu-items .vx-menu,.vx-context-menu .vx-menu{position:relative}
.vx-menu-items .vx-menu>summary,.vx-context-menu .vx-menu>summary{display:flex;justify-content:space-between;gap:16px;padding:3px 12px;border-radius:0}
.vx-menu-items .vx-menu>summary::after,.vx-context-menu .vx-menu>summary::after{content:"\203A";opacity:.6}
.vx-menu-items .vx-menu>.vx-menu-items,.vx-context-menu .vx-menu>.vx-menu-items{position:absolute;position-area:none;left:100%;top:-5px}
.vx-key{opacity:.6}
.vx-context-menu{position:fixed;z-index:1000;display:flex;flex-direction:column;min-width:180px;padding:4px 0}
.vx-context-menu[hidden]{display:none}
.vx-divider{border:0;border-top:1px solid rgba(128,128,128,.35);margin:4px 0;align-self:stretch}
.vx-spinner{flex:none;border-radius:50%;border:2px solid rgba(128,128,128,.25);border-top-color:currentColor;animation:vx-spin 1s linear infinite}
@keyframes vx-spin{to{transform:rotate(360deg)}}
.vx-grid{display:grid;min-width:0;align-items:start}
.vx-cell{display:flex;flex-direction:column;width:100%;min-width:0}
.vx-reader{flex:1 1 auto;align-self:stretch}
.vx-layout{position:relative;align-self:stretch;flex:none;min-width:0}
.vx-place{position:absolute;width:max-content;display:flex;flex-direction:column}
.vx-drawing{flex:1 1 auto;align-self:stretch;min-width:0;min-height:0;position:relative;background-repeat:repeat}
.vx-draw{position:absolute;inset:0;width:100%;height:100%;overflow:hidden;pointer-events:none}
.vx-xform-place{width:0;height:0;overflow:visible;position:relative}
.vx-xform{position:absolute;left:0;top:0;width:0;height:0;overflow:visible;transform-origin:0 0}
.vx-xform>*{position:absolute;left:0;top:0}
.vx-backdrop{position:fixed;inset:0;z-index:1000;display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,.3)}
.vx-sheet{max-width:90vw;max-height:90vh;overflow:auto;border-radius:10px;box-shadow:0 12px 40px rgba(0,0,0,.3)}
.vx-layered:has(>.vx-layer>.vx-popover){z-index:900}
.vx-popover{position:absolute;top:calc(100% + 8px);left:50%;transform:translateX(-50%);z-index:1000;border-radius:10px;background:var(--vx-arrow);box-shadow:0 0 0 .5px rgba(0,0,0,.18),0 8px 28px rgba(0,0,0,.22)}
.vx-popover::before{content:"";position:absolute;top:-7px;left:50%;margin-left:-8px;border:8px solid transparent;border-top:0;border-bottom-color:var(--vx-arrow)}
.vx-menu-title{list-style:none;cursor:default}
.vx-menu-title::-webkit-details-marker{display:none}
.vx-cut-middle{position:relative;scroll-timeline:--vx-cut x;display:inline-grid;grid-template-columns:minmax(0,max-content)}
.vx-halves{position:absolute;inset:0;display:flex;visibility:hidden;animation:vx-cut-shown linear both;animation-timeline:--vx-cut}
.vx-whole{animation:vx-cut-hidden linear both;animation-timeline:--vx-cut}
@keyframes vx-cut-shown{from,to{visibility:visible}}
@keyframes vx-cut-hidden{from,to{visibility:hidden}}
.vx-half{min-width:0;overflow:hidden;white-space:pre;flex:0 1 auto}
.vx-half:first-child{text-overflow:ellipsis}
.vx-end{direction:rtl}
@keyframes vx-sweep{from{background-position:100% 0}to{background-position:-50% 0}}
)CSS";

}  // namespace

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string html(const RenderedTree& tree, const ColorTraits& traits) { return html(tree, traits, HtmlOptions{}); }

std::string html(const RenderedTree& tree, const ColorTraits& traits, const HtmlOptions& options) {
    Writer writer(traits, options);
    writer.out += "<div class=\"vx-root\">";
    // The root is laid out in the page's column, so a root that fills its width takes the page's.
    if (tree.root()) writer.element(*tree.root(), Axis::vertical);
    writer.out += "</div>";
    return std::move(writer.out);
}

std::string htmlElement(const Element& element, const ColorTraits& traits, const HtmlOptions& options) {
    Writer writer(traits, options);
    std::optional<Axis> axis = Axis::vertical;  // the root, in the page's column
    if (element.parentModifierIndex()) axis = Axis::depth;
    else if (element.parent()) axis = htmlChildAxis(*element.parent());
    writer.element(element, axis);
    return std::move(writer.out);
}

std::string htmlElementID(std::string_view prefix, std::uint64_t identity) {
    return "v" + std::string(prefix) + hexIdentity(identity);
}

std::string htmlContainerID(std::string_view prefix, std::uint64_t identity) {
    return "c" + std::string(prefix) + hexIdentity(identity);
}

std::string htmlPath(const DrawCommand& command, const ColorTraits& traits) {
    return "<path d=\"" + command.path.svgData() + "\"" + paintAttributes(command, traits) + "/>";
}

std::string htmlTransformStyle(const TransformContent& transform) {
    return "transform:translate(" + fine(transform.offset.x) + "px," + fine(transform.offset.y) + "px) scale(" +
           fine(transform.scale) + ");";
}

HtmlFlexibility htmlFlexibility(const Element& element) {
    return Writer::flexibility(element, element.modifierCount());
}

std::string_view htmlStyleSheet() {
    static const std::string sheet = std::string(styleSheet) + std::string(motionStyleSheet());
    return sheet;
}

std::string htmlPage(std::string_view title, std::string_view body) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    page += escapeHTML(title);
    page += "</title><style>";
    page += htmlStyleSheet();
    page += "</style></head><body>";
    page += body;
    page += "</body></html>\n";
    return page;
}

}  // namespace vexo::ui
