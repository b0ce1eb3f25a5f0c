#pragma once

// A URL as plug-ins and the host pass it around: the text of the URL, with the few readings the
// kit needs (scheme, host, path) and file URLs made from paths. A plain value, any thread.

#include "Kit/Export.h"

#include "Base/Json.h"

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

class VEXO_EXPORT URL {
public:
    URL() = default;
    // Any text: the URL is kept as given, without checking or escaping.
    explicit URL(std::string text) : text_(std::move(text)) {}

    // "file://" and the absolute path, percent-escaped where a URL path may not hold a character.
    static URL fileURL(std::string_view path);

    const std::string& string() const noexcept { return text_; }
    // The scheme in lower case ("https"); empty when the text has none.
    std::string scheme() const;
    bool isFileURL() const { return scheme() == "file"; }
    // The authority's host ("example.com", "chat" in "vexo://chat/tab/1"); empty when none.
    std::string host() const;
    // The authority's port number ("8080" in "http://localhost:8080/"); none when it names none.
    std::optional<int> port() const;
    // The path component with percent escapes decoded ("/tab/1"; a file URL's file path).
    std::string path() const;
    // The last component of the path, ignoring trailing slashes.
    std::string lastPathComponent() const;
    // A file URL's file path; any other URL's whole text, taken as a path as it stands.
    std::string filePath() const;

    friend auto operator<=>(const URL&, const URL&) = default;

private:
    std::string text_;
};

VEXO_EXPORT base::Json toJSON(const URL& url);
VEXO_EXPORT void fromJSON(const base::Json& json, URL& out);

}  // namespace vexo

template <>
struct std::hash<vexo::URL> {
    std::size_t operator()(const vexo::URL& url) const noexcept { return std::hash<std::string>()(url.string()); }
};
