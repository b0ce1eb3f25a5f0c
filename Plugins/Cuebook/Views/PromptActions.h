#pragma once

// The prompt library's rough size of a text in tokens, as the prompt detail shows it. Pure
// functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace cuebook::PromptActions {

// The UTF-8 bytes divided by four, rounded up; no tokenizer is involved.
std::int64_t tokens(std::string_view text);
// "≈ " and the estimate with the locale's grouping separators, then " tokens".
std::string tokensText(std::string_view text);

}  // namespace cuebook::PromptActions
