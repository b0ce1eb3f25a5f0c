#pragma once

// Text with attributes: the stand-in for the platform's text storage behind a text view. The text
// is held as UTF-16 code units, as the platform counts them, and its attributes as runs over
// ranges of those units (font, foreground and background colour, underline colour, paragraph
// style). Setting attributes over a range replaces every attribute there; adding them replaces
// only the attributes named. Edits made between `beginEditing` and `endEditing` are told to the
// owner once, at the end. Main thread.

#include "UI/Color.h"
#include "UI/Export.h"
#include "UI/Font.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::ui {

// A range of UTF-16 code units.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::int64_t end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct ParagraphStyle {
    // Space added below each line, in points.
    double lineSpacing = 0;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<Color> underlineColor;
    std::optional<ParagraphStyle> paragraphStyle;

    bool empty() const { return *this == TextAttributes{}; }
    // The attributes `other` names take their values from it; the others stay.
    void add(const TextAttributes& other);
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// A stretch of text whose units all carry the same attributes.
struct AttributeRun {
    TextRange range;
    TextAttributes attributes;
    friend bool operator==(const AttributeRun&, const AttributeRun&) = default;
};

class VEXO_UI_EXPORT TextStorage {
public:
    const std::u16string& units() const { return contents_.text; }
    std::int64_t length() const { return static_cast<std::int64_t>(contents_.text.size()); }

    // Replaces the units of `range` (kept inside the text) with `with`, which carries `attributes`.
    void replaceCharacters(TextRange range, std::u16string_view with, const TextAttributes& attributes);
    // Every attribute over the range becomes `attributes`' own.
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // The attributes `attributes` names are set over the range; the others stay.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    // The attributes of the unit at `index`; past the end, the last unit's; none in an empty text.
    TextAttributes attributes(std::int64_t index) const;
    // The runs in order, covering the whole text; neighbours differ in their attributes.
    std::vector<AttributeRun> runs() const;
    // Whether some unit carries an attribute.
    bool hasAttributes() const;

    void beginEditing();
    void endEditing();
    // Told after each edit, or once at the end of a batch that edited.
    std::function<void()> onEdited;

    // The text and its runs as they stand, to come back to (undo).
    struct Contents {
        std::u16string text;
        std::vector<std::pair<std::int64_t, TextAttributes>> runs;  // lengths and attributes
        friend bool operator==(const Contents&, const Contents&) = default;
    };
    const Contents& contents() const { return contents_; }
    void setContents(Contents contents);

private:
    TextRange clamped(TextRange range) const;
    // Splits the run holding `index` there; the index of the run that starts at `index`.
    std::size_t splitAt(std::int64_t index);
    void merge();
    void edited();

    Contents contents_;
    int batch_ = 0;
    bool editedInBatch_ = false;
};

}  // namespace vexo::ui
