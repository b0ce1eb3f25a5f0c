#pragma once

// The lead section of a project's page (`LeadSection`): where the user talks to the project's lead
// thread. On appearing, and whenever the project's lead changes, it claims the project's lead (so a
// project page is enough to give the project a lead thread id and a stored record) and shows that
// thread. In a column of its own (the page's `projectSectionIsColumn`) it is the titled lead
// toolbar over the whole thread page; elsewhere the lead conversation: the toolbar, a card with the
// last few exchanges, the prompt the agent waits on, the error line and the composer. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>
#include <string_view>

namespace vexo::parley {

class Chat;
class ChatStore;

struct LeadSection {
    static constexpr std::string_view placeholder = "Ask the lead what's going on, or what to start";

    std::shared_ptr<ChatStore> store;
    std::string project;
    // The lead thread's model; none until the section has claimed the lead.
    ui::State<std::shared_ptr<Chat>> chat{std::shared_ptr<Chat>()};

    ui::View body() const;

    // The text shown while the lead's conversation is empty.
    static std::string intro(std::string_view project);

private:
    void claim() const;
};

}  // namespace vexo::parley
