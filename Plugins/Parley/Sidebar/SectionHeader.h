#pragma once

// The title line of a threads sidebar section, with a view at its trailing end. Its title lines
// up with the sidebar's notes, to the leading inset, while rows start at the row inset.
// Main thread.

#include "UI/View.h"

#include <functional>
#include <string>

namespace vexo::parley {

struct SectionHeader {
    std::string title;
    std::function<ui::View()> trailing;

    SectionHeader(std::string title, std::function<ui::View()> trailing)
        : title(std::move(title)), trailing(std::move(trailing)) {}

    ui::View body() const;
};

}  // namespace vexo::parley
