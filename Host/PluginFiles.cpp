// Per-plug-in JSON files of key to value.

#include "PluginFiles.h"

#include "JsonFile.h"

#include "Host/HostFolders.h"

namespace vexo::host {

// Keeps each plug-in's values in memory and mirrors them to one JSON file per plug-in. Both find
// and put go through values(), which reads the file the first time a plug-in is named and answers
// from loaded_ afterwards. A put changes the map first and then writes the whole file again, so
// edits made to the file by others after the first read are not seen and are overwritten.
PluginFiles::PluginFiles(std::filesystem::path folder, std::string kind, std::shared_ptr<rt::Clock> clock,
                         Report report)
    : folder_(std::move(folder)), kind_(std::move(kind)), clock_(std::move(clock)), report_(std::move(report)) {}

std::filesystem::path PluginFiles::file(const std::string& plugin) const {
    return folder_ / (fileNameFor(plugin) + ".json");
}

std::map<std::string, base::Json>& PluginFiles::values(const std::string& plugin) {
    auto found = loaded_.find(plugin);
    if (found != loaded_.end()) return found->second;
    // Added before the file is read, so a plug-in with no usable file gets an empty map and is not
    // read again.
    std::map<std::string, base::Json>& values = loaded_[plugin];
    const std::filesystem::path path = file(plugin);
    std::optional<base::Json> content = readJsonFile(
        path, clock_->wallNow(), [](const base::Json& json) { return json.asObject() != nullptr; },
        [&](const SetAside& aside) { report_(kind_ + ".corrupt", aside.describe(path)); });
    // emplace keeps the first value should a key occur twice.
    if (content)
        for (base::JsonMember& member : *content->asObject()) values.emplace(member.key, std::move(member.value));
    return values;
}

const base::Json* PluginFiles::find(const std::string& plugin, const std::string& key) {
    std::map<std::string, base::Json>& all = values(plugin);
    auto found = all.find(key);
    return found == all.end() ? nullptr : &found->second;
}

void PluginFiles::put(const std::string& plugin, const std::string& key, std::optional<base::Json> value) {
    std::map<std::string, base::Json>& all = values(plugin);
    // Removing an absent key changes nothing in the map, yet the file is still written.
    if (value) all.insert_or_assign(key, std::move(*value));
    else all.erase(key);
    base::JsonObject members;
    for (const auto& [name, member] : all) members.push_back({name, member});
    try {
        writeJsonFile(file(plugin), base::Json(std::move(members)));
    } catch (const std::exception& error) {
        report_(kind_ + ".writeFailed", error.what());
    }
}

}  // namespace vexo::host
