#pragma once

// The application's defaults store: the stand-in for the platform's standard user defaults. One per
// process; a map from key to JSON value that lives in memory until the application names its file
// (`open`), after which it is read from there and every change is written back atomically. Plain
// values such as window frames and asked-once flags; never secrets. Main thread.

#include "Base/Json.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vexo::base {

class UserDefaults {
public:
    static UserDefaults& standard();

    // Reads the file (an unreadable or missing one gives an empty store) and writes there from now on.
    void open(std::filesystem::path file);
    // Back to an empty store in memory.
    void resetForTesting();

    std::optional<Json> value(const std::string& key) const;
    bool boolValue(const std::string& key) const;
    void set(const std::string& key, Json value);
    void remove(const std::string& key);

private:
    void save() const;

    std::optional<std::filesystem::path> file_;
    std::map<std::string, Json> values_;
};

}  // namespace vexo::base
