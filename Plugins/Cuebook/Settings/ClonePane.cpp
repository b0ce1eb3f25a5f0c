// The clone field, its button and spinner, and the note below them.

#include "ClonePane.h"

#include "Library/PromptStore.h"

#include "Base/TextCase.h"
#include "UI/Controls.h"
#include "UI/Views.h"

namespace cuebook {

using namespace vexo::ui;

void ClonePane::clone() const {
    store->clone(url.get());
    url.set("");
}

View ClonePane::body() const {
    const ClonePane self = *this;
    const bool blank = vexo::base::trimHorizontalSpace(url.get()).empty();
    std::vector<View> row{
        TextField("https://example.com/you/prompts.git", url.binding())
            .onSubmit([self] { self.clone(); })
            .accessibilityLabel("Repo"),
        Button("Clone", [self] { self.clone(); }).disabled(blank),
    };
    if (!store->busy.get().empty()) row.push_back(ProgressView(ControlSize::small));
    return VStack({.alignment = HAlign::leading},
                  {HStack(std::move(row)),
                   Text("Cloned into the prompt library's own folder. Use a folder you already have checked out "
                        "with Add Folder\u2026 instead.")
                       .font(Font::system(10))
                       .foreground(Color::system(SystemColor::secondaryLabel))});
}

}  // namespace cuebook
