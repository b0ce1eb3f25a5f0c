// The modal card and its edge.

#include "Kit/Modal.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/ButtonStyle.h"
#include "UI/Views.h"

#include <algorithm>

namespace vexo {

using namespace ui;

namespace {

// The card's edge: the layered modal shadow when the theme has one, else a thin line inside the
// shape and a soft drop shadow.
struct ModalEdge {
    View content;
    Shape shape;
    View body() const {
        const Appearance& theme = env()[vexoAppearance];
        const LayeredShadow& shadow = theme.controls.modalShadow;
        // The layered shadow replaces both the line and the soft shadow below; the two looks are
        // never combined.
        if (!shadow.isEmpty()) return content.background(LayeredShadowView(shadow, shape));
        return content.overlay(shape.strokeBorder(vexoOpacity(theme.colors.text, 0.08), 1))
            .shadow(Color::black().withAlpha(0.18), 30, 0, 10);
    }
};

}  // namespace

View VEXOModal::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const ControlAppearance& controls = theme.controls;
    bool reduceMotion = env().accessibilityReduceMotion;
    double scaleFrom = controls.modalScaleFrom;
    // False on the first pass, when the card may be drawn small and transparent. The onAppear
    // handler below sets the flag, and the next pass draws the final state.
    bool isShown = shown.get();

    // The blur setting acts as the opacity of a material: 2 gives 0.5, and 4 or more is capped at
    // 1. Zero leaves the material out. The content shape makes the whole backdrop take the tap
    // that closes the modal.
    View backdrop = ZStack({
                               controls.modalBackdropBlur > 0
                                   ? Rectangle().fill(Material::ultraThin).opacity(std::min(1.0, controls.modalBackdropBlur * 0.25))
                                   : View(),
                               Rectangle().fill(controls.modalBackdrop),
                           })
                        .contentShape(Rectangle())
                        .onTapGesture(close);

    // One shape serves both the card's fill and its edge, so their corners always agree.
    Shape shape = RoundedRectangle(controls.modalRadius);
    View header = HStack({.alignment = VAlign::center},
                         {
                             Text(title).font(Font::system(16, FontWeight::semibold)).foreground(theme.colors.text),
                             Spacer(),
                             Button(close, Symbol("xmark")
                                               .font(Font::system(13, FontWeight::medium))
                                               .frame({.width = 24, .height = 24})
                                               .foreground(theme.colors.secondaryText))
                                 .buttonStyle(ButtonStyle::plain())
                                 .help("Close")
                                 .accessibilityLabel("Close"),
                         });
    // The padding is applied before the frame, so the width includes it: a width of 400 leaves 360
    // for the header and content.
    View card = VStack({.alignment = HAlign::leading, .spacing = 16}, {std::move(header), content ? content() : View()})
                    .padding(20)
                    .frame({.width = width})
                    .background(shape.fill(controls.modalFill.value_or(theme.colors.card)));
    // A starting scale of 1 means no entrance effect, so the card is opaque from the first pass.
    // With any other scale it stays invisible until shown is set, growing from its top edge.
    card = View(ModalEdge{std::move(card), shape})
               .scaleEffect(isShown ? 1 : scaleFrom, UnitPoint::top())
               .opacity(isShown || scaleFrom == 1 ? 1 : 0)
               .onExitCommand(close);

    State<bool> flag = shown;
    // A sheet to assistive technology and to the web front, which gives it the keyboard while open,
    // named by its title.
    return ZStack({std::move(backdrop), std::move(card)})
        .accessibility({.label = title, .role = Role::sheet})
        .onAppear([flag, scaleFrom, reduceMotion] {
            // With no scaling to show, or with reduced motion, the flag is set at once and the
            // card jumps to its final state. Otherwise the change runs inside a 0.1 second
            // ease-out.
            if (scaleFrom == 1 || reduceMotion) flag.set(true);
            else withAnimation(Animation::easeOut(0.1), [&flag] { flag.set(true); });
        });
}

}  // namespace vexo
