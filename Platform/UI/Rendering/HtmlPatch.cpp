// Patches of a drawn page from the diff of two rendered trees.

#include "UI/HtmlPatch.h"

#include "HtmlLayout.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace vexo::ui {

namespace {

// Past this many insertions and removals among a parent's children, drawing the parent anew is
// shorter than the ops.
constexpr std::size_t patchChildLimit = 8;

// Mask and context-menu layers have no node of their own: their owner draws them.
bool drawnByOwner(const Element& element) {
    const Element* owner = element.parent();
    if (!owner || !element.parentModifierIndex()) return false;
    const Modifier& carrier = owner->modifier(*element.parentModifierIndex());
    return std::holds_alternative<mod::Mask>(carrier) || std::holds_alternative<mod::ContextMenu>(carrier);
}

// Whether the element's children sit directly in its container, where a patch can insert and order
// them: a grid wraps each in a cell, a custom layout in a place, a labelled menu draws its first child in its summary.
bool childrenInPlace(const Element& element) {
    if (element.kind() == NodeKind::grid) return false;
    if (element.kind() == NodeKind::stack && std::get<StackContent>(element.node().content).layout) return false;
    if (element.kind() == NodeKind::menu) return !std::get<MenuContent>(element.node().content).hasLabel;
    return true;
}

// An element's own nodes as htmlElementShell writes them, parsed: tags with their attributes as
// written, texts, and the marks of the elements inside.
struct ShellNode {
    enum class Kind : std::uint8_t { tag, text, mark };
    Kind kind = Kind::tag;
    std::string name;  // the tag's name; a text's or a mark's whole text
    std::vector<std::pair<std::string, std::optional<std::string>>> attributes;  // values as written
    std::vector<ShellNode> children;
};

bool voidTag(std::string_view name) { return name == "input" || name == "hr"; }

// Parses what the renderer writes (every value quoted, "/>" on SVG paths); none for anything else.
std::optional<ShellNode> parseShell(std::string_view html) {
    ShellNode root;
    std::vector<ShellNode*> open{&root};
    std::size_t at = 0;
    while (at < html.size()) {
        if (html[at] != '<') {
            const std::size_t end = std::min(html.find('<', at), html.size());
            open.back()->children.push_back({ShellNode::Kind::text, std::string(html.substr(at, end - at)), {}, {}});
            at = end;
            continue;
        }
        if (html.substr(at, 2) == "<!") {
            const std::size_t end = html.find('>', at);
            if (end == std::string_view::npos) return std::nullopt;
            open.back()->children.push_back({ShellNode::Kind::mark, std::string(html.substr(at, end + 1 - at)), {}, {}});
            at = end + 1;
            continue;
        }
        if (html.substr(at, 2) == "</") {
            const std::size_t end = html.find('>', at);
            if (end == std::string_view::npos || open.size() < 2 || open.back()->name != html.substr(at + 2, end - at - 2))
                return std::nullopt;
            open.pop_back();
            at = end + 1;
            continue;
        }
        ShellNode node;
        std::size_t i = at + 1;
        while (i < html.size() && html[i] != ' ' && html[i] != '>' && html[i] != '/') ++i;
        node.name = std::string(html.substr(at + 1, i - at - 1));
        bool closed = false;
        for (;;) {
            while (i < html.size() && html[i] == ' ') ++i;
            if (i >= html.size()) return std::nullopt;
            if (html[i] == '>') {
                ++i;
                break;
            }
            if (html.substr(i, 2) == "/>") {
                closed = true;
                i += 2;
                break;
            }
            std::size_t nameEnd = i;
            while (nameEnd < html.size() && html[nameEnd] != ' ' && html[nameEnd] != '=' && html[nameEnd] != '>' && html[nameEnd] != '/')
                ++nameEnd;
            if (nameEnd == i) return std::nullopt;
            std::string name(html.substr(i, nameEnd - i));
            std::optional<std::string> value;
            i = nameEnd;
            if (i < html.size() && html[i] == '=') {
                if (i + 1 >= html.size() || html[i + 1] != '"') return std::nullopt;
                const std::size_t end = html.find('"', i + 2);
                if (end == std::string_view::npos) return std::nullopt;
                value = std::string(html.substr(i + 2, end - i - 2));
                i = end + 1;
            }
            for (const auto& [known, unused] : node.attributes)
                if (known == name) return std::nullopt;  // the page would keep the first: not ours
            node.attributes.emplace_back(std::move(name), std::move(value));
        }
        at = i;
        const bool leaf = closed || voidTag(node.name);
        open.back()->children.push_back(std::move(node));
        if (!leaf) open.push_back(&open.back()->children.back());
    }
    if (open.size() != 1) return std::nullopt;
    return root;
}

std::string unescapeHTML(std::string_view text) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [entity, ch] : entities)
                if (text.substr(i, entity.size()) == entity) {
                    out += ch;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += text[i++];
    }
    return out;
}

