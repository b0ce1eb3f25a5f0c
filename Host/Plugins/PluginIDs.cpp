// The one table of plug-in ids by library name.

#include "Host/PluginIDs.h"

#include <array>
#include <utility>

namespace vexo::host {

namespace {

// Ids that tab types, pages and tools of other plug-ins are qualified with. The first four are
// named by other plug-ins and must not change; the rest follow the names the plug-ins use for
// their own events and storage.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kPluginIDs{{
    {"Parley", "chat"},
    {"Workbench", "projects"},
    {"Peephole", "preview"},
    {"Clockwork", "automations"},
    {"Strands", "threads"},
    {"Dossier", "details"},
    {"Quillbridge", "codex"},
    {"Wingman", "copilot"},
    {"Critique", "review"},
    {"Exhibit", "artifacts"},
    {"Cuebook", "prompts"},
    {"Conveyor", "runs"},
    {"Chambers", "rooms"},
    {"Reflector", "mirror"},
    {"Mergeway", "pull-requests"},
    {"Causeway", "lanes"},
    {"Doorstep", "welcome"},
    {"Hourglass", "timer"},
    {"Gauges", "load"},
    {"Lacquer", "wash"},
    {"Sleek", "sleek"},
    {"Snugfit", "snugfit"},
    {"Jotter", "notes"},
    {"Greeter", "greeter"},
}};

}  // namespace

std::string libraryName(std::string_view fileName) {
    if (fileName.starts_with("lib")) fileName.remove_prefix(3);
    if (fileName.ends_with(".so")) fileName.remove_suffix(3);
    return std::string(fileName);
}

std::string pluginIDForLibrary(std::string_view libraryName) {
    for (const auto& [library, id] : kPluginIDs)
        if (library == libraryName) return std::string(id);
    std::string id(libraryName);
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return id;
}

}  // namespace vexo::host
