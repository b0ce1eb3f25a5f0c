#pragma once

// The two host interactions the threads model needs that the kit has no service for: a modal
// alert and the general pasteboard. Main thread.

#include <cstddef>
#include <string>
#include <vector>

namespace vexo::strands {

class Dialogs {
public:
    struct Alert {
        std::string message;
        std::string informative;
        std::vector<std::string> buttons;  // in order; the answer is an index into them
    };

    virtual ~Dialogs() = default;
    // Shows the alert modally; the index of the button that ended it.
    virtual std::size_t runAlert(const Alert& alert) = 0;
    // Replaces the pasteboard's contents with plain text.
    virtual void copy(const std::string& text) = 0;
};

// For a host that shows no alerts and keeps no pasteboard: every alert ends as if its first
// button (the cancel button) was chosen, and copying keeps nothing.
class NoDialogs final : public Dialogs {
public:
    std::size_t runAlert(const Alert&) override { return 0; }
    void copy(const std::string&) override {}
};

}  // namespace vexo::strands
