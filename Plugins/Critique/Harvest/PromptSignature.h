#pragma once

// How the review plug-in recognises a prompt on an agent's terminal: its signature (title,
// question, and the options' numbers and labels), and whether a prompt on screen is still the one
// a card was made from. Pure functions, any thread.

#include "Card.h"

#include "Transcripts/ScreenPrompt.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo::critique {

using transcripts::ScreenPrompt;

// The prompt the screen shows; the warning before bypassing permissions reads as none, since it
// is no question a card can answer.
std::optional<ScreenPrompt> readPrompt(std::string_view screen);

// "title|question|1.label|2.label…"; the highlight, details and code do not enter it.
std::string promptSignature(const ScreenPrompt& prompt);

// The signature and, for a permission prompt, the command and detail lines it asks about: a prompt
// that asks the same question about another command is another prompt.
std::string promptIdentity(const ScreenPrompt& prompt);

// Whether the prompt is the one the card was read from.
bool showsCard(const ScreenPrompt& prompt, const Card& card);

}  // namespace vexo::critique
