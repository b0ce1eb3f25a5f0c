// The card view's frame, header, context, delivery error and reply draft.

#include "Deck/CardView.h"

#include "Store/CardStore.h"

#include "Base/Graphemes.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Drafts.h"
#include "Kit/MainThread.h"

#include "UI/OpenURL.h"
#include "UI/Shape.h"
#include "UI/StandardButtonStyles.h"
#include "UI/Views.h"

#include <chrono>
#include <limits>

namespace vexo::critique {

using namespace ui;

namespace {

// Lays out a card as a column of blocks and keeps an unsent reply so that it returns when the card
// is shown again. body() stacks the header, title, context, main content, evidence, delivery error
// and footer, reading thread and error details from the store. The reply is held in replying,
// freeText and text, which keepDraft() saves under a key made from the card's id and loadDraft()
// restores on appearing. Set replying before calling keepDraft(), since it clears the saved draft
// while replying is false.
std::string kindWord(Card::Kind kind) {
    switch (kind) {
        case Card::Kind::ask: return "ASK";
        case Card::Kind::proof: return "PROOF";
        case Card::Kind::note: return "OTHER";
    }
    return "";
}

// The separator depends on what has been written so far, not on the position, so an empty first
// part does not leave a separator at the front.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

CardView::CardView(std::shared_ptr<CardStore> store, Card card) : store(std::move(store)), card(std::move(card)) {}

// Whole units, rounded down: 59 seconds is "now", 60 is "1m", 7199 is "1h" and 90000 is "1d". A
// date later than now gives a negative count and so also reads "now".
std::string CardView::age(Date date, Date now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - date).count();
    if (seconds < 60) return "now";
    if (seconds < 3600) return std::to_string(seconds / 60) + "m";
    if (seconds < 86400) return std::to_string(seconds / 3600) + "h";
    return std::to_string(seconds / 86400) + "d";
}

// Takes the time from the main loop's clock at the moment of the call, so the text stays as it was
// until the header is built again.
std::string CardView::age(Date date) { return age(date, MainThread::loop().clock().wallNow()); }

Color CardView::kindColor() const {
    const Appearance& a = env()[vexoAppearance];
    switch (card.kind) {
        case Card::Kind::ask: return a.palette.yellow;
        case Card::Kind::proof: return a.colors.accent;
        case Card::Kind::note: return a.palette.blue;
    }
    return a.colors.accent;
}

View CardView::header() const {
    const Appearance& a = env()[vexoAppearance];
    const Color kind = kindColor();
    std::vector<std::string> origin{card.agent};
    if (card.evidence.lane) origin.push_back(*card.evidence.lane);
    origin.push_back(age(card.created));

    // Blocking comes first, so a blocking card says "Waiting" whatever its kind. The store is
    // asked about the thread just for cards that are neither blocking nor a proof.
    View state = card.blocking
                     ? HStack({.alignment = VAlign::center, .spacing = 5},
                              {Circle().fill(a.palette.yellow).frame({.width = 7, .height = 7}),
                               Text("Waiting").font(Font::system(11.5)).foreground(a.palette.yellow)})
                     : Text(card.kind == Card::Kind::proof     ? "Finished"
                            : store->threadWorking(card.thread) ? "Still working"
                                                                : "Idle")
                           .font(Font::system(11.5))
                           .foreground(a.colors.tertiaryText);
    return HStack({.alignment = VAlign::center, .spacing = 8},
                  {
                      Text(kindWord(card.kind))
                          .font(Font::system(10, FontWeight::semibold, Font::Design::monospaced))
                          .foreground(kind)
                          .padding(EdgeInsets{3, 6, 3, 6})
                          .background(RoundedRectangle(4).fill(kind.opacity(0.14))),
                      Text(store->threadTitle(card.thread).value_or("Thread"))
                          .font(Font::system(12, FontWeight::semibold))
                          .foreground(a.colors.text)
                          .lineLimit(1),
                      Text(joined(origin, " \u00B7 "))
                          .font(Font::system(11, FontWeight::regular, Font::Design::monospaced))
                          .foreground(a.colors.tertiaryText)
                          .lineLimit(1),
                      Spacer(8),
                      std::move(state),
                  });
}

View CardView::body() const {
    const Appearance& a = env()[vexoAppearance];
    const CardView self = *this;
    std::vector<View> blocks;
    blocks.push_back(header().padding(EdgeInsets{12, 14, 0, 14}));
    blocks.push_back(Text(card.title)
                         .font(Font::system(15, FontWeight::semibold))
                         .foreground(a.colors.text)
                         .textSelection(true)
                         .fixedSize(false, true)
                         .padding(EdgeInsets{8, 14, 0, 14}));
    if (card.context && !card.context->empty()) {
        // Counts graphemes rather than bytes, so accents and emoji do not fold a text early. Just
        // ask cards fold, and a context of exactly contextFold graphemes still shows whole.
        const bool long_ = card.kind == Card::Kind::ask && base::graphemeCount(*card.context) > contextFold;
        const bool open = contextOpen.get();
        std::vector<View> context{Text(*card.context)
                                      .font(Font::system(12.5))
                                      .foreground(a.colors.secondaryText)
                                      .lineLimit(long_ && !open ? std::optional<int>(2) : std::nullopt)
                                      .textSelection(true)
                                      .fixedSize(false, true)};
        // The button flips the value that was read while building, and shows for long contexts
        // alone; shorter ones have no line limit to lift.
        if (long_)
            context.push_back(Button([self, open] { self.contextOpen.set(!open); }, Text(open ? "Less" : "More"))
                                  .buttonStyle(linkButtonStyle())
                                  .font(Font::system(12)));
        blocks.push_back(VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(context))
                             .padding(EdgeInsets{3, 14, 0, 14}));
    } else {
        // An empty view takes the place of a missing context, and likewise for evidence and the
        // error below, so the later blocks keep their positions.
        blocks.push_back(View());
    }
    blocks.push_back(bodyView().padding(EdgeInsets{10, 14, 0, 14}));
    blocks.push_back(card.evidence.isEmpty() ? View() : evidence().padding(EdgeInsets{10, 14, 0, 14}));
    const auto& errors = store->errors().get();
    // Errors are looked up by card id, so a failed delivery shows on the card it belongs to, just
    // above the footer.
    if (auto error = errors.find(card.id); error != errors.end())
        blocks.push_back(Text(error->second)
                             .font(Font::system(12))
                             .foreground(a.colors.error)
                             .fixedSize(false, true)
                             .padding(EdgeInsets{8, 14, 0, 14}));
    else
        blocks.push_back(View());
    blocks.push_back(Rectangle().fill(a.colors.separator).frame({.height = 1, .maxWidth = unbounded}).padding(
        EdgeInsets{12, 0, 0, 0}));
    blocks.push_back(footer().padding(EdgeInsets{10, 14, 10, 14}));

