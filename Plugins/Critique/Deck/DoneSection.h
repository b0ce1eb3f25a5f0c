#pragma once

// The project section "Recently done": the project's open proofs as compact rows (a thumbnail,
// the title and a meta line), one of which opens into the full card in place; a row's "Done"
// clears that proof and "Mark All Done" clears them all, through the card store. Main thread.

#include "Card.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::critique {

class CardStore;

struct DoneSection {
    std::shared_ptr<CardStore> store;
    std::string project;
    ui::State<std::optional<std::string>> expanded{std::nullopt};

    DoneSection(std::shared_ptr<CardStore> store, std::string project);

    ui::View body() const;
    ui::View row(const Card& card) const;
    // The row opening into the card through `expanded` (the section's own, or a binding to it).
    ui::View row(const Card& card, ui::Binding<std::optional<std::string>> expanded) const;
    ui::View thumbnail(const Card& card) const;
    std::string meta(const Card& card) const;
    // "now", or whole minutes, hours or days followed by "m ago", "h ago" or "d ago".
    static std::string age(Date date, Date now);
};

}  // namespace vexo::critique
