// Text with attribute runs: replacing text, setting and adding attributes, batches of edits.

#include "UI/TextStorage.h"

#include <algorithm>
#include <utility>

namespace vexo::ui {

// Keeps UTF-16 text beside a list of runs, each a length with the attributes its units carry. An
// edit clamps its range, cuts the runs at both ends so that whole runs cover it, changes those
// runs, joins equal neighbours again and reports the change. Between beginEditing and endEditing
// the reports collapse into a single one at the outermost end. Adding attributes overwrites just
// the fields that are set in the added ones.
void TextAttributes::add(const TextAttributes& other) {
    if (other.font) font = other.font;
    if (other.foregroundColor) foregroundColor = other.foregroundColor;
    if (other.backgroundColor) backgroundColor = other.backgroundColor;
    if (other.underlineColor) underlineColor = other.underlineColor;
    if (other.paragraphStyle) paragraphStyle = other.paragraphStyle;
}

TextRange TextStorage::clamped(TextRange range) const {
    const std::int64_t location = std::clamp<std::int64_t>(range.location, 0, length());
    // The length is cut against the clamped location: in a text of 10 units, {8, 5} becomes {8, 2}
    // and {12, 3} becomes {10, 0}, the end of the text.
    return {location, std::clamp<std::int64_t>(range.length, 0, length() - location)};
}

// Returns the position of the run that starts at `index`, cutting a run in two when `index` falls
// inside it. With runs of 5 and 3 units, index 2 gives 2, 3, 3 and returns 1; the text's end gives
// the number of runs.
std::size_t TextStorage::splitAt(std::int64_t index) {
    auto& runs = contents_.runs;
    std::int64_t start = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (start == index) return i;
        const std::int64_t end = start + runs[i].first;
        if (index < end) {
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, {end - index, runs[i].second});
            runs[i].first = index - start;
            return i + 1;
        }
        start = end;
    }
    return runs.size();
}

// Compacts in place: `kept` counts the finished runs at the front, empty runs are skipped, and a
// run equal to the last finished one only lengthens it.
void TextStorage::merge() {
    auto& runs = contents_.runs;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].first == 0) continue;
        if (kept > 0 && runs[kept - 1].second == runs[i].second) {
            runs[kept - 1].first += runs[i].first;
            continue;
        }
        if (kept != i) runs[kept] = std::move(runs[i]);
        ++kept;
    }
    runs.resize(kept);
}

void TextStorage::edited() {
    if (batch_ > 0) {
        editedInBatch_ = true;
        return;
    }
    if (onEdited) onEdited();
}

void TextStorage::replaceCharacters(TextRange range, std::u16string_view with, const TextAttributes& attributes) {
    range = clamped(range);
    if (range.length == 0 && with.empty()) return;
    const std::size_t first = splitAt(range.location);
    // The start is cut before the end, because a later cut further right leaves `first` valid. For
    // a pure insertion both calls return the same position, so the erase removes nothing.
    const std::size_t last = splitAt(range.end());
    auto& runs = contents_.runs;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(first), runs.begin() + static_cast<std::ptrdiff_t>(last));
    if (!with.empty())
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(first), {static_cast<std::int64_t>(with.size()), attributes});
    contents_.text.replace(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length), with);
    merge();
    edited();
}

void TextStorage::setAttributes(const TextAttributes& attributes, TextRange range) {
    range = clamped(range);
    if (range.length == 0) return;
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i) contents_.runs[i].second = attributes;
    merge();
    edited();
}

void TextStorage::addAttributes(const TextAttributes& attributes, TextRange range) {
    range = clamped(range);
    if (range.length == 0) return;
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    // Runs that differed may become equal here, which is why the merge follows.
    for (std::size_t i = first; i < last; ++i) contents_.runs[i].second.add(attributes);
    merge();
    edited();
}

TextAttributes TextStorage::attributes(std::int64_t index) const {
    const auto& runs = contents_.runs;
    if (runs.empty()) return {};
    std::int64_t start = 0;
    for (const auto& [size, attributes] : runs) {
        if (index < start + size) return attributes;
        start += size;
    }
    // An index at or past the end gets the last run's attributes.
    return runs.back().second;
}

std::vector<AttributeRun> TextStorage::runs() const {
    std::vector<AttributeRun> out;
    out.reserve(contents_.runs.size());
    std::int64_t start = 0;
    for (const auto& [size, attributes] : contents_.runs) {
        out.push_back({{start, size}, attributes});
        start += size;
    }
    return out;
}

bool TextStorage::hasAttributes() const {
    return std::any_of(contents_.runs.begin(), contents_.runs.end(), [](const auto& run) { return !run.second.empty(); });
}

void TextStorage::beginEditing() { ++batch_; }

void TextStorage::endEditing() {
    // The order of the tests matters: an unmatched call stops at the first, an inner end only
    // lowers the count, and the flag is cleared only at the outermost end, before the callback
    // runs.
    if (batch_ == 0 || --batch_ > 0 || !std::exchange(editedInBatch_, false)) return;
    if (onEdited) onEdited();
}

void TextStorage::setContents(Contents contents) {
    // The runs are taken as given, so their lengths must already add up to the text's length.
    contents_ = std::move(contents);
    edited();
}

}  // namespace vexo::ui
