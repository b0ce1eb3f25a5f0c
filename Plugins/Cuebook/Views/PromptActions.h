#pragma once

// The prompt library's pasteboard copies (main thread) and the rough size of a text in tokens, as
// the prompt detail shows it (pure; any thread).

#include <cstdint>
#include <string>
#include <string_view>

namespace cuebook {
struct Prompt;
}

namespace cuebook::PromptActions {

// The prompt's body, or the text, replaces what the general pasteboard held, as plain text.
void copy(const Prompt& prompt);
void copy(const std::string& text);

// The UTF-8 bytes divided by four, rounded up; no tokenizer is involved.
std::int64_t tokens(std::string_view text);
// "≈ " and the estimate with the locale's grouping separators, then " tokens".
std::string tokensText(std::string_view text);

}  // namespace cuebook::PromptActions
