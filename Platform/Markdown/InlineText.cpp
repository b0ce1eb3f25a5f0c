// The inline reader: one forward scan into text, code, delimiter and bracket nodes, CommonMark's
// delimiter matching with bounded look-back, then one pass that turns the matches into runs.
//
// Matches never wrap nodes while they are found; each one marks its opening and closing node, and
// the last pass keeps one style stack, so every node is touched a fixed number of times.

#include "Markdown/InlineText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_map>

namespace vexo::markdown {

namespace {

// The four ranges take in the 32 ASCII punctuation characters without asking the locale. Bytes of
// a multi-byte UTF-8 character fall outside them, whether char is signed or not.
bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Outside the text (before its start, after its end) counts as white space.
bool isFlankSpace(UChar32 c) {
    // The space separator category covers the plain space and also Unicode ones such as the
    // no-break space; the control characters have other categories, so they are listed by hand.
    return c < 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isFlankPunctuation(UChar32 c) {
    if (c < 0) return false;
    // ASCII symbols such as '$' and '+' count as punctuation here, while the categories below
    // leave out symbols beyond ASCII: '$' passes and '€' does not.
    if (c < 0x80) return isAsciiPunctuation(static_cast<char>(c));
    switch (u_charType(c)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

// Decodes the whole character that ends just before `at`, since a lone UTF-8 byte would tell the
// flanking tests nothing. -1 is kept for "no character".
UChar32 scalarBefore(std::string_view text, std::size_t at) {
    if (at == 0) return -1;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto offset = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_PREV(s, 0, offset, c);
    // A malformed sequence also decodes to a negative value. Turning it into U+FFFD keeps it from
    // passing for the edge of the text, which would count as white space.
    return c < 0 ? 0xFFFD : c;
}

UChar32 scalarAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return -1;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto offset = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(s, offset, static_cast<int32_t>(text.size()), c);
    return c < 0 ? 0xFFFD : c;
}

bool isWebLink(std::string_view url) {
    auto startsWithFolded = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return startsWithFolded("http://") || startsWithFolded("https://");
}

// A piece of the output in text order. What shows is `text` without its first `front` and last
// `back` characters, so `front + back` must not exceed its length. For "***a**" the opening node
// has back = 2 and still shows one '*'.
struct InlineNode {
    std::string text;
    bool code = false;
    std::size_t front = 0;   // characters of `text` taken by the matches it closes
    std::size_t back = 0;    // characters taken by the matches it opens
    // Indices into the reader's matches. render() walks `closes` forwards and `opens` backwards,
    // so outer styles start first and end last.
    std::vector<int> closes;  // innermost first
    std::vector<int> opens;   // innermost first
};

// A matched pair, whose opening and closing nodes refer to it by index. Both source texts are kept
// because render() learns only at the end whether the pair is nested too deep and must be shown as
// typed.
struct InlineMatch {
    enum class Kind { emphasis, strong, link } kind;
    std::string openText;
    std::string closeText;
    std::optional<std::string> link;
    bool literal = false;  // nested too deep: shown as its source characters
};

// A run of '*' or '_' that may still open or close emphasis. `previous` and `next` are indices
// that link the live runs; an unlinked entry stays in the vector, so indices remain valid.
struct Delimiter {
    int node;
    char mark;
    std::size_t length;
    // The full run length. `length` shrinks as marks are used, but the multiple-of-three rule
    // needs the length the run had in the source.
    std::size_t original;
    bool canOpen;
    bool canClose;
    int previous = -1;
    int next = -1;
};

struct Bracket {
    int node;
    int bottom;  // the last delimiter before the bracket; -1 for none
};

struct LinkTail {
    std::string destination;
    std::size_t end;  // just after the closing parenthesis
};

// CommonMark's own bound on parentheses in a bare destination; it also keeps failed tries short.
constexpr int maxDestinationParentheses = 32;

// Skips spaces and tabs and at most one line feed; whether anything was skipped.
bool skipLinkSpace(std::string_view text, std::size_t& at) {
    // A second line feed stops the skipping, so a link tail cannot reach across a blank line.
    const std::size_t from = at;
    bool feed = false;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t') {
            ++at;
        } else if (c == '\n' && !feed) {
            feed = true;
            ++at;
        } else {
            break;
        }
    }
    return at > from;
}

// The "(destination "title")" after a closing bracket at `at`, or none.
std::optional<LinkTail> readLinkTail(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '(') return std::nullopt;
    std::size_t q = at + 1;
    skipLinkSpace(text, q);
    std::string destination;
    if (q < text.size() && text[q] == '<') {
        // The angle form may hold spaces and unbalanced parentheses, but no line feed and no
        // unescaped '<'.
        ++q;
        for (;;) {
            if (q >= text.size() || text[q] == '\n' || text[q] == '<') return std::nullopt;
            if (text[q] == '>') {
                ++q;
                break;
            }
            // Steps over the backslash so that the next line takes the escaped character as it is;
            // an escaped '>' therefore does not end the destination.
            if (text[q] == '\\' && q + 1 < text.size() && isAsciiPunctuation(text[q + 1])) ++q;
            destination += text[q++];
        }
    } else if (q < text.size() && text[q] != ')') {
        const std::size_t start = q;
        int depth = 0;
        while (q < text.size()) {
            const auto c = static_cast<unsigned char>(text[q]);
            if (c <= 0x20 || c == 0x7f) break;
            if (c == '\\' && q + 1 < text.size() && isAsciiPunctuation(text[q + 1])) {
                destination += text[q + 1];
                q += 2;
                continue;
            }
            // Parentheses in a bare destination must balance. In "(a(b))" the inner pair takes
            // depth to 1 and back to 0, and the last ')' finds depth 0 and ends the destination
            // "a(b)". The 33rd open level gives up.
            if (c == '(' && ++depth > maxDestinationParentheses) return std::nullopt;
            if (c == ')' && depth-- == 0) break;
            destination += static_cast<char>(c);
            ++q;
        }
        // `depth` is -1 after a normal end at ')', so only a positive value means an unclosed
        // parenthesis. Nothing read means that a control character stood where the destination
        // should start.
        if (q == start || depth > 0) return std::nullopt;
    }
    // A title needs white space before it. Its text is not kept; it is read only to find where the
    // tail ends.
    if (skipLinkSpace(text, q) && q < text.size() && (text[q] == '"' || text[q] == '\'' || text[q] == '(')) {
        const char close = text[q] == '(' ? ')' : text[q];
        ++q;
        while (q < text.size() && text[q] != close) {
            // Skips the escaped character along with the backslash, so an escaped quote cannot
            // close the title.
            if (text[q] == '\\' && q + 1 < text.size()) {
                q += 2;
                continue;
            }
            if (close == ')' && text[q] == '(') return std::nullopt;
            ++q;
        }
        if (q >= text.size()) return std::nullopt;
        ++q;
        skipLinkSpace(text, q);
    }
    // Anything left over but the closing parenthesis voids the whole tail: "(a b)" is no link, as
    // 'b' starts no title.
    if (q >= text.size() || text[q] != ')') return std::nullopt;
    return LinkTail{std::move(destination), q + 1};
}

// The end of an autolink "<scheme:...>" starting at `at`, or none.
std::optional<std::size_t> autolinkEnd(std::string_view text, std::size_t at) {
    // `at` is the '<' itself. The result is the index of the '>', not the place after it, so the
    // caller adds one.
    std::size_t q = at + 1;
    const std::size_t schemeStart = q;
    while (q < text.size() && (std::isalnum(static_cast<unsigned char>(text[q])) || text[q] == '+' || text[q] == '.' || text[q] == '-'))
        ++q;
    const std::size_t scheme = q - schemeStart;
    // The length test comes first: with at least two scheme characters, reading
    // `text[schemeStart]` is known to be in range.
    if (scheme < 2 || scheme > 32 || !std::isalpha(static_cast<unsigned char>(text[schemeStart])) || q >= text.size() || text[q] != ':')
        return std::nullopt;
    for (++q; q < text.size(); ++q) {
        const auto c = static_cast<unsigned char>(text[q]);
        if (c == '>') return q;
        if (c <= 0x20 || c == '<' || c == 0x7f) return std::nullopt;
    }
    return std::nullopt;
}

// Works for one read() only, since the result is moved out at the end. It keeps a view of the
// text, which must stay alive until then. The steps fill the nodes and matches, and render() reads
// them back in text order.
class InlineReader {
public:
    explicit InlineReader(std::string_view text) : text_(text) { indexBacktickRuns(); }

