// Forms and labelled rows: the label column is an environment value a form sets for its rows.

#include "UI/Form.h"

#include "UI/Accessibility.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::ui {

// 0: not inside a form.
const EnvironmentKey<double> formLabelWidthKey{"vexo.ui.formLabelWidth", [] { return 0.0; }};

namespace {

// Lazy delays the body until the row is evaluated inside its form. Callers build rows before Form
// sets the column width, so reading env() directly here would miss it.
View row(View label, View content, std::optional<std::string> name) {
    return Lazy([label = std::move(label), content = std::move(content), name = std::move(name)] {
        const double column = env()[formLabelWidthKey];
        const double opacity = env().isEnabled ? 1 : 0.5;
        // A width of zero or less lays the label out at its own size, as outside a form.
        View shownLabel = column <= 0
                              ? View(label)
                              : View(label).frame({.width = column, .alignment = Alignment::trailing()});
        return HStack({.alignment = VAlign::center, .spacing = 10},
                      {std::move(shownLabel).opacity(opacity), View(content)})
            .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()})
            .accessibility({.label = name, .role = Role::group});
    });
}

}  // namespace

// The string serves twice, as the visible text and as the group's accessibility name; the overload
// taking a view has no string to offer and passes none.
View LabeledContent(std::string label, View content) {
    return row(Text(label).lineLimit(1), std::move(content), label);
}

View LabeledContent(View label, View content) { return row(std::move(label), std::move(content), std::nullopt); }

// The width is set around the whole stack, so it reaches every row.
View Form(std::vector<View> rows, double labelWidth) {
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(rows))
        .padding(20)
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::topLeading()})
        .environment(formLabelWidthKey, labelWidth);
}

}  // namespace vexo::ui
