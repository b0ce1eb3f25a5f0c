#pragma once

// The engine log of one test: every Log::event goes to a file in a temporary folder, read back as
// decoded records.

#include "Log.h"

#include "Wire/JSON.h"
#include "Wire/JSONLog.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/GiveUp.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::engine {

class LogCapture {
public:
    explicit LogCapture(std::filesystem::path file) : file_(std::move(file)) {
        Log::useForTesting(std::make_shared<wire::JSONLog>(file_, [] { return base::Date{}; }), "vexo-test");
    }

    // Every record with this event name, in order, once everything logged so far is written.
    std::vector<wire::JSON> records(std::string_view event) const {
        Log::flush(vexo::testing::kGiveUp);
        std::vector<wire::JSON> found;
        for (const std::string& line : vexo::testing::fileLines(file_)) {
            wire::JSON record = wire::JSON::decode(line);
            if (const wire::JSON* name = record["event"]; name && *name->asString() == event) found.push_back(record);
        }
        return found;
    }

private:
    std::filesystem::path file_;
};

}  // namespace vexo::engine
