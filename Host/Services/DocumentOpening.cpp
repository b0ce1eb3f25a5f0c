// Files to the document types that claim their extensions.

#include "Host/DocumentOpening.h"

#include "Kit/URL.h"

#include <algorithm>
#include <map>

namespace vexo::host {

namespace {

// Gives the extension without its dot and with just A to Z lowered: "Plan.MD" gives "md", and
// bytes outside ASCII stay as they are. A file without an extension gives an empty string, which
// the search in open refuses to match.
std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension;
}

}  // namespace

std::vector<std::filesystem::path> DocumentOpening::open(const ContributionRegistry& registry,
                                                         const std::vector<std::filesystem::path>& files,
                                                         const Failed& failed) {
    std::vector<ContributionRegistry::EntryRef> types = registry.ofKind(ContributionKind::documentTypes);
    std::vector<ContributionRegistry::EntryRef> order;  // the types in the order they were first needed
    std::map<std::uint64_t, std::vector<URL>> claimed;
    std::vector<std::filesystem::path> unclaimed;
    for (const std::filesystem::path& file : files) {
        std::string extension = lowerExtension(file);
        auto claims = [&](const ContributionRegistry::EntryRef& entry) {
            const auto* type = entry->contribution.as<Contribution::DocumentType>();
            return !extension.empty() && std::ranges::find(type->extensions, extension) != type->extensions.end();
        };
        // The first type in the registry's order that lists the extension gets the file; a later
        // type with the same extension is passed over.
        auto type = std::ranges::find_if(types, claims);
        if (type == types.end()) {
            unclaimed.push_back(file);
            continue;
        }
        std::vector<URL>& urls = claimed[(*type)->serial];
        // An empty list means the type is met for the first time, so it enters the order once: if
        // one type claims md and another txt, then a.md, b.txt, c.md make one call with both md
        // files, then one with b.txt.
        if (urls.empty()) order.push_back(*type);
        urls.push_back(URL::fileURL(std::filesystem::absolute(file).string()));
    }
    for (const ContributionRegistry::EntryRef& entry : order) {
        const auto* type = entry->contribution.as<Contribution::DocumentType>();
        if (!type->open) continue;
        try {
            type->open(claimed[entry->serial]);
        } catch (const std::exception& error) {
            // A type that throws is reported and the next types still open theirs. Its files were
            // claimed, so they don't come back as unclaimed.
            if (failed) failed(type->id, error.what());
        }
    }
    return unclaimed;
}

}  // namespace vexo::host
