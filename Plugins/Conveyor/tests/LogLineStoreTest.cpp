// Where held log lines keep their texts: the arena's blocks keep every record as written, and a
// line reads its texts after its page, its store and the other lines are gone.

#include "API/LogLines.h"
#include "API/ByteArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vexo::conveyor {
namespace {

TEST(ByteArenas, KeepEveryRecordAsWrittenAcrossBlocksOfEverySize) {
    ByteArena arena;
    std::vector<std::string> texts;
    std::vector<std::string_view> kept;
    // Small records fill blocks to their ends; every 97th is large enough for a block of its own.
    for (std::size_t i = 0; i < 20'000; ++i) {
        const std::size_t size = i % 97 == 0 ? (i * 131) % 200'000 : i % 181;
        texts.push_back(std::string(size, static_cast<char>('a' + i % 26)) + std::to_string(i));
        char* at = arena.take(texts.back().size());
        std::memcpy(at, texts.back().data(), texts.back().size());
        kept.emplace_back(at, texts.back().size());
    }
    EXPECT_NE(arena.take(0), arena.take(0)) << "even an empty record has an address of its own";
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(kept[i], texts[i]) << i;
}

TEST(HeldLogLines, AreSmallAndReadTheirTextsAfterTheirPageAndStoreAreGone) {
    static_assert(sizeof(LogLine) < 64);
    std::vector<LogLine> held;
    {
        LogLineStore store;
        const std::string json = R"({"lines":[{"job":"build","at":1000,"data":"{\"msg\":\"compiled\",\"step\":\"link\"}"},)"
                                 R"({"at":2000,"data":"plain"}],"next":2,"more":false,"truncated":false})";
        const LogPage page = LogPage::decode(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        for (std::size_t i = 0; i < page.lines.size(); ++i) held.emplace_back(static_cast<std::int64_t>(i), page.lines[i], store);
    }
    const LogLine first = held[0];
    held.erase(held.begin());
    EXPECT_EQ(first.text(), "compiled");
    EXPECT_EQ(first.job(), "build");
    EXPECT_EQ(first.step(), "link");
    EXPECT_EQ(held[0].text(), "plain");
    EXPECT_EQ(held[0].job(), std::nullopt);
    EXPECT_EQ(held[0].at, base::Date(std::chrono::seconds(2)));
}

TEST(HeldLogLines, ReadBackTextsOfEverySizeWhole) {
    LogLineStore store;
    std::vector<std::string> texts;
    std::vector<LogLine> held;
    for (std::size_t size : {0, 1, 127, 128, 16'383, 16'384, 2'097'151, 2'097'152, 5'000'000}) {
        texts.push_back(std::string(size, 'x'));
        if (size > 0) texts.back().back() = 'y';
        held.emplace_back(static_cast<std::int64_t>(size), LogPage::Line{"job", 0, texts.back()}, store);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].text(), texts[i]) << texts[i].size();
        EXPECT_EQ(held[i].job(), "job");
    }
}

}  // namespace
}  // namespace vexo::conveyor
