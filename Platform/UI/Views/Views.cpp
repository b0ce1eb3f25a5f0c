// The building views: text, symbols, spacers, stacks, buttons, text fields, closures, native views.

#include "UI/Views.h"

#include "UI/Drawing.h"
#include "UI/Image.h"
#include "UI/ViewNode.h"

#include <limits>

namespace vexo::ui {

namespace {

// Fills a mutable node and then hands it over as a pointer to const, so views can share it without
// changing it. The kind and the content type must belong together, because ViewNode::sameLook
// picks the content by kind.
View make(NodeKind kind, NodeContent content, std::vector<View> children = {}) {
    auto node = std::make_shared<ViewNode>();
    node->kind = kind;
    node->content = std::move(content);
    node->children = std::move(children);
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

// Having a body() is what lets a plain closure act as a component. An empty closure makes build()
// throw when the body is evaluated, not when the view is made.
struct LazyBody {
    std::function<View()> build;
    View body() const { return build(); }
};

}  // namespace

View Text(std::string text) { return make(NodeKind::text, TextContent{std::move(text), {}, 0}); }

// The joined text is built before the runs are moved into the content: runs "ab" and "cd" give
// "abcd" with both runs kept beside it. No runs give an empty text.
View StyledText(std::vector<TextRun> runs, double lineSpacing) {
    std::string text;
    for (const TextRun& run : runs) text += run.text;
    return make(NodeKind::text, TextContent{std::move(text), std::move(runs), lineSpacing});
}

View Symbol(std::string name) { return make(NodeKind::symbol, SymbolContent{std::move(name)}); }

View Image(std::shared_ptr<const NativeImage> image, ContentMode mode, Alignment alignment) {
    return make(NodeKind::image, ImageContent{std::move(image), mode, alignment});
}

// Leaves the alignment out so that ImageContent's own default applies.
View Image(std::shared_ptr<const NativeImage> image, ContentMode mode) {
    return make(NodeKind::image, ImageContent{std::move(image), mode});
}

View Spacer(std::optional<double> minLength) { return make(NodeKind::spacer, SpacerContent{minLength}); }

// The caller chooses only the vertical alignment, across the row; the horizontal half is filled
// with center.
View HStack(HStackOptions options, std::vector<View> children) {
    return make(NodeKind::stack,
                StackContent{Axis::horizontal, Alignment{HAlign::center, options.alignment}, options.spacing, options.wraps},
                std::move(children));
}
View HStack(std::vector<View> children) { return HStack({}, std::move(children)); }

// Mirror of HStack: the caller's alignment is the horizontal one. Wrapping is not offered and
// stays at StackContent's default.
View VStack(VStackOptions options, std::vector<View> children) {
    return make(NodeKind::stack,
                StackContent{Axis::vertical, Alignment{options.alignment, VAlign::center}, options.spacing},
                std::move(children));
}
View VStack(std::vector<View> children) { return VStack({}, std::move(children)); }

// Children lie on top of each other, so both halves of the alignment are the caller's and there is
// no spacing.
View ZStack(ZStackOptions options, std::vector<View> children) {
    return make(NodeKind::stack, StackContent{Axis::depth, options.alignment, std::nullopt}, std::move(children));
}
View ZStack(std::vector<View> children) { return ZStack({}, std::move(children)); }

View Transformed(TransformOptions options, std::vector<View> children) {
    return make(NodeKind::transform, TransformContent{options.scale, options.offset}, std::move(children));
}

// The list is moved into a shared constant object, so copies of the content point to one list and
// compare equal by pointer.
View Canvas(DisplayList list) {
    return make(NodeKind::drawing, DrawingContent{std::make_shared<const DisplayList>(std::move(list))});
}

View Group(std::vector<View> children) { return make(NodeKind::group, GroupContent{}, std::move(children)); }

// The label becomes the only child, while the action stays in the content.
View Button(std::function<void()> action, View label, ButtonRole role) {
    return make(NodeKind::button, ButtonContent{std::move(action), role}, {std::move(label)});
}
View Button(std::string title, std::function<void()> action) { return Button(std::move(action), Text(std::move(title))); }

View TextField(std::string placeholder, Binding<std::string> text) {
    // Naming the type TextFieldLines selects the overload with lines rather than the one with a
    // kind.
    return TextField(std::move(placeholder), std::move(text), TextFieldLines{});
}

View TextField(std::string placeholder, Binding<std::string> text, TextFieldLines lines) {
    return make(NodeKind::textField, TextFieldContent{std::move(placeholder),
                                                      std::make_shared<const Binding<std::string>>(std::move(text)), lines});
}

// The empty braces keep the default lines, since the kind comes after them in TextFieldContent.
View TextField(std::string placeholder, Binding<std::string> text, TextFieldKind kind) {
    return make(NodeKind::textField, TextFieldContent{std::move(placeholder),
                                                      std::make_shared<const Binding<std::string>>(std::move(text)), {}, kind});
}

// The infinite maxima set no finite limit in either direction. They are stored as real values,
// unlike the frame's other lengths, which stay absent.
View TextEditor(Binding<std::string> text) {
    return TextField("", std::move(text), TextFieldKind::multiline)
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .maxHeight = std::numeric_limits<double>::infinity()});
}

// The closure is only stored here; it runs when the view is evaluated, which is why it may read
// env().
View Lazy(std::function<View()> body) { return View(LazyBody{std::move(body)}); }

namespace detail {

// Neither closure is called here. The type name is what ViewNode::sameLook compares, so it has to
// differ between different kinds of native view.
View nativeView(std::string typeName, std::function<std::shared_ptr<NativeView>(const EnvironmentValues&)> makeView,
                std::function<void(NativeView&, const EnvironmentValues&)> update) {
    return make(NodeKind::native, NativeContent{std::move(typeName), std::move(makeView), std::move(update)});
}

}  // namespace detail

}  // namespace vexo::ui
