#pragma once

// The waiting deck's own state: the kind it is filtered to, the position of the card on top, and
// the window that hosts the section (weak, not observed). Writing the filter or the position tells
// the section only when the value changes. Main thread.

#include "Card.h"

#include "Runtime/Observable.h"

#include <memory>
#include <optional>

namespace vexo::ui {
class NativeWindow;
}

namespace vexo::critique {

class Deck {
public:
    Deck() = default;
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    rt::Observable<std::optional<Card::Kind>> filter;
    // Never negative; bounded by the shown cards each time it is read, never corrected.
    rt::Observable<std::size_t> index{0};
    std::weak_ptr<ui::NativeWindow> window;
};

}  // namespace vexo::critique
