#pragma once

// A native text view: editable text with the attributes it draws its selection with. The stand-in
// for the platform's text view, which editors host. Main thread.

#include "UI/Export.h"
#include "UI/Color.h"
#include "UI/NativeView.h"

#include <optional>
#include <string>

namespace vexo::ui {

struct TextAttributes {
    std::optional<Color> backgroundColor;
    std::optional<Color> foregroundColor;
    std::optional<Color> underlineColor;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

class VEXO_UI_EXPORT TextView : public NativeView {
public:
    TextView();
    ~TextView() override;

    std::string string;
    // How selected text is drawn; the defaults are the platform's: the selection background of
    // the accent colour at 0.3, the text colour kept.
    TextAttributes selectedTextAttributes;

    std::string html(const ColorTraits& traits) const override;
};

}  // namespace vexo::ui
