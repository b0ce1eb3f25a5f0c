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
        bool turned = false;
        loop.post([&] { turned = true; });
        loop.runUntil([&] { return turned; });
        EXPECT_FALSE(gaveUp) << "the send waited for the engine to read";
        EXPECT_TRUE(turned);
        sent.set_value();
        opener.join();

        // Once the engine reads, all of it arrives, in one piece and ended as a command is.
        auto size = [&] {
            std::error_code error;
            auto bytes = std::filesystem::file_size(received, error);
            return error ? 0 : bytes;
        };
        EXPECT_TRUE(loop.runUntil([&] { return size() > document.size(); }));
        std::ifstream in(received, std::ios::binary);
        const std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(command.find(document), std::string::npos);
        EXPECT_EQ(command.back(), '\0');
        EXPECT_EQ(command.find('\0'), command.size() - 1);
    }
    loop.runUntilIdle();
    web::Browser::configure(before);
}

}  // namespace
}  // namespace vexo
