#pragma once

// What a step card shows of the wires at its step: which of its sockets are wired and, for each
// wired input, the name and kind of the step its wire comes from. The canvas reads it for all
// cards at once from the automation, so a card whose wiring stays the same compares equal and is
// not drawn again when other steps move. Main thread.

#include "Model/Automation.h"

#include <map>
#include <set>
#include <string>

namespace vexo::clockwork {

struct CardWiring {
    // The step at the other end of the first wire into an input.
    struct Source {
        std::string name;
        Node::Kind kind = Node::Kind::manual;
        friend bool operator==(const Source&, const Source&) = default;
    };

    // Port ids some wire ends at (inputs) or starts from (outputs).
    std::set<std::string> wiredInputs;
    std::set<std::string> wiredOutputs;
    // By input port id; absent when the wire's source step is gone.
    std::map<std::string, Source> sources;

    bool wired(const std::string& port, bool output) const {
        return (output ? wiredOutputs : wiredInputs).contains(port);
    }
    const Source* source(const std::string& port) const {
        auto found = sources.find(port);
        return found == sources.end() ? nullptr : &found->second;
    }

    // The wiring of every step of the automation that has a wire, by step id.
    static std::map<UUID, CardWiring> all(const Automation& automation);

    friend bool operator==(const CardWiring&, const CardWiring&) = default;
};

}  // namespace vexo::clockwork
