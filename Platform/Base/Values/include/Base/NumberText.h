#pragma once

// Numbers as the person's locale writes them (ICU's default locale): counts in full or compact form,
// amounts of US dollars and sizes of files. Any thread.

#include <cstdint>
#include <string>

namespace vexo::base {

// A whole number with the locale's grouping separators: "12,345" in English, "12.345" in German.
std::string groupedDecimal(std::int64_t value);
// Abbreviated with the locale's magnitude names and rounded: "950", "12K", "1.2M" in English.
std::string compactNumber(std::int64_t value);
// US dollars with the currency's usual two decimals: "$1.23" in English.
std::string dollars(double amount);
// A size of files in decimal units, with more digits for larger units: "Zero KB", "1 byte",
// "532 bytes", "12 KB", "1.2 MB", "1.23 GB" in English; a negative size reads as zero.
std::string byteCount(std::int64_t bytes);

}  // namespace vexo::base
