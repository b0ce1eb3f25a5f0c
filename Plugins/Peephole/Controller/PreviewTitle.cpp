/*
 * Derives a tab's title and a gallery step's new state from a `PreviewState` alone, leaving the
 * one passed in unchanged; the caller supplies the file check.
 */
#include "Controller/PreviewTitle.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vexo::peephole {

std::string previewTitle(const PreviewState& state) {
    if (state.name) return *state.name;
    const URL& url = state.url;
    if (url.isFileURL()) {
        std::string title = url.lastPathComponent();
        if (state.gallery && state.gallery->size() > 1) {
            // A file missing from its own gallery gets the plain name. Positions count from 1,
            // hence the added one.
            auto found = std::find(state.gallery->begin(), state.gallery->end(), url);
            if (found != state.gallery->end()) {
                title += " \xE2\x80\x94 " + std::to_string(found - state.gallery->begin() + 1) + " of " +
                         std::to_string(state.gallery->size());
            }
        }
        return title;
    }
    std::string host = url.host();
    return host.empty() ? url.string() : host;
}

// With a shown in [a, b, c], b gone and offset 1, b is erased, index 1 now means c, and the result
// shows c in [a, c].
std::optional<PreviewState> steppedGallery(const PreviewState& state, int offset,
                                           const std::function<bool(const URL&)>& exists) {
    if (!state.gallery) return std::nullopt;
    std::vector<URL> gallery = *state.gallery;
    auto found = std::find(gallery.begin(), gallery.end(), state.url);
    if (found == gallery.end()) return std::nullopt;
    auto index = static_cast<std::ptrdiff_t>(found - gallery.begin()) + offset;
    while (index >= 0 && index < static_cast<std::ptrdiff_t>(gallery.size())) {
        const URL& entry = gallery[static_cast<std::size_t>(index)];
        if (exists(entry)) {
            PreviewState next = state;
            // Copied before the gallery is moved, because `entry` refers to an element inside it.
            next.url = entry;
            next.gallery = std::move(gallery);
            return next;
        }
        gallery.erase(gallery.begin() + index);
        // Forward, the later entries have moved up by one.
        index = offset > 0 ? index + offset - 1 : index + offset;
    }
    return std::nullopt;
}

}  // namespace vexo::peephole
