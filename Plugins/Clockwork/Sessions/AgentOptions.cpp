// The option lists of agent steps.

#include "Sessions/AgentOptions.h"

namespace vexo::clockwork {

namespace {

// Static tables of tag and title pairs, handed out as spans, so a returned list stays valid as
// long as the program runs. The title lookup walks whichever list it is given and falls back to
// the tag itself, so an unlisted tag still shows as text.
constexpr AgentOptions::Option modelList[] = {{"", "Default"}, {"opus", "Opus"}, {"sonnet", "Sonnet"}, {"haiku", "Haiku"}};
constexpr AgentOptions::Option effortList[] = {
    {"", "Default"}, {"low", "Low"}, {"medium", "Medium"}, {"high", "High"}, {"max", "Max"}};
// The empty tag and the tag "default" are different choices: the first gives full access, the
// second asks for approval.
constexpr AgentOptions::Option permissionList[] = {
    {"", "Full access"}, {"acceptEdits", "Accept edits"}, {"plan", "Plan only"}, {"default", "Ask for approval"}};

}  // namespace

std::span<const AgentOptions::Option> AgentOptions::models() { return modelList; }
std::span<const AgentOptions::Option> AgentOptions::efforts() { return effortList; }
std::span<const AgentOptions::Option> AgentOptions::permissions() { return permissionList; }

std::string AgentOptions::title(std::span<const Option> list, std::string_view tag) {
    for (const auto& [key, title] : list)
        if (key == tag) return std::string(title);
    return std::string(tag);
}

}  // namespace vexo::clockwork
