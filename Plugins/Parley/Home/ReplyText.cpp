// A reply's markdown, compared by the reply it shows.

#include "Home/ReplyText.h"

#include "Markdown/MarkdownView.h"

namespace vexo::parley {

namespace {

const std::string& replyTextOf(const SharedEntry& entry) {
    static const std::string none;
    const auto* reply = entry ? entry->assistant() : nullptr;
    return reply ? reply->text : none;
}

}  // namespace

ui::View ReplyText::body() const { return MarkdownView(replyTextOf(entry)); }

bool operator==(const ReplyText& a, const ReplyText& b) { return a.entry == b.entry || replyTextOf(a.entry) == replyTextOf(b.entry); }

}  // namespace vexo::parley
