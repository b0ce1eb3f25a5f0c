#pragma once

// The failures of a publish, each with the text the user (or the agent) reads as its description.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vexo::exhibit {

class PublishError : public std::runtime_error {
public:
    enum class Kind { home, noFile, rootFolder, tooLarge, tar, refused, signedOut };

    // "Couldn't set up where published pages are hosted: " + text
    static PublishError home(const std::string& text);
    // "No file or folder at " + path + "."
    static PublishError noFile(const std::string& path);
    // "path can't be the root folder; give the file or folder to publish"
    static PublishError rootFolder();
    // The text itself.
    static PublishError tooLarge(const std::string& text);
    // "Couldn't pack the artifact: " + text
    static PublishError tar(const std::string& text);
    // "Publishing was refused (" + status + "): " + text
    static PublishError refused(std::int64_t status, const std::string& text);
    static PublishError signedOut();

    Kind kind() const noexcept { return kind_; }
    std::int64_t status() const noexcept { return status_; }
    std::string description() const { return what(); }

private:
    PublishError(Kind kind, std::int64_t status, const std::string& text)
        : std::runtime_error(text), kind_(kind), status_(status) {}
    Kind kind_;
    std::int64_t status_;
};

}  // namespace vexo::exhibit
