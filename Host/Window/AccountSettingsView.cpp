// The Account settings pane: the service's address, checked before it is kept, and the sign-in.

#include "Window/WindowViews.h"

#include "Kit/Appearance.h"
#include "Kit/URL.h"

#include "Base/TextCase.h"
#include "UI/Views.h"

#include <algorithm>
#include <cctype>

namespace vexo::host {

using namespace ui;

// Edits one setting, the service address, through a draft. Typing fills `draft` and clears
// `problem`; save trims the draft, has addressProblem check it, and hands it to
// services.setSetting. An empty draft state means that nothing was typed, which differs from a
// draft holding an empty text. addressProblem returns an empty text for an acceptable address.
std::string AccountSettingsView::addressProblem(std::string_view text) {
    const std::string why = "Forgely's address must be an http:// or https:// address with a host, such as https://forgely.example.com/api.";
    // The cast keeps UTF-8 bytes out of the control range: where char is signed, the first byte of
    // "é" (0xC3) would be negative and so count as below a space.
    if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; })) return why;
    std::string lowered = base::lowercased(text.substr(0, std::min<std::size_t>(text.size(), 8)));
    if (!lowered.starts_with("http://") && !lowered.starts_with("https://")) return why;
    URL url{std::string(text)};
    if (url.host().empty()) return why;
    return {};
}

void AccountSettingsView::save() const {
    if (!services.setSetting) return;
    std::string typed(base::trimHorizontalSpace(draft.get().value_or("")));
    // Without this return, submitting an untouched field would go on with the empty fallback text
    // and remove the kept address.
    if (!draft.get()) return;  // nothing typed since the last save
    if (typed.empty()) {
        // A field cleared on purpose, or holding just blanks, removes the setting.
        services.setSetting(addressSetting, std::nullopt);
    } else if (std::string why = addressProblem(typed); !why.empty()) {
        // The draft is left in place so the refused text stays in the field to be corrected.
        problem.set(why);
        return;
    } else {
        services.setSetting(addressSetting, SettingValue(typed));
    }
    problem.set("");
    // With the draft gone, the field shows the kept address again and Save is disabled.
    draft.set(std::nullopt);
}

View AccountSettingsView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // Read only to tie this body to the settings state; the address itself comes from
    // services.setting.
    services.state->settings.get();
    std::optional<SettingValue> kept = services.setting ? services.setting(addressSetting) : std::nullopt;
    const std::string current = kept ? kept->asString().value_or("") : std::string();
    // The closures below run after this call has returned, so they hold a copy of the view instead
    // of `this`.
    const AccountSettingsView self = *this;
    Binding<std::string> field([self, current] { return self.draft.get().value_or(current); },
                               [self](std::string typed) {
                                   self.draft.set(std::move(typed));
                                   self.problem.set("");
                               });
    const std::string& why = problem.get();
    View note;
    if (!why.empty())
        note = Text(why).font(theme.type.small.font()).foreground(theme.colors.error);
    else if (current.empty())
        note = Text("Not set: publishing, workflow runs and rooms can't reach Forgely until it is.")
                   .font(theme.type.small.font())
                   .foreground(theme.colors.tertiaryText);
    else
        note = Text("Publishing, workflow runs and rooms reach Forgely at " + current + ".")
                   .font(theme.type.small.font())
                   .foreground(theme.colors.tertiaryText);
    return VStack({.alignment = HAlign::leading, .spacing = 10},
                  {Text("Forgely address").font(theme.type.sidebarHeader.font()).foreground(theme.colors.secondaryText),
                   HStack({.spacing = 8}, {TextField("https://forgely.example.com/api", field)
                                               .onSubmit([self] { self.save(); })
                                               .accessibilityLabel("Forgely address")
                                               .frame({.maxWidth = 420}),
                                           Button("Save", [self] { self.save(); }).disabled(!draft.get().has_value())}),
                   std::move(note),
                   Text("Sign in").font(theme.type.sidebarHeader.font()).foreground(theme.colors.secondaryText),
                   Text("With the address saved, quit VEXO, run vexo sign-in in a terminal with a Forgely token on its "
                        "standard input, and start VEXO again: it signs in with the kept token.")
                       .font(theme.type.small.font())
                       .foreground(theme.colors.tertiaryText)
                       .frame({.maxWidth = 420, .alignment = Alignment::leading()})});
}

}  // namespace vexo::host
