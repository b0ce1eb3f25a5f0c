// The composer's place below a page. The composer itself is not part of this library yet: the
// place stays empty and keeps its identity, so the page's layout does not move when it arrives.

#include "Home/ComposerSlot.h"

namespace vexo::parley {

ui::View composerSlot(const ComposerPlace&) { return ui::View().id("composer"); }

}  // namespace vexo::parley
