/*
 * Holds a review card as a tree of plain structs: a Card owns one Body, which says what to show,
 * and one Evidence, which backs it up, and both own their lists by value. Copying a card therefore
 * copies everything below it, and the defaulted comparisons go through the whole tree. The enums
 * travel as text through toString and fromString, and the structs through paired toJSON and
 * fromJSON overloads. The shape decides which members of the body are drawn, so the members of
 * Body are not all meaningful at once.
 */
#pragma once

// The review card: an ask, a proof or a note an agent puts before the user, with its body, options
// and evidence, and the JSON form in which the card store keeps it. Plain values, any thread.

#include "Kit/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::critique {

// The order is tied to a text table in the source file that is indexed by the enumerator's value;
// change both together.
enum class AskLayout { list, cards, images };

// One answer the user can pick. The texts beyond the label are optional, and both flags are off
// unless set.
struct Option {
    std::int64_t number = 0;
    std::string label;
    std::optional<std::string> detail;
    std::optional<std::string> preview;
    std::optional<std::string> image;
    bool recommended = false;
    bool freeText = false;

    // The number doubles as the identity, so numbers should be unique within one body's options.
    std::int64_t id() const { return number; }
    friend bool operator==(const Option&, const Option&) = default;
};

struct Shot {
    std::string label;
    std::string path;

    // The card's body uses this as the view identity of a screenshot. It changes when the label or
    // the path changes, and two shots equal in both share it.
    std::string id() const { return label + path; }
    friend bool operator==(const Shot&, const Shot&) = default;
};

struct Finding {
    std::string label;
    std::string text;

    std::string id() const { return label + text; }
    friend bool operator==(const Finding&, const Finding&) = default;
};

// A union of what the shapes need, without a tag of its own; Card::shape plays that part. The
// permission shape draws command, plan draws plan, findings draws findings, note draws text and
// url, and the picture shapes draw shots.
struct Body {
    std::optional<std::string> question;
    std::vector<Option> options;
    bool allowsOther = false;
    std::optional<std::int64_t> selected;
    std::optional<std::string> command;
    std::vector<std::string> detail;
    std::optional<std::string> plan;
    std::vector<Shot> shots;
    std::vector<Finding> findings;
    std::optional<std::string> text;
    // Selects how text is drawn in a note: the monospaced block when true, the markdown formatter
    // when false.
    bool textIsTerminal = false;
    // Offered as a link in a note only when it passes the web address test there; otherwise the
    // body shows no link for it.
    std::optional<std::string> url;
    std::optional<std::string> preview;
    std::optional<AskLayout> layout;

    // Memberwise, and the lists compare in order: the same options in another sequence make a
    // different body.
    friend bool operator==(const Body&, const Body&) = default;
};

// Declared outside Recording so that it has its own JSON overloads; Recording names it Chapter
// through an alias.
struct RecordingChapter {
    double at = 0;
    std::string label;

    friend bool operator==(const RecordingChapter&, const RecordingChapter&) = default;
};

struct Recording {
    using Chapter = RecordingChapter;
    std::string path;
    std::vector<Chapter> chapters;

    friend bool operator==(const Recording&, const Recording&) = default;
};

struct Check {
    std::string name;
    bool ok = false;
    std::optional<std::string> detail;

    // Returns a reference into this object, so it must not be kept beyond the Check or across a
    // change of name.
    const std::string& id() const { return name; }
    friend bool operator==(const Check&, const Check&) = default;
};

// Each part may be missing on its own.
struct Evidence {
    std::optional<std::string> lane;
    std::optional<std::string> tryInstance;
    std::optional<std::string> tryURL;
    std::optional<Recording> recording;
    std::vector<Check> checks;
    std::optional<std::string> changes;

    // No lane, instance, address, recording or changes, and no checks.
    bool isEmpty() const;
    friend bool operator==(const Evidence&, const Evidence&) = default;
};

// A default-constructed card is an open, non-blocking ask with the choice shape; the maker has to
// fill in at least the id, thread, agent and title.
struct Card {
    enum class Kind { ask, proof, note };
    // A new enumerator needs a text at the same position in the table behind toString, plus a case
    // in the switch that draws the body.
    enum class Shape { choice, compare, permission, plan, states, beforeafter, recording, findings, note };
    enum class Status { open, answered, stale, superseded };
    enum class Source { tool, screen };

    // The most lines of an option's own preview.
    static constexpr std::size_t optionPreviewLines = 8;

    std::string id;
    std::string thread;
    std::string agent;
    std::optional<std::string> folder;
    std::optional<std::string> project;
    Kind kind = Kind::ask;
    Shape shape = Shape::choice;
    Source source = Source::tool;
    std::string title;
    std::optional<std::string> context;
    Body body;
    Evidence evidence;
    bool blocking = false;
    Status status = Status::open;
    Date created;
    std::optional<Date> answeredAt;
    std::optional<std::string> answer;
    std::optional<std::string> signature;

    // Only the open status counts. Stale and superseded cards are closed just as answered ones
    // are, though nobody need have answered them.
    bool isOpen() const { return status == Status::open; }
    // The pieces the text falls into when cut at every line feed, empty ones included.
    static std::size_t lines(std::string_view text);

    // Includes status, dates and answer, so two versions of the same card with one id compare
    // unequal once any of these differs.
    friend bool operator==(const Card&, const Card&) = default;
};

std::string_view toString(AskLayout value);
std::string_view toString(Card::Kind value);
std::string_view toString(Card::Shape value);
std::string_view toString(Card::Status value);
std::string_view toString(Card::Source value);

base::Json toJSON(AskLayout value);
base::Json toJSON(Card::Kind value);
base::Json toJSON(Card::Shape value);
base::Json toJSON(Card::Status value);
base::Json toJSON(Card::Source value);
void fromJSON(const base::Json& json, AskLayout& out);
void fromJSON(const base::Json& json, Card::Kind& out);
void fromJSON(const base::Json& json, Card::Shape& out);
void fromJSON(const base::Json& json, Card::Status& out);
void fromJSON(const base::Json& json, Card::Source& out);

base::Json toJSON(const Option& value);
base::Json toJSON(const Shot& value);
base::Json toJSON(const Finding& value);
base::Json toJSON(const Body& value);
base::Json toJSON(const RecordingChapter& value);
base::Json toJSON(const Recording& value);
base::Json toJSON(const Check& value);
base::Json toJSON(const Evidence& value);
base::Json toJSON(const Card& value);
void fromJSON(const base::Json& json, Option& out);
void fromJSON(const base::Json& json, Shot& out);
void fromJSON(const base::Json& json, Finding& out);
void fromJSON(const base::Json& json, Body& out);
void fromJSON(const base::Json& json, RecordingChapter& out);
void fromJSON(const base::Json& json, Recording& out);
void fromJSON(const base::Json& json, Check& out);
void fromJSON(const base::Json& json, Evidence& out);
void fromJSON(const base::Json& json, Card& out);

}  // namespace vexo::critique

namespace vexo {
// Declared in the header so that each file using fromString sees the specialization before it
// would instantiate the primary template; the language requires that order.
template <>
std::optional<critique::AskLayout> fromString<critique::AskLayout>(std::string_view text);
template <>
std::optional<critique::Card::Kind> fromString<critique::Card::Kind>(std::string_view text);
template <>
std::optional<critique::Card::Shape> fromString<critique::Card::Shape>(std::string_view text);
template <>
std::optional<critique::Card::Status> fromString<critique::Card::Status>(std::string_view text);
template <>
std::optional<critique::Card::Source> fromString<critique::Card::Source>(std::string_view text);
}  // namespace vexo
