#pragma once

// What a `View` describes: one node (text, symbol, shape, stack, button, ...) with its children
// and the modifiers applied to it, innermost first. Nodes are immutable once built and shared
// between copies of a view. The evaluator, the driver and the HTML renderer read them.

#include "UI/Accessibility.h"
#include "UI/Animation.h"
#include "UI/ButtonStyle.h"
#include "UI/Color.h"
#include "UI/Drawing.h"
#include "UI/Environment.h"
#include "UI/Font.h"
#include "UI/Geometry.h"
#include "UI/Gestures.h"
#include "UI/Gradient.h"
#include "UI/Image.h"
#include "UI/Keyboard.h"
#include "UI/Shape.h"
#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::ui {

enum class Axis : std::uint8_t { horizontal, vertical, depth };

class CustomLayout;

struct EmptyContent {};
struct GroupContent {};

// One run of a styled text: emphasis, strong, code (monospaced, with an optional background) and
// a link target, which the text shows underlined in the accent colour.
struct TextRun {
    std::string text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    std::optional<Color> background;
    std::optional<std::string> link;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct TextContent {
    std::string text;           // a styled text's runs joined
    std::vector<TextRun> runs;  // empty for plain text
    double lineSpacing = 0;     // extra points between lines
};

struct SymbolContent {
    std::string name;
};

struct ShapeContent {
    enum class Paint : std::uint8_t { foreground, fill, material, stroke, strokeBorder, outerShadow, gradient };

