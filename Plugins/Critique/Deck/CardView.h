#pragma once

// One review card as a framed panel: the header (kind, thread, origin, age, waiting state), the
// title, the context, the body drawn by the card's shape with its options, the evidence chips, the
// last delivery error, and the footer with the answer buttons and the reply field. The view never
// changes the card: every answer goes through the card store. Only the reply draft lives outside
// it, in the shared drafts store under "reply:card:<id>", so a half-written reply outlives the
// view and the application. Its members are defined by concern: the frame, header and draft in
// CardView.cpp, the bodies in CardBodies.cpp, the options in CardOptions.cpp, the footer in
// CardFooter.cpp and the evidence in CardEvidence.cpp. Main thread.

#include "Card.h"

#include "Kit/Coding.h"

#include "UI/ButtonStyle.h"
#include "UI/Color.h"
#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::ui {
struct TextRun;
}

namespace vexo::critique {

class CardStore;

// The frame limit of views that take all the width offered.
inline constexpr double unbounded = std::numeric_limits<double>::infinity();

struct CardView {
    std::shared_ptr<CardStore> store;
    Card card;
    ui::State<bool> replying{false};
    ui::State<std::string> text{std::string()};
    ui::State<std::optional<Option>> freeText{std::nullopt};
    ui::State<bool> planOpen{false};
    ui::State<bool> previewOpen{false};
    ui::State<bool> contextOpen{false};

    static constexpr std::size_t contextFold = 180;
    static constexpr int planFoldLines = 10;
    static constexpr std::size_t previewFoldLines = 11;

    CardView(std::shared_ptr<CardStore> store, Card card);

    // The same card of the same store: its view state lives at its place, not in the value.
    friend bool operator==(const CardView& a, const CardView& b) { return a.store == b.store && a.card == b.card; }

    ui::View body() const;
    ui::View header() const;
    ui::Color kindColor() const;
    // "now", then whole minutes, hours or days and "m", "h" or "d".
    static std::string age(Date date, Date now);
    static std::string age(Date date);
    // The reply draft's key: "reply:card:" and the card id.
    std::string draftKey() const;
    void loadDraft() const;
    void keepDraft() const;

    // The typed bodies (CardBodies.cpp).
    ui::View bodyView() const;
    ui::View typedBody() const;
    ui::View mono(const std::string& text) const;
    ui::View shot(const Shot& shot) const;
    // Agent text formatted: a line of one to six "#" and a space becomes bold, then the inline
    // reader; line feeds and runs of spaces stay, block syntax stays literal.
    static std::vector<ui::TextRun> markdown(std::string_view text);
    static std::string headingPrepass(std::string_view text);

    // The options (CardOptions.cpp).
    ui::View options(bool images) const;
    ui::View optionRows(const std::vector<Option>& options) const;
    ui::View optionCards(const std::vector<Option>& options, bool images) const;
    ui::View sharedPreview(const std::string& preview, const std::optional<std::string>& title) const;
    ui::View recommendedTag() const;
    void choose(const Option& option) const;

    // The footer (CardFooter.cpp).
    ui::View footer() const;
    std::optional<ui::View> actions() const;
    void send() const;
    std::string placeholder() const;

    // The evidence (CardEvidence.cpp).
    ui::View evidence() const;
    ui::View chip(const std::string& icon, const std::string& title, const std::optional<std::string>& detail,
                  std::function<void()> action) const;

private:
    void setReplying(bool value) const;
    void setText(std::string value) const;
    void setFreeText(std::optional<Option> value) const;
    void closeReply() const;
};

// A list row of an option: the label on a background tinted while pressed (0.08) or hovered (0.04).
struct OptionRowBody {
    ui::View label;
    bool pressed = false;
    ui::Color tint;
    ui::State<bool> hovering{false};

    ui::View body() const;
};

struct OptionRowStyle {
    ui::Color tint;

    ui::View makeBody(const ui::ButtonStyleConfiguration& configuration) const;
};

}  // namespace vexo::critique
