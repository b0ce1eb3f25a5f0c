// Reading the front's page HTML into elements, and the look-ups tests make in it.

#include "PageHtml.h"

#include <array>
#include <cctype>
#include <sstream>

namespace vexo::doorstep::testing {

namespace {

// Reads HTML text into a tree of elements in one pass from left to right, then answers which
// control on which surface a press on an element would reach. The parser keeps a pointer to the
// innermost open element and hangs text and new elements on it. Look-ups go down through the
// children or up through the parent pointers. The pointers they return lead into the tree, so the
// root from parseHtml must outlive them.
constexpr std::array<std::string_view, 8> voidTags{"area", "br", "col", "hr", "img", "input", "link", "meta"};

// Works in one pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<". An entity outside the table stays as written.
std::string decodeEntities(std::string_view text) {
    static const std::array<std::pair<std::string_view, std::string_view>, 6> entities{
        {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '&')
            for (const auto& [entity, plain] : entities)
                if (text.substr(at).starts_with(entity)) {
                    out += plain;
                    at += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += text[at++];
    }
    return out;
}

// Reads the attributes of an opening tag's inside (after its name).
void readAttributes(std::string_view inside, HtmlElement& element) {
    std::size_t at = 0;
    auto skipSpace = [&] {
        while (at < inside.size() && std::isspace(static_cast<unsigned char>(inside[at]))) ++at;
    };
    while (true) {
        skipSpace();
        // A slash where a name would start ends the reading, as in the inside of "br /".
        if (at >= inside.size() || inside[at] == '/') return;
        const std::size_t nameStart = at;
        while (at < inside.size() && inside[at] != '=' && inside[at] != '/' &&
               !std::isspace(static_cast<unsigned char>(inside[at])))
            ++at;
        std::string name(inside.substr(nameStart, at - nameStart));
        // Stays empty for an attribute without '=', which is still stored and so counts as
        // present.
        std::string value;
        if (at < inside.size() && inside[at] == '=') {
            ++at;
            // An '=' at the very end has no character after it; the zero stands in and leads to an
            // empty unquoted value.
            const char quote = at < inside.size() ? inside[at] : '\0';
            if (quote == '"' || quote == '\'') {
                const std::size_t end = inside.find(quote, at + 1);
                // Without a closing quote end is npos, the count is huge and substr cuts it to
                // what is left, so the value runs to the end of the tag.
                value = decodeEntities(inside.substr(at + 1, end - at - 1));
                at = end == std::string_view::npos ? inside.size() : end + 1;
            } else {
                const std::size_t valueStart = at;
                while (at < inside.size() && !std::isspace(static_cast<unsigned char>(inside[at]))) ++at;
                value = decodeEntities(inside.substr(valueStart, at - valueStart));
            }
        }
        element.attributes.emplace(std::move(name), std::move(value));  // the first of two counts, as in a browser
    }
}

}  // namespace

bool HtmlElement::hasClass(std::string_view name) const {
    std::istringstream classes(attribute("class").value_or(""));
    // Compares whole words, so "vx-surface-top" does not count as "vx-surface".
    for (std::string each; classes >> each;)
        if (each == name) return true;
    return false;
}

std::string HtmlElement::text() const {
    // An element's own text is kept in one string, so it comes before that of its children:
    // "a<b>b</b>c" reads as "acb". Tests should not rely on the order around child elements.
    std::string all = ownText;
    for (const auto& child : children) all += child->text();
    return all;
}

std::vector<const HtmlElement*> HtmlElement::findAll(const std::function<bool(const HtmlElement&)>& matches) const {
    std::vector<const HtmlElement*> found;
    // A std::function because the lambda has to call itself. Parents come before their children,
    // in document order, and the starting element is tested too.
    std::function<void(const HtmlElement&)> visit = [&](const HtmlElement& element) {
        if (matches(element)) found.push_back(&element);
        for (const auto& child : element.children) visit(*child);
    };
    visit(*this);
    return found;
}

const HtmlElement* HtmlElement::closest(const std::function<bool(const HtmlElement&)>& matches) const {
    // Starts with the element itself, so one that matches is its own closest.
    for (const HtmlElement* at = this; at; at = at->parent)
        if (matches(*at)) return at;
    return nullptr;
}

std::unique_ptr<HtmlElement> parseHtml(std::string_view html) {
    // A root without a tag holds the top-level elements, so the input need not have a single outer
    // element.
    auto root = std::make_unique<HtmlElement>();
    HtmlElement* open = root.get();
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t tag = html.find('<', at);
        if (tag != at) {
            // When no '<' follows, tag is npos and substr takes the rest, so text after the last
            // tag is kept before the loop ends.
            open->ownText += decodeEntities(html.substr(at, tag - at));
            if (tag == std::string_view::npos) break;
        }
        // The tag ends at the first '>', quoted or not, so attribute values must carry it as
        // "&gt;", which is decoded later.
        const std::size_t end = html.find('>', tag);
        if (end == std::string_view::npos) break;
        std::string_view inside = html.substr(tag + 1, end - tag - 1);
        at = end + 1;
        if (inside.starts_with("!")) continue;  // a comment or doctype
        if (inside.starts_with("/")) {
            // Closes the innermost open element without comparing names, so the input must be well
            // nested. The root has no parent, and a stray closing tag leaves it open.
            if (open->parent) open = open->parent;
            continue;
        }
        std::size_t nameEnd = 0;
        while (nameEnd < inside.size() && inside[nameEnd] != '/' && !std::isspace(static_cast<unsigned char>(inside[nameEnd])))
            ++nameEnd;
        auto element = std::make_unique<HtmlElement>();
        element->tag = std::string(inside.substr(0, nameEnd));
        element->parent = open;
        readAttributes(inside.substr(nameEnd), *element);
        // Taken before the move below empties the unique_ptr; the element itself stays where it
        // is.
        HtmlElement* made = element.get();
        open->children.push_back(std::move(element));
        const bool closed = inside.ends_with("/");
        bool isVoid = false;
        for (std::string_view name : voidTags) isVoid = isVoid || made->tag == name;
        // A void or self-closed element gets no closing tag, so opening it would make its later
        // siblings its children.
        if (!closed && !isVoid) open = made;
    }
    return root;
}

std::optional<PageTarget> targetOf(const HtmlElement& element) {
    const HtmlElement* surface =
        element.closest([](const HtmlElement& each) { return each.hasClass("vx-surface") && each.attribute("data-s"); });
    // The id must be on the element itself, while the surface may be an ancestor; if either is
    // lacking there is no target.
    std::optional<std::string> id = element.attribute("data-vx");
    if (!surface || !id) return std::nullopt;
    return PageTarget{*surface->attribute("data-s"), *id};
}

std::optional<PageTarget> controlAround(const HtmlElement& element) {
    // Climbs from a label, say, to the nearest element whose data-on lists press or tap as a word,
    // so "hover press" counts. That element then needs an id and a surface of its own to become a
    // target.
    const HtmlElement* control = element.closest([](const HtmlElement& each) {
        std::istringstream handlers(each.attribute("data-on").value_or(""));
        for (std::string handler; handlers >> handler;)
            if (handler == "press" || handler == "tap") return true;
        return false;
    });
    return control ? targetOf(*control) : std::nullopt;
}

}  // namespace vexo::doorstep::testing
