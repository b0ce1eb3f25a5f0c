// Signatures of terminal prompts and the check that a prompt is still the card's.

#include "Harvest/PromptSignature.h"

namespace vexo::critique {

// Reads a terminal screen into a prompt and reduces it to strings that compare by equality. The
// identity starts from the signature, and the card check recomputes the signature before it looks
// at a permission's command and details.
std::optional<ScreenPrompt> readPrompt(std::string_view screen) {
    std::optional<ScreenPrompt> prompt = ScreenPrompt::parse(screen);
    if (prompt && prompt->kind == ScreenPrompt::Kind::startup) return std::nullopt;
    return prompt;
}

std::string promptSignature(const ScreenPrompt& prompt) {
    std::string signature = prompt.title + "|" + prompt.question.value_or("");
    for (const ScreenPrompt::Option& option : prompt.options)
        signature += "|" + std::to_string(option.number) + "." + option.label;
    return signature;
}

std::string promptIdentity(const ScreenPrompt& prompt) {
    std::string identity = promptSignature(prompt);
    if (prompt.kind != ScreenPrompt::Kind::permission) return identity;
    // The separator is added even without a code, so a detail line cannot pass for one: code "a"
    // gives "\0a", detail "a" alone gives "\0\0a".
    identity += '\0' + prompt.code.value_or("");
    for (const std::string& line : prompt.detail) identity += '\0' + line;
    return identity;
}

bool showsCard(const ScreenPrompt& prompt, const Card& card) {
    // A card that carries no signature matches no prompt.
    if (!card.signature || promptSignature(prompt) != *card.signature) return false;
    if (card.shape != Card::Shape::permission) return true;
    return prompt.code == card.body.command && prompt.detail == card.body.detail;
}

}  // namespace vexo::critique
