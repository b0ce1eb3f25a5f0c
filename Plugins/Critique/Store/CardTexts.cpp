// The stored card list's text in blocks of consecutive cards.

#include "Store/CardTexts.h"

#include "Store/CardIds.h"

#include "Base/JsonWriter.h"

#include <string_view>

namespace vexo::critique {

CardTexts::Encoded CardTexts::encode(const std::vector<Card>& list, const std::set<std::string>& rewrite) {
    static const auto open = std::make_shared<const std::string>("[");
    static const auto comma = std::make_shared<const std::string>(",");
    static const auto close = std::make_shared<const std::string>("]");
    base::JsonWriteOptions options;
    options.keys = base::JsonKeyOrder::stored;

    Encoded encoded;
    std::vector<Block> made;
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
    // Whether the cards from `at` on are the block's, each unchanged.
    auto whole = [&](std::size_t at, const Block& block) {
        if (list.size() - at < block.ids.size()) return false;
        for (std::size_t k = 0; k < block.ids.size(); ++k)
            if (list[at + k].id != block.ids[k] || holdsId(rewrite, block.ids[k])) return false;
        return true;
    };

    // The walk's place in the last save's blocks: the card after the last one found.
    std::size_t at = 0;
    std::size_t block = 0;
    std::size_t index = 0;
    while (at < list.size()) {
        const Card& card = list[at];
        if (!holdsId(rewrite, card.id)) {
            std::size_t foundBlock = block;
            std::size_t foundIndex = index;
            while (foundBlock < blocks_.size() && blocks_[foundBlock].ids[foundIndex] != card.id)
                if (++foundIndex == blocks_[foundBlock].ids.size()) {
                    ++foundBlock;
                    foundIndex = 0;
                }
            if (foundBlock < blocks_.size()) {
                Block& found = blocks_[foundBlock];
                block = foundBlock;
                index = foundIndex + 1;
                if (foundIndex == 0 && found.ids.size() >= blockCards / 2 && whole(at, found)) {
                    finish();
                    at += found.ids.size();
                    made.push_back(std::move(found));
                    ++block;
                    index = 0;
                    continue;
                }
                std::size_t begin = foundIndex == 0 ? 0 : found.ends[foundIndex - 1] + 1;
                append(card.id, std::string_view(*found.text).substr(begin, found.ends[foundIndex] - begin));
                if (index == found.ids.size()) {
                    ++block;
                    index = 0;
                }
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
    finish();
    blocks_ = std::move(made);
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
