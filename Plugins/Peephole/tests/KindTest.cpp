// What a URL is shown as, and the tab state other plug-ins write for a preview.

#include "Kind.h"

#include "Kit/PreviewState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vexo::peephole {
namespace {

// Checks two conversions by table: from a URL to the kind of viewer that shows it, and from stored
// bytes to a preview's tab state. Both answer with an empty optional when they refuse, so a
// refusal is compared like any other result. A last test goes the other way and pins the exact
// bytes a state is encoded to.
struct KindCase {
    std::string url;
    std::optional<Kind> kind;
};

TEST(KindTest, ClassifiesBySchemeThenExtension) {
    // The scheme decides first: paper.pdf is a web page over https and a PDF only as a file URL,
    // and an ftp URL is refused although it ends in .md. For files the extension decides whatever
    // its case, and one that is missing or unknown gives no kind.
    const KindCase cases[] = {
        {"http://127.0.0.1:5173/", Kind::web},
        {"https://example.com/paper.pdf", Kind::web},
        {"https://example.com/shot.png", Kind::web},
        {"ftp://example.com/notes.md", std::nullopt},
        {"vexo://chat/tab/1", std::nullopt},
        {"file:///tmp/README.MD", Kind::markdown},
        {"file:///tmp/a.markdown", Kind::markdown},
        {"file:///tmp/a.mdown", Kind::markdown},
        {"file:///tmp/a.mkd", Kind::markdown},
        {"file:///tmp/index.html", Kind::web},
        {"file:///tmp/logo.svg", Kind::web},
        {"file:///tmp/data.json", Kind::text},
        {"file:///tmp/feed.xml", Kind::text},
        {"file:///tmp/notes.txt", Kind::text},
        {"file:///tmp/main.cpp", Kind::text},
        {"file:///tmp/shot.png", Kind::image},
        {"file:///tmp/SHOT.JPG", Kind::image},
        {"file:///tmp/paper.pdf", Kind::pdf},
        {"file:///tmp/report.docx", std::nullopt},
        {"file:///tmp/folder", std::nullopt},
        {"file:///tmp/a.unknownext", std::nullopt},
    };
    for (const KindCase& c : cases) EXPECT_EQ(kindOf(URL(c.url)), c.kind) << c.url;
}

struct StateCase {
    std::string json;
    std::optional<PreviewState> state;
};

TEST(KindTest, PreviewStateReadsOnlyWholeStates) {
    // An unknown key is ignored and a null name counts as absent. A missing url or a value of the
    // wrong type refuses the whole state: the 4 in the gallery is not dropped to keep the valid
    // picture before it.
    const StateCase cases[] = {
        {R"({"url":"file:///tmp/a.md","name":null,"other":3})", PreviewState{URL("file:///tmp/a.md"), {}, {}}},
        {R"({"url":"https://a.b/","name":"A","gallery":["file:///p/1.png"]})",
         PreviewState{URL("https://a.b/"), "A", std::vector<URL>{URL("file:///p/1.png")}}},
        {R"({"name":"no url"})", std::nullopt},
        {R"({"url":3})", std::nullopt},
        {R"({"url":"file:///p/1.png","gallery":["file:///p/1.png",4]})", std::nullopt},
        {R"({"url":"file:///p/1.png","name":5})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const StateCase& c : cases) {
        EXPECT_EQ(PreviewState::decode(Data(c.json.begin(), c.json.end())), c.state) << c.json;
    }
    // A tab without stored data gives no state, just as unreadable data does.
    EXPECT_EQ(PreviewState::decode(std::nullopt), std::nullopt);
}

TEST(KindTest, StateWithOnlyAURLEncodesOneKey) {
    Data bytes = PreviewState{URL("file:///tmp/a.md"), {}, {}}.encoded();
    // Compared byte for byte: slashes are written escaped, and an absent name or gallery leaves
    // its key out instead of writing null.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"({"url":"file:\/\/\/tmp\/a.md"})");
}

}  // namespace
}  // namespace vexo::peephole
