#pragma once

// What the chat plug-in registers when it is activated: its one store, the models stopped on
// disposal, the threads sidebar panel, the thread and new-thread tab types and the empty stage's
// new-thread form, the focused-tab observer, the move of old transcript tabs onto thread tabs, the
// close of retired project tabs, the launch contributor "role" that gives lead threads their
// instructions, the project section "lead", and the commands "lead" (Talk to Lead),
// "toggleTerminal" and "newChat". Main thread.

#include <memory>

namespace vexo {
class PluginScope;
}

namespace vexo::parley {

class ChatStore;

// Makes the store and registers everything above through the scope; the scope's registrations
// keep the store alive until it is disposed.
std::shared_ptr<ChatStore> activateChat(const std::shared_ptr<PluginScope>& scope);

}  // namespace vexo::parley
