// The fixed table of symbol images. Lines use the stroke set on the <svg> element (the current
// colour, width 2, round ends); filled parts say so themselves.

#include "UI/Symbols.h"

#include <array>
#include <utility>

namespace vexo::ui {

namespace {

// Maps symbol names to the inner SVG markup that draws them. hasSymbol() tells whether a name is
// in the table, and symbolMarkup() returns its drawing or a dashed placeholder. Both scan the same
// constant table, so they agree on which names exist, and with nothing changing at run time they
// can be called in any order. The macro below is pasted between string literals, which the
// compiler joins into one. Its leading space separates the attributes from the element name before
// it, and the literal that follows must begin with a space or the end of the tag.
#define FILLED " fill=\"currentColor\" stroke=\"none\""

// Each entry is a name followed by its markup. The size must match the number of entries: one too
// many does not compile, while one too few leaves a blank pair at the end. Order does not matter
// to the lookups unless a name occurs twice, when the first entry wins. The drawings share one
// coordinate grid, with many shapes centred on 12,12, so a new one has to fit it. Tiny strokes
// such as v.3 or h.1 become dots through the round line ends, and white strokes keep a mark
// visible on a filled shape.
constexpr std::array<std::pair<std::string_view, std::string_view>, 145> symbols{{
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
    {"app", "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"4\"/>"},
    {"arrow.down.circle", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v10M8 13l4 4 4-4\"/>"},
    {"arrow.uturn.forward.circle",
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M9 16v-3.5a3 3 0 0 1 3-3h4M13.5 7l2.5 2.5-2.5 2.5\"/>"},
    {"book.closed", "<path d=\"M6 3h12v18H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM4 18a2 2 0 0 1 2-2h12M9 3v8l2-1.5 2 1.5V3\"/>"},
    {"books.vertical", "<rect x=\"3\" y=\"4\" width=\"5\" height=\"16\" rx=\"1\"/><rect x=\"8\" y=\"6\" width=\"5\" height=\"14\" rx=\"1\"/><path d=\"M14.5 7.2l4.6-1.3 2.9 13.4-4.6 1.2zM3 8h5M8 9.5h5\"/>"},
    {"chart.bar.xaxis", "<path d=\"M3 20h18M6 17v-5M10.5 17V7M15 17v-8M19.5 17v-3\"/>"},
    {"checkmark.seal",
     "<path d=\"M12 2.5l2.3 1.7 2.8-.1.9 2.7 2.3 1.6-.9 2.7.9 2.7-2.3 1.6-.9 2.7-2.8-.1L12 21.5l-2.3-1.7-2.8.1-.9-2.7-2.3-1.6.9-2.7-.9-2.7 2.3-1.6.9-2.7 2.8.1z\"/><path d=\"M8.5 12.2l2.3 2.3 4.7-5\"/>"},
    {"circle.dashed", "<circle cx=\"12\" cy=\"12\" r=\"8\" stroke-dasharray=\"3.1 3.2\"/>"},
    {"circle.dotted", "<circle cx=\"12\" cy=\"12\" r=\"8\" stroke-dasharray=\".1 3.5\" stroke-width=\"2.4\"/>"},
    {"cpu",
     "<rect x=\"6\" y=\"6\" width=\"12\" height=\"12\" rx=\"2\"/><rect x=\"9.5\" y=\"9.5\" width=\"5\" height=\"5\" rx=\".5\"/><path d=\"M9.5 3v3M14.5 3v3M9.5 18v3M14.5 18v3M3 9.5h3M3 14.5h3M18 9.5h3M18 14.5h3\"/>"},
    {"cursorarrow.click", "<path d=\"M10 10l3.2 10 1.7-4.3 4.3-1.7zM6 2.5l.8 2.6M2.5 6l2.6.8M3.5 10.5l2.2-1.3M10.5 3.5L9.2 5.7\"/>"},
    {"cursorarrow.click.badge.clock",
     "<path d=\"M8 8l2.6 8.5 1.4-3.6 3.6-1.4zM4.5 2.5l.6 2M2 5l2 .6\"/><circle cx=\"17.5\" cy=\"17.5\" r=\"4.5\"/><path d=\"M17.5 15.3v2.4l1.5 1\" stroke-width=\"1.5\"/>"},
    {"display", "<rect x=\"3\" y=\"4\" width=\"18\" height=\"12\" rx=\"2\"/><path d=\"M12 16v4M8 20h8\"/>"},
    {"doc.append", "<path d=\"M6 3h8l4 4v14H6zM14 3v4h4M9 11h6M9 14h6M9 17h3\"/>"},
    {"doc.text.magnifyingglass",
     "<path d=\"M11 21H6V3h8l4 4v3M14 3v4h4M9 9h4M9 12h2\"/><circle cx=\"16\" cy=\"15.5\" r=\"3\"/><path d=\"M18.2 17.7l2.3 2.3\"/>"},
    {"dot.radiowaves.left.and.right",
     "<circle" FILLED " cx=\"12\" cy=\"12\" r=\"1.8\"/><path d=\"M8.5 8.5a5 5 0 0 0 0 7M15.5 8.5a5 5 0 0 1 0 7M5.5 5.5a9 9 0 0 0 0 13M18.5 5.5a9 9 0 0 1 0 13\"/>"},
    {"gauge.with.dots.needle.67percent",
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 13l4-4.5\"/><circle" FILLED " cx=\"12\" cy=\"13\" r=\"1.6\"/>"
     "<path d=\"M7 16.5h.1M6.5 11.5h.1M8.5 7.5h.1M12 6.2h.1M17.5 11.5h.1M17 16.5h.1\" stroke-width=\"2.2\"/>"},
    {"hand.wave",
     "<path d=\"M7.5 12.5l-2-3.5a1.4 1.4 0 0 1 2.4-1.4l3 5.2M8 8.4L6.3 5.4a1.4 1.4 0 0 1 2.4-1.4l3.3 5.7M10.6 7.2L9.8 5.8a1.4 1.4 0 0 1 2.4-1.4l3.3 5.7M14.7 10l-.4-.7a1.4 1.4 0 0 1 2.4-1.4l1.6 2.8c2 3.5.8 7.2-2.2 8.9-2.8 1.6-6 .9-7.8-1.8L5.4 13a1.4 1.4 0 0 1 2.4-1.4l1.4 2.3M2.5 16a5 5 0 0 0 3 4.5M19.5 4a5 5 0 0 1 2.5 3.8\"/>"},
    {"internaldrive",
     "<path d=\"M4 14l2.5-8h11l2.5 8v4a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1zM4 14h16\"/><path d=\"M16.5 16.5h.1\" stroke-width=\"2.4\"/>"},
    {"macwindow", "<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2\"/><path d=\"M3 8.5h18\"/>"},
    {"macwindow.badge.plus",
     "<path d=\"M12 20H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v6M3 8.5h18M18 15v6M15 18h6\"/>"},
    {"macwindow.on.rectangle",
     "<rect x=\"7\" y=\"3\" width=\"14\" height=\"12\" rx=\"2\"/><path d=\"M7 6.5h14M4 8.5V19a2 2 0 0 0 2 2h11\"/>"},
    {"memorychip",
     "<rect x=\"3\" y=\"7\" width=\"18\" height=\"10\" rx=\"1.5\"/><path d=\"M7 7v10M12 7v10M17 7v10M6 17v3M10 17v3M14 17v3M18 17v3\"/>"},
    {"note.text", "<path d=\"M4 4h16v11l-5 5H4zM15 20v-5h5M8 9h8M8 12.5h5\"/>"},
    {"note.text.badge.plus", "<path d=\"M12 20H4V4h16v8M8 9h8M8 12.5h4M18 15v6M15 18h6\"/>"},
    {"pencil.line", "<path d=\"M4 17l3-1 10-10-2-2L5 14zM13 6l2 2M3 21h18\"/>"},
    {"person.2.wave.2",
     "<circle cx=\"12\" cy=\"9\" r=\"3\"/><path d=\"M6.5 19c0-3 2.5-4.8 5.5-4.8s5.5 1.8 5.5 4.8M5 6a8 8 0 0 0 0 8M19 6a8 8 0 0 1 0 8M2.5 4a11 11 0 0 0 0 12M21.5 4a11 11 0 0 1 0 12\"/>"},
    {"person.badge.plus",
     "<circle cx=\"10\" cy=\"8\" r=\"3.5\"/><path d=\"M3 20c0-3.9 3.1-6 7-6 1.4 0 2.7.3 3.8.8M18.5 13v7M15 16.5h7\"/>"},
    {"rectangle.dashed.badge.record",
     "<path d=\"M12 19H5a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v4\" stroke-dasharray=\"3 2.5\"/><circle" FILLED " cx=\"18\" cy=\"17\" r=\"3.5\"/>"},
    {"rectangle.on.rectangle",
     "<rect x=\"7\" y=\"3\" width=\"14\" height=\"11\" rx=\"2\"/><path d=\"M17 17v1a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V9a2 2 0 0 1 2-2h2\"/>"},
    {"slash.circle", "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8.5 15.5l7-7\"/>"},
    {"square.on.square",
     "<rect x=\"8\" y=\"8\" width=\"13\" height=\"13\" rx=\"2\"/><path d=\"M16 5V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2\"/>"},
    {"square.stack", "<rect x=\"4\" y=\"8\" width=\"16\" height=\"13\" rx=\"2\"/><path d=\"M6.5 5h11M9 2h6\"/>"},
    {"text.book.closed",
     "<path d=\"M6 3h12v18H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM4 18a2 2 0 0 1 2-2h12M8.5 7h6M8.5 10h6\"/>"},
    {"text.magnifyingglass",
     "<path d=\"M3 6h12M3 10.5h6M3 15h4\"/><circle cx=\"14.5\" cy=\"14.5\" r=\"4\"/><path d=\"M17.5 17.5L21 21\"/>"},
    {"timer", "<circle cx=\"12\" cy=\"13.5\" r=\"7.5\"/><path d=\"M12 13.5l3-3M10 2.5h4M12 2.5V6\"/>"},
    {"wand.and.stars",
     "<path d=\"M4 20L15 9M13 7l4 4\"/><path" FILLED " d=\"M18.5 2l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2L15.5 5l2.2-.8zM8 3l.6 1.4L10 5l-1.4.6L8 7l-.6-1.4L6 5l1.4-.6zM19 13l.6 1.4 1.4.6-1.4.6L19 17l-.6-1.4L17 15l1.4-.6z\"/>"},
}};

#undef FILLED

// Drawn for names the table lacks: the outline of the "square" symbol with a dashed stroke. It is
// a complete drawing like the table's entries, so a caller can insert it without a special case
// and an unknown name shows as a visible box. It lives outside the table, so hasSymbol() does not
// count it as a symbol.
constexpr std::string_view placeholder = "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3\" stroke-dasharray=\"3 3\"/>";

}  // namespace

// Lets a caller tell a real symbol from the placeholder, which the result of symbolMarkup() alone
// does not say. Ask here first when an unknown name should lead to something other than the dashed
// box, such as plain text or no image.
bool hasSymbol(std::string_view name) {
    // Compares whole names, with case and dots counting: "chevron.up" does not match the entry
    // "chevron.up.chevron.down", and "Plus" does not match "plus". The scan is linear, so an
    // unknown name costs a comparison with each entry. The binding is by reference and copies no
    // pair; it has to name the markup as well, though only the name is used.
    for (const auto& [symbol, markup] : symbols)
        if (symbol == name) return true;
    // An unknown name is an ordinary answer here, not an error.
    return false;
}

// Returns only the inner shapes, so the caller has to supply the surrounding svg element. That
// element must also turn filling off: SVG fills shapes with black by default, and outline drawings
// such as "folder" would come out solid. The view points at a string literal, which lives as long
// as the program, so it can be kept without copying and needs no release. The text is markup
// already and must be inserted unescaped, or the tags would show as text.
std::string_view symbolMarkup(std::string_view name) {
    // Uses the same test and order as hasSymbol(), so a name accepted there gets its own drawing
    // here. For "plus" the first entry, "xmark", fails and the second matches, so its markup is
    // returned and the rest is not looked at. If one lookup is ever changed, to ignore case for
    // example, the other has to change with it.
    for (const auto& [symbol, markup] : symbols)
        if (symbol == name) return markup;
    // An unknown name still gives drawable markup, so callers need no check for an empty result.
    return placeholder;
}

}  // namespace vexo::ui
