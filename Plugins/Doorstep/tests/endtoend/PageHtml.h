#pragma once

// The web front's page as a browser would hold it, for tests that drive the real host over its
// WebSocket: the HTML of a "page" message read into elements with their attributes and text, and
// the look-ups a person's eye and pointer make (the control that shows a text, the field with a
// placeholder, the surface around an element).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::doorstep::testing {

struct HtmlElement {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<HtmlElement>> children;
    std::string ownText;  // the text directly inside it, runs joined
    HtmlElement* parent = nullptr;

    std::optional<std::string> attribute(const std::string& name) const {
        auto found = attributes.find(name);
        return found == attributes.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool hasClass(std::string_view name) const;
    // Its text and that of everything inside it, in document order.
    std::string text() const;
    // Each element inside it (itself included) that matches, in document order.
    std::vector<const HtmlElement*> findAll(const std::function<bool(const HtmlElement&)>& matches) const;
    // The nearest element around it (itself included) that matches.
    const HtmlElement* closest(const std::function<bool(const HtmlElement&)>& matches) const;
};

// Reads HTML as the front writes it: well-formed tags, void and self-closed elements, and the
// entities it escapes with. The root holds the top-level elements.
std::unique_ptr<HtmlElement> parseHtml(std::string_view html);

// What a tap or typing names: the surface (its "data-s") and the element (its "data-vx").
struct PageTarget {
    std::string surface;
    std::string element;
};

// The element itself, as a target within the surface around it.
std::optional<PageTarget> targetOf(const HtmlElement& element);
// The control a person presses to act on the element: the nearest one around it that hears
// presses or taps.
std::optional<PageTarget> controlAround(const HtmlElement& element);

}  // namespace vexo::doorstep::testing
