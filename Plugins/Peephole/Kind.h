#pragma once

// How a preview tab shows a URL: web addresses and HTML or SVG files as web pages, Markdown
// rendered, text and source files as text, pictures and PDFs in their own viewers. A URL without a
// kind cannot be previewed. Pure, any thread.

#include "Kit/URL.h"

#include <optional>

namespace vexo::peephole {

enum class Kind { web, markdown, text, image, pdf };

// http(s) addresses are web pages whatever their path; file URLs go by their extension (case
// ignored); anything else has no kind.
std::optional<Kind> kindOf(const URL& url);

}  // namespace vexo::peephole
