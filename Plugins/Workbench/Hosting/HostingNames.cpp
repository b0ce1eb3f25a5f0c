// The application slug and the ULID generator.

#include "Hosting/HostingNames.h"

#include "Base/Graphemes.h"
#include "Base/SecureRandom.h"
#include "Base/TextCase.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace vexo::workbench {

namespace {

bool isSlugAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string hostingSlug(std::string_view name) {
    std::string lower = base::lowercased(name);
    std::string mapped;
    // Each user-perceived character counts once: a CR LF pair or a letter with its marks is one "-".
    for (std::string_view character : base::graphemes(lower)) {
        bool kept = character.size() == 1 &&
                    (isSlugAlphanumeric(character[0]) || character[0] == '.' || character[0] == '_' || character[0] == '-');
        mapped += kept ? character[0] : '-';
    }
    std::size_t start = 0;
    while (start < mapped.size() && !isSlugAlphanumeric(mapped[start])) ++start;
    std::string slug = mapped.substr(start, 64);
    return slug.empty() ? "site" : slug;
}

std::string ULID::make(Date at) {
    auto milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
    std::string text;
    text.reserve(26);
    for (int k = 9; k >= 0; --k) text += alphabet[(milliseconds >> (5 * k)) & 31];
    std::array<std::uint8_t, 10> random{};
    base::secureRandomBytes(random);
    for (int group = 0; group < 16; ++group) {
        unsigned value = 0;
        for (int bit = 0; bit < 5; ++bit) {
            int index = group * 5 + bit;
            value = (value << 1) | ((random[static_cast<std::size_t>(index / 8)] >> (7 - index % 8)) & 1u);
        }
        text += alphabet[value];
    }
    return text;
}

}  // namespace vexo::workbench