    Shape shape;
    Paint paint = Paint::foreground;
    Color color;
    Material material = Material::regular;
    double lineWidth = 0;
    LineCap lineCap = LineCap::butt;
    std::shared_ptr<const std::vector<ShadowLayer>> shadows;
    double clipOutset = 0;
    std::shared_ptr<const LinearGradient> gradient;
};

struct SpacerContent {
    std::optional<double> minLength;
};

struct StackContent {
    Axis axis = Axis::vertical;
    Alignment alignment;
    std::optional<double> spacing;  // absent: the standard spacing
    bool wraps = false;             // a horizontal stack going on to further rows (HStackOptions)
    // A container whose children this layout places (CustomLayout.h); null for a plain stack.
    std::shared_ptr<const CustomLayout> layout;
};

struct ButtonContent {
    std::function<void()> action;
    ButtonRole role = ButtonRole::none;
};

struct TextFieldContent {
    std::string placeholder;
    std::shared_ptr<const Binding<std::string>> text;
    TextFieldLines lines;
    TextFieldKind kind = TextFieldKind::text;
};

struct ComponentContent {
    std::shared_ptr<detail::ComponentHolderBase> holder;
};

// A scroll view: one child, its content, moved under a viewport along the axes.
struct ScrollContent {
    bool horizontal = false;
    bool vertical = true;
};

// A menu: its title, and its items as children (buttons, dividers, submenus). A menu drawn with a
// label view of its own has that label as its first child.
struct MenuContent {
    std::string title;
    bool hasLabel = false;
};

struct DividerContent {};

// An indeterminate progress indicator, spinning.
struct ProgressContent {
    ControlSize size = ControlSize::regular;
};

// A vertical grid that fits as many columns of `minimum` to `maximum` points as its width takes,
// `spacing` apart, rows `rowSpacing` apart; it builds its `count` cells with `cell` only as far as
// its scroll view shows them (Grid.h).
struct GridContent {
    double minimum = 0;
    double maximum = 0;
    double spacing = 0;
    double rowSpacing = 0;
    HAlign alignment = HAlign::center;
    std::size_t count = 0;
    std::function<View(std::size_t index)> cell;
    std::size_t columnCount = 0;  // above 0: that many flexible columns
};

// A view built from the size offered to it (SizeReader.h).
struct ReaderContent {
    std::function<View(Size)> content;
};

// A picture drawn to the size offered (Image.h).
struct ImageContent {
    std::shared_ptr<const NativeImage> image;
    ContentMode mode = ContentMode::fit;
    Alignment alignment = Alignment::center();
};

// A drawing surface (Drawing.h): the display list it shows.
struct DrawingContent {
    std::shared_ptr<const DisplayList> list;
};

// A layer that lays its children on top of each other at its top-left corner, scales the whole by
// `scale` about that corner and then moves it by `offset`; it takes no room of its own and does
// not clip (Views.h, Transformed).
struct TransformContent {
    double scale = 1;
    Point offset;
};

// A native view shown in the tree: made once per identity, updated on every evaluation.
struct NativeContent {
    std::string typeName;
    std::function<std::shared_ptr<NativeView>(const EnvironmentValues&)> make;
    std::function<void(NativeView&, const EnvironmentValues&)> update;
};

// The modifiers, innermost first in a node's list.
namespace mod {
struct Padding { EdgeInsets insets; };
// Frame limits kept compactly (NaN for absent); `options()` gives them back.
class Frame {
public:
    explicit Frame(const FrameOptions& options);
    FrameOptions options() const;
    friend bool operator==(const Frame& a, const Frame& b) { return a.options() == b.options(); }

private:
    double values_[6];
    Alignment alignment_;
};
struct FixedSize { bool horizontal; bool vertical; };
struct Offset { double x; double y; };
struct Background { View view; Alignment alignment; };
struct Overlay { View view; Alignment alignment; };
struct Mask { View view; Alignment alignment; };
struct Opacity { double value; };
struct Scale { double x; double y; UnitPoint anchor; };
struct Rotation { double degrees; UnitPoint anchor; };
struct Blur { double radius; bool opaque; };
// Added to each colour channel's brightness: 0 leaves the look, 0.04 lightens a little.
struct Brightness { double amount; };
struct Shadow { Color color; double radius; double x; double y; };
struct Clip { Shape shape; };
struct Blend { BlendMode mode; };
struct CompositingGroup {};
struct FontValue { Font font; };
struct Foreground { Color color; };
struct Tint { Color color; };
struct LineLimit { std::optional<int> lines; };
struct TextAlign { TextAlignment alignment; };
struct Disabled { bool disabled; };
struct Environment { std::shared_ptr<const EnvironmentWrite> write; };
struct HitTesting { bool allowed; };
struct ContentShape { Shape shape; };
struct Hover { std::function<void(bool)> action; };
// Drawn only while the pointer is over the hover area around it (`View::hoverArea`, or a native
// view that is one), or while it holds the keyboard focus.
struct ShownOnHover {};
struct HoverArea {};
// Text inside may be selected with the pointer and copied (false: it may not).
struct TextSelection { bool enabled; };
// A tap that wants its location gets it in the named coordinate space (empty: the view's own).
struct Tap { std::function<void()> action; int count; std::function<void(Point)> located = {}; std::string space = {}; };
struct Appear { std::function<void()> action; };
struct Disappear { std::function<void()> action; };
struct ExitCommand { std::function<void()> action; };
struct Submit { std::function<void()> action; };
struct Shortcut { KeyboardShortcut shortcut; };
struct Help { std::string text; };
struct Accessibility { std::shared_ptr<const AccessibilityOptions> options; };
struct AccessibilityHidden { bool hidden; };
struct AccessibilityContainer { std::string label; };
struct AnimationValue { std::optional<Animation> animation; std::size_t value; };
struct TransitionValue { Transition transition; };
struct SizeChange { std::function<void(Size)> action; };
// Marks the root of presented content (a sheet, a popover, a confirmation dialog: Presentations.h);
// dismissing it writes false through the binding.
enum class PresentationStyle : std::uint8_t { sheet, popover, dialog };
struct Presentation { std::shared_ptr<const Binding<bool>> isPresented; PresentationStyle style = PresentationStyle::sheet; };
struct Drag { std::function<PasteboardItem()> item; };
struct Drop { std::vector<std::string> types; std::function<bool(const std::vector<PasteboardItem>&)> action; };
// Carries the menu (a Menu view) as a layer, drawn only while opened.
struct ContextMenu { View menu; };
struct CoordinateSpace { std::string name; };
struct Gesture { std::shared_ptr<const DragGesture> drag; };
}  // namespace mod

using Modifier = std::variant<mod::Padding, mod::Frame, mod::FixedSize, mod::Offset, mod::Background, mod::Overlay,
                              mod::Mask, mod::Opacity, mod::Scale, mod::Rotation, mod::Blur, mod::Brightness, mod::Shadow, mod::Clip, mod::Blend,
                              mod::CompositingGroup, mod::FontValue, mod::Foreground, mod::Tint, mod::LineLimit,
                              mod::TextAlign, mod::Disabled, mod::Environment, mod::HitTesting, mod::ContentShape,
                              mod::Hover, mod::Tap, mod::Appear, mod::Disappear, mod::ExitCommand, mod::Submit,
                              mod::Shortcut, mod::Help, mod::Accessibility, mod::AccessibilityHidden,
                              mod::AccessibilityContainer, mod::AnimationValue, mod::SizeChange,
                              mod::Presentation, mod::Drag, mod::Drop, mod::ContextMenu, mod::TransitionValue,
                              mod::CoordinateSpace, mod::Gesture, mod::ShownOnHover, mod::HoverArea,
                              mod::TextSelection>;

// Whether the modifier changes the environment of what it wraps.
bool writesEnvironment(const Modifier& modifier);
// Applies an environment-writing modifier to `values`.
void applyToEnvironment(const Modifier& modifier, EnvironmentValues& values);
// The view a modifier carries (background, overlay, mask, context menu), or null.
const View* modifierView(const Modifier& modifier);
// Equal in everything but actions (closures are never compared) and carried views.
bool sameLook(const Modifier& a, const Modifier& b);

// In the order of NodeKind.
using NodeContent = std::variant<EmptyContent, TextContent, SymbolContent, ShapeContent, SpacerContent, StackContent,
                                 ButtonContent, TextFieldContent, GroupContent, ComponentContent, NativeContent,
                                 ScrollContent, MenuContent, DividerContent, ProgressContent, GridContent,
                                 ReaderContent, ImageContent, DrawingContent, TransformContent>;

struct ViewNode {
    NodeKind kind = NodeKind::empty;
    NodeContent content;
    std::vector<View> children;
    std::vector<Modifier> modifiers;
    std::optional<std::uint64_t> explicitID;
    std::string idText;  // the id as given, for descriptions

    // Equal in kind, content and modifiers, ignoring actions and children.
    bool sameLook(const ViewNode& other) const;
};

}  // namespace vexo::ui
