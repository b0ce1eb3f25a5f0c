// The waiting section: the deck of a project's waiting cards, its chips, position and edges, and
// its keys.

#include "Deck/WaitingSection.h"

#include "Deck/CardView.h"
#include "Deck/WindowReader.h"

#include "Store/CardStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/NativeView.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::critique {

using namespace ui;

namespace {

// Control, Option or Command: shortcuts the deck leaves alone.
constexpr EventModifiers shortcutModifiers[] = {EventModifiers::control, EventModifiers::option, EventModifiers::command};

// Lowers ASCII letters only. The bytes of a multi-byte UTF-8 character lie outside 'A' to 'Z' and
// pass unchanged.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The one filter rule for keys, moves and `shown`; `body` applies the same rule to the list it
// already holds. No kind means all cards, and the store's order is kept, which is what makes a
// deck position meaningful.
std::vector<Card> filtered(const CardStore& store, const std::string& project, std::optional<Card::Kind> kind) {
    std::vector<Card> cards = store.waiting(project);
    if (kind) std::erase_if(cards, [&](const Card& card) { return card.kind != *kind; });
    return cards;
}

// Runs from key and button handlers, so it peeks at the observables instead of subscribing to
// them. An empty deck returns early, which also keeps the remainder below from dividing by zero.
void moveDeck(const CardStore& store, const std::string& project, Deck& deck, int step) {
    const auto n = static_cast<long>(filtered(store, project, deck.filter.peek()).size());
    if (n == 0) return;
    // The stored position may lie past the end after cards were answered, so the step starts from
    // the card actually shown. With a stored 5 and three cards the base is 2, and a step of 1
    // wraps to 0.
    const long base = std::min(static_cast<long>(deck.index.peek()), n - 1);
    // The remainder of a negative number is negative in C++, hence the second round: from 0 a step
    // of -1 with three cards gives -1, then 2, the last card.
    const long moved = ((base + step) % n + n) % n;
    deck.index.set(static_cast<std::size_t>(moved));
}

// Returns true when the key was used. Arrows, J and K count as used even when the deck is empty or
// holds one card, so they don't travel on to other views.
bool handleKey(CardStore& store, const std::string& project, Deck& deck, const KeyEvent& event) {
    if (event.keyCode == KeyCode::upArrow || event.keyCode == KeyCode::downArrow) {
        moveDeck(store, project, deck, event.keyCode == KeyCode::upArrow ? -1 : 1);
        return true;
    }
    if (event.charactersIgnoringModifiers.empty()) return false;
    const std::string key = lowered(event.charactersIgnoringModifiers);
    if (key == "j" || key == "k") {
        moveDeck(store, project, deck, key == "j" ? 1 : -1);
        return true;
    }
    // The length is tested first, so only a single character is taken for a digit. Anything else
    // is left to the rest of the window.
    if (key.size() != 1 || key[0] < '1' || key[0] > '4') return false;
    std::vector<Card> cards = filtered(store, project, deck.filter.peek());
    if (cards.empty()) return false;
    // The same bound as in `body`, so the card answered is the one drawn on top even when the
    // stored position is past the end.
    const Card card = cards[std::min(deck.index.peek(), cards.size() - 1)];
    for (const Option& option : card.body.options) {
        // Compares the option's own number and not its place in the list, as numbers may have
        // gaps: with options 1, 2 and 4, key 4 picks the third entry and key 3 does nothing.
        if (option.number != key[0] - '0') continue;
        // A free-text option needs words that a digit can't give, so the key is passed on and
        // nothing is answered.
        if (option.freeText) return false;
        store.pick(card, option, std::nullopt);
        return true;
    }
    return false;
}

// Wraps `handleKey` in the conditions under which the deck may take a key at all. Returning the
// event passes it on; returning nothing consumes it.
std::optional<KeyEvent> filterKey(CardStore& store, const std::string& project, Deck& deck, const KeyEvent& event) {
    const std::shared_ptr<NativeWindow> from = event.window.lock();
    const std::shared_ptr<NativeWindow> own = deck.window.lock();
    // Both windows must exist before they are compared: two expired pointers would be equal, and
    // the deck would take keys while it has no window.
    if (!from || !own || from != own) return event;
    // Without this, a "j" or a "1" typed into a reply would move the deck or answer the card
    // instead of reaching the field.
    if (editsText(*own)) return event;
    // Shift is not among these modifiers, so Shift+J still moves the deck once the letter is
    // lowered.
    for (EventModifiers modifier : shortcutModifiers)
        if (contains(event.modifiers(), modifier)) return event;
    if (handleKey(store, project, deck, event)) return std::nullopt;
    return event;
}

}  // namespace

