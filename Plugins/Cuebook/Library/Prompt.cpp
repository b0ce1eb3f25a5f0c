// The records' derived values and the stored form of a library.

#include "Prompt.h"

#include "Kit/Coding.h"

#include "Base/UserFolders.h"

#include <system_error>

namespace cuebook {

// Turns stored library records into usable paths and JSON, and builds prompts with their search
// texts. The path stays in its tilde form in storage and is expanded on each call.
std::filesystem::path PromptLibrary::folder() const { return vexo::base::expandingTilde(path); }

bool PromptLibrary::isRepo() const {
    std::error_code error;
    // symlink_status does not follow links, so even a dangling ".git" link counts; a failed lookup
    // gives false instead of throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(folder() / ".git", error));
}

vexo::base::Json toJSON(const PromptLibrary& library) {
    return vexo::JSONObjectWriter()
        .field("id", library.id)
        .field("name", library.name)
        .field("path", library.path)
        .optionalField("remote", library.remote)
        .finish();
}

// Fields are assigned one by one, so a throw part way leaves the earlier ones already changed in
// out.
void fromJSON(const vexo::base::Json& json, PromptLibrary& out) {
    out.id = vexo::decodeField<vexo::base::Uuid>(json, "id");
    out.name = vexo::decodeField<std::string>(json, "name");
    out.path = vexo::decodeField<std::string>(json, "path");
    out.remote = vexo::decodeOptionalField<std::string>(json, "remote");
}

Prompt Prompt::make(vexo::base::Uuid library, std::string relative, std::string title, std::string body,
                    std::vector<std::string> section, Kind kind) {
    // Made before the strings are moved into the record; afterwards they could no longer be relied
    // on.
    SearchTexts searchable = searchTexts(title, relative, body);
    return Prompt{library,          std::move(relative), std::move(title), std::move(body), std::move(section),
                  kind,             std::move(searchable)};
}

std::string Prompt::id() const { return library.toString() + "/" + relative; }

}  // namespace cuebook
