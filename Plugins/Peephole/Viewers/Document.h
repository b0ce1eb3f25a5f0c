#pragma once

// The page a Markdown or text file is shown in: a small HTML document with its own light and dark
// colours, and the reading of the file an agent or a person named. Pure apart from the file read;
// any thread.

#include "Kit/URL.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vexo::peephole::Document {

// The whole page: the escaped title, the style sheet, then `body` as given.
std::string page(std::string_view title, std::string_view body);
// A text or source file's body: its text escaped in one wrapping `pre.source`.
std::string sourceBody(std::string_view text);

// Markdown and text files are read only when regular and at most this large.
inline constexpr std::size_t fileByteLimit = 64 * 1024 * 1024;
// The file's text when it is a regular file within the limit holding UTF-8; empty otherwise (a
// FIFO, a device, a /proc file, a larger file), never blocking.
std::string fileText(const URL& file);

}  // namespace vexo::peephole::Document