WaitingSection::WaitingSection(std::shared_ptr<CardStore> store, std::string project)
    : store(std::move(store)), project(std::move(project)), deck(std::make_shared<Deck>()) {}

std::vector<Card> WaitingSection::shown() const { return filtered(*store, project, deck.get()->filter.get()); }

// Bounds the position for this read only and does not write it back.
std::optional<Card> WaitingSection::current() const {
    std::vector<Card> cards = shown();
    if (cards.empty()) return std::nullopt;
    return cards[std::min(deck.get()->index.get(), cards.size() - 1)];
}

void WaitingSection::move(int step) const { moveDeck(*store, project, *deck.get(), step); }

void WaitingSection::endTextEditing() const {
    if (auto window = deck.get()->window.lock(); window && editsText(*window)) ui::endTextEditing(*window);
}

// Ends editing while the old card is still on top, then goes back to the first card, because a
// position in the old list says nothing about the new one.
void WaitingSection::pick(std::optional<Card::Kind> kind) const {
    endTextEditing();
    deck.get()->filter.set(kind);
    deck.get()->index.set(0);
}

// Skips the window, editing and modifier checks; `filter` is the entry that applies them.
bool WaitingSection::handle(const KeyEvent& event) const { return handleKey(*store, project, *deck.get(), event); }

std::optional<KeyEvent> WaitingSection::filter(const KeyEvent& event) const {
    return filterKey(*store, project, *deck.get(), event);
}

// The token guards against a second monitor, which would handle each key twice: one J would move
// two cards.
void WaitingSection::install() const {
    if (monitor.get()) return;
    // The handler holds the store weakly: a monitor left behind keeps nothing alive.
    monitor.set(addLocalKeyDownMonitor([weak = std::weak_ptr<CardStore>(store), project = project,
                                        shared = deck.get()](const KeyEvent& event) -> std::optional<KeyEvent> {
        // Once the store is gone the key passes through untouched. The deck, in contrast, is held
        // strongly, so it is valid for as long as the handler exists.
        std::shared_ptr<CardStore> cards = weak.lock();
        if (!cards) return event;
        return filterKey(*cards, project, *shared, event);
    }));
}

// Clearing the token lets `install` add a monitor again when the section reappears. Calling this
// without a monitor is harmless.
void WaitingSection::removeMonitor() const {
    if (const std::optional<KeyMonitorToken> token = monitor.get()) removeKeyMonitor(*token);
    monitor.set(std::nullopt);
}

Color WaitingSection::color(Card::Kind kind) const {
    const Appearance& a = env()[vexoAppearance];
    switch (kind) {
        case Card::Kind::ask: return a.palette.yellow;
        case Card::Kind::note: return a.palette.blue;
        case Card::Kind::proof: return a.colors.accent;
    }
    return a.colors.accent;
}

View WaitingSection::chip(std::optional<Card::Kind> kind, const std::string& label, std::size_t count) const {
    const Appearance& a = env()[vexoAppearance];
    // Two empty optionals compare equal, so the "All" chip is selected exactly when no filter is
    // set.
    const bool selected = deck.get()->filter.get() == kind;
    const WaitingSection self = *this;
    return Button([self, kind] { self.pick(kind); },
                  HStack({.alignment = VAlign::center, .spacing = 5},
                         {kind ? Circle().fill(color(*kind)).frame({.width = 6, .height = 6}) : View(),
                          Text(label + " " + std::to_string(count)).font(Font::system(11.5))})
                      .foreground(selected ? a.colors.text : a.colors.secondaryText)
                      .padding(EdgeInsets{3, 8, 3, 8})
                      .background(RoundedRectangle(6).fill(a.colors.text.opacity(selected ? 0.07 : 0)))
                      .overlay(RoundedRectangle(6).strokeBorder(a.colors.separator, 1)))
        .buttonStyle(ButtonStyle::plain())
        .accessibility({.selected = selected});
}

View WaitingSection::under(double inset, double opacity) const {
    const Appearance& a = env()[vexoAppearance];
    return RoundedRectangle(a.radii.card)
        .fill(a.colors.surface)
        .overlay(RoundedRectangle(a.radii.card).strokeBorder(a.colors.separator, 1))
        .frame({.height = 40})
        .padding(EdgeInsets{0, inset, 0, inset})
        .opacity(opacity);
}