// Attributes the page acts on when a node is drawn (a field's value and focus, a scroll view's
// offset, a symbol's effect, a view's entrance, an open menu's name) or by which it finds nodes:
// a change of these draws the element anew.
bool drawnAttribute(std::string_view name) {
    return name == "id" || name == "value" || name == "autofocus" || name == "data-focused" || name == "data-effect" ||
           name == "data-motion" || name == "data-menu" || name.starts_with("data-scroll");
}

using Attribute = HtmlPatch::Op::Attribute;

// Collects the attribute changes from one shell to the other, by node path (among element nodes:
// tags and marks); false when they differ in anything else.
bool attributeChanges(const ShellNode& a, const ShellNode& b, std::vector<std::size_t>& path, std::vector<Attribute>& out) {
    if (a.kind != b.kind || a.name != b.name || a.children.size() != b.children.size()) return false;
    if (a.kind != ShellNode::Kind::tag) return true;
    auto value = [](const ShellNode& node, const std::string& name) -> const std::optional<std::string>* {
        for (const auto& [known, value] : node.attributes)
            if (known == name) return &value;
        return nullptr;
    };
    const bool field = a.name == "input" || a.name == "textarea";
    for (const auto& [name, now] : b.attributes) {
        const std::optional<std::string>* before = value(a, name);
        if (before && *before == now) continue;
        if (field || drawnAttribute(name)) return false;
        out.push_back({path, name, now ? std::optional<std::string>(unescapeHTML(*now)) : std::nullopt});
    }
    for (const auto& [name, was] : a.attributes) {
        if (value(b, name)) continue;
        if (field || drawnAttribute(name)) return false;
        out.push_back({path, name, std::nullopt});
    }
    std::size_t index = 0;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        const bool node = b.children[i].kind != ShellNode::Kind::text;
        path.push_back(index);
        const bool same = attributeChanges(a.children[i], b.children[i], path, out);
        path.pop_back();
        if (!same) return false;
        index += node;
    }
    return true;
}

// The path of the tag with the id, among element nodes.
bool pathOf(const ShellNode& node, const std::string& id, std::vector<std::size_t>& path) {
    std::size_t index = 0;
    for (const ShellNode& child : node.children) {
        if (child.kind == ShellNode::Kind::text) continue;
        path.push_back(index++);
        if (child.kind == ShellNode::Kind::tag) {
            for (const auto& [name, value] : child.attributes)
                if (name == "id" && value == id) return true;
            if (pathOf(child, id, path)) return true;
        }
        path.pop_back();
    }
    return false;
}

// The changes that bring the element's own nodes from `old` to `element`, with paths from the
// element's node; none when more than attributes changed.
std::optional<std::vector<Attribute>> ownAttributeChanges(const Element& old, const Element& element, const ColorTraits& traits,
                                                         const HtmlOptions& options) {
    if (old.kind() != element.kind()) return std::nullopt;
    const std::optional<std::string> before = htmlElementShell(old, traits, options);
    const std::optional<std::string> after = before ? htmlElementShell(element, traits, options) : std::nullopt;
    if (!after) return std::nullopt;
    const std::optional<ShellNode> a = parseShell(*before);
    const std::optional<ShellNode> b = a ? parseShell(*after) : std::nullopt;
    std::vector<std::size_t> path;
    std::vector<Attribute> changes;
    if (!b || !attributeChanges(*a, *b, path, changes)) return std::nullopt;
    std::vector<std::size_t> own;
    if (!pathOf(*b, htmlElementID(*options.identities, element.identity()), own)) return std::nullopt;
    for (Attribute& change : changes) {
        // A node outside the element's own (a sheet's backdrop) is not addressed from it.
        if (change.path.size() < own.size() || !std::equal(own.begin(), own.end(), change.path.begin())) return std::nullopt;
        change.path.erase(change.path.begin(), change.path.begin() + static_cast<std::ptrdiff_t>(own.size()));
    }
    return changes;
}

class Patcher {
public:
    Patcher(const RenderedTree& before, const RenderedTree& after, const ColorTraits& traits, const HtmlOptions& options)
        : before_(before), after_(after), traits_(traits), options_(options), prefix_(*options.identities) {}