    InlineText read() {
        while (at_ < text_.size()) step();
        // Text after the last marker is still in `literal_` and would be missing from the result
        // without this. The emphasis pass then covers the delimiters that no link has already
        // settled.
        flushLiteral();
        processEmphasis(-1);
        return render();
    }

private:
    // Each branch moves `at_` forward by at least one byte, which is what ends the loop in read().
    // All the marks are ASCII, so the bytes of longer characters go through the default case in
    // order and stay whole.
    void step() {
        const char c = text_[at_];
        switch (c) {
        case '\\': return escape();
        case '`': return codeSpan();
        case '*':
        case '_': return delimiterRun(c);
        case '[': return openBracket();
        case ']': return closeBracket();
        case '<': return autolink();
        default:
            literal_ += c;
            ++at_;
        }
    }

    void escape() {
        // The escaped character goes straight to the literal text, so "\*" never becomes a
        // delimiter. Before a line feed the backslash is dropped and the line feed stays; before
        // anything else, or at the end, it is shown.
        if (at_ + 1 < text_.size() && (isAsciiPunctuation(text_[at_ + 1]) || text_[at_ + 1] == '\n')) {
            literal_ += text_[at_ + 1];
            at_ += 2;
        } else {
            literal_ += '\\';
            ++at_;
        }
    }

