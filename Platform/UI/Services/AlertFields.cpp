// An alert's text fields, bound to the texts the pending alert keeps.

#include "UI/Services/AlertFields.h"

#include "UI/Views.h"

namespace vexo::ui {

// Builds a column of text fields whose bindings read and write the alert's texts in Dialogs by
// alert id and field position, so no typed text is held here.
View AlertFields::body() const {
    if (fields.empty()) return View();
    std::vector<View> rows;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Both lambdas copy the id and the index, so neither needs this object afterwards.
        Binding<std::string> text([id = id, i] { return Dialogs::shared().fieldText(id, i); },
                                  [id = id, i](std::string typed) { Dialogs::shared().setFieldText(id, i, std::move(typed)); });
        View field = TextField(fields[i].placeholder, std::move(text)).id(static_cast<std::int64_t>(i));
        if (i == 0) field = std::move(field).focused(firstFocused.binding());
        rows.push_back(std::move(field));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(rows));
}

}  // namespace vexo::ui
