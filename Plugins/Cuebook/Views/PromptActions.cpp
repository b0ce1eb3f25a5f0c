// The token estimate.

#include "PromptActions.h"

#include "Base/NumberText.h"

namespace cuebook::PromptActions {

std::int64_t tokens(std::string_view text) { return (static_cast<std::int64_t>(text.size()) + 3) / 4; }

std::string tokensText(std::string_view text) { return "\u2248 " + vexo::base::groupedDecimal(tokens(text)) + " tokens"; }

}  // namespace cuebook::PromptActions
