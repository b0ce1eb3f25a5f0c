// Fuzzes the decoding of control lines from the application: a decoded message writes back to a
// line that decodes to the same message.

#include "Wire/Control.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using vexo::wire::Control;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        const Control message = Control::decode(line);
        if (auto text = message.encode()) {
            if (!(Control::decode(*text) == message)) std::abort();
        }
    } catch (const vexo::wire::ControlDecodeError&) {
    }
    return 0;
}
