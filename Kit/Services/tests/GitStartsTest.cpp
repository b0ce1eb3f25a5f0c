// Only the kit's guarded runner starts git: every source file of the product outside it is read for
// git named as a program (its path, or the bare name first in an argument list), so a new place that
// would start git on its own fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {
namespace {

namespace fs = std::filesystem;

// The runner's own files, relative to the repository root.
constexpr std::array<std::string_view, 6> runnerFiles{
    "Kit/Services/Git.cpp",           "Kit/Services/GitCommand.cpp",           "Kit/Services/GitGuard.cpp",
    "Kit/Services/include/Kit/Git.h", "Kit/Services/include/Kit/GitCommand.h", "Kit/Services/include/Kit/GitGuard.h"};

// The folders that make the product; tests, fixtures, fuzzers and benchmarks are not part of it.
constexpr std::array<std::string_view, 7> productFolders{"Core", "Engine", "Host", "Kit", "Platform", "Plugins", "Wire"};

bool sourceFile(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h" || extension == ".mm" || extension == ".cc";
}

bool inTests(const fs::path& relative) {
    return std::ranges::any_of(relative, [](const fs::path& part) { return part == "tests" || part == "testing"; });
}

std::size_t skipSpaces(std::string_view text, std::size_t at, int step) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at += step;
    return at;
}

// The line numbers where `text` names git as a program: a literal holding a path that ends in "/git"
// (or reaches into git's own programs), or a literal "git" that begins an argument list and is not
// the name of a JSON field.
std::vector<int> gitStarts(std::string_view text) {
    std::vector<int> lines;
    auto lineOf = [&](std::size_t at) { return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')); };
    for (std::size_t open = text.find('"'); open != std::string_view::npos;) {
        // A quote in a character literal opens nothing.
        if ((open >= 1 && text[open - 1] == '\'') || (open >= 2 && text.substr(open - 2, 2) == "'\\")) {
            open = text.find('"', open + 1);
            continue;
        }
        std::size_t close = open + 1;
        while (close < text.size() && text[close] != '"' && text[close] != '\n') close += text[close] == '\\' ? 2 : 1;
        if (close >= text.size()) break;
        if (text[close] == '\n') {
            open = text.find('"', close);
            continue;
        }
        std::string_view literal = text.substr(open + 1, close - open - 1);
        bool named = literal.ends_with("/git") || literal.find("/git-core/") != std::string_view::npos;
        if (literal == "git") {
            std::size_t before = open == 0 ? std::string_view::npos : skipSpaces(text, open - 1, -1);
            std::size_t after = skipSpaces(text, close + 1, 1);
            bool first = before < text.size() && (text[before] == '(' || text[before] == '{');
            bool listed = after < text.size() && text[after] == ',';
            bool field = before >= 5 && text.substr(before - 5, 5) == "field";
            named = first && listed && !field;
        }
        if (named) lines.push_back(lineOf(open));
        open = text.find('"', close + 1);
    }
    return lines;
}

TEST(GitStarts, TheReaderFindsGitNamedAsAProgram) {
    struct Case {
        std::string_view text;
        std::size_t found;
    };
    const std::vector<Case> cases{
        {R"(request.program = executable(URL::fileURL("/usr/bin/git"), arguments);)", 1},
        {R"(constexpr std::string_view gitProgram = "/usr/bin/git";)", 1},
        {R"(ProcessRequest::command("git", {"-C", folder, "rev-parse"});)", 1},
        {R"(std::vector<std::string> argv{ "git" , "status"};)", 1},
        {R"(run({"/usr/lib/git-core/git-upload-pack", path});)", 1},
        {R"(JSONObjectWriter().field("git", origins.git);)", 0},
        {R"(out.git = decodeOrigin(json, "git");)", 0},
        {R"(show("not in a git repo"); label("git");)", 0},
        {R"(text("say \"git\" twice", "gitignore");)", 0},
        {R"(if (c == '"' || c == '\"') quote("git", 1);)", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(gitStarts(c.text).size(), c.found) << c.text;
}

TEST(GitStarts, NoSourceOutsideTheGuardedRunnerStartsGit) {
    const fs::path root = VEXO_SOURCE_ROOT;
    std::size_t read = 0;
    std::vector<std::string> offenders;
    for (std::string_view folder : productFolders) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << (root / folder);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !sourceFile(entry.path())) continue;
            const fs::path relative = entry.path().lexically_relative(root);
            if (inTests(relative) || std::ranges::find(runnerFiles, relative.generic_string()) != runnerFiles.end()) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            ++read;
            for (int line : gitStarts(text.str())) offenders.push_back(relative.generic_string() + ":" + std::to_string(line));
        }
    }
    EXPECT_GT(read, 500u);
    EXPECT_TRUE(offenders.empty()) << "git started outside Kit/Git, Kit/GitCommand: " << ::testing::PrintToString(offenders);
}

}  // namespace
}  // namespace vexo
