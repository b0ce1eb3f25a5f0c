// The page Markdown and text files are shown in, and what counts as a readable file.

#include "Viewers/Document.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vexo::peephole {
namespace {

namespace fs = std::filesystem;

// Checks the HTML page built around a rendered body and the rule for which files are read as text.
// The page test pins both ends of the string, so the title must come out escaped while the body
// goes in as given. The reading test sets one good file against paths that must all give an empty
// string.
TEST(DocumentTest, PageEscapesItsTitleAndKeepsTheBody) {
    std::string page = Document::page("a<b>.md", "<h1 id=\"x\">x</h1>");
    EXPECT_TRUE(page.starts_with("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" "
                                 "content=\"light dark\">\n<title>a&lt;b&gt;.md</title><style>\n:root { color-scheme"))
        << page;
    EXPECT_TRUE(page.ends_with("li + li { margin-top: .25em; } input[type=checkbox] { margin-right: .4em; }\n"
                               "</style></head><body>\n<h1 id=\"x\">x</h1>\n</body></html>"));
    EXPECT_NE(page.find("@media (prefers-color-scheme: dark) { :root { --fg: #f5f5f7;"), std::string::npos);
    EXPECT_EQ(Document::sourceBody("if (a < b && c) { \"q\" }"),
              "<pre class=\"source\">if (a &lt; b &amp;&amp; c) { &quot;q&quot; }</pre>");
}

TEST(DocumentTest, ReadsOnlyRegularUTF8FilesWithinTheLimit) {
    vexo::testing::ScratchFolder scratch;
    fs::path text = scratch.file("notes.md", "# Notes\n");
    // A lone E9 byte is é in Latin-1, but in UTF-8 it opens a three-byte sequence that never
    // follows here, so the text is invalid.
    fs::path latin = scratch.file("latin.txt", "caf\xE9");
    fs::path fifo = scratch.path() / "x.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path sparse = scratch.path() / "huge.md";
    std::ofstream(sparse).close();
    // Growing the empty file to one byte over the limit writes no data, so the size alone must
    // refuse it.
    fs::resize_file(sparse, Document::fileByteLimit + 1);
    fs::path folder = scratch.folder("folder.md");

    EXPECT_EQ(Document::fileText(URL::fileURL(text.string())), "# Notes\n");
    // Opening a FIFO without a writer can block and /dev/zero never ends, so a wrong answer here
    // may show as a hang.
    for (const fs::path& unreadable : {latin, fifo, sparse, folder, fs::path("/proc/self/status"), fs::path("/dev/zero"),
                                       scratch.path() / "missing.md"})
        EXPECT_EQ(Document::fileText(URL::fileURL(unreadable.string())), "") << unreadable;
}

}  // namespace
}  // namespace vexo::peephole
