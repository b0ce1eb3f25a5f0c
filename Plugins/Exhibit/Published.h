#pragma once

// The record of one published artifact: a file or folder uploaded as a preview of the account's
// artifacts application, kept by the library as one entry of the stored list "published". A plain
// value, any thread.

#include "Kit/Coding.h"
#include "Kit/URL.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vexo::exhibit {

struct Published {
    std::string id;       // the latest upload's deployment id; the record's identity
    std::string thread;   // the thread it came from, or "workspace"
    std::string name;     // its display name
    std::string preview;  // the preview name it is uploaded under
    std::string source;   // the published file or folder, a plain path
    URL url;              // where it is viewed
    URL deploymentURL;    // this revision's own address
    bool isPublic = false;
    std::string home;     // Home::display of where it went
    Date publishedAt;
    std::int64_t revisions = 1;
    std::optional<std::string> folder;  // the thread's working folder, when known

    friend bool operator==(const Published&, const Published&) = default;
};

// Every key always, "folder" only when present. Reading fails for a missing or null required key,
// a value of the wrong kind, or an address that is not absolute; unknown keys are ignored.
base::Json toJSON(const Published& record);
void fromJSON(const base::Json& json, Published& out);

}  // namespace vexo::exhibit
