// The deck's pictures: one cache that follows its files and remembers what did not load.

#include "Deck/Pictures.h"

namespace vexo::critique {

namespace {

images::PictureCache& cache() {
    // Enough for every picture of a few hundred cards.
    static images::PictureCache shared({.countLimit = 512, .keepsFailures = true, .followsFiles = true});
    return shared;
}

}  // namespace

std::shared_ptr<const ui::NativeImage> Pictures::load(const std::string& path, images::PictureSize size) {
    return cache().load(path, {.size = size});
}

std::size_t Pictures::fileReadsForTesting() { return cache().reads(); }

}  // namespace vexo::critique
