// The thread look's derived values and its effects.

#include "Look/ThreadLook.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "Markdown/InlineText.h"

#include "UI/Animation.h"
#include "UI/Environment.h"

namespace vexo::parley {

using namespace ui;

// Resolves theme tokens into fonts, colours and styled runs, and wraps views in motion effects. An
// optional token wins when set; otherwise the value is worked out from the general theme, so a
// body size of 13 gives thread text of 14. `Shimmer` and `StreamIn` hand back their content
// untouched when inactive or under reduced motion, while `RaisedPress` depends on `raised` alone.
Font ThreadLook::threadBody(const Appearance& a) {
    return a.thread.body ? a.thread.body->font() : Font::system(a.type.body.size + 1);
}

Color ThreadLook::bubbleFill(const Appearance& a) { return a.thread.bubbleFill.value_or(a.colors.controlFill); }

Color ThreadLook::codeFill(const Appearance& a) { return a.thread.codeFill.value_or(a.colors.surface); }

Color ThreadLook::codeBorder(const Appearance& a) {
    return a.thread.codeBorder.value_or(a.colors.separator.withAlpha(0.6));
}

Font ThreadLook::codeFont(const Appearance& a) {
    return a.thread.codeFont ? a.thread.codeFont->font()
                             : Font::system(a.type.mono.size, FontWeight::regular, Font::Design::monospaced);
}

// Without a token, one point below the code font: a mono size of 12 gives 11.
Font ThreadLook::toolOutputFont(const Appearance& a) {
    return a.thread.toolOutputFont ? a.thread.toolOutputFont->font()
                                   : Font::system(a.type.mono.size - 1, FontWeight::regular, Font::Design::monospaced);
}

Color ThreadLook::composerFill(const Appearance& a) { return a.thread.composerFill.value_or(a.colors.card); }

std::vector<TextRun> ThreadLook::inlineText(const Appearance& a, std::string_view text) {
    std::vector<TextRun> runs;
    // The runs are taken by mutable reference so that their text and link can be moved out instead
    // of copied.
    for (markdown::InlineRun& run : markdown::readInline(text)) {
        runs.push_back(TextRun{.text = std::move(run.text),
                               .emphasis = run.emphasis,
                               .strong = run.strong,
                               .code = run.code,
                               .background = run.code ? a.thread.inlineCodeFill : std::nullopt,
                               .link = std::move(run.link)});
    }
    return runs;
}

View Shimmer::body() const {
    if (!active || env().accessibilityReduceMotion) return content;
    const Appearance& a = env()[vexoAppearance];
    // The content masks the sweep, so the band shows only where the content draws. The overlay
    // takes no clicks and is hidden from accessibility, leaving both to the content beneath.
    return content.overlay(View(ShimmerSweep(a.colors.text, 0.08))
                               .mask(content)
                               .allowsHitTesting(false)
                               .accessibilityHidden());
}

View StreamIn::body() const {
    if (!active || env().accessibilityReduceMotion) return content;
    // The first active draw is fully transparent with a blur of 6. Appearing sets `shown` inside
    // the animation, which runs both to their end values in 0.26 seconds, and nothing here sets it
    // back.
    const bool isShown = shown.get();
    State<bool> shownState = shown;
    return content.opacity(isShown ? 1 : 0).blur(isShown ? 0 : 6).onAppear([shownState] {
        withAnimation(Animation::timingCurve(0.23, 1, 0.32, 1, 0.26), [&] { shownState.set(true); });
    });
}

// The hover state lives in a view of its own, since the style itself holds only `raised`.
View RaisedPress::makeBody(const ButtonStyleConfiguration& configuration) const { return Body{configuration, raised}; }

View RaisedPress::Body::body() const {
    State<bool> hoverState = hover;
    auto track = [hoverState](bool on) { hoverState.set(on); };
    // Hover is tracked even when not raised, so the state is already right if `raised` turns on
    // under the pointer.
    if (!raised) return configuration.label.onHover(track);
    const bool pressed = configuration.isPressed;
    return configuration.label.brightness(hover.get() ? 0.04 : 0)
        .offset(0, pressed ? 1 : 0)
        .animation(Animation::easeOut(0.15), pressed)
        .onHover(track);
}

}  // namespace vexo::parley
