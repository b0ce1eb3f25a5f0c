#pragma once

// The kit's two button styles, drawn from the control tokens: primary (on the primary fill) and
// secondary (on a tint of its ink, with a destructive variant in the error colour). Buttons are
// capsules unless the theme sets `buttonRadius`; each shows its label and the shortcut hint,
// keeps its own hover state, and dims, shadows and nudges as the tokens say. Main thread.

#include "Kit/Export.h"

#include "UI/ButtonStyle.h"
#include "UI/Geometry.h"
#include "UI/Shape.h"
#include "UI/View.h"

#include <optional>

namespace vexo {

// The buttons' shape: a capsule without a radius, else a rounded rectangle whose radius shrinks
// with the inset, never below 0.
struct VEXOButtonShape {
    std::optional<double> radius;
    double inset = 0;

    VEXOButtonShape insetBy(double amount) const { return {radius, inset + amount}; }
    ui::ShapePath path(ui::Rect in) const;
    ui::Shape shape() const;
};

struct VEXO_EXPORT VEXOPrimaryButtonStyle {
    double height;

    explicit VEXOPrimaryButtonStyle(double height) : height(height) {}
    ui::View makeBody(const ui::ButtonStyleConfiguration& configuration) const;
};

struct VEXO_EXPORT VEXOSecondaryButtonStyle {
    double height;
    bool destructive;

    VEXOSecondaryButtonStyle(double height, bool destructive) : height(height), destructive(destructive) {}
    ui::View makeBody(const ui::ButtonStyleConfiguration& configuration) const;
};

}  // namespace vexo
