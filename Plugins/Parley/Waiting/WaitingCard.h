#pragma once

// The question the agent of a thread waits on, as a card: a prompt's title, details, code,
// question and option rows, with an answer field for options that take typed text and for
// telling the agent what to do instead; or, for a screen no prompt reader understands, its tail
// and keys to press. Answers go to the agent's terminal through the thread model. A typed answer
// is kept as the thread's reply draft, marked with the prompt it answers. Main thread.

#include "Screen/StartupWatch.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::parley {

class Chat;
class ChatStore;

struct WaitingCard {
    using Option = transcripts::ScreenPrompt::Option;

    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    Waiting waiting;
    ui::State<std::string> freeText{""};
    ui::State<std::optional<Option>> typing{std::nullopt};
    ui::State<bool> amending{false};
    ui::State<bool> answerFocused{false};

    ui::View body() const;

    // The thread's reply draft key.
    static std::string draftKey(const std::string& chatId);
    // The draft marker: "amend" or "option:N", then the prompt's title and question, by "|".
    static std::string mode(const std::optional<Option>& typing, bool amending, const transcripts::ScreenPrompt& prompt);

private:
    ui::View prompt(const transcripts::ScreenPrompt& prompt) const;
    ui::View unknown(const std::string& text) const;
    void choose(const transcripts::ScreenPrompt& prompt, const Option& option) const;
    void amend(const transcripts::ScreenPrompt& prompt) const;
    void sendAnswer(const transcripts::ScreenPrompt& prompt) const;
    void storeDraft(const transcripts::ScreenPrompt& prompt) const;
    void restoreDraft(const transcripts::ScreenPrompt& prompt) const;
};

}  // namespace vexo::parley