    // Records where each backtick run starts, grouped by its length, in one pass. Without it each
    // unclosed run would search the rest of the text again.
    void indexBacktickRuns() {
        for (std::size_t i = 0; i < text_.size();) {
            if (text_[i] != '`') {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text_.size() && text_[end] == '`') ++end;
            runs_[end - i].positions.push_back(i);
            i = end;
        }
    }

    // A closing run of exactly `length` backticks at or after `from`; the cursors only move
    // forward because the scan does.
    std::optional<std::size_t> closingRun(std::size_t length, std::size_t from) {
        // Recorded runs are maximal, so looking up the length gives exact matches. In "``a`b``"
        // the run of two at 0 finds its partner at 5, and the single backtick at 3 stays in the
        // code.
        auto found = runs_.find(length);
        if (found == runs_.end()) return std::nullopt;
        BacktickRuns& runs = found->second;
        while (runs.cursor < runs.positions.size() && runs.positions[runs.cursor] < from) ++runs.cursor;
        if (runs.cursor == runs.positions.size()) return std::nullopt;
        return runs.positions[runs.cursor];
    }

    void codeSpan() {
        std::size_t end = at_;
        while (end < text_.size() && text_[end] == '`') ++end;
        const std::size_t length = end - at_;
        const auto closing = closingRun(length, end);
        // With no partner the whole run becomes text at once; taking it one backtick at a time
        // would let its tail pair up as a shorter run.
        if (!closing) {
            literal_.append(length, '`');
            at_ = end;
            return;
        }
        std::string_view content = text_.substr(end, *closing - end);
        // One space goes from each end, so that code can begin or end with a backtick. Content
        // made of spaces alone is kept as it is.
        if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
            content.find_first_not_of(' ') != std::string_view::npos)
            content = content.substr(1, content.size() - 2);
        flushLiteral();
        nodes_.push_back(InlineNode{.text = std::string(content), .code = true});
        at_ = *closing + length;
    }

