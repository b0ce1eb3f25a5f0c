#pragma once

// Gallery pages laid out and pictured by Debian's Chromium run headless, one run a page, with a
// profile of its own and no network beyond loopback. Uses the base library's process runner, which
// every test that includes this links already (through its module or the kit).

#include "TestSupport/ScratchFolder.h"

#include "Base/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vexo::testing {

inline const std::filesystem::path chromiumProgram = "/usr/lib/chromium/chromium";

inline bool hasChromium() { return std::filesystem::exists(chromiumProgram); }

// One run over the page file in a window of the size, with the arguments that say what to make of
// it (--screenshot=, --dump-dom).
inline base::RunResult runHeadlessChromium(const std::filesystem::path& page, int width, int height,
                                           std::vector<std::string> arguments) {
    const ScratchFolder profile;
    std::vector<std::string> all{"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                                 "--disable-component-update", "--no-first-run", "--disable-sync", "--disable-extensions",
                                 "--disable-dev-shm-usage", "--hide-scrollbars",
                                 "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost",
                                 "--user-data-dir=" + profile.path().string(),
                                 "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
    all.insert(all.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    all.push_back("file://" + page.string());
    base::RunRequest request;
    request.command = {chromiumProgram.string(), std::move(all)};
    request.timeout = std::chrono::seconds(90);
    return base::runProcess(request);
}

// Where the page's screenshot goes: beside it, its name ending in .png.
inline std::filesystem::path screenshotOf(std::filesystem::path page) { return page.replace_extension(".png"); }

// Takes the page's screenshot, replacing an earlier one: a success when Chromium wrote it, else
// what Chromium said.
inline ::testing::AssertionResult screenshotPage(const std::filesystem::path& page, int width, int height) {
    const std::filesystem::path png = screenshotOf(page);
    std::filesystem::remove(png);
    const base::RunResult run = runHeadlessChromium(page, width, height, {"--screenshot=" + png.string()});
    if (!run.started) return ::testing::AssertionFailure() << "Chromium did not start: " << run.launchError.value_or("");
    if (!std::filesystem::exists(png)) return ::testing::AssertionFailure() << "no " << png << ": " << run.errorText();
    return ::testing::AssertionSuccess();
}

}  // namespace vexo::testing
