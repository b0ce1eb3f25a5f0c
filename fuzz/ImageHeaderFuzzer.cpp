// Fuzzes the picture header reader: any bytes give a size or nothing, never a crash, and a size is
// never negative.

#include "Images/ImageHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<vexo::images::ImageHeader> header = vexo::images::readImageHeader(std::span(data, size));
    if (header && (header->width < 0 || header->height < 0)) std::abort();
    return 0;
}
