#pragma once

// Settings panes: a form of labelled rows. In a form every row's label stands in one column,
// trailing-aligned, and the rows' content in a second column beside it; outside a form a labelled
// row is its label then its content. A disabled row stays visible and dims both. Main thread.

#include "UI/View.h"

#include <string>
#include <vector>

namespace vexo::ui {

// The width of a form's label column.
extern const EnvironmentKey<double> formLabelWidthKey;

// A row: `label` as text, then `content`, vertically centred. Assistive technologies see a group
// labelled by the label.
View LabeledContent(std::string label, View content);
// A row whose label is a view of its own.
View LabeledContent(View label, View content);

// The rows top to bottom, 10 points apart, padded 20, the labels in a column `labelWidth` wide.
View Form(std::vector<View> rows, double labelWidth = 140);

}  // namespace vexo::ui
