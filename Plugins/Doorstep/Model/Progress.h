#pragma once

// The stored form of a welcome left half-way (storage key "progress") and the rules a saved record
// must keep to be taken up again. A record that cannot be read, or breaks one rule, is dropped
// whole: no field of it is used.

#include "Model/Steps.h"

#include "Base/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo::doorstep {

struct Progress {
    std::int64_t version = 1;
    Step step = Step::work;
    std::optional<Role> role;
    std::vector<std::string> patterns;
    std::string patternDraft;
    std::map<Step, std::string> answers;
    std::optional<std::string> about;
    std::optional<std::string> aboutDraft;
    friend bool operator==(const Progress&, const Progress&) = default;
};

// "answers" is a flat array alternating a step's raw value and its answer.
base::Json toJSON(const Progress& progress);
// Throws DecodingError for a record that cannot be read (a missing required key, an unknown step
// or role, an odd number of answer texts).
void fromJSON(const base::Json& json, Progress& out);

bool isValid(const Progress& progress);

}  // namespace vexo::doorstep
