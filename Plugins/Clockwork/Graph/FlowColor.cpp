// Wire and socket colours by flow.

#include "Graph/FlowColor.h"

namespace vexo::clockwork {

ui::Color color(NodeFlow flow, const Appearance& appearance) {
    switch (flow) {
    case NodeFlow::pulse: return appearance.colors.text.opacity(0.75);
    case NodeFlow::place: return appearance.palette.yellow;
    case NodeFlow::text: return appearance.palette.blue;
    }
    return appearance.colors.text;
}

}  // namespace vexo::clockwork
