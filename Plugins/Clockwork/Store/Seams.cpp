// The seams' virtual destructors, defined once.

#include "Store/Feeds.h"
#include "Store/Runner.h"

namespace vexo::clockwork {

Runner::~Runner() = default;
Feeds::~Feeds() = default;

}  // namespace vexo::clockwork