    // Links in agents' text open only through the store, which takes web addresses alone.
    const std::shared_ptr<CardStore> target = store;
    return handlesOpenURL(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(blocks)),
                          [target](const std::string& url) { target->openURL(url); })
        .frame({.maxWidth = unbounded, .alignment = Alignment::leading()})
        .background(RoundedRectangle(a.radii.card).fill(a.colors.surface))
        .overlay(RoundedRectangle(a.radii.card).strokeBorder(a.colors.separator, 1))
        .onAppear([self] { self.loadDraft(); });
}

// Loading, saving and clearing go through this key, so they must agree on it; a draft follows the
// card's id and not its thread.
std::string CardView::draftKey() const { return Drafts::reply("card:" + card.id); }

// Does nothing without a saved mode, which is how a card with no draft keeps its reply field
// closed. The values are set directly because setText() would call keepDraft() while replying is
// still false and clear the stored draft.
void CardView::loadDraft() const {
    const Draft draft = (*Drafts::shared())[draftKey()];
    if (!draft.mode) return;
    text.set(draft.text);
    replying.set(true);
    std::optional<Option> chosen;
    // Rebuilds the "option:" string that keepDraft() writes and compares it whole, so the two
    // formats must change together. If no option has that number any more, the text is kept as a
    // plain reply.
    if (*draft.mode != "reply")
        for (const Option& option : card.body.options)
            if ("option:" + std::to_string(option.number) == *draft.mode) {
                chosen = option;
                break;
            }
    freeText.set(chosen);
    // Saves again so the stored mode matches what was restored, for instance "reply" when the
    // option was not found.
    keepDraft();
}

// Writes the reply as it stands, or removes the stored one when no reply is open. With option 3
// chosen the mode is "option:3", otherwise "reply".
void CardView::keepDraft() const {
    if (!replying.get()) {
        Drafts::shared()->clear(draftKey());
        return;
    }
    const std::optional<Option>& option = freeText.get();
    Drafts::shared()->set(Draft{.text = text.get(),
                                .attachments = {},
                                .selection = std::nullopt,
                                .mode = option ? "option:" + std::to_string(option->number) : std::string("reply")},
                          draftKey());
}

// An unchanged value returns early and leaves the draft store alone. Setting false clears the
// saved draft through keepDraft() but leaves the text and the chosen option in place; closeReply()
// resets those as well.
void CardView::setReplying(bool value) const {
    if (replying.get() == value) return;
    replying.set(value);
    keepDraft();
}

// The comparison has to come before the move, which leaves value unspecified.
void CardView::setText(std::string value) const {
    if (text.get() == value) return;
    text.set(std::move(value));
    keepDraft();
}

void CardView::setFreeText(std::optional<Option> value) const {
    if (freeText.get() == value) return;
    freeText.set(std::move(value));
    keepDraft();
}

// Resets the three values directly and clears the draft once, where the setters would call
// keepDraft() for each change.
void CardView::closeReply() const {
    replying.set(false);
    freeText.set(std::nullopt);
    text.set(std::string());
    Drafts::shared()->clear(draftKey());
}

}  // namespace vexo::critique
