#pragma once

// How an agent thread is shown, in the theme (`Appearance::thread`): transcript text, bubbles,
// tool rows, code blocks, tables, streaming and the composer. Absent tokens leave the chat view's
// own choice; the flags turn on looks that are off by default. Plain values.

#include "Kit/Export.h"

#include "UI/Color.h"
#include "UI/Font.h"

#include <optional>

namespace vexo {

struct VEXO_EXPORT ThreadAppearance {
    std::optional<ui::FontSpec> body;
    double bodyLineSpacing = 3;
    double rowSpacing = 18;
    std::optional<ui::Color> bubbleFill;
    double bubbleRadius = 18;
    double bubblePaddingH = 14;
    double bubblePaddingV = 9;
    std::optional<double> bubbleGroupSpacing;
    double bubbleJoinRadius = 4;
    std::optional<double> bubbleTailRadius;
    bool toolRows = false;
    std::optional<ui::FontSpec> toolFont;
    std::optional<ui::FontSpec> toolOutputFont;
    bool shimmer = false;
    std::optional<ui::Color> codeFill;
    std::optional<ui::Color> codeBorder;
    double codeRadius = 8;
    double codePadding = 10;
    std::optional<ui::FontSpec> codeFont;
    double codeLineSpacing = 0;
    std::optional<ui::Color> inlineCodeFill;
    std::optional<ui::Color> tableBorder;
    bool streamIn = false;
    std::optional<ui::Color> composerFill;
    double composerRadius = 22;
    bool composerLayeredShadow = false;
    bool sendButtonRaised = false;

    static ThreadAppearance system() { return ThreadAppearance(); }
    friend bool operator==(const ThreadAppearance&, const ThreadAppearance&) = default;
};

}  // namespace vexo