    HtmlPatch run(std::span<const Change> changes) {
        HtmlPatch patch;
        const Element* a = before_.root();
        const Element* b = after_.root();
        if (!a || !b || a->identity() != b->identity()) {
            patch.whole = true;
            return patch;
        }
        for (const Change& change : changes) {
            switch (change.kind) {
            case Change::Kind::updated:
                if (const Element* element = changed(change, after_)) {
                    if (transformedOnly(*element)) restyled_.push_back(element);
                    else if (scrolledOnly(*element)) scrolled_.push_back(element);
                    else if (!repathed(*element)) redrawFrom(*element, true);
                }
                break;
            case Change::Kind::reordered:
                if (const Element* element = changed(change, after_)) childrenChanged(*element, true);
                break;
            case Change::Kind::inserted:
                if (const Element* element = changed(change, after_); element && element->parent()) {
                    if (element->parentModifierIndex()) redrawFrom(*element->parent());
                    else childrenChanged(*element->parent(), false);
                }
                break;
            case Change::Kind::removed: {
                const Element* old = changed(change, before_);
                const Element* parent = old && old->parent() ? counterpart(*old->parent(), before_, after_, laterOf_) : nullptr;
                if (!parent) break;  // the parent went too
                if (old->parentModifierIndex()) redrawFrom(*parent);
                else childrenChanged(*parent, false);
                break;
            }
            }
        }
        emit(patch);
        return patch;
    }

private:
    struct Parent {
        const Element* element;
        bool reordered = false;
    };

    std::string key(std::uint64_t identity) const { return htmlIdentityKey(prefix_, identity); }

    // A transformed layer that changed nothing but its transform.
    bool transformedOnly(const Element& element) {
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        if (!old || old->kind() != NodeKind::transform || element.kind() != NodeKind::transform) return false;
        if (old->modifierCount() != element.modifierCount()) return false;
        for (std::size_t i = 0; i < element.modifierCount(); ++i)
            if (!sameLook(old->modifier(i), element.modifier(i))) return false;
        return &old->outerEnvironment() == &element.outerEnvironment() ||
               sameLook(old->outerEnvironment(), element.outerEnvironment());
    }

    // A scroll view the view moved, changed in nothing else.
    bool scrolledOnly(const Element& element) {
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        if (!old || old->kind() != NodeKind::scrollView || element.kind() != NodeKind::scrollView) return false;
        if (&old->node() != &element.node() && !old->node().sameLook(element.node())) return false;
        if (old->modifierCount() != element.modifierCount()) return false;
        for (std::size_t i = 0; i < element.modifierCount(); ++i)
            if (!sameLook(old->modifier(i), element.modifier(i))) return false;
        return &old->outerEnvironment() == &element.outerEnvironment() ||
               sameLook(old->outerEnvironment(), element.outerEnvironment());
    }

