// The JSON form of a published record.

#include "Published.h"

namespace vexo::exhibit {

namespace {

// An address the record may hold: a scheme, ":" and something after it.
URL absoluteRecordURL(const base::Json& json, std::string_view key) {
    URL url = decodeField<URL>(json, key);
    const std::string& text = url.string();
    // The first colon is the one that ends the scheme. "https:" is turned down because nothing
    // follows it and "page/index.html" because it has no scheme; a host is not asked for.
    std::size_t colon = text.find(':');
    if (url.scheme().empty() || colon == std::string::npos || colon + 1 == text.size())
        throw DecodingError::dataCorrupted(std::string(key) + " is not an absolute address");
    return url;
}

}  // namespace

// The keys must stay the same as those fromJSON reads, or records already stored can no longer be
// read.
base::Json toJSON(const Published& record) {
    return JSONObjectWriter()
        .field("id", record.id)
        .field("thread", record.thread)
        .field("name", record.name)
        .field("preview", record.preview)
        .field("source", record.source)
        .field("url", record.url)
        .field("deploymentURL", record.deploymentURL)
        .field("isPublic", record.isPublic)
        .field("home", record.home)
        .field("publishedAt", record.publishedAt)
        .field("revisions", record.revisions)
        .optionalField("folder", record.folder)
        .finish();
}

// Fills `out` field by field, so a throw part-way leaves it half filled; use it only after a
// normal return.
void fromJSON(const base::Json& json, Published& out) {
    out.id = decodeField<std::string>(json, "id");
    out.thread = decodeField<std::string>(json, "thread");
    out.name = decodeField<std::string>(json, "name");
    out.preview = decodeField<std::string>(json, "preview");
    out.source = decodeField<std::string>(json, "source");
    // Both addresses go through the stricter reader, so a record that was read has addresses that
    // can be opened or copied.
    out.url = absoluteRecordURL(json, "url");
    out.deploymentURL = absoluteRecordURL(json, "deploymentURL");
    out.isPublic = decodeField<bool>(json, "isPublic");
    out.home = decodeField<std::string>(json, "home");
    out.publishedAt = decodeField<Date>(json, "publishedAt");
    out.revisions = decodeField<std::int64_t>(json, "revisions");
    // The one key that may be absent, which leaves the folder empty instead of failing the record.
    out.folder = decodeOptionalField<std::string>(json, "folder");
}

}  // namespace vexo::exhibit
