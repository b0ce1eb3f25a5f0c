// Direct changes of a stored automation.

#include "Page/AutomationEdit.h"

#include "Store/AutomationStore.h"

namespace vexo::clockwork {

void changeAutomation(AutomationStore& store, const UUID& id, const std::function<void(Automation&)>& edit) {
    std::optional<Automation> automation = store.automation(id);
    if (!automation) return;
    edit(*automation);
    store.update(std::move(*automation));
}

}  // namespace vexo::clockwork
