// The step library panel: the search field, the filtered kinds and the keys that move and pick.

#include "Graph/StepLibrary.h"

#include "Model/CategoryColor.h"

#include "Kit/AppearanceCenter.h"

#include "Base/TextCase.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <algorithm>

namespace vexo::clockwork {

using namespace ui;

// Matches the trimmed, lowercased search as a substring of a kind's name or summary, keeping the
// order of allNodeKinds. A blank search returns every kind.
std::vector<NodeKind> StepLibrary::kinds(std::string_view search) {
    const std::string query = base::lowercased(base::trimHorizontalSpace(search));
    std::vector<NodeKind> found;
    for (NodeKind kind : allNodeKinds) {
        if (query.empty() || base::lowercased(name(kind)).find(query) != std::string::npos ||
            base::lowercased(summary(kind)).find(query) != std::string::npos)
            found.push_back(kind);
    }
    return found;
}

// `position` is the row's place in the filtered list, the same number the arrow keys move and
// submitting reads, so hovering and the keys share one highlight.
View StepLibrary::row(NodeKind kind, std::int64_t position, bool highlighted) const {
    const Appearance& appearance = env()[vexoAppearance];
    const auto& c = appearance.colors;
    View content = HStack({.alignment = VAlign::top, .spacing = 8},
                          {Symbol(std::string(symbol(kind)))
                               .font(Font::system(11))
                               .foreground(color(category(kind), appearance))
                               .frame({.width = 16}),
                           VStack({.alignment = HAlign::leading, .spacing = 1},
                                  {Text(std::string(name(kind))).font(Font::system(12, FontWeight::medium)),
                                   Text(std::string(summary(kind)))
                                       .font(Font::system(11))
                                       .foreground(c.secondaryText)
                                       .fixedSize(false, true)}),
                           Spacer(0)})
                       .padding(Edges::horizontal, 8)
                       .padding(Edges::vertical, 5)
                       .contentShape(Rectangle())
                       .background(RoundedRectangle(5).fill(highlighted ? c.accent.opacity(0.18) : Color::clear()));
    // A local copy, so the hover closure captures the state handle and not `this`.
    auto index = this->index;
    return Button([pick = pick, kind] { pick(kind); }, content)
        .buttonStyle(ButtonStyle::plain())
        .onHover([index, position](bool inside) {
            // Only entering a row moves the highlight. Leaving keeps it, so submitting still has a
            // kind to pick once the pointer is outside the list.
            if (inside) index.set(position);
        })
        .accessibility({.selected = highlighted})
        .id(std::string(toString(kind)));
}

View StepLibrary::body() const {
    const auto& c = env()[vexoAppearance].colors;
    const std::vector<NodeKind> matches = kinds(search.get());
    const std::int64_t highlighted = index.get();
    const auto count = static_cast<std::int64_t>(matches.size());

    auto index = this->index;
    // Wraps the search state so that each edit also moves the highlight back to the first row. The
    // old position would otherwise point at an unrelated kind, or past the end of a shorter list.
    Binding<std::string> text([search = search] { return search.get(); },
                              [search = search, index](std::string value) {
                                  search.set(std::move(value));
                                  index.set(0);
                              });
    View field = TextField("Add a step", text)
                     .font(Font::system(13))
                     .focused(searchFocused.binding())
                     .onSubmit([pick = pick, matches, index] {
                         // The position is read when the field is submitted, while `matches` is
                         // the list captured when this body was built. Both bounds are needed:
                         // with no matches the index is 0 after typing and becomes min(1, -1) = -1
                         // after the down arrow, and neither may reach the vector.
                         const std::int64_t at = index.get();
                         if (at >= 0 && at < static_cast<std::int64_t>(matches.size()))
                             pick(matches[static_cast<std::size_t>(at)]);
                     })
                     .onExitCommand([close = close] { close(); })
                     .padding(10);
    // The arrows move the highlight while the panel is open; they take no room.
    View keys = ZStack({Button([index, count] { index.set(std::min(index.get() + 1, count - 1)); }, View())
                            .keyboardShortcut({KeyEquivalent::downArrow(), EventModifiers::none}),
                        Button([index] { index.set(std::max<std::int64_t>(index.get() - 1, 0)); }, View())
                            .keyboardShortcut({KeyEquivalent::upArrow(), EventModifiers::none})})
                    .frame({.width = 0, .height = 0})
                    .accessibilityHidden();

    std::vector<View> rows;
    // The row's number is its index in `matches`, which is what submitting uses to look the kind
    // up.
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const auto position = static_cast<std::int64_t>(i);
        rows.push_back(row(matches[i], position, position == highlighted));
    }
    auto listHeight = this->listHeight;
    // The size is measured on the content inside the scroll view and fed back as the view's
    // height, capped at listLimit. A short result shrinks the panel and a long one scrolls.
    // Measured on the scroll view itself, it would only report the height it had been given.
    View list = ScrollView(VStack({.alignment = HAlign::leading, .spacing = 1}, std::move(rows))
                               .padding(5)
                               .onSizeChange([listHeight](Size size) { listHeight.set(size.height); }))
                    .frame({.height = std::min(listHeight.get(), listLimit)});

    // Copied so the appear closure can focus the search field without holding `this`; typing and
    // the submit key then work as soon as the panel opens.
    auto focus = searchFocused;
    return VStack({.alignment = HAlign::leading, .spacing = 0},
                  {field, Rectangle().fill(c.separator).frame({.height = 1}), list, keys})
        .frame({.width = panelWidth})
        .background(RoundedRectangle(10).fill(c.card))
        .overlay(RoundedRectangle(10).strokeBorder(c.text.opacity(0.1), 1))
        .clipShape(RoundedRectangle(10))
        .shadow(Color::black().opacity(0.2), 12, 0, 4)
        .onAppear([focus] { focus.set(true); })
        .accessibilityContainer("Step library");
}

}  // namespace vexo::clockwork