    void delimiterRun(char mark) {
        std::size_t end = at_;
        while (end < text_.size() && text_[end] == mark) ++end;
        const UChar32 before = scalarBefore(text_, at_);
        const UChar32 after = scalarAt(text_, end);
        // CommonMark's flanking test: a left-flanking run leans on the text after it, a
        // right-flanking one on the text before it. Punctuation on the leaning side is accepted
        // only if the other side is white space or punctuation.
        const bool left = !isFlankSpace(after) &&
                          (!isFlankPunctuation(after) || isFlankSpace(before) || isFlankPunctuation(before));
        const bool right = !isFlankSpace(before) &&
                           (!isFlankPunctuation(before) || isFlankSpace(after) || isFlankPunctuation(after));
        // '_' is stricter than '*' so that words keep their underscores. In "snake_case" the run
        // flanks both ways with letters around it, so it can neither open nor close, while
        // "snake*case*" does get emphasis.
        const bool canOpen = mark == '*' ? left : left && (!right || isFlankPunctuation(before));
        const bool canClose = mark == '*' ? right : right && (!left || isFlankPunctuation(after));
        const std::size_t length = end - at_;
        // Pending text must become a node before the run does, or the output would change order.
        flushLiteral();
        nodes_.push_back(InlineNode{.text = std::string(length, mark)});
        const auto index = static_cast<int>(delimiters_.size());
        delimiters_.push_back(Delimiter{static_cast<int>(nodes_.size() - 1), mark, length, length, canOpen, canClose, last_});
        // Appending at the tail keeps the live list in rising index order, which processEmphasis()
        // relies on when it compares indices.
        if (last_ >= 0) delimiters_[static_cast<std::size_t>(last_)].next = index;
        last_ = index;
        at_ = end;
    }

    void openBracket() {
        flushLiteral();
        nodes_.push_back(InlineNode{.text = "["});
        // Remembers the delimiter list as it is now. That delimiter stays linked while the bracket
        // is open, because a link closed inside it removes only later ones.
        brackets_.push_back(Bracket{static_cast<int>(nodes_.size() - 1), last_});
        ++at_;
    }

    void closeBracket() {
        if (brackets_.empty()) {
            literal_ += ']';
            ++at_;
            return;
        }
        const Bracket opener = brackets_.back();
        brackets_.pop_back();
        // After the pop, the size equals the opener's index. In "[a [b](u) c](v)" the inner link
        // sets `activeBrackets_` to 1, so the outer bracket at index 0 is spent and its "](v)"
        // stays text.
        const bool spent = brackets_.size() < activeBrackets_;
        // Lowering the bound with the stack lets a new bracket that takes a freed index open a
        // link again.
        activeBrackets_ = std::min(activeBrackets_, brackets_.size());
        auto tail = spent ? std::optional<LinkTail>() : readLinkTail(text_, at_ + 1);
        if (!tail) {
            literal_ += ']';
            ++at_;
            return;
        }
        flushLiteral();
        // Settles emphasis inside the link text before the link is made and drops what is left
        // there, so no pair can cross the bracket. In "*a [b*](u)" both stars stay as text.
        processEmphasis(opener.bottom);
        const std::string source(text_.substr(at_, tail->end - at_));
        // A destination that is not a web link still makes a match, with no target: the brackets
        // and the destination vanish and the link text shows unlinked.
        const int match = addMatch(InlineMatch{
            InlineMatch::Kind::link, "[", source,
            isWebLink(tail->destination) ? std::optional<std::string>(tail->destination) : std::nullopt});
        // This reference must be done with before the push below, which may move the nodes.
        InlineNode& open = nodes_[static_cast<std::size_t>(opener.node)];
        open.back = 1;
        open.opens.push_back(match);
        // The whole tail counts as `front`, so nothing of it shows unless the match turns out
        // literal.
        nodes_.push_back(InlineNode{.text = source, .front = source.size(), .closes = {match}});
        // No link inside a link: every bracket still open before this one is spent.
        activeBrackets_ = brackets_.size();
        at_ = tail->end;
    }

    void autolink() {
        const auto end = autolinkEnd(text_, at_);
        const std::string_view url = end ? text_.substr(at_ + 1, *end - at_ - 1) : std::string_view();
        if (!end || !isWebLink(url)) {
            literal_ += '<';
            ++at_;
            return;
        }
        flushLiteral();
        const int match = addMatch(InlineMatch{InlineMatch::Kind::link, "<", ">", std::string(url)});
        nodes_.push_back(InlineNode{.text = "<", .back = 1, .opens = {match}});
        // The address is a node of its own and is not scanned, so '_' or '*' inside it cannot
        // become a delimiter.
        nodes_.push_back(InlineNode{.text = std::string(url)});
        nodes_.push_back(InlineNode{.text = ">", .front = 1, .closes = {match}});
        at_ = *end + 1;
    }

