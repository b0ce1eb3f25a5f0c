// Fuzzes the reading of prompts off terminal screens: any screen text gives a prompt or nothing,
// never a crash, and a prompt always has at least two options.

#include "Transcripts/ScreenPrompt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using vexo::transcripts::ScreenPrompt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view screen(reinterpret_cast<const char*>(data), size);
    if (std::optional<ScreenPrompt> prompt = ScreenPrompt::parse(screen); prompt && prompt->options.size() < 2)
        std::abort();
    ScreenPrompt::bypass(screen);
    ScreenPrompt::trustKeys(screen);
    ScreenPrompt::tail(screen);
    return 0;
}
