#pragma once

// What the programs the browser tests and the web front's benchmarks drive share: the main window
// holding the view under test, served by the front, whose address to open is the first line
// printed; the lines their drivers write on standard input; and the wall clock the drivers compare
// their own times with.

#include "Front/WebFront.h"

#include "Kit/MainThread.h"
#include "UI/NativeView.h"
#include "UI/WindowList.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace vexo::served {

inline long long wallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The front stops and the window leaves the window list when this goes.
class ServedWindow {
public:
    // `drops` names the folder in the temporary folder where dropped files would go.
    ServedWindow(rt::MainLoop& loop, std::shared_ptr<ui::NativeView> content, const std::string& title,
                 const std::string& drops) {
        window->identifier = "vexo.main";
        window->title = title;
        window->setContentView(std::move(content));
        ui::WindowList::shared().add(window);

        host::WebFront::Services services;
        services.command = [](const KeyBinding&) { return false; };
        services.boundKeys = [] { return std::vector<std::string>(); };
        services.dropFolder = std::filesystem::temp_directory_path() / drops;
        services.log = [](const std::string& event, const std::string& message) {
            std::cerr << event << ": " << message << '\n';
        };
        front = host::WebFront::make(loop, std::move(services), {});
        std::cout << front->address() << std::endl;
    }
    ~ServedWindow() {
        front->stop();
        ui::WindowList::shared().remove(*window);
    }
    ServedWindow(const ServedWindow&) = delete;
    ServedWindow& operator=(const ServedWindow&) = delete;

private:
    std::shared_ptr<ui::NativeWindow> window = ui::NativeWindow::make();
    std::shared_ptr<host::WebFront> front;
};

// Runs the loop until standard input ends, handing each line read there to `line`.
inline void runOnInputLines(rt::MainLoop& loop, const std::function<void(const std::string&)>& line) {
    std::string pending;
    rt::Off input = loop.watchReadable(STDIN_FILENO, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            loop.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            line(pending.substr(0, end));
    });
    loop.run();
    input();
}

}  // namespace vexo::served
