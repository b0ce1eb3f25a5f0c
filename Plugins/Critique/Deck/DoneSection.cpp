// The done section: finished proofs as rows with thumbnails, one opened in place.

#include "Deck/DoneSection.h"

#include "Deck/CardView.h"
#include "Deck/Pictures.h"

#include "Store/CardStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "UI/Image.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <chrono>
#include <limits>

namespace vexo::critique {

using namespace ui;

namespace {

// A closed row, drawn again only when its card changes.
struct DoneRowView {
    std::shared_ptr<CardStore> store;
    std::string project;
    Card card;
    Binding<std::optional<std::string>> expanded;

    // The temporary section only lends its row-building code. Its own `expanded` starts empty and
    // is never consulted, since the binding passed in is the one the row's button sets.
    View body() const { return DoneSection(store, project).row(card, expanded); }

    // The binding is left out because the drawn row doesn't depend on it: the row only writes the
    // id through it and never reads it.
    friend bool operator==(const DoneRowView& a, const DoneRowView& b) {
        return a.store == b.store && a.project == b.project && a.card == b.card;
    }
};

}  // namespace

DoneSection::DoneSection(std::shared_ptr<CardStore> store, std::string project)
    : store(std::move(store)), project(std::move(project)) {}

// Reuses the card's short age and adds the suffix: "5m" becomes "5m ago", while "now" stays bare,
// as "now ago" would not read.
std::string DoneSection::age(Date date, Date now) {
    const std::string short_ = CardView::age(date, now);
    return short_ == "now" ? short_ : short_ + " ago";
}

// Joins two or three parts with middle dots, as in "Title · lane · 5m ago". A thread the store has
// no title for shows as "Thread", and a card without a lane skips that part with its dot.
std::string DoneSection::meta(const Card& card) const {
    std::string text = store->threadTitle(card.thread).value_or("Thread");
    if (card.evidence.lane) text += " \u00B7 " + *card.evidence.lane;
    return text + " \u00B7 " + age(card.created, MainThread::loop().clock().wallNow());
}

// Tries the shots in order and settles on one of three results: a picture, a grey placeholder, or
// a check mark. All are framed 48 by 30, so the title beside them doesn't shift when a picture
// lands.
View DoneSection::thumbnail(const Card& card) const {
    const Appearance& a = env()[vexoAppearance];
    for (const Shot& shot : card.body.shots) {
        // Asking may start a read, so the loop goes on to a later shot only once the earlier ones
        // are known not to load. With a broken first shot, the second is requested only after the
        // first has failed.
        const Pictures::Loaded loaded = Pictures::load(shot.path, Pictures::thumbnail);
        if (loaded.picture)
            return Image(loaded.picture, ContentMode::fill)
                .frame({.width = 48, .height = 30})
                .clipShape(RoundedRectangle(4))
                .overlay(RoundedRectangle(4).strokeBorder(a.colors.separator, 1));
        // The first shot that loads is the thumbnail: whether this one does is not known yet.
        if (loaded.reading) return RoundedRectangle(4).fill(a.colors.separator).frame({.width = 48, .height = 30});
    }
    // Reached when the card has no shots or when none of them loaded.
    return Symbol("checkmark.circle").font(Font::system(15)).foreground(a.colors.accent).frame({.width = 48, .height = 30});
}

View DoneSection::row(const Card& card) const { return row(card, expanded.binding()); }

// The opening button and "Done" are siblings, so clearing a proof doesn't also open it. Their
// actions run after this call has returned, so they capture copies of the id, the card and the
// store pointer rather than the `card` reference.
View DoneSection::row(const Card& card, Binding<std::optional<std::string>> open) const {
    const Appearance& a = env()[vexoAppearance];
    const std::shared_ptr<CardStore> target = store;
    return HStack({.alignment = VAlign::center, .spacing = 10},
                  {
                      Button([open, id = card.id] { open.set(id); },
                             HStack({.alignment = VAlign::center, .spacing = 10},
                                    {
                                        thumbnail(card),
                                        VStack({.alignment = HAlign::leading, .spacing = 2},
                                               {Text(card.title)
                                                    .font(Font::system(12.5, FontWeight::medium))
                                                    .foreground(a.colors.text)
                                                    .lineLimit(1),
                                                Text(meta(card)).font(Font::system(11)).foreground(a.colors.tertiaryText).lineLimit(1)}),
                                        Spacer(8),
                                    })
                                 .contentShape(Rectangle()))
                          .buttonStyle(ButtonStyle::plain())
                          .help("Show the proof"),
                      Button("Done", [target, card] { target->markDone(card); }).help("Clear it; the thread isn't told"),
                  })
        .padding(EdgeInsets{8, 12, 8, 12});
}

// Reads the finished cards afresh on each evaluation and draws them in the store's order.
// `expanded` holds a single id, so opening one row closes the one open before.
View DoneSection::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The Close action outlives this call, so it captures a copy of the section. The copy still
    // reaches the same `expanded`, as view state lives at the view's place and not in the value.
    const DoneSection self = *this;
    const std::shared_ptr<CardStore> target = store;
    const std::vector<Card> cards = store->finished(project);
    // An id whose card is no longer among the finished ones matches nothing below, and every row
    // is then drawn closed.
    const std::optional<std::string> open = expanded.get();

    std::vector<View> rows;
    for (const Card& card : cards) {
        std::vector<View> entry;
        // The line belongs to the entry below it and is skipped for the first, so three cards get
        // two lines and none at the outer edges.
        if (!rows.empty()) entry.push_back(Rectangle().fill(a.colors.separator).frame({.height = 1, .maxWidth = unbounded}));
        if (open == card.id)
            entry.push_back(VStack({.alignment = HAlign::trailing, .spacing = 4},
                                   {Equatable(CardView(store, card)),
                                    Button("Close", [self] { self.expanded.set(std::nullopt); })
                                        .buttonStyle(ButtonStyle::borderless())
                                        .font(Font::system(11.5))})
                                .padding(8));
        else
            entry.push_back(Equatable(DoneRowView{store, project, card, expanded.binding()}));
        // Identity follows the card and not its position: when a row above is cleared, the rows
        // below keep their own view state.
        rows.push_back(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(entry)).id(card.id));
    }
    // The count covers every finished card, the opened one included. The button that clears them
    // all appears from two cards on, since a single closed row has its own "Done".
    const std::string count = std::to_string(cards.size()) + " finished since you looked";
    return VStack({.alignment = HAlign::leading, .spacing = 8},
                  {
                      HStack({Text(count).font(Font::system(11.5)).foreground(a.colors.tertiaryText), Spacer(8),
                              cards.size() >= 2 ? Button("Mark All Done", [target, project = project] { target->markAllDone(project); })
                                                      .buttonStyle(ButtonStyle::borderless())
                                                      .font(Font::system(11.5))
                                                : View()}),
                      VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows))
                          .background(RoundedRectangle(a.radii.card).fill(a.colors.surface))
                          .overlay(RoundedRectangle(a.radii.card).strokeBorder(a.colors.separator, 1)),
                  });
}

}  // namespace vexo::critique
