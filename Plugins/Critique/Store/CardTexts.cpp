// The stored card list's text in blocks of consecutive cards.

#include "Store/CardTexts.h"

#include "Store/CardIds.h"

#include "Base/JsonWriter.h"

#include <algorithm>
#include <string_view>

namespace vexo::critique {

CardTexts::Encoded CardTexts::encode(const std::vector<Card>& list, const std::set<std::string>& rewrite,
                                     Unchanged unchanged) {
    static const auto open = std::make_shared<const std::string>("[");
    static const auto comma = std::make_shared<const std::string>(",");
    static const auto close = std::make_shared<const std::string>("]");
    base::JsonWriteOptions options;
    options.keys = base::JsonKeyOrder::stored;

    // Where each of the last save's blocks begins in its list.
    std::vector<std::size_t> starts;
    starts.reserve(blocks_.size());
    for (std::size_t begin = 0; const Block& block : blocks_) {
        starts.push_back(begin);
        begin += block.ids.size();
    }
    // The blocks are the last save's list only when that save wrote every card.
    if (!whole_ || cards_ != unchanged.before) unchanged = {.before = cards_};
    const std::size_t front = unchanged.front;
    const std::size_t tail = unchanged.before - unchanged.dropped - unchanged.back;  // the back's first, then
    const std::size_t middleEnd = list.size() - unchanged.back;

    Encoded encoded;
    // The vector the blocks before the last were in, so a save takes no fresh memory for it.
    std::vector<Block> made = std::move(spare_);
    made.clear();
    made.reserve(list.size() / (blockCards / 2) + 2);
    Block pending;
    std::string pendingText;
    auto finish = [&] {
        if (pending.ids.empty()) return;
        pending.text = std::make_shared<const std::string>(std::move(pendingText));
        made.push_back(std::move(pending));
        pending = {};
        pendingText = {};
    };
    auto append = [&](const std::string& id, std::string_view text) {
        if (!pending.ids.empty()) pendingText += ',';
        pendingText += text;
        pending.ids.push_back(id);
        pending.ends.push_back(pendingText.size());
        if (pending.ids.size() == blockCards) finish();
    };
    auto textOf = [](const Block& block, std::size_t index) {
        std::size_t begin = index == 0 ? 0 : block.ends[index - 1] + 1;
        return std::string_view(*block.text).substr(begin, block.ends[index] - begin);
    };
    auto blockAt = [&](std::size_t position) {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
    };
    // Takes the last save's cards from `from` to `to` as they were: a whole block as it is (unless
    // it is too small to keep), the others card by card.
    auto keep = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            const std::size_t index = blockAt(from);
            Block& block = blocks_[index];
            const std::size_t blockEnd = starts[index] + block.ids.size();
            const std::size_t end = std::min(to, blockEnd);
            if (from == starts[index] && end == blockEnd && block.ids.size() >= blockCards / 2) {
                finish();
                made.push_back(std::move(block));
            } else {
                for (std::size_t at = from; at < end; ++at)
                    append(block.ids[at - starts[index]], textOf(block, at - starts[index]));
            }
            from = end;
        }
    };
    // Whether the cards from `at` on are the block's, each unchanged.
    auto whole = [&](std::size_t at, const Block& block) {
        if (middleEnd - at < block.ids.size()) return false;
        for (std::size_t k = 0; k < block.ids.size(); ++k)
            if (list[at + k].id != block.ids[k] || holdsId(rewrite, block.ids[k])) return false;
        return true;
    };

    keep(0, front);
    // Between the kept front and back, the walk's place in the last save's list: after the last
    // card found there. It never reaches the back's cards, which are kept after it.
    std::size_t found = front;
    std::size_t at = front;
    while (at < middleEnd) {
        const Card& card = list[at];
        if (!holdsId(rewrite, card.id) && found < tail) {
            std::size_t index = blockAt(found);
            std::size_t offset = found - starts[index];
            std::size_t position = found;
            while (position < tail && blocks_[index].ids[offset] != card.id) {
                ++position;
                if (++offset == blocks_[index].ids.size()) {
                    ++index;
                    offset = 0;
                }
            }
            if (position < tail) {
                Block& block = blocks_[index];
                found = position + 1;
                if (offset == 0 && block.ids.size() >= blockCards / 2 && position + block.ids.size() <= tail &&
                    whole(at, block)) {
                    finish();
                    at += block.ids.size();
                    found = position + block.ids.size();
                    made.push_back(std::move(block));
                    continue;
                }
                append(card.id, textOf(block, offset));
                ++at;
                continue;
            }
        }
        try {
            std::optional<std::string> written = base::writeJson(toJSON(card), options);
            if (!written) throw EncodingError("a number that is not finite cannot be written as JSON");
            append(card.id, *written);
        } catch (const EncodingError& error) {
            if (!encoded.failure) encoded.failure = error.what();
        }
        ++at;
    }
    keep(tail, tail + unchanged.back);
    finish();
    spare_ = std::move(blocks_);
    spare_.clear();
    blocks_ = std::move(made);
    cards_ = 0;
    for (const Block& block : blocks_) cards_ += block.ids.size();
    whole_ = !encoded.failure;
    if (encoded.failure) return encoded;

    StoredParts parts;
    parts.reserve(2 * blocks_.size() + 1);
    parts.push_back(open);
    for (const Block& each : blocks_) {
        if (parts.size() > 1) parts.push_back(comma);
        parts.push_back(each.text);
    }
    parts.push_back(close);
    encoded.parts = std::move(parts);
    return encoded;
}

}  // namespace vexo::critique
