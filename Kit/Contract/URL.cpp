// URL texts: file URLs from paths and the scheme, host and path of a URL.

#include "Kit/URL.h"

#include "Kit/Coding.h"

#include "Base/PercentEncoding.h"

#include <algorithm>
#include <cctype>

namespace vexo {

namespace {

// Builds file URLs and takes a URL's text apart anew on each call. host(), port() and path() go
// through split, which uses schemeLength to find where the scheme ends and returns views into the
// URL's own text. This test names the bytes fileURL leaves as they are: "/" is among them to keep
// the separators, while "?", "#" and "%" are not, so split does not cut a path short and path()
// can restore it.
bool isPathCharacter(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
        return true;
    default: return false;
    }
}

// The scheme's length (without ":"), or 0 when the text does not start with a scheme.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':') return i;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

struct Parts {
    std::string_view authority;
    std::string_view path;
};

Parts split(std::string_view text) {
    std::size_t scheme = schemeLength(text);
    std::string_view rest = scheme ? text.substr(scheme + 1) : text;
    rest = rest.substr(0, rest.find_first_of("?#"));
    Parts parts;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        parts.authority = rest.substr(0, slash);
        parts.path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    } else {
        parts.path = rest;
    }
    return parts;
}

}  // namespace

// Expects an absolute path: with "a/b" the "a" would be read back as the host.
URL URL::fileURL(std::string_view path) { return URL("file://" + base::percentEncode(path, isPathCharacter)); }

std::string URL::scheme() const {
    std::string scheme(text_.substr(0, schemeLength(text_)));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

std::string URL::host() const {
    std::string_view authority = split(text_).authority;
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 address keeps its brackets, and its colons do not end the host.
    if (authority.starts_with('[')) return std::string(authority.substr(0, authority.find(']') + 1));
    return std::string(authority.substr(0, authority.find(':')));
}

std::optional<int> URL::port() const {
    std::string_view authority = split(text_).authority;
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // Drops the bracketed address so that only a colon after it counts: "[::1]:8080" leaves
    // ":8080".
    if (authority.starts_with('[')) authority.remove_prefix(std::min(authority.size(), authority.find(']') + 1));
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep std::stoi within int; the value itself is not checked, so 99999
    // passes.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoi(std::string(digits));
}

std::string URL::path() const { return base::percentDecode(split(text_).path); }

// Works on the decoded path, so an encoded slash separates too. "/a/b/" gives "b", "/" gives
// itself, and an empty path gives the empty text.
std::string URL::lastPathComponent() const {
    std::string full = path();
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    if (full == "/") return full;
    std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

base::Json toJSON(const URL& url) { return base::Json(url.string()); }

void fromJSON(const base::Json& json, URL& out) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a URL string");
    if (text->empty()) throw DecodingError::dataCorrupted("not a URL: the empty text");
    out = URL(*text);
}

std::string URL::filePath() const { return isFileURL() ? path() : text_; }

}  // namespace vexo
