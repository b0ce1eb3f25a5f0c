#pragma once

// The views to build interfaces from: text, symbols, spacers, stacks, groups, buttons, text
// fields, closures evaluated in place, native views, and lists built from ranges. Shapes are in
// Shape.h. See View.h for modifiers and identity.

#include "UI/ButtonStyle.h"
#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vexo::ui {

struct TextRun;

// Text shown verbatim, in the environment's font and foreground colour.
View Text(std::string text);
// Text from styled runs (ViewNode.h), `lineSpacing` extra points between its lines; every line
// feed and run of spaces shows as it is.
View StyledText(std::vector<TextRun> runs, double lineSpacing = 0);
// A symbol image of the platform's symbol set, named by text ("xmark"), sized by the font.
View Symbol(std::string name);
// Flexible space along its stack's axis, at least `minLength` (absent: the standard 8).
View Spacer(std::optional<double> minLength = std::nullopt);

struct HStackOptions {
    VAlign alignment = VAlign::center;
    std::optional<double> spacing;  // absent: the standard spacing, 8
};
struct VStackOptions {
    HAlign alignment = HAlign::center;
    std::optional<double> spacing;
};
struct ZStackOptions {
    Alignment alignment = Alignment::center();
};

View HStack(HStackOptions options, std::vector<View> children);
View HStack(std::vector<View> children);
View VStack(VStackOptions options, std::vector<View> children);
View VStack(std::vector<View> children);
// Layers, the first at the bottom.
View ZStack(ZStackOptions options, std::vector<View> children);
View ZStack(std::vector<View> children);
// Children laid out by the enclosing stack as if they were its own.
View Group(std::vector<View> children);

struct TransformOptions {
    double scale = 1;
    Point offset;
};
// The children on top of each other, the first at the bottom, each at the layer's top-left corner;
// the whole is scaled by `scale` about that corner and then moved by `offset`. The layer takes no
// room of its own and does not clip, so its content shows wherever the transform puts it; what
// lies outside the content takes no hits. A change of the transform alone is redrawn as one style
// change on a page.
View Transformed(TransformOptions options, std::vector<View> children);

View Button(std::function<void()> action, View label, ButtonRole role = ButtonRole::none);
View Button(std::string title, std::function<void()> action);

View TextField(std::string placeholder, Binding<std::string> text);
// A field for one kind of text: the front offers its own editor for times ("HH:MM"), local dates
// with times ("YYYY-MM-DDTHH:MM") and text of many lines; the text travels as it is.
View TextField(std::string placeholder, Binding<std::string> text, TextFieldKind kind);
// A plain multi-line text editor bound to `text`, filling the space offered.
View TextEditor(Binding<std::string> text);

// A view whose body is `body`, called each time the view is evaluated, under its environment.
View Lazy(std::function<View()> body);

// A native view in the tree: `make` runs once per identity, `update` on every evaluation.
template <class V>
View Native(std::function<std::shared_ptr<V>(const EnvironmentValues&)> make,
            std::function<void(V&, const EnvironmentValues&)> update = {});

// One view per element, in order; give them ids (`id`) when elements come and go.
template <class Range, class Make>
std::vector<View> forEach(const Range& range, Make&& make) {
    std::vector<View> views;
    for (const auto& element : range) views.push_back(make(element));
    return views;
}

namespace detail {
View nativeView(std::string typeName, std::function<std::shared_ptr<NativeView>(const EnvironmentValues&)> make,
                std::function<void(NativeView&, const EnvironmentValues&)> update);
}

template <class V>
View Native(std::function<std::shared_ptr<V>(const EnvironmentValues&)> make,
            std::function<void(V&, const EnvironmentValues&)> update) {
    return detail::nativeView(
        typeid(V).name(), [make = std::move(make)](const EnvironmentValues& values) { return make(values); },
        [update = std::move(update)](NativeView& view, const EnvironmentValues& values) {
            if (update) update(static_cast<V&>(view), values);
        });
}

}  // namespace vexo::ui
