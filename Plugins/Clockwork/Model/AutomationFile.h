#pragma once

// The automation document: one automation's name, steps and wires as a small JSON file tagged with
// a format name and version, so a reader can refuse what is not an automation or what a newer
// release wrote. A template of the graph, not of the automation's state: it carries no id, no
// switch, no settled time and no notice level. A plain value; any thread.

#include "Model/Automation.h"

#include "Kit/Forward.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::clockwork {

struct AutomationFile {
    // Why a file that decodes is refused; what() is the text the user sees.
    class Problem : public std::runtime_error {
    public:
        enum class Kind { newer, notAutomation };
        static Problem newer(std::int64_t version);
        static Problem notAutomation();
        ~Problem() override;
        Kind kind() const { return kind_; }

    private:
        Problem(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
        Kind kind_;
    };

    static constexpr std::string_view type = "dev.vexo.automation";
    static constexpr std::string_view fileExtension = "vexoautomation";

    std::string format{type};
    std::int64_t version = 1;
    std::string name;
    std::vector<Node> nodes;
    std::vector<Edge> edges;

    // A file of the automation: this format, version 1, its name, steps and wires.
    static AutomationFile of(const Automation& automation);
    // The file's JSON bytes: indented, keys sorted, "/" written plainly. Throws EncodingError.
    Data data() const;
    // Decodes and checks the bytes: a DecodingError when they are no such JSON object, then
    // `notAutomation` for another format, then `newer` for a version above 1.
    static AutomationFile read(std::span<const std::uint8_t> bytes);
    // The automation the file becomes: fresh ids for it and every step, the wires between steps of
    // the file kept on the new ids and the others dropped; switched on, settled at `now`, no level.
    Automation automation(Date now) const;
};

}  // namespace vexo::clockwork
