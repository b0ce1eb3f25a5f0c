// The wash settings panes and their slider rows.

#include "Settings.h"

#include "WashModel.h"

#include "UI/Color.h"
#include "UI/Controls.h"
#include "UI/Form.h"
#include "UI/Menus.h"
#include "UI/SegmentedControl.h"
#include "UI/Slider.h"
#include "UI/Views.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace lacquer {

using namespace vexo::ui;
using Shape = WashStyle::Shape;
using Anchor = WashStyle::Anchor;
using Pattern = WashStyle::Pattern;

namespace {

// Builds the three settings panes as forms whose controls edit single fields of the model's style.
// Every control goes through a field binding, which reads the live style and writes back a whole
// changed copy; menus and segments add a layer that turns enumeration cases into titles and back.
// Sliders keep a private draft while dragged and pass the value on at the end. Each pane reads the
// style as it builds and disables the rows that the chosen shape or pattern does not use.
const Color secondary = Color::system(SystemColor::secondaryLabel);

// The order here is the menu's order, and the titles must differ from one another because a choice
// is mapped back to its case by title.
constexpr std::array<std::pair<Anchor, const char*>, 9> anchorTitles{{
    {Anchor::topLeft, "Top Left"},
    {Anchor::top, "Top"},
    {Anchor::topRight, "Top Right"},
    {Anchor::left, "Left"},
    {Anchor::center, "Center"},
    {Anchor::right, "Right"},
    {Anchor::bottomLeft, "Bottom Left"},
    {Anchor::bottom, "Bottom"},
    {Anchor::bottomRight, "Bottom Right"},
}};

constexpr std::array<std::pair<Pattern, const char*>, 7> patternTitles{{
    {Pattern::none, "None"},
    {Pattern::stipple, "Stipple"},
    {Pattern::grain, "Grain"},
    {Pattern::hatch, "Hatch"},
    {Pattern::waves, "Wavy Hatch"},
    {Pattern::cross, "Crosshatch"},
    {Pattern::halftone, "Halftone"},
}};

constexpr std::array<std::pair<Shape, const char*>, 3> shapeTitles{{
    {Shape::flat, "Flat"},
    {Shape::linear, "Linear"},
    {Shape::glow, "Glow"},
}};

// A binding of an enumeration field through the titles the pane shows for its cases.
template <class E, std::size_t N>
Binding<std::string> titled(const std::shared_ptr<WashModel>& model, E WashStyle::*member,
                            const std::array<std::pair<E, const char*>, N>& titles) {
    // The returned binding keeps a reference to the titles and outlives this call, so the table
    // passed in must live as long as the program, as the constants above do.
    Binding<E> bound = field(model, member);
    return Binding<std::string>(
        [bound, &titles] {
            // A case missing from the table reads as an empty title, so a new enumeration case
            // needs an entry here to be shown and chosen.
            E value = bound.get();
            for (const auto& [candidate, title] : titles)
                if (candidate == value) return std::string(title);
            return std::string();
        },
        [bound, &titles](const std::string& chosen) {
            // A title that matches no entry leaves the style as it was.
            for (const auto& [candidate, title] : titles)
                if (chosen == title) bound.set(candidate);
        });
}

template <class E, std::size_t N>
std::vector<std::string> titlesOf(const std::array<std::pair<E, const char*>, N>& titles) {
    std::vector<std::string> names;
    for (const auto& entry : titles) names.emplace_back(entry.second);
    return names;
}

// A picker in the platform's default style: the chosen title and a chevron, the choices in a menu.
View popUp(const std::string& title, std::vector<std::string> options, const Binding<std::string>& selection) {
    // The label takes the selection's title at the moment it is built, so it shows a new choice
    // only when the pane is built again.
    View label = HStack({.spacing = 6}, {Text(selection.get()), Symbol("chevron.up.chevron.down").font(Font::system(9))})
                     .padding(Edges::horizontal, 8)
                     .frame({.height = 22})
                     .background(RoundedRectangle(5).fill(Color::system(SystemColor::controlBackground)))
                     .overlay(RoundedRectangle(5).stroke(Color::system(SystemColor::separator), 1));
    return Menu(title, std::move(label), {Picker(title, std::move(options), selection)}).fixedSize();
}

// The format must take exactly one double. Text beyond 63 characters is cut off, and snprintf
// still ends it properly.
std::string formatted(const char* format, double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

// Fixed in height but not in width, so a long caption wraps to the pane and keeps all its lines.
View caption(std::string text) {
    return Text(std::move(text)).font(Font::system(11)).foreground(secondary).fixedSize(false, true);
}

}  // namespace

// The binding shares ownership of the model and reads the style on each get, so it does not go
// stale when another control changes a field.
template <class T>
Binding<T> field(const std::shared_ptr<WashModel>& model, T WashStyle::*member) {
    return Binding<T>([model, member] { return model->style().*member; },
                      [model, member](T value) {
                          // The whole style is copied, one member replaced and the result handed
                          // to setStyle, so the other fields keep their values and the model
                          // learns of the change.
                          WashStyle style = model->style();
                          style.*member = std::move(value);
                          model->setStyle(style);
                      });
}
// The template's body is in this source file, so other files can use it only for the four types
// instantiated here. A style field of a new type needs a line of its own.
template Binding<double> field(const std::shared_ptr<WashModel>&, double WashStyle::*);
template Binding<Shape> field(const std::shared_ptr<WashModel>&, Shape WashStyle::*);
template Binding<Anchor> field(const std::shared_ptr<WashModel>&, Anchor WashStyle::*);
template Binding<Pattern> field(const std::shared_ptr<WashModel>&, Pattern WashStyle::*);

std::string decimalText(double value) { return formatted("%.2f", value); }

// Zero decimals gives whole percents, and any other count gives one decimal: 0.125 with 1 reads
// "12.5%", and a count of 2 would read the same.
std::string percentText(double value, int decimals) {
    return formatted(decimals == 0 ? "%.0f%%" : "%.1f%%", value * 100);
}

std::string pointsText(double value) {
    if (!std::isfinite(value)) return formatted("%.0f pt", value);
    // Cut toward zero rather than rounded: 3.9 reads "3 pt", where the format alone would give "4
    // pt".
    return formatted("%.0f pt", std::trunc(value));
}

// Halves are rounded away from zero before printing, so 44.5 reads 45 degrees; the format alone
// would normally round it to the even 44.
std::string degreesText(double value) { return formatted("%.0f", std::round(value)) + "\u00B0"; }

// The slider reports true when a drag begins and false when it ends, and only the end writes. The
// value is set before the draft is cleared, so the row does not fall back to the old value in
// between. Without a draft nothing is written.
void StyleSlider::commit(bool editing) const {
    if (editing) return;
    if (std::optional<double> moved = draft.get()) {
        value.set(*moved);
        draft.set(std::nullopt);
    }
}

View StyleSlider::body() const {
    const std::optional<double> dragged = draft.get();
    const double shown = dragged ? *dragged : value.get();
    // While dragging, the knob reads and writes only the draft, so the model's style is not set at
    // every movement.
    Binding<double> knob([draft = draft, value = value] {
        std::optional<double> d = draft.get();
        return d ? *d : value.get();
    }, [draft = draft](double moved) { draft.set(moved); });
    // The callback carries a copy of the row, since it may run after this view value is gone. That
    // works because the copied bindings still refer to the same draft and value.
    View slider = View(Slider(knob, {lower, upper}, step, [self = *this](bool editing) { self.commit(editing); }));
    // Digits of equal width in a fixed frame keep the slider from shifting as the number changes.
    View text = Text(format(shown)).monospacedDigit().foreground(secondary).frame({.width = 52, .alignment = Alignment::trailing()});
    return LabeledContent(label, HStack({.alignment = VAlign::center}, {std::move(slider), std::move(text)}));
}

View WindowPane::body() const {
    const WashStyle& style = model->style();
    // A flat wash has no origin or falloff to adjust, so From, Reach and Softness are disabled;
    // Strength stays usable.
    const bool flat = style.shape == Shape::flat;
    std::vector<Segment> shapes;
    // The title fills both parts of a segment, because the selection binding works with these same
    // titles.
    for (const auto& [shape, title] : shapeTitles) shapes.push_back({title, title});
    return Form({
        LabeledContent("Shape", View(SegmentedControl("Shape", shapes, titled(model, &WashStyle::shape, shapeTitles)))),
        LabeledContent("From", popUp("From", titlesOf(anchorTitles), titled(model, &WashStyle::anchor, anchorTitles)))
            .disabled(flat),
        View(StyleSlider("Strength", field(model, &WashStyle::strength), 0, 0.2, std::nullopt,
                         [](double v) { return percentText(v, 1); })),
        View(StyleSlider("Reach", field(model, &WashStyle::reach), 0.3, 2.0, std::nullopt, decimalText)).disabled(flat),
        View(StyleSlider("Softness", field(model, &WashStyle::softness), 0.5, 5.0, std::nullopt, decimalText))
            .disabled(flat),
        caption("In the focused project's tint (the project's Colour menu picks it), or the text colour while none is "
                "focused."),
    });
}

View PatternPane::body() const {
    const Pattern pattern = model->style().pattern;
    const bool none = pattern == Pattern::none;
    // Angle applies to the line patterns only, and Weight to those and halftone. With halftone
    // chosen, Angle alone is disabled; with stipple, both Angle and Weight are; with none, every
    // slider is.
    const bool lines = pattern == Pattern::hatch || pattern == Pattern::waves || pattern == Pattern::cross;
    const bool sized = lines || pattern == Pattern::halftone;
    return Form({
        LabeledContent("Pattern",
                       popUp("Pattern", titlesOf(patternTitles), titled(model, &WashStyle::pattern, patternTitles))),
        View(StyleSlider("Spacing", field(model, &WashStyle::spacing), 2, 12, 1.0, pointsText)).disabled(none),
        View(StyleSlider("Angle", field(model, &WashStyle::angle), 0, 180, std::nullopt, degreesText)).disabled(!lines),
        View(StyleSlider("Weight", field(model, &WashStyle::weight), 0.1, 1.5, std::nullopt, decimalText))
            .disabled(!sized),
        View(StyleSlider("Jitter", field(model, &WashStyle::jitter), 0, 1, std::nullopt, decimalText)).disabled(none),
        View(StyleSlider("Ink", field(model, &WashStyle::ink), 0, 0.5, std::nullopt,
                         [](double v) { return percentText(v, 0); }))
            .disabled(none),
    });
}

View CardsPane::body() const {
    // A local copy of the pointer lets the button's action own the model instead of depending on
    // this pane, which may be gone when it is pressed.
    auto model = this->model;
    // The whole style is compared, not just the card fields. The button is therefore enabled by a
    // changed shape or pattern too, and pressing it resets the settings of all three panes.
    const bool defaults = model->style() == WashStyle();
    return Form({
        View(StyleSlider("Opacity", field(model, &WashStyle::cardOpacity), 0, 1, std::nullopt,
                         [](double v) { return percentText(v, 0); })),
        View(StyleSlider("Fill tint", field(model, &WashStyle::cardTint), 0, 0.15, std::nullopt,
                         [](double v) { return percentText(v, 1); })),
        View(StyleSlider("Header tint", field(model, &WashStyle::headerTint), 0, 0.3, std::nullopt,
                         [](double v) { return percentText(v, 1); })),
        View(StyleSlider("Border tint", field(model, &WashStyle::borderTint), 0, 0.8, std::nullopt,
                         [](double v) { return percentText(v, 0); })),
        HStack({.alignment = VAlign::center},
               {caption("Cards take these only in a style whose cards let the window through, such as Default."),
                Spacer(), Button("Restore Defaults", [model] { model->setStyle(WashStyle()); }).disabled(defaults)}),
    });
}

}  // namespace lacquer
