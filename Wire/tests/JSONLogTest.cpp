// The JSON-lines event log: the record form, appending, ordering and silence on failure.

#include "Wire/JSONLog.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

namespace vexo::wire {
namespace {

const base::Date logNoon = base::Date{std::chrono::seconds{1767268800}} + std::chrono::milliseconds{42};

class JSONLogTest : public ::testing::Test {
protected:
    vexo::testing::ScopedEnvironment zone{"TZ", "UTC"};
    vexo::testing::ScratchFolder folder;
};

TEST_F(JSONLogTest, RecordForm) {
    const std::string line = JSONLog::line(
        "engine.start",
        {{"socket", "/a/b.sock"}, {"at", "x"}, {"event", "x"}, {"pid", "x"}, {"zeta", 1}, {"a.b", true}}, 77, logNoon);
    EXPECT_EQ(line,
              R"({"a.b":true,"at":"2026-01-01T12:00:00.042Z","event":"engine.start","pid":77,"socket":"/a/b.sock","zeta":1})");

    const std::string odd = JSONLog::line("x", {{"bad", std::nan("")}, {"list", JSON::array({1, -INFINITY})}, {"ok", 2}}, 1, logNoon);
    EXPECT_EQ(odd, R"({"at":"2026-01-01T12:00:00.042Z","bad":"nan","event":"x","list":"[1, -inf]","ok":2,"pid":1})");

    vexo::testing::ScopedEnvironment berlin("TZ", "Europe/Berlin");
    EXPECT_NE(JSONLog::line("x", {}, 1, logNoon).find(R"("at":"2026-01-01T13:00:00.042+01:00")"), std::string::npos);
}

TEST_F(JSONLogTest, AppendsInOrder) {
    const auto file = folder / "logs/VEXO/dev-engine.jsonl";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "earlier\n";
    {
        JSONLog log(file, [] { return logNoon; });
        log.event("one", {});
        log.event("two", {{"n", 2}});
        EXPECT_TRUE(log.flush(std::chrono::seconds(5)));
        log.event("three", {});
    }  // the destructor writes what is still waiting
    const long pid = ::getpid();
    const std::string at = R"("at":"2026-01-01T12:00:00.042Z")";
    EXPECT_EQ(vexo::testing::fileContents(file), "earlier\n{" + at + R"(,"event":"one","pid":)" + std::to_string(pid) + "}\n{" + at +
                                  R"(,"event":"two","n":2,"pid":)" + std::to_string(pid) + "}\n{" + at +
                                  R"(,"event":"three","pid":)" + std::to_string(pid) + "}\n");
}

TEST_F(JSONLogTest, FolderThatCannotBeMadeLeavesTheLogSilent) {
    std::ofstream(folder / "file") << "x";
    JSONLog log(folder / "file/sub/engine.jsonl", [] { return logNoon; });
    log.event("lost", {});
    EXPECT_TRUE(log.flush(std::chrono::seconds(5)));
    EXPECT_FALSE(std::filesystem::exists(folder / "file/sub"));
}

std::vector<JSON> linesOf(const std::filesystem::path& file) {
    std::vector<JSON> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) lines.push_back(JSON::decode(line));
    return lines;
}

TEST_F(JSONLogTest, RotatesAtItsSizeAndKeepsTwoOldFiles) {
    const auto file = folder / "engine.jsonl";
    const std::size_t lineSize = JSONLog::line("e", {{"n", 1000}}, ::getpid(), logNoon).size() + 1;
    {
        JSONLog log(file, [] { return logNoon; }, {.fileBytes = 10 * lineSize, .keptFiles = 2});
        for (int n = 1000; n < 1045; ++n) log.event("e", {{"n", n}});
        ASSERT_TRUE(log.flush(std::chrono::seconds(5)));
    }
    // 45 lines of which a file holds 10: the last 5 in the file, 10 in each old one, the rest gone.
    const auto numbers = [&](const std::filesystem::path& path) {
        std::vector<std::int64_t> n;
        for (const JSON& line : linesOf(path)) n.push_back(*line["n"]->asInt());
        return n;
    };
    const auto range = [](std::int64_t from, std::int64_t to) {
        std::vector<std::int64_t> n;
        for (auto i = from; i < to; ++i) n.push_back(i);
        return n;
    };
    EXPECT_EQ(numbers(file), range(1040, 1045));
    EXPECT_EQ(numbers(folder / "engine.jsonl.1"), range(1030, 1040));
    EXPECT_EQ(numbers(folder / "engine.jsonl.2"), range(1020, 1030));
    EXPECT_FALSE(std::filesystem::exists(folder / "engine.jsonl.3"));
    EXPECT_LE(std::filesystem::file_size(folder / "engine.jsonl.1"), 10 * lineSize);

    // A log that finds a full file rotates before its first line.
    JSONLog again(file, [] { return logNoon; }, {.fileBytes = 5 * lineSize, .keptFiles = 1});
    again.event("e", {{"n", 2000}});
    ASSERT_TRUE(again.flush(std::chrono::seconds(5)));
    EXPECT_EQ(numbers(file), std::vector<std::int64_t>{2000});
    EXPECT_EQ(numbers(folder / "engine.jsonl.1"), range(1040, 1045));
}

TEST_F(JSONLogTest, QueueIsBoundedWhileTheWriterIsStuck) {
    // A pipe nobody reads: the writer blocks once it is full, and lines pile up in the queue.
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::size_t queueBytes = 64 * 1024;
    std::uint64_t accepted = 0;
    {
        JSONLog log(pipe, [] { return logNoon; }, {.queuedBytes = queueBytes});
        const std::size_t lineSize = JSONLog::line("busy", {{"n", 100000}}, ::getpid(), logNoon).size() + 1;
        for (int n = 100000; n < 200000; ++n) log.event("busy", {{"n", n}});
        // What the pipe and the queue can hold, no more: the rest was dropped and counted.
        EXPECT_GT(log.dropped(), 90000u);
        accepted = 100000 - log.dropped();
        EXPECT_LE(accepted * lineSize, queueBytes + 2 * 1024 * 1024);  // the queue plus at most a pipe's buffer

        // Reading the pipe lets the writer go on; it notes the drops in a line of its own.
        std::string all;
        char buffer[65536];
        bool written = false;
        while (true) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) {
                all.append(buffer, static_cast<std::size_t>(n));
            } else if (written) {
                break;  // everything was written before this read found the pipe empty
            } else {
                written = log.flush(std::chrono::milliseconds(1));
            }
        }
        std::size_t lines = 0;
        std::uint64_t noted = 0;
        for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
            const JSON line = JSON::decode(std::string_view(all).substr(start, end - start));
            if (*line["event"] == JSON("log.dropped")) {
                noted += static_cast<std::uint64_t>(*line["lines"]->asInt());
            } else {
                ++lines;
            }
        }
        EXPECT_EQ(lines, accepted);
        EXPECT_EQ(noted, log.dropped());
    }
    ::close(reader);
}

}  // namespace
}  // namespace vexo::wire
