// What the children of the host, the engine and the terminal core inherit: their standard streams
// and nothing else of their parent's. Real processes in a temporary home; a page's WebSocket is open
// on the host's web front while the host starts a terminal's client, as when a person opens a
// terminal tab in the browser.

#include "EndToEndFixture.h"
#include "FrontClient.h"

#include "Base/FileIO.h"
#include "Base/FileParts.h"
#include "Base/JsonParser.h"

#include <linux/kcmp.h>
#include <sys/syscall.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace vexo::host {
namespace {

namespace fs = std::filesystem;
using testing::EndToEnd;

std::vector<int> descriptorsOf(pid_t pid) {
    std::vector<int> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string name = entry.path().filename();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec == std::errc()) found.push_back(fd);
    }
    return found;
}

std::string describe(pid_t pid, int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error).string();
}

std::set<pid_t> childrenOf(pid_t pid) {
    std::set<pid_t> children;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream list(base::readFileHead(task.path() / "children", 1 << 16).value_or(""));
        for (pid_t child; list >> child;) children.insert(child);
    }
    return children;
}

std::string commandOf(pid_t pid) {
    try {
        std::string line = base::readTextFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        return line;
    } catch (const std::exception&) {
        return "(gone)";
    }
}

// Each descriptor above 2 of each child that is the same open file as one of the parent's.
std::vector<std::string> inherited(pid_t parent) {
    std::vector<std::string> found;
    const std::vector<int> own = descriptorsOf(parent);
    for (pid_t child : childrenOf(parent)) {
        for (int fd : descriptorsOf(child)) {
            if (fd <= 2) continue;
            for (int theirs : own)
                if (::syscall(SYS_kcmp, parent, child, KCMP_FILE, theirs, fd) == 0)
                    found.push_back(commandOf(child) + ": " + std::to_string(fd) + " -> " + describe(child, fd));
        }
    }
    return found;
}

class ChildDescriptors : public EndToEnd {
protected:
    pid_t coreServer() {
        const base::Json status = base::parseJson(coreVerb({"server", "status", "--json"}).outputText());
        return static_cast<pid_t>(status.find("pid")->asInt64().value_or(0));
    }
};

TEST_F(ChildDescriptors, ChildrenOfTheHostTheEngineAndTheCoreHoldOnlyTheirStandardStreams) {
    link("libKeeperTestPlugin.so");
    ASSERT_NE(startSystem("remember"), 0) << log();
    std::pair<std::uint16_t, std::string> front;
    ASSERT_TRUE(eventually([&] { return (front = frontAddress()).first != 0; }));
    const std::string origin = "http://127.0.0.1:" + std::to_string(front.first);
    testing::FrontClient page;
    ASSERT_EQ(page.open(front.first, "/ws?token=" + front.second, "127.0.0.1:" + std::to_string(front.first), origin), 101);
    ASSERT_TRUE(eventually([&] { return !page.received().empty(); }));
    // New Terminal Tab: the core starts the shell, the host a client that shows its screen.
    page.send(R"({"t":"key","key":"t","k":"t","code":"KeyT","ctrl":true,"alt":true})");

    const pid_t core = coreServer();
    ASSERT_GT(core, 0);
    auto startedOne = [&](pid_t parent, const std::string& part) {
        for (pid_t child : childrenOf(parent))
            if (commandOf(child).find(part) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(eventually([&] { return !childrenOf(core).empty(); }));
    ASSERT_TRUE(eventually([&] { return startedOne(host->pid(), "connect"); })) << log();
    ASSERT_TRUE(eventually([&] { return !childrenOf(engine->pid()).empty(); }));

    for (auto [name, parent] : {std::pair{"host", host->pid()}, std::pair{"engine", engine->pid()}, std::pair{"core", core}}) {
        std::vector<std::string> held = inherited(parent);
        EXPECT_TRUE(held.empty()) << name << " handed on " << ::testing::PrintToString(held);
    }
}

}  // namespace
}  // namespace vexo::host
