/*
 * Keeps a page as nodes of tag, raw attribute text and raw text, so that a patch can be tried
 * without a browser. Nothing is decoded or put in another order: balanced HTML of the expected
 * form comes back from html() as it went in, and comparing two pages as strings notices even a
 * moved attribute. Patch ops find their place by id, where "v" plus a key names an element and "c"
 * plus the same key names the container of its children, if it has a separate one. Each node is
 * owned by its parent's children list and points back to that parent, so code that moves nodes
 * must keep both in step.
 */
#pragma once

// A small document tree for the view layer's tests: parses the HTML the renderer writes (every
// attribute quoted, void "input" and "hr", "/>" on SVG paths), applies HtmlPatch ops as a page
// does, and writes it back, so a patched page can be compared with one drawn afresh.

#include "UI/HtmlPatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexo::ui::testing {

// A node with an empty tag is either text or the unwritten holder at the top of a tree.
struct DomNode {
    std::string tag;  // empty for text
    std::string attributes;  // as written, with a leading space
    std::string text;
    bool selfClosing = false;  // written "/>", as SVG paths are
    std::vector<std::unique_ptr<DomNode>> children;
    // Not owning, and null for the holder at the top. Nodes fresh from parsed() must have it set
    // again.
    DomNode* parent = nullptr;

    std::string id() const {
        // The leading space keeps names that merely end in "id", such as data-id, from matching.
        // For ` class="a" id="v1"` the match is at 10, adding 5 steps over ` id="`, and the text
        // up to the next quote is v1.
        auto at = attributes.find(" id=\"");
        if (at == std::string::npos) return "";
        at += 5;
        return attributes.substr(at, attributes.find('"', at) - at);
    }
};

class Dom {
public:
    explicit Dom(const std::string& html) : root_(std::make_unique<DomNode>()) { parseInto(*root_, html); }

    std::string html() const {
        std::string out;
        for (const auto& child : root_->children) write(*child, out);
        return out;
    }

    // Applies the ops; false (with a failure recorded) when one addresses no node.
    bool apply(const HtmlPatch& patch) {
        // Ops run in order, each on the tree the one before left. A failure stops at once and
        // leaves the earlier ops applied.
        for (const HtmlPatch::Op& op : patch.ops) {
            // Looked up for every kind of op, even those that go on to work on the "c" container,
            // so a target without a "v" element fails.
            DomNode* element = find(*root_, "v" + op.target);
            if (!element) {
                ADD_FAILURE() << "no node v" << op.target;
                return false;
            }
            switch (op.kind) {
            // The returned owner is dropped at once, which destroys the node with everything below
            // it.
            case HtmlPatch::Op::Kind::remove: take(*element); break;
            case HtmlPatch::Op::Kind::replace: {
                // Parent and index are taken first, because the erase below destroys the element
                // and they could not be read from it afterwards.
                DomNode* parent = element->parent;
                std::size_t index = indexOf(*element);
                auto fresh = parsed(op.html);
                parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(index));
                for (auto& node : fresh) {
                    node->parent = parent;
                    // Counting the index up keeps several new nodes in the order they were
                    // written.
                    parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(index++), std::move(node));
                }
                break;
            }
            case HtmlPatch::Op::Kind::insert: {
                DomNode* container = find(*root_, "c" + op.target);
                // An element without a separate container holds its children itself.
                if (!container) container = element;
                // An empty "before" means the end of the list.
                std::size_t index = container->children.size();
                if (!op.before.empty()) {
                    DomNode* next = find(*container, "v" + op.before);
                    // find() looks at any depth, so the parent check makes sure the sibling is a
                    // direct child.
                    if (!next || next->parent != container) {
                        ADD_FAILURE() << "no sibling v" << op.before;
                        return false;
                    }
                    index = indexOf(*next);
                }
                for (auto& node : parsed(op.html)) {
                    node->parent = container;
                    container->children.insert(container->children.begin() + static_cast<std::ptrdiff_t>(index++), std::move(node));
                }
                break;
            }
            case HtmlPatch::Op::Kind::order: {
                DomNode* container = find(*root_, "c" + op.target);
                if (!container) container = element;
                // Children are moved out one by one and put back as a whole. A key given twice
                // fails, since its child has already been taken, and a child that no key names is
                // destroyed by the assignment below.
                std::vector<std::unique_ptr<DomNode>> ordered;
                for (const std::string& key : op.keys) {
                    DomNode* child = find(*container, "v" + key);
                    if (!child || child->parent != container) {
                        ADD_FAILURE() << "no child v" << key;
                        return false;
                    }
                    ordered.push_back(take(*child));
                }
                container->children = std::move(ordered);
                break;
            }
            case HtmlPatch::Op::Kind::style: {
                DomNode* container = find(*root_, "c" + op.target);
                if (!container) container = element;
                std::string& attributes = container->attributes;
                // The op carries the plain declarations, while the attribute text is kept as
                // written in HTML, so they are escaped here.
                const std::string style = " style=\"" + escapeHTML(op.html) + "\"";
                // An existing style is replaced where it stands, from its leading space to its
                // closing quote; adding 8 steps over ` style="`. Without one, the new style goes
                // last.
                auto at = attributes.find(" style=\"");
                if (at == std::string::npos) attributes += style;
                else attributes.replace(at, attributes.find('"', at + 8) + 1 - at, style);
                break;
            }
            case HtmlPatch::Op::Kind::path: {
                DomNode* surface = find(*root_, "c" + op.target);
                const std::size_t index = std::stoul(op.before);
                // Here "before" is a position written as a number, and there is no fallback to the
                // element. With three paths, 0 to 2 replace a path, or remove it if the HTML is
                // empty; 3 appends and needs HTML; 4 fails.
                if (!surface || index > surface->children.size() || (op.html.empty() && index == surface->children.size())) {
                    ADD_FAILURE() << "no path " << op.before << " in c" << op.target;
                    return false;
                }
                const auto at = surface->children.begin() + static_cast<std::ptrdiff_t>(index);
                if (index < surface->children.size()) surface->children.erase(at);
                for (auto& node : parsed(op.html)) {
                    node->parent = surface;
                    surface->children.insert(surface->children.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
                }
                break;
            }
            case HtmlPatch::Op::Kind::scroll: {
                DomNode* container = find(*root_, "c" + op.target);
                if (!container) container = element;
                std::string& attributes = container->attributes;
                // The keys hold x, then y. Both attributes must already be there, since this op
                // only moves a view drawn as a scroll view.
                for (auto [name, value] : {std::pair{std::string(" data-scroll-x=\""), op.keys.at(0)},
                                           std::pair{std::string(" data-scroll-y=\""), op.keys.at(1)}}) {
                    auto at = attributes.find(name);
                    if (at == std::string::npos) {
                        ADD_FAILURE() << "no scroll view c" << op.target;
                        return false;
                    }
                    attributes.replace(at, attributes.find('"', at + name.size()) + 1 - at, name + value + "\"");
                }
                // Removed in any case and put back only for "end", so repeating the op never
                // doubles it. It goes right after data-scroll-y, because its position counts when
                // pages are compared as text.
                const std::string end = " data-scroll-end";
                auto at = attributes.find(end);
                if (at != std::string::npos) attributes.erase(at, end.size());
                if (op.before == "end") {
                    at = attributes.find(" data-scroll-y=\"");
                    attributes.insert(attributes.find('"', at + 16) + 1, end);
                }
                break;
            }
            }
        }
        return true;
    }

