// The review card's records and their stored JSON form.

#include "Card.h"

#include <array>

namespace vexo::critique {

namespace {

// Takes the position of the matching text as the enum value, so a table must list its texts in the
// order the enumerators are declared and those must count up from 0. With statusTexts, "stale"
// matches at index 2 and becomes Status::stale.
template <class E, std::size_t N>
std::optional<E> cardEnumFromText(const std::array<std::string_view, N>& texts, std::string_view text) {
    // The comparison is exact and case-sensitive: "ask" is found in kindTexts, "Ask" is not.
    for (std::size_t i = 0; i < N; ++i)
        if (texts[i] == text) return static_cast<E>(i);
    // Unknown text, the empty string included, gives no value instead of a default enumerator, so
    // a caller can tell a misspelt word from a real one.
    return std::nullopt;
}

// Read in both directions, by toString through the index and by fromString through the search.
// When an enumerator is added or moved, its text must move with it, or both directions shift
// together and text written earlier reads back as another value.
constexpr std::array<std::string_view, 3> layoutTexts{"list", "cards", "images"};
constexpr std::array<std::string_view, 3> kindTexts{"ask", "proof", "note"};
// The size is written out, so too many texts fail to compile, but too few still compile and leave
// empty texts at the end. The word "note" is also in kindTexts, at index 2 against 8 here; the
// separate tables keep the two meanings apart.
constexpr std::array<std::string_view, 9> shapeTexts{"choice", "compare", "permission", "plan", "states",
                                                     "beforeafter", "recording", "findings", "note"};
constexpr std::array<std::string_view, 4> statusTexts{"open", "answered", "stale", "superseded"};
constexpr std::array<std::string_view, 2> sourceTexts{"tool", "screen"};

}  // namespace

// The index is not range-checked, so the value must be a declared enumerator, not an arbitrary
// integer cast to the type. The view points at a string literal and stays valid for the whole run.
std::string_view toString(AskLayout value) { return layoutTexts[static_cast<std::size_t>(value)]; }
std::string_view toString(Card::Kind value) { return kindTexts[static_cast<std::size_t>(value)]; }
std::string_view toString(Card::Shape value) { return shapeTexts[static_cast<std::size_t>(value)]; }
std::string_view toString(Card::Status value) { return statusTexts[static_cast<std::size_t>(value)]; }
std::string_view toString(Card::Source value) { return sourceTexts[static_cast<std::size_t>(value)]; }

// The enums share one pair of raw-text helpers, so a change in how an enum is stored belongs in
// the helper or the text tables, not in a single overload.
base::Json toJSON(AskLayout value) { return rawTextToJSON(value); }
base::Json toJSON(Card::Kind value) { return rawTextToJSON(value); }
base::Json toJSON(Card::Shape value) { return rawTextToJSON(value); }
base::Json toJSON(Card::Status value) { return rawTextToJSON(value); }
base::Json toJSON(Card::Source value) { return rawTextToJSON(value); }
void fromJSON(const base::Json& json, AskLayout& out) { rawTextFromJSON(json, out); }
void fromJSON(const base::Json& json, Card::Kind& out) { rawTextFromJSON(json, out); }
void fromJSON(const base::Json& json, Card::Shape& out) { rawTextFromJSON(json, out); }
void fromJSON(const base::Json& json, Card::Status& out) { rawTextFromJSON(json, out); }
void fromJSON(const base::Json& json, Card::Source& out) { rawTextFromJSON(json, out); }

// Counting starts at 1 because n breaks make n + 1 pieces: "" gives 1, "a\nb" gives 2, and "a\n"
// also gives 2, for the empty piece after the break.
std::size_t Card::lines(std::string_view text) {
    // A carriage return and line feed pair is one character that is no line feed.
    std::size_t count = 1;
    // The test for i == 0 comes first so that text[i - 1] is not read before the start. "a\r\nb"
    // stays at 1, while in "\r\n\n" the second line feed follows a line feed, not a carriage
    // return, and brings the count to 2.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++count;
    return count;
}

bool Evidence::isEmpty() const {
    // Tests whether a value is present, not what it holds: a lane set to an empty string, a
    // recording without chapters or a single failed check each make the evidence non-empty.
    return !lane && !tryInstance && !tryURL && !recording && !changes && checks.empty();
}

// Members that are std::optional go through optionalField and the others through field. The
// decoder below must use the same key and the matching kind of call for each, so a new member
// needs a line in both functions.
base::Json toJSON(const Option& value) {
    return JSONObjectWriter()
        .field("number", value.number)
        .field("label", value.label)
        .optionalField("detail", value.detail)
        .optionalField("preview", value.preview)
        .optionalField("image", value.image)
        .field("recommended", value.recommended)
        .field("freeText", value.freeText)
        .finish();
}

// Assigns each member of the option, so a completed decode leaves nothing of what out held before.
void fromJSON(const base::Json& json, Option& out) {
    out.number = decodeField<std::int64_t>(json, "number");
    out.label = decodeField<std::string>(json, "label");
    out.detail = decodeOptionalField<std::string>(json, "detail");
    out.preview = decodeOptionalField<std::string>(json, "preview");
    out.image = decodeOptionalField<std::string>(json, "image");
    out.recommended = decodeField<bool>(json, "recommended");
    out.freeText = decodeField<bool>(json, "freeText");
}

base::Json toJSON(const Shot& value) {
    return JSONObjectWriter().field("label", value.label).field("path", value.path).finish();
}

void fromJSON(const base::Json& json, Shot& out) {
    out.label = decodeField<std::string>(json, "label");
    out.path = decodeField<std::string>(json, "path");
}

base::Json toJSON(const Finding& value) {
    return JSONObjectWriter().field("label", value.label).field("text", value.text).finish();
}

void fromJSON(const base::Json& json, Finding& out) {
    out.label = decodeField<std::string>(json, "label");
    out.text = decodeField<std::string>(json, "text");
}

// One encoder serves the different card shapes: it never looks at the shape and writes whatever
// the body holds. The lists and flags go through field even when empty or false, because the
// decoder reads them with decodeField.
base::Json toJSON(const Body& value) {
    return JSONObjectWriter()
        .optionalField("question", value.question)
        .field("options", value.options)
        .field("allowsOther", value.allowsOther)
        .optionalField("selected", value.selected)
        .optionalField("command", value.command)
        .field("detail", value.detail)
        .optionalField("plan", value.plan)
        .field("shots", value.shots)
        .field("findings", value.findings)
        .optionalField("text", value.text)
        .field("textIsTerminal", value.textIsTerminal)
        .optionalField("url", value.url)
        .optionalField("preview", value.preview)
        .optionalField("layout", value.layout)
        .finish();
}

void fromJSON(const base::Json& json, Body& out) {
    out.question = decodeOptionalField<std::string>(json, "question");
    // Each element is decoded as a whole Option, so the rules of that decoder apply to each entry
    // of the list.
    out.options = decodeField<std::vector<Option>>(json, "options");
    out.allowsOther = decodeField<bool>(json, "allowsOther");
    out.selected = decodeOptionalField<std::int64_t>(json, "selected");
    out.command = decodeOptionalField<std::string>(json, "command");
    out.detail = decodeField<std::vector<std::string>>(json, "detail");
    out.plan = decodeOptionalField<std::string>(json, "plan");
    out.shots = decodeField<std::vector<Shot>>(json, "shots");
    out.findings = decodeField<std::vector<Finding>>(json, "findings");
    out.text = decodeOptionalField<std::string>(json, "text");
    out.textIsTerminal = decodeField<bool>(json, "textIsTerminal");
    out.url = decodeOptionalField<std::string>(json, "url");
    out.preview = decodeOptionalField<std::string>(json, "preview");
    // Kept optional so that a body without a layout stays distinct from one that chose
    // AskLayout::list, the enumerator with value 0.
    out.layout = decodeOptionalField<AskLayout>(json, "layout");
}

base::Json toJSON(const RecordingChapter& value) {
    return JSONObjectWriter().field("at", value.at).field("label", value.label).finish();
}

void fromJSON(const base::Json& json, RecordingChapter& out) {
    out.at = decodeField<double>(json, "at");
    out.label = decodeField<std::string>(json, "label");
}

// The chapters are nested records in the order of the vector; nothing here sorts them by their at
// value.
base::Json toJSON(const Recording& value) {
    return JSONObjectWriter().field("path", value.path).field("chapters", value.chapters).finish();
}

void fromJSON(const base::Json& json, Recording& out) {
    out.path = decodeField<std::string>(json, "path");
    out.chapters = decodeField<std::vector<RecordingChapter>>(json, "chapters");
}

// The result is stored as the plain flag ok, with the optional detail beside it, so a failed check
// may come without any explanation.
base::Json toJSON(const Check& value) {
    return JSONObjectWriter()
        .field("name", value.name)
        .field("ok", value.ok)
        .optionalField("detail", value.detail)
        .finish();
}

void fromJSON(const base::Json& json, Check& out) {
    out.name = decodeField<std::string>(json, "name");
    out.ok = decodeField<bool>(json, "ok");
    out.detail = decodeOptionalField<std::string>(json, "detail");
}

// An empty Evidence still writes its checks list, so isEmpty gives the same answer after a round
// trip.
base::Json toJSON(const Evidence& value) {
    return JSONObjectWriter()
        .optionalField("lane", value.lane)
        .optionalField("tryInstance", value.tryInstance)
        .optionalField("tryURL", value.tryURL)
        .optionalField("recording", value.recording)
        .field("checks", value.checks)
        .optionalField("changes", value.changes)
        .finish();
}

void fromJSON(const base::Json& json, Evidence& out) {
    out.lane = decodeOptionalField<std::string>(json, "lane");
    out.tryInstance = decodeOptionalField<std::string>(json, "tryInstance");
    out.tryURL = decodeOptionalField<std::string>(json, "tryURL");
    out.recording = decodeOptionalField<Recording>(json, "recording");
    out.checks = decodeField<std::vector<Check>>(json, "checks");
    out.changes = decodeOptionalField<std::string>(json, "changes");
}

// The body and the evidence become nested objects through their own encoders. Fields added to
// those structs are handled there and need no change here.
base::Json toJSON(const Card& value) {
    return JSONObjectWriter()
        .field("id", value.id)
        .field("thread", value.thread)
        .field("agent", value.agent)
        .optionalField("folder", value.folder)
        .optionalField("project", value.project)
        .field("kind", value.kind)
        .field("shape", value.shape)
        .field("source", value.source)
        .field("title", value.title)
        .optionalField("context", value.context)
        .field("body", value.body)
        .field("evidence", value.evidence)
        .field("blocking", value.blocking)
        .field("status", value.status)
        .field("created", value.created)
        .optionalField("answeredAt", value.answeredAt)
        .optionalField("answer", value.answer)
        .optionalField("signature", value.signature)
        .finish();
}

// Members are assigned one after another straight into out, so an exception from a later decode
// would leave the earlier ones already replaced. Decode into a fresh Card when the old value must
// survive.
void fromJSON(const base::Json& json, Card& out) {
    out.id = decodeField<std::string>(json, "id");
    out.thread = decodeField<std::string>(json, "thread");
    out.agent = decodeField<std::string>(json, "agent");
    out.folder = decodeOptionalField<std::string>(json, "folder");
    out.project = decodeOptionalField<std::string>(json, "project");
    // The enum fields are decoded one by one, and their combination is not compared: kind says
    // whether the card asks anything, while shape picks how its body is drawn.
    out.kind = decodeField<Card::Kind>(json, "kind");
    out.shape = decodeField<Card::Shape>(json, "shape");
    out.source = decodeField<Card::Source>(json, "source");
    out.title = decodeField<std::string>(json, "title");
    out.context = decodeOptionalField<std::string>(json, "context");
    out.body = decodeField<Body>(json, "body");
    out.evidence = decodeField<Evidence>(json, "evidence");
    out.blocking = decodeField<bool>(json, "blocking");
    out.status = decodeField<Card::Status>(json, "status");
    out.created = decodeField<Date>(json, "created");
    // Read independently of status; nothing here ties an answered status to a date or an answer
    // being present.
    out.answeredAt = decodeOptionalField<Date>(json, "answeredAt");
    out.answer = decodeOptionalField<std::string>(json, "answer");
    out.signature = decodeOptionalField<std::string>(json, "signature");
}

}  // namespace vexo::critique