// Chips are counted over all waiting cards, while the position and the deck use the filtered ones,
// so choosing a kind doesn't change the counts of the others.
View WaitingSection::body() const {
    const Appearance& a = env()[vexoAppearance];
    const WaitingSection self = *this;
    const std::shared_ptr<Deck> shared = deck.get();
    const std::vector<Card> all = store->waiting(project);
    const std::optional<Card::Kind> kind = shared->filter.get();
    std::vector<Card> cards = all;
    if (kind) std::erase_if(cards, [&](const Card& card) { return card.kind != *kind; });
    const std::size_t n = cards.size();
    const std::optional<Card> top = n ? std::optional<Card>(cards[std::min(shared->index.get(), n - 1)]) : std::nullopt;

    std::size_t asks = 0, notes = 0;
    for (const Card& card : all) {
        if (card.kind == Card::Kind::ask) ++asks;
        if (card.kind == Card::Kind::note) ++notes;
    }

    // A kind with no cards gets no chip, even if it is the current filter. "All" is always there,
    // so an empty filtered deck can be left again.
    std::vector<View> headerRow{chip(std::nullopt, "All", all.size()),
                                asks ? chip(Card::Kind::ask, "asks", asks) : View(),
                                notes ? chip(Card::Kind::note, "other", notes) : View(), Spacer(8)};
    if (n) {
        // Shown from one and bounded like the card: a stored 7 with three cards reads "3 of 3".
        const std::size_t position = std::min(shared->index.get(), n - 1) + 1;
        const Font mono = Font::system(11, FontWeight::regular, Font::Design::monospaced);
        headerRow.push_back(Text(std::to_string(position) + " of " + std::to_string(n)).font(mono).foreground(a.colors.tertiaryText));
        // Editing ends first, since the card being edited is about to leave the top and the deck's
        // keys stay off while text is edited. With one card the step would wrap to the same card,
        // hence the disabling.
        headerRow.push_back(Button([self] { self.endTextEditing(); self.move(-1); }, Text("K \u2191").font(mono))
                                .help("Previous (K or \u2191)")
                                .disabled(n == 1));
        headerRow.push_back(Button([self] { self.endTextEditing(); self.move(1); }, Text("J \u2193").font(mono))
                                .help("Next (J or \u2193)")
                                .disabled(n == 1));
    }

    // Back to front, aligned at the bottom. The front card is raised by 18 and the nearer edge by
    // 9, so each edge shows 9 points below what covers it; the further one is also narrower and
    // fainter.
    std::vector<View> stack{n >= 3 ? under(18, 0.6) : View(), n >= 2 ? under(8, 0.85).padding(EdgeInsets{0, 0, 9, 0}) : View()};
    // The card's id is the view's identity, so an open reply or unfolded plan doesn't carry over
    // to the next card on top.
    if (top)
        stack.push_back(View(CardView(store, *top)).padding(EdgeInsets{0, 0, n >= 2 ? 18.0 : 0.0, 0}).id(top->id));
    else
        stack.push_back(Text("Nothing here with this filter.")
                            .font(Font::system(12.5))
                            .foreground(a.colors.secondaryText)
                            .frame({.maxWidth = unbounded, .minHeight = 60}));

    // The reader behind the content gives the deck its window, and until then `filterKey` passes
    // every key on. The monitor lives from appearing to disappearing, so a section off screen
    // takes no keys.
    return VStack({.alignment = HAlign::leading, .spacing = 10},
                  {
                      HStack({.alignment = VAlign::center, .spacing = 6}, std::move(headerRow)),
                      ZStack({.alignment = Alignment::bottom()}, std::move(stack))
                          .animation(Animation::easeOut(0.22), top ? top->id : std::string()),
                      Text("1\u20134 answer \u00B7 J K move").font(Font::system(10.5)).foreground(a.colors.tertiaryText),
                  })
        .contentShape(Rectangle())
        .onTapGesture([self] { self.endTextEditing(); })
        .background(View(WindowReader{[shared](const std::shared_ptr<NativeWindow>& window) { shared->window = window; }}))
        .onAppear([self] { self.install(); })
        .onDisappear([self] { self.removeMonitor(); });
}

}  // namespace vexo::critique
