// The texts of the publishing errors.

#include "Publisher/PublishError.h"

namespace vexo::exhibit {

// Builds each failure from a kind, a status and the text the user reads, which the base exception
// keeps. Only a refusal carries the status of a reply; the others hold 0, so tell failures apart
// by kind. The constructor is private, so new errors are made through these functions.
PublishError PublishError::home(const std::string& text) {
    return {Kind::home, 0, "Couldn't set up where published pages are hosted: " + text};
}

PublishError PublishError::noFile(const std::string& path) { return {Kind::noFile, 0, "No file or folder at " + path + "."}; }

PublishError PublishError::rootFolder() {
    return {Kind::rootFolder, 0, "path can't be the root folder; give the file or folder to publish"};
}

PublishError PublishError::tooLarge(const std::string& text) { return {Kind::tooLarge, 0, text}; }

PublishError PublishError::tar(const std::string& text) { return {Kind::tar, 0, "Couldn't pack the artifact: " + text}; }

PublishError PublishError::refused(std::int64_t status, const std::string& text) {
    return {Kind::refused, status, "Publishing was refused (" + std::to_string(status) + "): " + text};
}

PublishError PublishError::signedOut() {
    return {Kind::signedOut, 0, "Not signed in. Sign in from Settings \u25B8 Account, then publish again."};
}

}  // namespace vexo::exhibit
