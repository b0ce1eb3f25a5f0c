#pragma once

// The ids of a list of thread records, in order, for comparing lists in one expectation.

#include "ThreadRecord.h"

#include <string>
#include <vector>

namespace vexo::strands::testing {

inline std::vector<std::string> ids(const std::vector<ThreadRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.id);
    return out;
}

}  // namespace vexo::strands::testing
