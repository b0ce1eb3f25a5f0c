// The process's defaults store, kept in one JSON file.

#include "Base/UserDefaults.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

namespace vexo::base {

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::open(std::filesystem::path file) {
    values_.clear();
    try {
        Json stored = parseJson(readTextFile(file));
        if (const JsonObject* object = stored.asObject())
            for (const JsonMember& member : *object) values_.insert_or_assign(member.key, member.value);
    } catch (const std::exception&) {
        // Missing or unreadable: the defaults start empty and the next change writes a good file.
    }
    file_ = std::move(file);
}

void UserDefaults::resetForTesting() {
    file_.reset();
    values_.clear();
}

std::optional<Json> UserDefaults::value(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool UserDefaults::boolValue(const std::string& key) const {
    std::optional<Json> stored = value(key);
    return stored && stored->asBool().value_or(false);
}

void UserDefaults::set(const std::string& key, Json value) {
    values_.insert_or_assign(key, std::move(value));
    save();
}

void UserDefaults::remove(const std::string& key) {
    if (values_.erase(key) > 0) save();
}

void UserDefaults::save() const {
    if (!file_) return;
    JsonObject object;
    for (const auto& [key, value] : values_) object.push_back({key, value});
    std::optional<std::string> text = writeJson(Json(std::move(object)));
    if (!text) return;
    try {
        std::filesystem::create_directories(file_->parent_path());
        writeFileAtomically(*file_, *text);
    } catch (const std::exception&) {
        // The values stay in memory; the next change tries the file again.
    }
}

}  // namespace vexo::base
