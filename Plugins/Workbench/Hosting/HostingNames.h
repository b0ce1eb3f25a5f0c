#pragma once

// The name the hosting side makes of a project name: its application slug.

#include <string>
#include <string_view>

namespace vexo::workbench {

// The name of the project's hosting application: lower case; every character but an ASCII letter,
// digit, ".", "_" or "-" becomes "-"; leading characters that are not letters or digits dropped;
// at most 64 characters; "site" when nothing is left.
std::string hostingSlug(std::string_view name);

}  // namespace vexo::workbench
