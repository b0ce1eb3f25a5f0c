#pragma once

// The last lines of the logs that a failed test's processes wrote, printed with the test's own
// output, so a failure can be understood from a CI log alone, after the scratch folder has gone.

#include "TestSupport/FileInspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace vexo::testing {

// When the running test has failed: the last `count` lines of every log under `folder` (files
// named *.log or *.jsonl, at any depth), each line cut at 400 bytes. Nothing otherwise.
inline void printLogTailsIfFailed(const std::filesystem::path& folder, std::size_t count = 30) {
    if (!::testing::Test::HasFailure()) return;
    std::vector<std::filesystem::path> logs;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if ((path.extension() == ".log" || path.extension() == ".jsonl") && it->is_regular_file(error)) logs.push_back(path);
    }
    std::sort(logs.begin(), logs.end());
    for (const std::filesystem::path& log : logs) {
        std::vector<std::string> lines = fileLines(log);
        const std::size_t from = lines.size() > count ? lines.size() - count : 0;
        std::cout << "--- the last " << lines.size() - from << " of " << lines.size() << " lines of "
                  << std::filesystem::relative(log, folder, error).string() << "\n";
        for (std::size_t i = from; i < lines.size(); ++i)
            std::cout << (lines[i].size() > 400 ? lines[i].substr(0, 400) + " [...]" : lines[i]) << "\n";
    }
    std::cout.flush();
}

}  // namespace vexo::testing
