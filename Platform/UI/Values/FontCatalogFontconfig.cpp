// The font catalog over fontconfig: family listings and font matching, remembered per family.

#include "UI/Font.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <utility>

namespace vexo::ui {

namespace {

// Answers whether a family is installed and which family fontconfig would pick for a name and
// weight. Each method holds the mutex while it looks in its cache, queries fontconfig and stores
// the answer, so threads take turns and a question is put to fontconfig once. The queries pass a
// null configuration, which means fontconfig's current one.
class FontconfigCatalog final : public FontCatalog {
public:
    bool listsFamily(std::string_view family) const override {
        std::lock_guard lock(mutex_);
        std::string key(family);
        if (auto it = listed_.find(key); it != listed_.end()) return it->second;
        bool found = false;
        // Each fontconfig object is released inside the branch that obtained it, so a failed step
        // frees just what exists and leaves the answer false.
        if (FcPattern* pattern = FcPatternCreate()) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.c_str()));
            if (FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr)) {
                if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
                    found = fonts->nfont > 0;
                    FcFontSetDestroy(fonts);
                }
                FcObjectSetDestroy(objects);
            }
            FcPatternDestroy(pattern);
        }
        // Negative answers are remembered as well, for as long as the catalog lives.
        listed_.emplace(std::move(key), found);
        return found;
    }

    std::optional<std::string> resolvedFamily(std::string_view family, FontWeight weight) const override {
        std::lock_guard lock(mutex_);
        auto key = std::make_pair(std::string(family), weight);
        if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
        std::optional<std::string> result;
        if (FcPattern* pattern = FcPatternCreate()) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.first.c_str()));
            FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight(weight));
            // FcFontMatch needs both substitutions done first, the configured rules and then the
            // defaults, or its choice would not be correct.
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult outcome = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(nullptr, pattern, &outcome)) {
                // A font carries its family first, then any alternative names; the requested
                // name among them means the font is of that family.
                FcChar8* name = nullptr;
                for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
                    std::string text(reinterpret_cast<const char*>(name));
                    // The first name is the fallback, and the requested one replaces it if found.
                    // For a font carrying "A" and "B", asking for "B" gives "B", while asking for
                    // "C" gives "A". Copying the text matters because the name belongs to the
                    // match destroyed below.
                    if (i == 0 || text == key.first) result = text;
                    if (text == key.first) break;
                }
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        // The key is moved away only here, since the pattern and the loop above still read it.
        resolved_.emplace(std::move(key), result);
        return result;
    }

private:
    // Fontconfig has a weight scale of its own, so the CSS numbers cannot be passed to it.
    static int fcWeight(FontWeight weight) {
        switch (weight) {
        case FontWeight::light: return FC_WEIGHT_LIGHT;
        case FontWeight::regular: return FC_WEIGHT_REGULAR;
        case FontWeight::medium: return FC_WEIGHT_MEDIUM;
        case FontWeight::semibold: return FC_WEIGHT_SEMIBOLD;
        case FontWeight::bold: return FC_WEIGHT_BOLD;
        }
        return FC_WEIGHT_REGULAR;
    }

    // Mutable, like the two caches, because const lookups must lock it and fill them.
    mutable std::mutex mutex_;
    mutable std::map<std::string, bool> listed_;
    mutable std::map<std::pair<std::string, FontWeight>, std::optional<std::string>> resolved_;
};

}  // namespace

std::shared_ptr<const FontCatalog> FontCatalog::fontconfig() {
    // Built once, on first use, and shared by all callers, so they also share its caches.
    static const auto catalog = std::make_shared<const FontconfigCatalog>();
    return catalog;
}

}  // namespace vexo::ui
