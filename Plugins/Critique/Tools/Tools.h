#pragma once

// The agent tools `present_proof` and `ask`: each call is checked strictly, refused with a text that
// says what to change, or made into one card for the store, answered with what happens next. Only
// sessions the host runs as agent sessions may post cards. Main thread; git runs off it.

#include "Kit/Forward.h"
#include "Kit/GitCommand.h"

#include "Runtime/Task.h"

#include <memory>
#include <string>

namespace vexo::critique {

class CardStore;

struct Tools {
    // How long one git command of the lane check may run.
    static constexpr std::chrono::seconds laneLimit{10};

    // The most an agent may hand in, so that no call can make the deck or the store grow without
    // end: characters of each text, entries of each list, and open cards per thread.
    struct Limits {
        static constexpr std::size_t line = 200;        // a title, label, name, lane or size
        static constexpr std::size_t summary = 1000;    // a proof's summary, an option's description
        static constexpr std::size_t detail = 2000;     // a finding's text, a check's detail, an option's preview, a URL
        static constexpr std::size_t material = 20000;  // a note's text, an ask's preview
        static constexpr std::size_t entries = 20;      // shots, findings
        static constexpr std::size_t checks = 50;       // checks, chapters
        static constexpr std::size_t openCards = 20;    // open cards of one thread
    };

    static const std::string& proofDescription();
    static const std::string& askDescription();

    // Registers present_proof, then ask.
    static void registerTools(PluginScope& scope, std::shared_ptr<CardStore> store);

    static rt::Task<std::string> presentProof(std::shared_ptr<CardStore> store, std::shared_ptr<MCPCall> call,
                                              GitCommand git = GitCommand(std::string(GitCommand::defaultProgram),
                                                                          laneLimit));
    static rt::Task<std::string> ask(std::shared_ptr<CardStore> store, std::shared_ptr<MCPCall> call);
};

// Whether the lane's local branch has landed on the repository's main line. Blocks; any failure of
// git counts as not merged.
bool isMerged(const GitCommand& git, const std::string& lane, const std::string& folder);

}  // namespace vexo::critique
