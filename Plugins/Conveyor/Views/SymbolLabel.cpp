// A symbol and a text in a row.

#include "Views/SymbolLabel.h"

#include "UI/Views.h"

namespace vexo::conveyor {

using namespace ui;

View symbolLabel(std::string symbol, std::string text) {
    return HStack({.alignment = VAlign::firstTextBaseline, .spacing = 5},
                  {Symbol(std::move(symbol)), Text(std::move(text)).lineLimit(std::nullopt).fixedSize(false, true)});
}

}  // namespace vexo::conveyor
