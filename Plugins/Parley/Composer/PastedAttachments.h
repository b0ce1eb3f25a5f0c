#pragma once

// The pictures that pastes and drops attach to a composer, handed on in the order they came:
// picture files at once when nothing pasted before them is still on its way, picture data once it
// is saved as a file on the pool. Data that gives no file attaches nothing and holds up nothing.
// Owned by the text view it serves; what is still being saved when it goes is attached nowhere.
// Main thread, on the loop bound by MainThread.

#include "Kit/Forward.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexo::parley {

class PastedAttachments {
public:
    using Attach = std::function<void(std::vector<std::string>)>;

    explicit PastedAttachments(Attach attach);
    ~PastedAttachments();
    PastedAttachments(const PastedAttachments&) = delete;
    PastedAttachments& operator=(const PastedAttachments&) = delete;

    // Picture files pasted or dropped.
    void add(std::vector<std::string> files);
    // Picture data pasted or dropped (PastedImages::holdsPicture), saved as a file.
    void save(Data data);

    // How many pastes wait to be attached.
    std::size_t waitingForTesting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vexo::parley
