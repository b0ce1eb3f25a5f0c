#pragma once

// The project section "Waiting for you": the project's waiting cards as a deck, one card in full
// with up to two edges peeking out below it, a header row of kind chips, the position and the
// previous and next buttons, and a hint line. While it is on screen a local key-down monitor lets
// J, K and the arrows move through the deck and 1 to 4 answer the card on top, for keys typed in
// the section's own window while no text is being edited. Main thread.

#include "Card.h"
#include "Deck/Deck.h"

#include "UI/Color.h"
#include "UI/KeyMonitor.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::critique {

class CardStore;

struct WaitingSection {
    std::shared_ptr<CardStore> store;
    std::string project;
    ui::State<std::shared_ptr<Deck>> deck;
    ui::State<std::optional<ui::KeyMonitorToken>> monitor{std::nullopt};

    WaitingSection(std::shared_ptr<CardStore> store, std::string project);

    ui::View body() const;

    std::vector<Card> shown() const;
    std::optional<Card> current() const;
    void move(int step) const;
    // Adds the key monitor, once.
    void install() const;
    void removeMonitor() const;
    // Whether the key was used (moved, or answered the card on top).
    bool handle(const ui::KeyEvent& event) const;
    // What the monitor does with a key-down: consumed (nothing) or passed on.
    std::optional<ui::KeyEvent> filter(const ui::KeyEvent& event) const;
    void endTextEditing() const;
    void pick(std::optional<Card::Kind> kind) const;

    ui::View chip(std::optional<Card::Kind> kind, const std::string& label, std::size_t count) const;
    ui::Color color(Card::Kind kind) const;
    ui::View under(double inset, double opacity) const;
};

}  // namespace vexo::critique
