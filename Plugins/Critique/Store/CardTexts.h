#pragma once

// The card list's JSON text as last stored, kept in blocks of consecutive cards: a save writes
// again only the cards it is told changed and hands the host one shared piece per block, so the
// pieces, and the reference counts the host's writer touches on another thread, are a few dozen
// at 500 cards rather than two per card. A block a save leaves whole is shared as it is; the
// cards of a block it breaks up, or of one too small to keep, are copied into new blocks with
// the written ones. Main thread.

#include "Card.h"

#include "Kit/StoredParts.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::critique {

class CardTexts {
public:
    // The most cards in a block; a whole block of fewer than half as many is merged with its
    // neighbours, so the blocks stay few however the cards come and go.
    static constexpr std::size_t blockCards = 16;

    struct Encoded {
        std::optional<StoredParts> parts;    // nothing when a card cannot be written
        std::optional<std::string> failure;  // why the first that could not be was not
    };

    // What a save left as it was: the list's first `front` cards are the last save's first, in
    // place, and its last `back` cards are the last save's, `dropped` cards before that list's
    // end. The last save's list had `before` cards.
    struct Unchanged {
        std::size_t before = 0;
        std::size_t front = 0;
        std::size_t back = 0;
        std::size_t dropped = 0;
    };

    // The list as the JSON array the storage coder writes, in pieces the host joins. The cards the
    // save left as they were take their texts from the last save without being looked at (when
    // that save wrote every card); between them, the cards under `rewrite` are written again and
    // the others' texts are found in the last save's order (a save never reorders two cards it
    // leaves unchanged), and one not found there (a list just loaded) is written again. The texts
    // are kept for the next save, also when a card could not be written.
    Encoded encode(const std::vector<Card>& list, const std::set<std::string>& rewrite, Unchanged unchanged);

private:
    struct Block {
        std::vector<std::string> ids;
        std::vector<std::size_t> ends;  // where each card's text ends in `text`
        std::shared_ptr<const std::string> text;  // the cards' texts joined with commas
    };

    std::vector<Block> blocks_;
    std::vector<Block> spare_;  // the last save's vector of blocks, empty, for the next
    std::size_t cards_ = 0;  // in the blocks
    bool whole_ = false;     // the last save wrote every card
};

}  // namespace vexo::critique