private:
    static bool isVoid(const std::string& tag) { return tag == "input" || tag == "hr"; }

    // The parent pointers of the returned nodes still lead to the local holder, which is gone on
    // return, so callers set them before anything else uses the nodes.
    static std::vector<std::unique_ptr<DomNode>> parsed(const std::string& html) {
        DomNode holder;
        parseInto(holder, html);
        return std::move(holder.children);
    }

    // Walks the text once, with current as the innermost open element. For `<div><hr>x</div>`, div
    // becomes current, hr is added without being entered, x becomes a text beside it, and the
    // closing tag steps back out.
    static void parseInto(DomNode& root, const std::string& html) {
        DomNode* current = &root;
        std::size_t at = 0;
        while (at < html.size()) {
            if (html[at] != '<') {
                std::size_t end = html.find('<', at);
                if (end == std::string::npos) end = html.size();
                auto text = std::make_unique<DomNode>();
                text->text = html.substr(at, end - at);
                text->parent = current;
                current->children.push_back(std::move(text));
                at = end;
                continue;
            }
            std::size_t end = at;
            bool quoted = false;
            // A ">" inside a quoted attribute value doesn't end the tag.
            while (end < html.size() && (quoted || html[end] != '>')) {
                if (html[end] == '"') quoted = !quoted;
                ++end;
            }
            std::string tag = html.substr(at + 1, end - at - 1);
            at = end + 1;
            if (tag.starts_with("/")) {
                // The closing name isn't compared with the open element, so the HTML must be
                // balanced.
                current = current->parent;
                continue;
            }
            bool selfClosing = tag.ends_with("/");
            if (selfClosing) tag.pop_back();
            auto node = std::make_unique<DomNode>();
            std::size_t space = tag.find(' ');
            node->tag = tag.substr(0, space);
            if (space != std::string::npos) node->attributes = tag.substr(space);
            node->selfClosing = selfClosing;
            node->parent = current;
            // The raw pointer is needed because the owner is moved into the list before the node
            // may become current.
            DomNode* added = node.get();
            current->children.push_back(std::move(node));
            if (!selfClosing && !isVoid(added->tag)) current = added;
        }
    }

    static void write(const DomNode& node, std::string& out) {
        if (node.tag.empty()) {
            out += node.text;
            return;
        }
        if (node.selfClosing) {
            out += "<" + node.tag + node.attributes + "/>";
            return;
        }
        out += "<" + node.tag + node.attributes + ">";
        if (isVoid(node.tag)) return;
        for (const auto& child : node.children) write(*child, out);
        out += "</" + node.tag + ">";
    }

    // Searches depth first and gives the first match. Texts and holders have no tag and are passed
    // over.
    static DomNode* find(DomNode& from, const std::string& id) {
        if (!from.tag.empty() && from.id() == id) return &from;
        for (auto& child : from.children)
            if (DomNode* found = find(*child, id)) return found;
        return nullptr;
    }

    static std::size_t indexOf(const DomNode& node) {
        const auto& siblings = node.parent->children;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == &node) return i;
        return siblings.size();
    }

    // The node must be in its parent's list. Its parent pointer stays as it was, which suits a
    // caller that puts it back under the same parent.
    static std::unique_ptr<DomNode> take(DomNode& node) {
        auto& siblings = node.parent->children;
        auto it = siblings.begin() + static_cast<std::ptrdiff_t>(indexOf(node));
        auto owned = std::move(*it);
        siblings.erase(it);
        return owned;
    }

    // On the heap so that a Dom can be moved or assigned: the top nodes point to this root, and
    // its address stays the same.
    std::unique_ptr<DomNode> root_;
};

}  // namespace vexo::ui::testing
