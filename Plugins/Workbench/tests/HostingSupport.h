#pragma once

// The hosting tests' names for the shared git-run helpers.

#include "Testing/GitRuns.h"

namespace vexo::workbench::testing {

using vexo::testing::archiveOf;
using vexo::testing::loggingGit;
using vexo::testing::TaskLoop;

}  // namespace vexo::workbench::testing
