// The pasteboard copies and the token estimate.

#include "PromptActions.h"

#include "Library/Prompt.h"

#include "Kit/Pasteboard.h"

#include "Base/NumberText.h"

namespace cuebook::PromptActions {

// Copies prompt text to the pasteboard and estimates its size in tokens.
void copy(const Prompt& prompt) { vexo::copyText(prompt.body); }

void copy(const std::string& text) { vexo::copyText(text); }

// Adding 3 first makes the division round up: 0 bytes give 0, 4 give 1, 5 give 2.
std::int64_t tokens(std::string_view text) { return (static_cast<std::int64_t>(text.size()) + 3) / 4; }

std::string tokensText(std::string_view text) { return "\u2248 " + vexo::base::groupedDecimal(tokens(text)) + " tokens"; }

}  // namespace cuebook::PromptActions
