// A mirrored window's value: its display title, JSON form and hashing; the grants' names.

#include "Kit/MirrorWindow.h"

#include "Hashing.h"

#include <algorithm>

namespace vexo {

namespace {

// Converts a MirrorWindow to JSON and back, and supplies its title, its hash and the grants'
// names. The two directions must change together: the frame travels as [[x, y], [width, height]],
// written with pair and read with readPair. Decoding throws on a wrong type, count or range
// instead of filling in a default. Hashing covers the same fields, but brings the frame into a
// standard form first.
base::Json pair(double a, double b) { return base::Json(base::JsonArray{toJSON(a), toJSON(b)}); }

std::pair<double, double> readPair(const base::Json& json) {
    const base::JsonArray* items = json.asArray();
    if (!items) throw DecodingError::typeMismatch("an array");
    // Checked before the indexing below, which would run past the end of a shorter array; a longer
    // one is refused as well.
    if (items->size() != 2) throw DecodingError::dataCorrupted("expected two numbers");
    return {decodeValue<double>((*items)[0]), decodeValue<double>((*items)[1])};
}

}  // namespace

// A window without a title goes by its app's name alone; otherwise the two are joined, as in
// "Editor — notes.txt".
std::string MirrorWindow::displayTitle() const { return title.empty() ? appName : appName + " \u2014 " + title; }

base::Json toJSON(const MirrorWindow& window) {
    base::Json frame(base::JsonArray{pair(window.frame.origin.x, window.frame.origin.y),
                                     pair(window.frame.size.width, window.frame.size.height)});
    return JSONObjectWriter()
        .field("windowID", static_cast<std::int64_t>(window.windowID))
        .field("pid", static_cast<std::int64_t>(window.pid))
        .optionalField("bundleID", window.bundleID)
        .field("appName", window.appName)
        .field("title", window.title)
        .field("frame", frame)
        .finish();
}

// Fills out field by field, the frame last. After a throw it can hold a mix of old and new values,
// so a caller must not use it then.
void fromJSON(const base::Json& json, MirrorWindow& out) {
    std::int64_t id = decodeField<std::int64_t>(json, "windowID");
    // Read as 64 bits and checked before narrowing: 4294967296 would otherwise wrap to 0 and name
    // a different window. 4294967295 is the highest ID accepted.
    if (id < 0 || id > 0xFFFFFFFFLL) throw DecodingError::dataCorrupted("windowID out of range");
    out.windowID = static_cast<std::uint32_t>(id);
    out.pid = decodeField<std::int32_t>(json, "pid");
    out.bundleID = decodeOptionalField<std::string>(json, "bundleID");
    out.appName = decodeField<std::string>(json, "appName");
    out.title = decodeField<std::string>(json, "title");
    const base::Json& frame = requireMember(json, "frame");
    const base::JsonArray* parts = frame.asArray();
    if (!parts) throw DecodingError::typeMismatch("an array");
    if (parts->size() != 2) throw DecodingError::dataCorrupted("expected an origin and a size");
    auto [x, y] = readPair((*parts)[0]);
    auto [width, height] = readPair((*parts)[1]);
    out.frame = {{x, y}, {width, height}};
}

std::string_view name(MirrorGrant grant) {
    // Anything but screenRecording falls to the second name, so a further grant would need its own
    // case both here and in toString.
    return grant == MirrorGrant::screenRecording ? "Screen Recording" : "Accessibility";
}

// Gives the identifier's spelling, without spaces, where name gives words for display.
std::string_view toString(MirrorGrant grant) {
    return grant == MirrorGrant::screenRecording ? "screenRecording" : "accessibility";
}

}  // namespace vexo

std::size_t std::hash<vexo::MirrorWindow>::operator()(const vexo::MirrorWindow& window) const noexcept {
    // Standardized first, so a rectangle with negative sizes hashes as the one it equals.
    vexo::ui::Rect frame = window.frame;
    // The comma keeps both assignments under the if. The origin moves first, while the width is
    // still negative: x 10 with width -4 becomes x 6 with width 4.
    if (frame.size.width < 0) frame.origin.x += frame.size.width, frame.size.width = -frame.size.width;
    if (frame.size.height < 0) frame.origin.y += frame.size.height, frame.size.height = -frame.size.height;
    // Whether there is a bundle ID is hashed apart from its text, because a missing one and an
    // empty one both yield "" from value_or.
    return vexo::detail::Hasher()
        .combine(window.windowID)
        .combine(window.pid)
        .combine(window.bundleID.has_value())
        .combine(window.bundleID.value_or(""))
        .combine(window.appName)
        .combine(window.title)
        .combineNumber(frame.origin.x)
        .combineNumber(frame.origin.y)
        .combineNumber(frame.size.width)
        .combineNumber(frame.size.height)
        .finish();
}
