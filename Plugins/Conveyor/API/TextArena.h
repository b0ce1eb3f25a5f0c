#pragma once

// Texts kept back to back in large blocks that never move, so a view of a kept text holds until
// the arena goes: many small texts cost no allocation each. One thread at a time.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace vexo::conveyor {

class TextArena {
public:
    // A copy of `text` that lives as long as the arena.
    std::string_view keep(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t room_ = 0;
    std::size_t nextBlock_ = 64 << 10;
};

}  // namespace vexo::conveyor
