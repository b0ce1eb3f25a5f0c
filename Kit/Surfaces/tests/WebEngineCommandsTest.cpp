// Commands to the web engine while it reads slowly: a command of megabytes (a page's document)
// goes out as the engine takes it, and the main loop turns meanwhile instead of waiting for it.

#include "Web/Browser.h"

#include "Kit/MainThread.h"
#include "Runtime/Clock.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace vexo {
namespace {

using namespace std::chrono_literals;

TEST(WebEngineCommands, ALargeCommandToAnEngineThatDoesNotReadYetLeavesTheLoopFree) {
    const web::Browser::Settings before = web::Browser::settings();
    testing::ScratchFolder folder;
    rt::MainLoop loop{rt::Clock::real()};
    MainThread::Binding binding{loop};
    // An engine that reads nothing of its commands until the test opens and closes its gate, then
    // keeps all it is sent.
    const std::filesystem::path gate = folder.path() / "gate";
    const std::filesystem::path received = folder.path() / "received";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const std::filesystem::path script = folder.path() / "engine";
    std::ofstream(script) << "#!/bin/sh\ncat '" << gate.string() << "' >/dev/null\nexec cat <&3 >'" << received.string()
                          << "'\n";
    ::chmod(script.c_str(), 0700);
    web::Browser::configure({.executable = script, .profile = folder.path() / "WebData"});

    {
        std::shared_ptr<web::Browser> engine = web::Browser::shared(loop);
        // Far more than a socket's buffer: written at once, it would wait for the engine to read.
        const std::string document(8 << 20, 'a');
        std::promise<void> sent;
        std::atomic<bool> gaveUp = false;
        std::thread opener([&, done = sent.get_future()] {
            // A give-up, so a loop held by the command ends in a failure rather than a hang.
            if (done.wait_for(60s) == std::future_status::timeout) gaveUp = true;
            const int fd = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
        engine->send("Runtime.evaluate", base::Json::object({{"expression", document}}), "", {});
        engine->send("Page.reload", base::Json::object(), "", {});
        bool turned = false;
        loop.post([&] { turned = true; });
        loop.runUntil([&] { return turned; });
        EXPECT_FALSE(gaveUp) << "the send waited for the engine to read";
        EXPECT_TRUE(turned);
        sent.set_value();
        opener.join();

        // Once the engine reads, all of it arrives, whole and in the order sent.
        auto size = [&] {
            std::error_code error;
            auto bytes = std::filesystem::file_size(received, error);
            return error ? 0 : bytes;
        };
        auto commands = [&] {
            std::ifstream in(received, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        EXPECT_TRUE(loop.runUntil([&] { return size() > document.size() && std::ranges::count(commands(), '\0') == 2; }));
        const std::string both = commands();
        const std::size_t end = both.find('\0');
        ASSERT_NE(end, std::string::npos);
        EXPECT_NE(both.substr(0, end).find(document), std::string::npos);
        EXPECT_NE(both.find("Page.reload", end), std::string::npos);
        EXPECT_EQ(both.find('\0', end + 1), both.size() - 1);
    }
    loop.runUntilIdle();
    web::Browser::configure(before);
}

}  // namespace
}  // namespace vexo
