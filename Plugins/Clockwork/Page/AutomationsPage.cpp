// The automations page: index or detail, the form sheet, and dropped documents.

#include "Page/AutomationsPage.h"

#include "Page/AutomationDetail.h"
#include "Page/AutomationForm.h"
#include "Page/AutomationIndex.h"
#include "Store/AutomationStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

#include <limits>

namespace vexo::clockwork {

using namespace ui;

// Turns the store's selection and edit state into one page: body() picks the detail or the index,
// stretches it, attaches the form sheet and wraps the result in a drop target that passes the
// files to drop(). The page keeps no copy of that state; closing the sheet is a write back to the
// store. Callbacks hold the store weakly and do nothing once it is gone.
bool AutomationsPage::drop(AutomationStore& store, const std::vector<DroppedFile>& files) {
    const std::string suffix = "." + std::string(AutomationFile::fileExtension);
    std::vector<AutomationStore::DroppedDocument> documents;
    for (const DroppedFile& file : files)
        if (file.name.size() > suffix.size() && file.name.ends_with(suffix)) documents.push_back({file.name, file.contents});
    // False is returned only when no name matched; a mixed drop imports its documents, ignores the
    // rest and returns true even if an import fails.
    if (documents.empty()) return false;
    store.report(store.importDocuments(documents));
    return true;
}

View AutomationsPage::body() const {
    const double infinity = std::numeric_limits<double>::infinity();
    const Appearance& a = env()[vexoAppearance];
    View shown;
    const std::optional<UUID> selected = store->selected().get();
    // A selected id the store no longer knows falls back to the index. The id ties the detail's
    // view state to its automation.
    if (selected && store->automation(*selected)) shown = View(AutomationDetail(store, *selected)).id(selected->toString());
    else shown = View(AutomationIndex(store)).id("index");

    std::weak_ptr<AutomationStore> weak = store;
    Binding<bool> editing([weak] {
        auto s = weak.lock();
        return s && s->editing().get().has_value();
    },
                          [weak](bool up) {
                              // Only closing is written back; an edit starts by the store's
                              // editing value being set.
                              if (auto s = weak.lock(); s && !up) s->setEditing(std::nullopt);
                          });
    View page = std::move(shown)
                    .frame({.maxWidth = infinity, .maxHeight = infinity})
                    .foreground(a.colors.text)
                    .sheet(editing, [weak] {
                        auto s = weak.lock();
                        std::optional<AutomationStore::Editing> value = s ? s->editing().get() : std::nullopt;
                        if (!value) return View();
                        auto close = [weak] { if (auto held = weak.lock()) held->setEditing(std::nullopt); };
                        return withVEXOAppearance(View(AutomationForm(s, *value, close)).id(value->id()));
                    });
    return onFileDrop(std::move(page), [weak](const std::vector<DroppedFile>& files) {
        auto s = weak.lock();
        return s && drop(*s, files);
    });
}

}  // namespace vexo::clockwork
