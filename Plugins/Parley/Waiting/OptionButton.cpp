// Drawing an option row, and the heading of a prompt by its kind.

#include "Waiting/OptionButton.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;
using transcripts::ScreenPrompt;

// Draws one option as a button that spans its row, and chooses the icon and title that head a
// prompt. The row keeps its hover flag in `hover`: the pointer callback sets it and the next
// drawing picks the fill from it. `PromptHeading::of` depends on nothing but the prompt it is
// given.
View OptionButton::body() const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> texts{Text(option.label)
                                .font(Font::system(a.type.body.size, primary ? FontWeight::medium : FontWeight::regular))
                                .foreground(a.colors.text)
                                .fixedSize(false, true)};
    // A detail that merely repeats the label is left out.
    if (option.detail && *option.detail != option.label)
        texts.push_back(Text(*option.detail).font(Font::system(a.type.small.size)).foreground(a.colors.secondaryText).lineLimit(2));
    const bool isHovered = hover.get();
    // Hover is tested first, so a primary row goes from half to full fill under the pointer, and
    // any other row from no fill to full.
    View fill = isHovered ? RoundedRectangle(9).fill(a.colors.controlFill)
                : primary ? RoundedRectangle(9).fill(a.colors.controlFill.withAlpha(0.5))
                          : View();
    // An empty `number` still takes up the 12-wide column, so the labels stay aligned.
    View content = HStack({.alignment = VAlign::firstTextBaseline, .spacing = 10},
                          {
                              Text(number ? *number : std::to_string(option.number))
                                  .font(Font::system(a.type.small.size, FontWeight::semibold))
                                  .foreground(a.colors.tertiaryText)
                                  .frame({.width = 12}),
                              VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(texts)),
                              Spacer(0),
                          })
                       .padding(EdgeInsets{.top = 7, .leading = 10, .bottom = 7, .trailing = 10})
                       .background(std::move(fill))
                       .contentShape(Rectangle());
    State<bool> hoverState = hover;
    return Button(action, std::move(content))
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel(option.label)
        .onHover([hoverState](bool inside) { hoverState.set(inside); });
}

PromptHeading PromptHeading::of(const ScreenPrompt& prompt) {
    switch (prompt.kind) {
    case ScreenPrompt::Kind::permission: {
        // A question that starts with "Do you want to proceed" does not say what is being allowed,
        // so the heading is made from the title instead.
        if (prompt.question && !prompt.question->starts_with("Do you want to proceed")) return {"hand.raised", *prompt.question};
        if (prompt.title.empty()) return {"hand.raised", "Claude wants to continue"};
        std::string name = prompt.title;
        const std::string_view word = " command";
        // Every " command" is cut out, so "Bash command" becomes "Allow Bash?". The search resumes
        // at the cut, where the rest of the text has moved up.
        for (std::size_t at = name.find(word); at != std::string::npos; at = name.find(word, at)) name.erase(at, word.size());
        return {"hand.raised", "Allow " + name + "?"};
    }
    case ScreenPrompt::Kind::question:
        return {"questionmark.bubble", prompt.title.empty() ? "Claude has a question" : prompt.title};
    case ScreenPrompt::Kind::startup:
        return {"exclamationmark.bubble", prompt.title};
    case ScreenPrompt::Kind::other:
        break;
    }
    // Reached by the `other` kind: the title comes first, then the question, then a fixed
    // sentence.
    return {"exclamationmark.bubble",
            !prompt.title.empty() ? prompt.title : prompt.question.value_or("Claude is waiting for you")};
}

}  // namespace vexo::parley
