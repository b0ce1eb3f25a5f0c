#pragma once

// Numbers as the person's locale writes them (ICU's default locale): counts in compact form and
// amounts of US dollars. Any thread.

#include <cstdint>
#include <string>

namespace vexo::base {

// Abbreviated with the locale's magnitude names and rounded: "950", "12K", "1.2M" in English.
std::string compactNumber(std::int64_t value);
// US dollars with the currency's usual two decimals: "$1.23" in English.
std::string dollars(double amount);

}  // namespace vexo::base