namespace vexo {

// An explicit specialization must stand in a namespace enclosing its primary template, hence the
// step out of critique. The tables and the search sit in an unnamed namespace but are still
// reachable as critique:: names within this source file.
template <>
std::optional<critique::AskLayout> fromString<critique::AskLayout>(std::string_view text) {
    return critique::cardEnumFromText<critique::AskLayout>(critique::layoutTexts, text);
}
template <>
std::optional<critique::Card::Kind> fromString<critique::Card::Kind>(std::string_view text) {
    return critique::cardEnumFromText<critique::Card::Kind>(critique::kindTexts, text);
}
// The longest table: "beforeafter" matches at index 5 and gives Shape::beforeafter, written as one
// word without a space or hyphen.
template <>
std::optional<critique::Card::Shape> fromString<critique::Card::Shape>(std::string_view text) {
    return critique::cardEnumFromText<critique::Card::Shape>(critique::shapeTexts, text);
}
template <>
std::optional<critique::Card::Status> fromString<critique::Card::Status>(std::string_view text) {
    return critique::cardEnumFromText<critique::Card::Status>(critique::statusTexts, text);
}
// The inverse of toString for this enum: "screen" is found at index 1 and gives Source::screen,
// whose toString returns "screen" again.
template <>
std::optional<critique::Card::Source> fromString<critique::Card::Source>(std::string_view text) {
    return critique::cardEnumFromText<critique::Card::Source>(critique::sourceTexts, text);
}

}  // namespace vexo
