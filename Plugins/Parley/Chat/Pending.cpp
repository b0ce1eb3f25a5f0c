// Recognising a sent message in the transcript and the picture files it mentions.

#include "Chat/Pending.h"

#include "Transcripts/Entry.h"

#include "Base/Graphemes.h"
#include "Base/Regex.h"
#include "Base/TextCase.h"
#include "Base/UserFolders.h"

namespace vexo::parley {
namespace {

// Compiled on the first call and then shared. Words, imageFiles and shownText all go through it,
// so they agree on what counts as a mention.
const base::Regex& pendingImageRegex() {
    static const base::Regex regex(Pending::imagePath, base::RegexOptions{.caseInsensitive = true});
    return regex;
}

// Line breaks and tabs collapse too, so a message still compares equal when only its whitespace
// differs.
std::string pendingCollapsedWords(std::string_view text) {
    static const base::Regex spaces(R"(\s+)");
    return std::string(base::trimWhitespace(spaces.replaceAll(text, " ")));
}

}  // namespace

// The id is random, so two messages with the same text stay distinct, also under the defaulted
// comparison.
Pending::Pending(std::string text, bool queued, bool held, std::optional<std::string> failed, bool delivered,
                 std::size_t baseline, base::Date sent)
    : id(base::Uuid::random()),
      text(std::move(text)),
      sent(sent),
      queued(queued),
      held(held),
      failed(std::move(failed)),
      delivered(delivered),
      baseline(baseline) {}

// Each removal leaves a space so that the words around it do not fuse: "see @/a.png [Image #1]
// now" becomes "see now".
std::string Pending::words(std::string_view text) {
    static const base::Regex placeholder(R"(\[Image #\d+\])");
    std::string withoutPaths = pendingImageRegex().replaceAll(text, " ");
    return pendingCollapsedWords(placeholder.replaceAll(withoutPaths, " "));
}

bool Pending::matches(const transcripts::Entry& entry) const {
    const auto* user = entry.user();
    if (!user) return false;
    return wordsMatch(words(text), words(user->text), !user->images.empty());
}

bool Pending::wordsMatch(std::string_view mine, std::string_view theirs, bool pictures) {
    // A message of pictures alone has no words left to compare, so it matches only an entry that
    // has pictures and no words either.
    if (mine.empty()) return theirs.empty() && pictures;
    if (theirs.empty()) return false;
    if (mine == theirs) return true;
    // A short message must be a prefix as a whole: "fix" matches "fix the build", but also
    // "fixed". Beyond prefixLength characters, differences are ignored.
    return theirs.starts_with(base::graphemePrefix(mine, prefixLength));
}

std::vector<std::string> Pending::imageFiles() const {
    std::vector<std::string> files;
    for (const auto& match : pendingImageRegex().allMatches(text)) {
        std::string_view path = match.text();
        // The at sign has to go first, because the quotes are looked for at both ends: @"/my
        // pics/a.png" gives /my pics/a.png.
        if (path.starts_with('@')) path.remove_prefix(1);
        if (path.size() > 1 && path.starts_with('"') && path.ends_with('"')) path = path.substr(1, path.size() - 2);
        files.push_back(base::expandingTilde(std::string(path)));
    }
    return files;
}

std::string Pending::shownText() const {
    // Unlike words, this keeps the message's own line breaks and inner spacing, so a mention cut
    // from the middle leaves the spaces on both its sides.
    return std::string(base::trimWhitespace(pendingImageRegex().replaceAll(text, "")));
}

std::string squash(std::string_view text) {
    // Spaces and punctuation vanish without a substitute: "Fix #12, now!" becomes "fix12now".
    static const base::Regex others(R"([^\p{L}\p{M}\p{N}]+)");
    return others.replaceAll(base::lowercased(text), "");
}

}  // namespace vexo::parley
