// The seam through which surfaces open URLs outside the application.

#include "Kit/OutsideOpener.h"

#include "Kit/URL.h"

#include "Kit/MainThread.h"

#include "Base/Process.h"
#include "Runtime/Background.h"
#include "Runtime/Task.h"

#include <filesystem>
#include <utility>

namespace vexo {

namespace {

OutsideOpener& installedOpener() {
    static OutsideOpener opener;
    return opener;
}

rt::Task<void> runDesktopOpener(std::string program, std::string url) {
    base::RunRequest request;
    request.command = {program, {url}, std::nullopt, std::nullopt};
    request.timeout = std::chrono::seconds(30);
    auto run = [request] { return base::runProcess(request); };
    // What it reports changes nothing: the user sees the browser, or nothing, as with no browser.
    co_await rt::background(std::move(run));
}

void openWithDesktop(const URL& url) {
    std::string scheme = url.scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return;
    for (const char* program : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open"}) {
        if (!std::filesystem::exists(program)) continue;
        rt::spawn(MainThread::loop(), runDesktopOpener(program, url.string()), {}, [](std::exception_ptr) {});
        return;
    }
}

}  // namespace

OutsideOpener setOutsideOpener(OutsideOpener opener) { return std::exchange(installedOpener(), std::move(opener)); }

void openOutside(const URL& url) {
    if (OutsideOpener opener = installedOpener()) opener(url);
    else openWithDesktop(url);
}

}  // namespace vexo