    // A drawing that changed nothing but some of its paths, drawn before: an op per changed path
    // is collected, unless so many changed that drawing it anew is shorter.
    bool repathed(const Element& element) {
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        if (!old || old->kind() != NodeKind::drawing || element.kind() != NodeKind::drawing) return false;
        const auto& earlier = std::get<DrawingContent>(old->node().content).list;
        const auto& now = std::get<DrawingContent>(element.node().content).list;
        if (!earlier || !now || earlier->commands().empty() || now->commands().empty() ||
            earlier->patterns() != now->patterns())
            return false;
        if (old->modifierCount() != element.modifierCount()) return false;
        for (std::size_t i = 0; i < element.modifierCount(); ++i)
            if (!sameLook(old->modifier(i), element.modifier(i))) return false;
        if (&old->outerEnvironment() != &element.outerEnvironment() && !(sameLook(old->outerEnvironment(), element.outerEnvironment())))
            return false;
        const auto& a = earlier->commands();
        const auto& b = now->commands();
        std::size_t changed = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) changed += !(a[i] == b[i]);
        if (changed > std::max(patchChildLimit, b.size() / 2)) return false;
        repathed_.push_back({&element, old});
        return true;
    }

    // The element a change names, in the tree it lies in.
    static const Element* changed(const Change& change, const RenderedTree& tree) {
        return change.element ? change.element : tree.find(change.identity);
    }

    // The element of `to` with the identity of `element` (of `from`), found down from the root
    // along the element's ancestors, since an identity tells the place: no index of a whole tree.
    static const Element* counterpart(const Element& element, const RenderedTree& from, const RenderedTree& to,
                                      std::unordered_map<const Element*, const Element*>& known) {
        auto found = known.find(&element);
        if (found != known.end()) return found->second;
        const Element* match = nullptr;
        if (!element.parent()) {
            if (to.root() && to.root()->identity() == element.identity() && from.root() == &element) match = to.root();
        } else if (const Element* parent = counterpart(*element.parent(), from, to, known)) {
            if (element.parentModifierIndex()) {
                for (const auto& layer : parent->layers())
                    if (layer.root->identity() == element.identity()) match = layer.root;
            } else {
                for (const Element* child : parent->children())
                    if (child->identity() == element.identity()) match = child;
            }
        }
        known.emplace(&element, match);
        return match;
    }

    bool flexibilityChanged(const Element& element) {
        auto known = flexChanged_.find(element.identity());
        if (known != flexChanged_.end()) return known->second;
        const Element* old = counterpart(element, after_, before_, earlierOf_);
        bool changed = !old || htmlFlexibility(*old) != htmlFlexibility(element);
        flexChanged_.emplace(element.identity(), changed);
        return changed;
    }

    // Draws the element anew, and its parent (further up as long as it goes on) when how the
    // element fills its place changed, since the parent's style follows it.
    // `updated`: the element itself changed, and nothing around or inside it asked for the drawing,
    // so it may keep its nodes when only their attributes changed.
    void redrawFrom(const Element& element, bool updated = false) {
        const Element* target = &element;
        while (drawnByOwner(*target)) target = target->parent();
        while (target->parent() && flexibilityChanged(*target)) target = target->parent();
        redraw_.insert(target->identity());
        if (!updated || target != &element) whole_.insert(target->identity());
    }

    // Elements that changed in nothing but the attributes of their own nodes get an attribute op in
    // place of a new drawing, outermost first, so what changed inside them is patched on its own.
    void setAttributesWherePossible() {
        std::vector<std::pair<std::size_t, const Element*>> candidates;
        for (std::uint64_t identity : redraw_) {
            if (whole_.count(identity)) continue;
            const Element* element = after_.find(identity);
            if (!element) continue;
            std::size_t depth = 0;
            for (const Element* up = element->parent(); up; up = up->parent()) ++depth;
            candidates.emplace_back(depth, element);
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first || (a.first == b.first && a.second->identity() < b.second->identity()); });
        for (const auto& [depth, element] : candidates) {
            if (covered(element, false) || parents_.count(element->identity())) continue;
            const Element* old = counterpart(*element, after_, before_, earlierOf_);
            if (!old) continue;
            std::optional<std::vector<HtmlPatch::Op::Attribute>> changes = ownAttributeChanges(*old, *element, traits_, options_);
            if (!changes) continue;
            redraw_.erase(element->identity());
            if (!changes->empty())
                attributed_.push_back({HtmlPatch::Op::Kind::attributes, key(element->identity()), "", "", {}, std::move(*changes)});
        }
    }

    void childrenChanged(const Element& parent, bool reordered) {
        if (drawnByOwner(parent) || flexibilityChanged(parent) || !childrenInPlace(parent)) {
            redrawFrom(parent);
            return;
        }
        auto [it, added] = parents_.try_emplace(parent.identity(), Parent{&parent});
        it->second.reordered = it->second.reordered || reordered;
    }

    // Whether the element or one around it is drawn anew.
    bool covered(const Element* element, bool countSelf) const {
        for (const Element* current = countSelf ? element : element->parent(); current; current = current->parent())
            if (redraw_.count(current->identity())) return true;
        return false;
    }

    void emit(HtmlPatch& patch) {
        // Parents with many changed children are drawn anew like the changed elements; decided
        // first, so no op is collected inside something drawn anew.
        struct Counted {
            const Element* element;
            const Element* old;
            bool reordered;
            std::unordered_set<std::uint64_t> earlier;
            std::unordered_set<std::uint64_t> now;
        };
        std::vector<Counted> counted;
        for (auto& [identity, parent] : parents_) {
            const Element* old = counterpart(*parent.element, after_, before_, earlierOf_);
            if (!old) continue;
            Counted entry{parent.element, old, parent.reordered, {}, {}};
            for (const Element* child : old->children()) entry.earlier.insert(child->identity());
            for (const Element* child : parent.element->children()) entry.now.insert(child->identity());
            std::size_t changed = 0;
            for (std::uint64_t child : entry.now) changed += !entry.earlier.count(child);
            for (std::uint64_t child : entry.earlier) changed += !entry.now.count(child);
            if (changed > std::max(patchChildLimit, entry.now.size() / 2)) {
                redraw_.insert(identity);
                whole_.insert(identity);
            } else {
                counted.push_back(std::move(entry));
            }
        }
        setAttributesWherePossible();
        std::vector<HtmlPatch::Op> removals, replacements, insertions, orders;
        for (const Counted& entry : counted) {
            if (covered(entry.element, true)) continue;
            const std::string parentKey = key(entry.element->identity());
            for (const Element* child : entry.old->children())
                if (!entry.now.count(child->identity()))
                    removals.push_back({HtmlPatch::Op::Kind::remove, key(child->identity()), "", "", {}});
            auto children = entry.element->children();
            for (std::size_t i = children.size(); i-- > 0;) {
                if (entry.earlier.count(children[i]->identity())) continue;
                std::string next = i + 1 < children.size() ? key(children[i + 1]->identity()) : std::string();
                insertions.push_back({HtmlPatch::Op::Kind::insert, parentKey, std::move(next),
                                      htmlElement(*children[i], traits_, options_), {}});
            }
            if (entry.reordered) {
                HtmlPatch::Op order{HtmlPatch::Op::Kind::order, parentKey, "", "", {}};
                for (const Element* child : children) order.keys.push_back(key(child->identity()));
                orders.push_back(std::move(order));
            }
        }
        // Elements inside others that are drawn anew are drawn with them.
        for (std::uint64_t identity : redraw_)
            if (const Element* element = after_.find(identity); element && !covered(element, false))
                replacements.push_back({HtmlPatch::Op::Kind::replace, key(identity), "",
                                        htmlElement(*element, traits_, options_), {}});
        std::vector<HtmlPatch::Op> styles;
        for (const Element* element : restyled_)
            if (!covered(element, true))
                styles.push_back({HtmlPatch::Op::Kind::style, key(element->identity()), "",
                                  htmlTransformStyle(std::get<TransformContent>(element->node().content)), {}});
        std::vector<HtmlPatch::Op> paths;
        for (const auto& [element, old] : repathed_) {
            if (covered(element, true)) continue;
            const std::string target = key(element->identity());
            const auto& a = std::get<DrawingContent>(old->node().content).list->commands();
            const auto& b = std::get<DrawingContent>(element->node().content).list->commands();
            auto op = [&](std::size_t index, std::string html) {
                paths.push_back({HtmlPatch::Op::Kind::path, target, std::to_string(index), std::move(html), {}});
            };
            for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
                if (!(a[i] == b[i])) op(i, htmlPath(b[i], traits_));
            for (std::size_t i = a.size(); i-- > b.size();) op(i, "");
            for (std::size_t i = a.size(); i < b.size(); ++i) op(i, htmlPath(b[i], traits_));
        }
        std::vector<HtmlPatch::Op> scrolls;
        for (const Element* element : scrolled_)
            if (!covered(element, true))
                scrolls.push_back({HtmlPatch::Op::Kind::scroll, key(element->identity()), element->scrolledToEnd() ? "end" : "", "",
                                   {cssNumber(element->scrollOffset().x), cssNumber(element->scrollOffset().y)}});
        for (auto* list : {&attributed_, &removals, &replacements, &insertions, &orders, &styles, &paths, &scrolls})
            for (auto& op : *list) patch.ops.push_back(std::move(op));
    }

    const RenderedTree& before_;
    const RenderedTree& after_;
    const ColorTraits& traits_;
    const HtmlOptions& options_;
    std::string prefix_;
    std::unordered_set<std::uint64_t> redraw_;
    std::unordered_set<std::uint64_t> whole_;  // of redraw_: drawn anew for what lies around or inside them
    std::vector<HtmlPatch::Op> attributed_;
    std::vector<const Element*> restyled_;
    std::vector<const Element*> scrolled_;
    std::vector<std::pair<const Element*, const Element*>> repathed_;  // the drawing now and before
    std::unordered_map<std::uint64_t, Parent> parents_;
    std::unordered_map<std::uint64_t, bool> flexChanged_;
    std::unordered_map<const Element*, const Element*> earlierOf_;
    std::unordered_map<const Element*, const Element*> laterOf_;
};

}  // namespace

std::string htmlIdentityKey(std::string_view prefix, std::uint64_t identity) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(identity));
    return std::string(prefix) + hex;
}

HtmlPatch htmlPatch(const RenderedTree& before, const RenderedTree& after, std::span<const Change> changes,
                    const ColorTraits& traits, const HtmlOptions& options) {
    return Patcher(before, after, traits, options).run(changes);
}

}  // namespace vexo::ui
