// Blocks growing from 4 KiB (a log of a few lines stays small) to 4 MiB; a record too large to
// share a block well gets one of its own, leaving the current block's room for later records.

#include "API/ByteArena.h"

#include <algorithm>

namespace vexo::conveyor {

namespace {
constexpr std::size_t largestBlock = 4 << 20;
}

char* ByteArena::take(std::size_t size) {
    size = std::max<std::size_t>(size, 1);
    if (size <= room_) {
        char* at = free_;
        free_ += size;
        room_ -= size;
        return at;
    }
    if (size > nextBlock_ / 4) return blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(size)).get();
    char* at = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(nextBlock_)).get();
    free_ = at + size;
    room_ = nextBlock_ - size;
    nextBlock_ = std::min(nextBlock_ * 2, largestBlock);
    return at;
}

}  // namespace vexo::conveyor
