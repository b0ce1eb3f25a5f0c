// The fixed table of symbol images. Lines use the stroke set on the <svg> element (the current
// colour, width 2, round ends); filled parts say so themselves.

#include "UI/Symbols.h"

#include <array>
#include <utility>

namespace vexo::ui {

namespace {

#define FILLED " fill=\"currentColor\" stroke=\"none\""

constexpr std::array<std::pair<std::string_view, std::string_view>, 108> symbols{{
    {"xmark", "<path d=\"M6 6l12 12M18 6L6 18\"/>"},
    {"plus", "<path d=\"M12 5v14M5 12h14\"/>"},
    {"minus", "<path d=\"M5 12h14\"/>"},
    {"checkmark", "<path d=\"M5 12.5l4.5 4.5L19 7\"/>"},
    {"chevron.right", "<path d=\"M9 5l7 7-7 7\"/>"},
    {"chevron.left", "<path d=\"M15 5l-7 7 7 7\"/>"},
    {"chevron.down", "<path d=\"M5 9l7 7 7-7\"/>"},
    {"chevron.up", "<path d=\"M5 15l7-7 7 7\"/>"},
    {"square.and.arrow.down", "<path d=\"M12 3v11M8 10l4 4 4-4M5 13v6h14v-6\"/>"},
    {"square.and.arrow.up", "<path d=\"M12 15V4M8 8l4-4 4 4M5 13v6h14v-6\"/>"},
    {"sparkle", "<path" FILLED " d=\"M12 2l2.2 7.8L22 12l-7.8 2.2L12 22l-2.2-7.8L2 12l7.8-2.2z\"/>"},
    {"exclamationmark.triangle.fill",
     "<path" FILLED " d=\"M12 2.5L1.5 21h21z\"/><path stroke=\"#fff\" d=\"M12 9.5v5M12 17.5v.3\"/>"},
    {"exclamationmark.triangle", "<path d=\"M12 3L2 20.5h20z\"/><path d=\"M12 9.5v5M12 17.3v.3\"/>"},
    {"magnifyingglass", "<circle cx=\"10.5\" cy=\"10.5\" r=\"6\"/><path d=\"M15 15l5 5\"/>"},
    {"gearshape",
     "<circle cx=\"12\" cy=\"12\" r=\"3.5\"/><path d=\"M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 "
     "2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1\"/>"},
    {"sidebar.left", "<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2\"/><path d=\"M9 4v16\"/>"},
    {"sidebar.right", "<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2\"/><path d=\"M15 4v16\"/>"},
    {"ellipsis",
     "<circle" FILLED " cx=\"5\" cy=\"12\" r=\"1.8\"/><circle" FILLED " cx=\"12\" cy=\"12\" r=\"1.8\"/><circle" FILLED
     " cx=\"19\" cy=\"12\" r=\"1.8\"/>"},
    {"trash", "<path d=\"M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6\"/>"},
    {"doc", "<path d=\"M6 3h8l4 4v14H6zM14 3v4h4\"/>"},
    {"doc.text", "<path d=\"M6 3h8l4 4v14H6zM14 3v4h4M9 12h6M9 16h6\"/>"},
    {"folder", "<path d=\"M3 6h6l2 2h10v11H3z\"/>"},
    {"clock", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3 2\"/>"},
    {"clock.arrow.circlepath", "<path d=\"M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4 4v4h4\"/><path d=\"M12 8v4l3 2\"/>"},
    {"point.3.connected.trianglepath.dotted",
     "<circle cx=\"12\" cy=\"5\" r=\"2\"/><circle cx=\"5\" cy=\"18\" r=\"2\"/><circle cx=\"19\" cy=\"18\" r=\"2\"/>"
     "<path stroke-dasharray=\"1.5 2\" d=\"M11 7l-5 9M13 7l5 9M7 18h10\"/>"},
    {"pause.circle", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M10 9v6M14 9v6\"/>"},
    {"exclamationmark.circle.fill",
     "<circle" FILLED " cx=\"12\" cy=\"12\" r=\"9\"/><path stroke=\"#fff\" d=\"M12 7.5v5.5M12 16.2v.3\"/>"},
    {"hand.raised.fill",
     "<path" FILLED " d=\"M8 13V5.5a1.5 1.5 0 0 1 3 0V11M11 11V4a1.5 1.5 0 0 1 3 0v7M14 11V5.5a1.5 1.5 0 0 1 3 0V14c0 4-2.5 7-6 7-2.5 0-4-1.5-5.5-4L4 13.5a1.5 1.5 0 0 1 2.6-1.4L8 14\"/>"},
    {"chevron.up.chevron.down", "<path d=\"M7 9l5-5 5 5M7 15l5 5 5-5\"/>"},
    {"questionmark.square.dashed",
     "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3\" stroke-dasharray=\"3 3\"/><path d=\"M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.4-1 .9-1 1.7M12 16.5v.3\"/>"},
    {"arrow.up.forward.square", "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3\"/><path d=\"M9 15l6-6M10 9h5v5\"/>"},
    {"square", "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3\"/>"},
    {"play", "<path d=\"M7 4l13 8-13 8z\"/>"},
    {"play.fill", "<path" FILLED " d=\"M7 4l13 8-13 8z\"/>"},
    {"stop.fill", "<rect" FILLED " x=\"6\" y=\"6\" width=\"12\" height=\"12\" rx=\"1.5\"/>"},
    {"pause.fill",
     "<rect" FILLED " x=\"6\" y=\"5\" width=\"4\" height=\"14\" rx=\"1\"/><rect" FILLED
     " x=\"14\" y=\"5\" width=\"4\" height=\"14\" rx=\"1\"/>"},
    {"arrow.clockwise", "<path d=\"M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5\"/>"},
    {"arrow.up.right", "<path d=\"M7 17L17 7M9 7h8v8\"/>"},
    {"arrow.up", "<path d=\"M12 20V4M6 10l6-6 6 6\"/>"},
    {"arrow.down", "<path d=\"M12 4v16M6 14l6 6 6-6\"/>"},
    {"terminal", "<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2\"/><path d=\"M7 9l3 3-3 3M12 15h5\"/>"},
    {"bubble.left", "<path d=\"M4 5h16v11H9l-5 4z\"/>"},
    {"bubble.left.and.bubble.right", "<path d=\"M3 4h12v8H8l-5 3.5z\"/><path d=\"M18 8h3v10.5L17 16h-7v-2\"/>"},
    {"exclamationmark.bubble", "<path d=\"M4 5h16v11H9l-5 4z\"/><path d=\"M12 8v4M12 14.5v.3\"/>"},
    {"questionmark.bubble",
     "<path d=\"M4 5h16v11H9l-5 4z\"/><path d=\"M10 9a2 2 0 1 1 2.8 1.8c-.5.3-.8.7-.8 1.2M12 14.5v.3\"/>"},
    {"person", "<circle cx=\"12\" cy=\"8\" r=\"3.5\"/><path d=\"M5 20c0-3.9 3.1-6 7-6s7 2.1 7 6\"/>"},
    {"person.2",
     "<circle cx=\"9\" cy=\"8\" r=\"3\"/><circle cx=\"16.5\" cy=\"9\" r=\"2.5\"/><path d=\"M3 19c0-3.3 2.7-5 6-5s6 "
     "1.7 6 5M15.5 14c3 0 5.5 1.4 5.5 4.5\"/>"},
    {"person.crop.circle.badge.checkmark",
     "<circle cx=\"11\" cy=\"12\" r=\"9\"/><circle cx=\"11\" cy=\"10\" r=\"3\"/><path d=\"M5.5 18.5c1.3-2 3.2-3 "
     "5.5-3s4.2 1 5.5 3\"/><circle" FILLED " cx=\"18.5\" cy=\"17.5\" r=\"4.5\"/><path stroke=\"#fff\" "
     "stroke-width=\"1.5\" d=\"M16.6 17.6l1.3 1.3 2.5-2.6\"/>"},
    {"bolt.fill", "<path" FILLED " d=\"M13 2L4 14h7l-1 8 9-12h-7z\"/>"},
    {"star", "<path d=\"M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z\"/>"},
    {"star.fill",
     "<path" FILLED " d=\"M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z\"/>"},
    {"line.3.horizontal.decrease", "<path d=\"M4 7h16M7 12h10M10 17h4\"/>"},
    {"square.grid.2x2",
     "<rect x=\"4\" y=\"4\" width=\"7\" height=\"7\" rx=\"1\"/><rect x=\"13\" y=\"4\" width=\"7\" height=\"7\" "
     "rx=\"1\"/><rect x=\"4\" y=\"13\" width=\"7\" height=\"7\" rx=\"1\"/><rect x=\"13\" y=\"13\" width=\"7\" "
     "height=\"7\" rx=\"1\"/>"},
    {"house", "<path d=\"M3 11l9-7 9 7M5 10v10h14V10\"/>"},
    {"bell", "<path d=\"M6 16v-5a6 6 0 0 1 12 0v5l2 2H4zM10 20.5a2 2 0 0 0 4 0\"/>"},
    {"link",
     "<path d=\"M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 "
     "5.7l1-1\"/>"},
    {"circle", "<circle cx=\"12\" cy=\"12\" r=\"8\"/>"},
    {"circle.fill", "<circle" FILLED " cx=\"12\" cy=\"12\" r=\"8\"/>"},
    {"checkmark.circle.fill",
     "<circle" FILLED " cx=\"12\" cy=\"12\" r=\"10\"/><path stroke=\"#fff\" d=\"M7.5 12.5l3 3 6-6.5\"/>"},
    {"xmark.circle.fill",
     "<circle" FILLED " cx=\"12\" cy=\"12\" r=\"10\"/><path stroke=\"#fff\" d=\"M8.5 8.5l7 7M15.5 8.5l-7 7\"/>"},
    {"info.circle", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 11v6M12 7.5v.3\"/>"},
    {"questionmark.circle",
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.4-1 .9-1 1.7M12 17v.3\"/>"},
    {"pencil", "<path d=\"M4 20l4-1 11-11-3-3L5 16zM14 7l3 3\"/>"},
    {"eye", "<path d=\"M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z\"/><circle cx=\"12\" cy=\"12\" r=\"3\"/>"},
    {"arrow.triangle.branch",
     "<circle cx=\"6\" cy=\"5\" r=\"2\"/><circle cx=\"6\" cy=\"19\" r=\"2\"/><circle cx=\"18\" cy=\"7\" r=\"2\"/><path "
     "d=\"M6 7v10M18 9c0 4.5-6 3.5-11 8.5\"/>"},
    {"arrow.up.arrow.down", "<path d=\"M8 20V5M4 9l4-4 4 4M16 4v15M12 15l4 4 4-4\"/>"},
    {"plusminus", "<path d=\"M12 4v8M8 8h8M7 18h10\"/>"},
    {"globe",
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M3 12h18M12 3c2.5 2.7 3.8 5.7 3.8 9s-1.3 6.3-3.8 9c-2.5-2.7-3.8-5.7-3.8-9S9.5 "
     "5.7 12 3z\"/>"},
    {"book", "<path d=\"M12 6.5C10 5 7 4.5 4 5v13c3-.5 6 0 8 1.5 2-1.5 5-2 8-1.5V5c-3-.5-6 0-8 1.5zM12 6.5V19\"/>"},
    {"minus.circle", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8 12h8\"/>"},
    {"photo",
     "<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"2\"/><circle cx=\"8.5\" cy=\"10\" r=\"1.5\"/><path d=\"M21 "
     "16l-5-5-9 8\"/>"},
    {"doc.richtext",
     "<path d=\"M6 3h8l4 4v14H6zM14 3v4h4\"/><path d=\"M9 17l2-3 2 2 1.5-2 1.5 3\"/><circle cx=\"10\" cy=\"10.5\" "
     "r=\"1\"/>"},
    {"curlybraces",
     "<path d=\"M9 4c-2 0-3 1-3 3v2c0 1.5-1 2.5-2.5 3C5 12.5 6 13.5 6 15v2c0 2 1 3 3 3M15 4c2 0 3 1 3 3v2c0 1.5 1 2.5 "
     "2.5 3-1.5.5-2.5 1.5-2.5 3v2c0 2-1 3-3 3\"/>"},
    {"arrow.triangle.merge",
     "<circle cx=\"12\" cy=\"19\" r=\"2\"/><path d=\"M12 17v-5L6 5M12 12l6-7M4 7V4h3M20 7V4h-3\"/>"},
    {"rectangle.stack", "<rect x=\"4\" y=\"9\" width=\"16\" height=\"11\" rx=\"2\"/><path d=\"M6 6h12M8 3h8\"/>"},
    {"command", "<path d=\"M9 9h6v6H9zM9 9V6.5A2.5 2.5 0 1 0 6.5 9H9M15 9V6.5A2.5 2.5 0 1 1 17.5 9H15M9 15v2.5A2.5 2.5 0 1 1 6.5 15H9M15 15v2.5a2.5 2.5 0 1 0 2.5-2.5H15\"/>"},
    {"tray", "<path d=\"M3 13l3-8h12l3 8v6H3zM3 13h5l1 2h6l1-2h5\"/>"},
    {"sparkles", "<path" FILLED " d=\"M10 3l1.6 5.4L17 10l-5.4 1.6L10 17l-1.6-5.4L3 10l5.4-1.6zM18 14l.8 2.2L21 17l-2.2.8L18 20l-.8-2.2L15 17l2.2-.8z\"/>"},
    {"list.bullet", "<path d=\"M9 6h11M9 12h11M9 18h11\"/><path d=\"M4.5 6h.1M4.5 12h.1M4.5 18h.1\" stroke-width=\"3\"/>"},
    {"square.grid", "<rect x=\"4\" y=\"4\" width=\"7\" height=\"7\" rx=\"1\"/><rect x=\"13\" y=\"4\" width=\"7\" height=\"7\" rx=\"1\"/><rect x=\"4\" y=\"13\" width=\"7\" height=\"7\" rx=\"1\"/><rect x=\"13\" y=\"13\" width=\"7\" height=\"7\" rx=\"1\"/>"},
    {"doc.on.doc", "<rect x=\"8\" y=\"8\" width=\"12\" height=\"13\" rx=\"2\"/><path d=\"M16 8V5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h2\"/>"},
    {"arrow.up.doc", "<path d=\"M6 3h8l4 4v14H6zM12 18v-7M9 14l3-3 3 3\"/>"},
    {"square.and.pencil", "<path d=\"M11 4H5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2v-6M10 14l1-4 8-8 3 3-8 8z\"/>"},
    {"checklist", "<path d=\"M3 6l1.5 1.5L7 5M3 12l1.5 1.5L7 11M3 18l1.5 1.5L7 17M10 6h11M10 12h11M10 18h11\"/>"},
    {"puzzlepiece.extension",
     "<path d=\"M4 8h4a2 2 0 1 1 4 0h4v4a2 2 0 1 1 0 4v4H4v-4a2 2 0 1 0 0-4z\"/>"},
    {"wrench.and.screwdriver",
     "<path d=\"M14.5 5.5a3.5 3.5 0 0 0 4.6 4.6L20 11l-9 9-3-3 9-9zM4 4l2 1 7 7-1 1-7-7z\"/>"},
    {"brain",
     "<path d=\"M12 5a3 3 0 0 0-5.5-1.5A3 3 0 0 0 4 8a3 3 0 0 0 0 5 3 3 0 0 0 2.5 5A3 3 0 0 0 12 19zM12 5a3 3 0 0 1 "
     "5.5-1.5A3 3 0 0 1 20 8a3 3 0 0 1 0 5 3 3 0 0 1-2.5 5A3 3 0 0 1 12 19z\"/>"},
    {"stop.circle", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><rect x=\"9\" y=\"9\" width=\"6\" height=\"6\" rx=\"1\"/>"},
    {"checkmark.circle", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8 12.5l3 3 5-6\"/>"},
    {"arrow.up.right.square", "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3\"/><path d=\"M9.5 14.5l5-5M10 9.5h4.5V14\"/>"},
    {"arrow.up.forward.app", "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"4\"/><path d=\"M9.5 14.5l5-5M10 9.5h4.5V14\"/>"},
    {"safari", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M15.5 8.5l-2 5-5 2 2-5z\"/>"},
    {"circle.lefthalf.filled", "<circle cx=\"12\" cy=\"12\" r=\"8\"/><path" FILLED " d=\"M12 4a8 8 0 0 0 0 16z\"/>"},
    {"smallcircle.filled.circle", "<circle cx=\"12\" cy=\"12\" r=\"8\"/><circle" FILLED " cx=\"12\" cy=\"12\" r=\"3.5\"/>"},
    {"arrow.triangle.pull",
     "<circle cx=\"6\" cy=\"5\" r=\"2\"/><circle cx=\"6\" cy=\"19\" r=\"2\"/><circle cx=\"18\" cy=\"19\" r=\"2\"/>"
     "<path d=\"M6 7v10M18 17v-7a3 3 0 0 0-3-3h-4M13 4.5L10.5 7 13 9.5\"/>"},
    {"network", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18\"/>"},
    {"sparkles.rectangle.stack",
     "<rect x=\"3\" y=\"7\" width=\"15\" height=\"13\" rx=\"2\"/><path d=\"M7 4h12a2 2 0 0 1 2 2v10\"/>"
     "<path" FILLED " d=\"M10.5 9.5l1 3 3 1-3 1-1 3-1-3-3-1 3-1z\"/>"},
    {"arrowshape.turn.up.right", "<path d=\"M14 5l6 6-6 6M20 11H9a5 5 0 0 0-5 5v3\"/>"},
    {"hand.raised", "<path d=\"M8 13V5.5a1.5 1.5 0 0 1 3 0V11M11 11V4a1.5 1.5 0 0 1 3 0v7M14 11V5.5a1.5 1.5 0 0 1 3 0V14c0 4-2.5 7-6 7-2.5 0-4-1.5-5.5-4L4 13.5a1.5 1.5 0 0 1 2.6-1.4L8 14\"/>"},
    {"calendar", "<rect x=\"3\" y=\"5\" width=\"18\" height=\"16\" rx=\"2\"/><path d=\"M3 10h18M8 3v4M16 3v4\"/>"},
    {"antenna.radiowaves.left.and.right",
     "<circle cx=\"12\" cy=\"11\" r=\"1.5\"/><path d=\"M12 12.5V21M8.5 7.5a5 5 0 0 0 0 7M15.5 7.5a5 5 0 0 1 0 7M5.5 "
     "4.5a9 9 0 0 0 0 13M18.5 4.5a9 9 0 0 1 0 13\"/>"},
    {"text.alignleft", "<path d=\"M4 6h16M4 10h10M4 14h16M4 18h10\"/>"},
    {"questionmark.diamond",
     "<path d=\"M12 2.5l9.5 9.5-9.5 9.5L2.5 12z\"/><path d=\"M10 10a2 2 0 1 1 2.8 1.8c-.5.3-.8.7-.8 1.2M12 15.5v.3\"/>"},
    {"moon.zzz", "<path d=\"M19 15a7.5 7.5 0 1 1-8.5-10 6 6 0 0 0 8.5 10z\"/><path stroke-width=\"1.5\" d=\"M15 3h4l-4 4h4\"/>"},
    {"doc.badge.plus", "<path d=\"M12 21H6V3h8l4 4v5M14 3v4h4M18 15v6M15 18h6\"/>"},
    {"pencil.and.outline", "<path d=\"M5 16l3-1 10-10-2-2L6 13zM14 5l2 2M3 21h18\"/>"},
    {"list.bullet.clipboard",
     "<rect x=\"5\" y=\"4\" width=\"14\" height=\"17\" rx=\"2\"/><path d=\"M9 3h6v3H9zM11 11h5M11 15h5\"/><path d=\"M8.5 "
     "11h.1M8.5 15h.1\" stroke-width=\"2.5\"/>"},
    {"exclamationmark.shield",
     "<path d=\"M12 3l8 3v6c0 4.5-3.5 8-8 9-4.5-1-8-4.5-8-9V6z\"/><path d=\"M12 8v5M12 16v.3\"/>"},
}};

#undef FILLED

constexpr std::string_view placeholder = "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3\" stroke-dasharray=\"3 3\"/>";

}  // namespace

bool hasSymbol(std::string_view name) {
    for (const auto& [symbol, markup] : symbols)
        if (symbol == name) return true;
    return false;
}

std::string_view symbolMarkup(std::string_view name) {
    for (const auto& [symbol, markup] : symbols)
        if (symbol == name) return markup;
    return placeholder;
}

}  // namespace vexo::ui
