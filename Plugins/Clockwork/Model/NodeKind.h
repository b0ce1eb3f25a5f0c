#pragma once

// The step kinds catalogue: the sixteen kinds of step with their raw values, names, summaries,
// symbols and categories, the input and output ports of each (what a wire on a port carries and
// which inline field edits its value), and the tests of the If step. Constant data; any thread.
// The default values of a new step are Node.h's `defaults`, since they are step values.

#include "Kit/Coding.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace vexo::clockwork {

enum class NodeKind { manual, once, hourly, weekly, feed, github, folder, text, agent, shell, notify, all, any, check, idle, clear };

inline constexpr std::array<NodeKind, 16> allNodeKinds{
    NodeKind::manual, NodeKind::once,  NodeKind::hourly, NodeKind::weekly, NodeKind::feed,   NodeKind::github,
    NodeKind::folder, NodeKind::text,  NodeKind::agent,  NodeKind::shell,  NodeKind::notify, NodeKind::all,
    NodeKind::any,    NodeKind::check, NodeKind::idle,   NodeKind::clear};

// Triggers start runs, sources only supply a folder or a text, actions do the work, logic steps
// join or branch the flow. Never stored.
enum class NodeCategory { trigger, source, action, logic };

// What a wire between two ports carries.
enum class NodeFlow { pulse, place, text };

// The inline field that edits a port's stored value.
enum class NodeField {
    none, line, lines, date, time, days, count, minutes, agent, folder, test, auth, githubEvent, minute, model, effort,
    permission
};

// One port of a kind. A port without a flow is a setting: it takes no wire, only its field.
struct NodePort {
    std::string_view id;
    std::string_view name;
    std::optional<NodeFlow> flow;
    NodeField field = NodeField::none;

    friend bool operator==(const NodePort&, const NodePort&) = default;
};

// The test of an If step, stored by raw value under "test".
enum class NodeTest { notEmpty, empty, contains, lacks, equals };

inline constexpr std::array<NodeTest, 5> allNodeTests{NodeTest::notEmpty, NodeTest::empty, NodeTest::contains,
                                                      NodeTest::lacks, NodeTest::equals};

// The raw value ("manual" ... "clear").
std::string_view toString(NodeKind kind);
std::string_view name(NodeKind kind);
std::string_view summary(NodeKind kind);
std::string_view symbol(NodeKind kind);
NodeCategory category(NodeKind kind);
std::span<const NodePort> inputs(NodeKind kind);
std::span<const NodePort> outputs(NodeKind kind);
// The first input (output) of the kind with that id; null when it has none.
const NodePort* input(NodeKind kind, std::string_view id);
const NodePort* output(NodeKind kind, std::string_view id);

std::string_view toString(NodeFlow flow);

std::string_view toString(NodeTest test);
// "isn't empty", "is empty", "contains", "doesn't contain", "is".
std::string_view name(NodeTest test);
bool takesText(NodeTest test);
// Whether the test holds for the value and the match text: the value trimmed of white space and
// line breaks for the emptiness tests and (with the match trimmed too) for `equals`, exactly;
// `contains` and `lacks` search the untrimmed value, ignoring case, and let an empty match pass.
bool passes(NodeTest test, std::string_view value, std::string_view match);

}  // namespace vexo::clockwork

namespace vexo {
template <>
std::optional<clockwork::NodeKind> fromString<clockwork::NodeKind>(std::string_view text);
template <>
std::optional<clockwork::NodeFlow> fromString<clockwork::NodeFlow>(std::string_view text);
template <>
std::optional<clockwork::NodeTest> fromString<clockwork::NodeTest>(std::string_view text);
}  // namespace vexo
