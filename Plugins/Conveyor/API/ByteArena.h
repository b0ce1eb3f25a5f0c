#pragma once

// Room for many small records in large blocks that never move, so what is written there holds
// until the arena goes: many small records cost no allocation each. One thread at a time.

#include <cstddef>
#include <memory>
#include <vector>

namespace vexo::conveyor {

class ByteArena {
public:
    // `size` bytes (unaligned, at least one) that live as long as the arena.
    char* take(std::size_t size);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t room_ = 0;
    std::size_t nextBlock_ = 4 << 10;
};

}  // namespace vexo::conveyor