    void flushLiteral() {
        if (literal_.empty()) return;
        nodes_.push_back(InlineNode{.text = std::move(literal_)});
        // A moved-from string has no promised content, so it is cleared before more text is added.
        literal_.clear();
    }

    int addMatch(InlineMatch match) {
        matches_.push_back(std::move(match));
        return static_cast<int>(matches_.size() - 1);
    }

    Delimiter& delimiter(int index) { return delimiters_[static_cast<std::size_t>(index)]; }

    // Leaves the entry's own links as they were and moves `last_` back when the tail goes.
    void unlink(int index) {
        Delimiter& d = delimiter(index);
        if (d.previous >= 0) delimiter(d.previous).next = d.next;
        if (d.next >= 0) delimiter(d.next).previous = d.previous;
        if (last_ == index) last_ = d.previous;
    }

    // CommonMark's "process emphasis" over the delimiters after `bottom`, which it then removes.
    // Delimiter indices grow along the text, so the look-back floors compare by index.
    void processEmphasis(int bottom) {
        // One floor for each mark, length modulo three and ability to open: 2 * 3 * 2 = 12. A
        // failed search raises its floor, so later closers of the same sort do not go over the
        // same delimiters again.
        std::array<int, 12> floors;
        floors.fill(bottom);
        // Walks back to the first delimiter after `bottom`. All those passed are removed at the
        // end of this call, so repeated calls do not add up to repeated walks.
        int current = last_;
        while (current >= 0 && delimiter(current).previous > bottom) current = delimiter(current).previous;
        if (current >= 0 && current <= bottom) current = -1;
        while (current >= 0) {
            Delimiter& closer = delimiter(current);
            if (!closer.canClose) {
                current = closer.next;
                continue;
            }
            // For example, a "__" run that can also open has index 6 + 2 * 2 + 1 = 11, the last
            // slot.
            const std::size_t floorIndex =
                (closer.mark == '*' ? 0 : 6) + (closer.original % 3) * 2 + (closer.canOpen ? 1 : 0);
            int found = -1;
            for (int candidate = closer.previous; candidate > floors[floorIndex]; candidate = delimiter(candidate).previous) {
                const Delimiter& opener = delimiter(candidate);
                if (opener.mark != closer.mark || !opener.canOpen) continue;
                // The multiple-of-three rule. In "*foo**bar*" the "**" could open or close and 1 +
                // 2 = 3, so it pairs with neither star; the outer stars pair with each other and
                // "**" is shown.
                const bool oddMatch = (opener.canClose || closer.canOpen) && (opener.original + closer.original) % 3 == 0 &&
                                      !(opener.original % 3 == 0 && closer.original % 3 == 0);
                if (oddMatch) continue;
                found = candidate;
                break;
            }
            if (found < 0) {
                floors[floorIndex] = closer.previous;
                const int next = closer.next;
                // A run that found no opener and cannot open is of no more use. One that can open
                // stays as a candidate for later closers.
                if (!closer.canOpen) unlink(current);
                current = next;
                continue;
            }
            Delimiter& opener = delimiter(found);
            // Strong is taken first. "***a***" gives a strong pair and then, from the single marks
            // left, an emphasis pair around it.
            const std::size_t used = closer.length >= 2 && opener.length >= 2 ? 2 : 1;
            const std::string marks(used, closer.mark);
            const int match = addMatch(InlineMatch{
                used == 2 ? InlineMatch::Kind::strong : InlineMatch::Kind::emphasis, marks, marks, std::nullopt});
            InlineNode& openNode = nodes_[static_cast<std::size_t>(opener.node)];
            openNode.back += used;
            openNode.opens.push_back(match);
            InlineNode& closeNode = nodes_[static_cast<std::size_t>(closer.node)];
            closeNode.front += used;
            closeNode.closes.push_back(match);
            opener.length -= used;
            closer.length -= used;
            // Runs between the two are dropped, since a later pair using one of them would cross
            // this match.
            for (int between = opener.next; between != current;) {
                const int next = delimiter(between).next;
                unlink(between);
                between = next;
            }
            if (opener.length == 0) unlink(found);
            // A closer with marks left stays current and looks for another opener in the next
            // round.
            if (closer.length == 0) {
                const int next = closer.next;
                unlink(current);
                current = next;
            }
        }
        while (last_ > bottom) unlink(last_);
    }

