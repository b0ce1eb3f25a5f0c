// Kept texts in blocks growing from 64 KiB to 4 MiB; a text too large to share a block well gets
// one of its own, leaving the current block's room for later texts.

#include "API/TextArena.h"

#include <algorithm>
#include <cstring>

namespace vexo::conveyor {

namespace {
constexpr std::size_t largestBlock = 4 << 20;
}

std::string_view TextArena::keep(std::string_view text) {
    if (text.empty()) return {};
    char* at = nullptr;
    if (text.size() <= room_) {
        at = free_;
        free_ += text.size();
        room_ -= text.size();
    } else if (text.size() > nextBlock_ / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
        at = blocks_.back().get();
    } else {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(nextBlock_));
        at = blocks_.back().get();
        free_ = at + text.size();
        room_ = nextBlock_ - text.size();
        nextBlock_ = std::min(nextBlock_ * 2, largestBlock);
    }
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

}  // namespace vexo::conveyor
