// Resume commands and thread references: shell quoting and home-relative paths.

#include "ThreadReference.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vexo::dossier {
namespace {

// Letters, marks and digits of every script, and the ten punctuation marks a shell leaves alone.
bool referenceSafe(UChar32 c) {
    // The range check must come before the cast, which keeps only the low byte: U+202F, a narrow
    // space, would otherwise become 0x2F and pass as '/'.
    if (c < 0x80 && std::string_view("-_./=:@%+,").find(static_cast<char>(c)) != std::string_view::npos) return true;
    const std::int32_t category = U_GET_GC_MASK(c);
    return (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

std::string shellQuote(std::string_view text) {
    // Starting as unsafe sends the empty text to the quoting below; unquoted, it would vanish from
    // the command as an argument.
    bool safe = !text.empty();
    for (std::int32_t i = 0; safe && i < static_cast<std::int32_t>(text.size());) {
        UChar32 c;
        // Advances i past the whole character, so the loop has no step of its own. Malformed UTF-8
        // gives a negative c, which counts as unsafe and gets the text quoted.
        U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
        safe = c >= 0 && referenceSafe(c);
    }
    if (safe) return std::string(text);
    std::string quoted = "'";
    // Going byte by byte is fine here, as no byte of a multibyte UTF-8 character equals a quote.
    // The text it's becomes 'it'\''s'.
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string tilde(std::string_view path, std::string_view home) {
    if (path == home) return "~";
    // The slash test keeps sibling folders out: with home "/home/u", "/home/u/app" becomes "~/app"
    // while "/home/u2/app" stays whole. The size test comes first so that the index is in range.
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/') {
        return "~" + std::string(path.substr(home.size()));
    }
    return std::string(path);
}

std::string resumeCommand(std::string_view thread, const std::optional<std::string>& folder, std::string_view home) {
    const std::string resume = "claude --resume " + shellQuote(thread);
    if (!folder) return resume;
    std::string dir;
    const std::string_view path = *folder;
    if (path == home) {
        dir = "~";
    } else if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/') {
        // A shell expands the tilde only outside quotes, so just the rest is quoted, without its
        // leading slash: "/home/u/my app" gives ~/'my app'.
        dir = "~/" + shellQuote(path.substr(home.size() + 1));
    } else {
        dir = shellQuote(path);
    }
    // With && the agent does not start in the wrong folder when cd fails.
    return "cd " + dir + " && " + resume;
}

std::string threadReference(std::string_view thread, std::string_view title,
                            const std::optional<std::string>& sessionName, const std::optional<std::string>& folder,
                            const std::optional<std::string>& transcript, std::string_view home) {
    // Meant to be read, not run, so nothing in it is shell-quoted.
    std::string text = "Claude Code session";
    if (sessionName) text += " \"" + *sessionName + "\"";
    text += " (id " + std::string(thread) + "): " + std::string(title);
    if (folder) text += ". Folder: " + tilde(*folder, home);
    if (transcript) text += ". Transcript: " + tilde(*transcript, home);
    return text;
}

}  // namespace vexo::dossier
