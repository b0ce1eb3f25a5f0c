// What the thread page evaluates again when its thread changes: an appended reply runs the views
// of the rows it changed and parses only its own text, the pin that follows runs no row, and a
// streaming reply redraws only the blocks that grew.

#include "Home/ChatView.h"

#include "Chat/Chat.h"
#include "Markdown/MarkdownView.h"
#include "tests/ChatViewHost.h"

#include "Markdown/MarkdownBlock.h"
#include "UI/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::Entries;
using transcripts::Entry;

struct PageUpdates : ChatViewHost {
    void append(Entry entry) {
        Entries entries = chat->feed.entries.peek();
        entries.push_back(std::move(entry));
        chat->feed.entries.set(std::move(entries));
        chat->feed.version.set(chat->feed.version.peek() + 1);
    }
    Rendered page() {
        return render(View(ChatView{.store = store, .chat = chat}), lookOf(Appearance::system()), Size{800, 600});
    }
};

// Bodies of type C run by every evaluation of the tree while it lives.
template <class C>
struct BodyCount {
    explicit BodyCount(const Rendered& tree)
        : off(tree.host().onUpdate([this, &tree] {
              const auto& bodies = tree.host().currentTree()->evaluatedBodies();
              runs += static_cast<std::size_t>(
                  std::count(bodies.begin(), bodies.end(), &detail::ComponentHolder<C>::typeOf()));
              ++evaluations;
          })) {}
    ~BodyCount() { off(); }
    std::size_t runs = 0;
    std::size_t evaluations = 0;
    rt::Off off;
};

// A long thread shown whole: the new reply and the one before it, which no longer ends the turn,
// are the only rows run again, across the update and the pin it causes, and only the new text is
// parsed, even when the earlier reply's text has left the parse cache.
TEST_F(PageUpdates, AnAppendedReplyRunsOnlyTheRowsItChanged) {
    Entries entries;
    for (int i = 0; i < 200; ++i) {
        entries.push_back(Entry{.id = "u" + std::to_string(i), .kind = Entry::User{"ask " + std::to_string(i), {}}, .at = {}});
        entries.push_back(Entry{.id = "a" + std::to_string(i), .kind = Entry::Assistant{"**reply** " + std::to_string(i)}, .at = {}});
    }
    chat->feed.entries.set(std::move(entries));
    chat->feed.version.set(1);
    auto tree = page();
    for (Node more = tree.find(byText("Show earlier messages")); more.exists(); more = tree.find(byText("Show earlier messages")))
        more.tap();
    ASSERT_TRUE(tree.find(byText("ask 0")).exists());
    ASSERT_EQ(tree.findAll(byLabel("Copy reply")).size(), 200u);
    for (std::size_t i = 0; i <= markdown::MarkdownBlock::cacheLimit; ++i) markdown::MarkdownBlock::cached("filler " + std::to_string(i));

    BodyCount<RowView> rows(tree);
    const std::uint64_t parses = markdown::MarkdownBlock::parsesForTesting();
    append(Entry{.id = "extra", .kind = Entry::Assistant{"one **more** thing"}, .at = {}});
    static_cast<void>(tree.tree());
    EXPECT_EQ(rows.runs, 2u);
    EXPECT_GE(rows.evaluations, 2u) << "the page pins to the grown content";
    EXPECT_EQ(markdown::MarkdownBlock::parsesForTesting() - parses, 1u);
    EXPECT_TRUE(tree.find(byText("one more thing")).exists());
    EXPECT_TRUE(tree.find(byText("reply 199")).exists());
    EXPECT_EQ(tree.findAll(byLabel("Copy reply")).size(), 200u) << "the new reply ends the turn, the one before no longer";
    EXPECT_TRUE(tree.find(byText("ask 0")).exists());
}

// While a reply streams, a piece that grows its last block redraws that block alone, and a piece
// that starts a block draws only the new one; the blocks before stay as they were drawn.
TEST_F(PageUpdates, AStreamingReplyRedrawsOnlyTheBlocksThatGrew) {
    append(Entry{.id = "u", .kind = Entry::User{"go", {}}, .at = {}});
    chat->activity.set(SessionActivity::working());
    const std::string start = "# Plan\n\n- one\n- two\n\n```sh\nmake\n```\n\nFirst";
    chat->live.set(LiveTurn{.text = start, .base = chat->replies(), .thinking = false});
    auto tree = page();
    ASSERT_TRUE(tree.find(byText("First")).exists());

    struct Piece {
        std::string text;
        std::size_t redrawn;
        std::string shown;
    };
    for (const Piece& piece : {Piece{start + " words", 1, "First words"},
                               Piece{start + " words\n\nSecond", 1, "Second"},
                               Piece{start + " words\n\nSecond\n\n| a | b |", 1, "b"}}) {
        BodyCount<MarkdownBlockView> blocks(tree);
        chat->live.set(LiveTurn{.text = piece.text, .base = chat->replies(), .thinking = false});
        static_cast<void>(tree.tree());
        EXPECT_EQ(blocks.runs, piece.redrawn) << piece.text;
        EXPECT_TRUE(tree.find(byText(piece.shown)).exists()) << piece.text;
        EXPECT_TRUE(tree.find(byText("Plan")).exists());
        EXPECT_TRUE(tree.find(byText("make")).exists());
    }
}

}  // namespace
}  // namespace vexo::parley
