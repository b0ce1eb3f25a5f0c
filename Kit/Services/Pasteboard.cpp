// Plain text and dragged threads on the pasteboard.

#include "Kit/Pasteboard.h"

namespace vexo {

// Puts plain text on the general pasteboard, and writes and reads a dragged thread under its own
// data type. Both writers clear the old contents first, so no earlier form stays beside the new
// one.
void copyText(const std::string& text) {
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(text);
}

void writeThreadDrag(Pasteboard& pasteboard, const ThreadDrag& drag) {
    pasteboard.clearContents();
    pasteboard.setData(drag.data(), ThreadDrag::pasteboardType());
}

std::optional<ThreadDrag> readThreadDrag(const Pasteboard& pasteboard) {
    return ThreadDrag::decode(pasteboard.data(ThreadDrag::pasteboardType()));
}

}  // namespace vexo
