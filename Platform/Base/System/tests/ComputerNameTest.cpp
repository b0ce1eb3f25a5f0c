// Tests of the computer's name.

#include "Base/ComputerName.h"

#include <gtest/gtest.h>

#include "Base/FileIO.h"

namespace vexo::base {
namespace {

// Expects the kernel's own host name without its trailing newlines, and nothing at all when that
// leaves an empty string.
TEST(ComputerName, IsTheKernelsHostName) {
    std::string kernel = readTextFile("/proc/sys/kernel/hostname");
    while (!kernel.empty() && kernel.back() == '\n') kernel.pop_back();
    EXPECT_EQ(computerName(), kernel.empty() ? std::nullopt : std::optional(kernel));
}

}  // namespace
}  // namespace vexo::base