    // Counts rather than flags, because a style can nest in itself: in "*a *b* c*" the inner close
    // takes emphasis from 2 to 1 and " c" stays emphasised.
    struct Style {
        int emphasis = 0;
        int strong = 0;
        std::optional<std::string> link;
    };

    void emit(std::string_view text, const Style& style, bool code) {
        if (text.empty()) return;
        InlineRun run{.text = {}, .emphasis = style.emphasis > 0, .strong = style.strong > 0, .code = code, .link = style.link};
        if (!runs_out_.empty()) {
            InlineRun& last = runs_out_.back();
            // Unmatched marks and brackets are nodes of their own; joining equal neighbours puts
            // them back into one run with the text around them.
            if (last.emphasis == run.emphasis && last.strong == run.strong && last.code == run.code && last.link == run.link) {
                last.text += text;
                return;
            }
        }
        run.text = std::string(text);
        runs_out_.push_back(std::move(run));
    }

    InlineText render() {
        Style style;
        int depth = 0;
        for (const InlineNode& node : nodes_) {
            for (const int id : node.closes) {
                InlineMatch& match = matches_[static_cast<std::size_t>(id)];
                // Literal matches count in `depth` too, both here and on opening, so the two sides
                // stay in balance.
                --depth;
                if (match.literal) {
                    emit(match.closeText, style, false);
                    continue;
                }
                switch (match.kind) {
                case InlineMatch::Kind::emphasis: --style.emphasis; break;
                case InlineMatch::Kind::strong: --style.strong; break;
                case InlineMatch::Kind::link: style.link.reset(); break;
                }
            }
            emit(std::string_view(node.text).substr(node.front, node.text.size() - node.front - node.back), style, node.code);
            for (auto it = node.opens.rbegin(); it != node.opens.rend(); ++it) {
                InlineMatch& match = matches_[static_cast<std::size_t>(*it)];
                // Marks the match before its closing node is reached, as that node always comes
                // later. Its closing text is then shown as well and the style is left untouched.
                if (++depth > maxNesting) {
                    match.literal = true;
                    emit(match.openText, style, false);
                    continue;
                }
                switch (match.kind) {
                case InlineMatch::Kind::emphasis: ++style.emphasis; break;
                case InlineMatch::Kind::strong: ++style.strong; break;
                case InlineMatch::Kind::link: style.link = match.link; break;
                }
            }
        }
        // A member is not moved on return by itself, hence the explicit move.
        return std::move(runs_out_);
    }

    struct BacktickRuns {
        std::vector<std::size_t> positions;
        std::size_t cursor = 0;
    };

    std::string_view text_;
    std::size_t at_ = 0;
    std::string literal_;
    std::vector<InlineNode> nodes_;
    std::vector<Delimiter> delimiters_;
    // The tail of the live delimiter list, or -1 when it is empty.
    int last_ = -1;
    std::vector<Bracket> brackets_;
    std::size_t activeBrackets_ = 0;  // brackets below this index can no longer open a link
    // In the order found, not in text order; nodes hold indices because the vector may move as it
    // grows.
    std::vector<InlineMatch> matches_;
    std::unordered_map<std::size_t, BacktickRuns> runs_;
    InlineText runs_out_;
};

}  // namespace

InlineText readInline(std::string_view text) { return InlineReader(text).read(); }

std::string plainText(const InlineText& runs) {
    std::string text;
    for (const InlineRun& run : runs) text += run.text;
    return text;
}

}  // namespace vexo::markdown
