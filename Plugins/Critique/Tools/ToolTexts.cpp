// The descriptions of the agent tools, as agents read them.

#include "Tools/Tools.h"

namespace vexo::critique {

// Holds the two long texts that tell an agent when and how to call present_proof and ask. Each is
// built once, on the first call, and handed out by reference; registerTools passes it on beside
// the tool's schema. The handlers in Tools.cpp enforce the rules stated here with their own
// checks, so a rule changed in one place has to be changed in the other, or agents are refused for
// following the text.
const std::string& Tools::proofDescription() {
    // The two state names, the 2 to 4 options and the ban on asking in a done proof mirror
    // presentProof's checks. The opening "Answer to your ask" is quoted again in the tools'
    // results, so reword them together.
    static const std::string text =
        "Show the user work you finished, as a card on the project's page, instead of only saying it's fixed: a "
        "screenshot of each state the change has (empty, hover, dragging, dropped, error\u2026), or a before and "
        "after, or a recording, with how to try it and which checks ran. Say which of two things it is with state:\n"
        "- done: the work is finished and nothing waits on the user (you already merged, released, published or "
        "deployed it, or there's nothing to ship). It's a record, not a request: it goes under Recently done, the "
        "user marks it Done and nothing comes back to you. Don't wait for an answer and don't ask for approval in "
        "it. If they want changes they'll reply, and that arrives as an ordinary message.\n"
        "- needs_decision: you need a go-ahead before you act (merge, release, delete, publish). Give question "
        "(\"Merge #123?\") and 2\u20134 options (\"Merge\", \"Hold\"). It becomes an ask with this proof attached, "
        "and the answer arrives as a message starting \"Answer to your ask\"; wait for it before acting. Never ask "
        "for a go-ahead on work you already shipped: that's done.\n"
        "Presenting again from this thread replaces your earlier proof.";
    return text;
}

// The figures match ask's checks: 120 characters for the question, 300 for the context, 60 for a
// label. The 40 lines for the shared preview are advice: ask bounds that text by characters alone.
const std::string& Tools::askDescription() {
    static const std::string text =
        "Ask the user something without stopping. It goes on the project page as a card beside asks from other "
        "threads, so it has to be decided at a glance; you get the answer later as a message (\"Answer to your ask "
        "\u2026\") and keep working on what doesn't depend on it meanwhile. Use it for calls the user should make (a "
        "direction, a name, which of two designs), never for permission.\n"
        "How to write one:\n"
        "- question: one line, under 120 characters, ending in \"?\". It names the decision, not the background.\n"
        "- context: at most two short sentences (under 300 characters): only what's needed to choose. No plans for "
        "afterwards, no side notes; those belong in the thread.\n"
        "- options: 2\u20134. Labels are short (under 60 characters) and say what's different: \"Name it "
        "marketing/\", not \"Same, but name it marketing/\". A description adds the one consequence that tells "
        "options apart; never repeat what all options share. Don't write \"(recommended)\" in a label; use "
        "recommended.\n"
        "- preview: the shared material every option is about (a file tree, a diff, a plan, a table), once. It "
        "shows full width under the question, columns kept. Never put it inside one option. Longer than about 40 "
        "lines or needs pictures: publish a page with publish_artifact and pass its url instead.\n"
        "- layout: list (default; rows, for options that differ by one thing), cards (side by side, when each "
        "option has its own short snippet in its preview, under 8 lines), images (each option has an image; a "
        "visual pick).";
    return text;
}

}  // namespace vexo::critique
