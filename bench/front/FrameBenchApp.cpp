// The web front's frame stream under measure: the main window is a window mirror's view of 800 by
// 600 pixels, served by the front. First it prints the address to open, then "encode <median µs>
// <raw bytes> <sent bytes>" for a mirror frame as the front sends it; each line read on standard
// input ("<n>") gives the mirror picture <n> (a window-like picture whose bars move with n) and
// prints "framed <n> <wall clock in microseconds>" at that moment. Driven by frames.mjs.

#include "Front/FrontStreams.h"
#include "Front/WebFront.h"

#include "Kit/MainThread.h"
#include "Kit/MirrorView.h"
#include "UI/NativeView.h"
#include "UI/WindowList.h"
#include "Windows/WindowServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace vexo;

namespace {

constexpr int frameWidth = 800;
constexpr int frameHeight = 600;

long long frameBenchWallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Like a window: a title bar, a sidebar, rows of text-like marks on white, bars that move with n.
std::shared_ptr<windows::CapturedFrame> windowPicture(int n) {
    auto frame = std::make_shared<windows::CapturedFrame>();
    frame->width = frameWidth;
    frame->height = frameHeight;
    frame->bgra.resize(static_cast<std::size_t>(frameWidth) * frameHeight * 4);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            std::uint8_t* pixel = &frame->bgra[(static_cast<std::size_t>(y) * frameWidth + x) * 4];
            std::uint8_t grey = 255;
            if (y < 28) grey = 232;
            else if (x < 180) grey = 242;
            const bool mark = y >= 40 && (y % 22) < 12 && ((x * 7 + y * 3 + (y / 22) * 11) % 13) < 9 && x % 90 < 80;
            if (mark) grey = 40;
            const bool bar = ((x + y + n * 8) % 200) < 12;
            pixel[0] = bar ? 220 : grey;
            pixel[1] = bar ? 120 : grey;
            pixel[2] = bar ? 30 : grey;
            pixel[3] = 0;
        }
    frame->capturedAt = std::chrono::steady_clock::now();
    return frame;
}

}  // namespace

int main() {
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    auto mirror = std::make_shared<MirrorView>();
    mirror->setFrame({{0, 0}, {frameWidth, frameHeight}});
    auto window = ui::NativeWindow::make();
    window->identifier = "vexo.main";
    window->title = "Frame bench";
    window->setContentView(mirror);
    ui::WindowList::shared().add(window);

    host::WebFront::Services services;
    services.command = [](const KeyBinding&) { return false; };
    services.boundKeys = [] { return std::vector<std::string>(); };
    services.dropFolder = std::filesystem::temp_directory_path() / "vexo-frame-bench";
    services.log = [](const std::string& event, const std::string& message) {
        std::cerr << event << ": " << message << '\n';
    };
    auto front = host::WebFront::make(loop, std::move(services), {});
    std::cout << front->address() << std::endl;

    // The work the front does for each frame, alone: from the captured pixels to the message.
    std::vector<long long> encodes;
    std::size_t sent = 0;
    for (int i = 0; i < 30; ++i) {
        mirror->setPicture(windowPicture(i));
        const auto start = std::chrono::steady_clock::now();
        sent = host::frameMessage(*mirror, 1).value_or("").size();
        encodes.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(encodes.begin(), encodes.end());
    std::cout << "encode " << encodes[encodes.size() / 2] << ' ' << frameWidth * frameHeight * 4 << ' ' << sent << std::endl;

    std::string pending;
    rt::Off input = loop.watchReadable(STDIN_FILENO, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            loop.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string number = pending.substr(0, end);
            std::shared_ptr<windows::CapturedFrame> picture = windowPicture(std::stoi(number));
            const long long now = frameBenchWallMicroseconds();
            mirror->setPicture(std::move(picture));
            std::cout << "framed " << number << ' ' << now << std::endl;
        }
    });
    loop.run();
    input();
    front->stop();
    ui::WindowList::shared().remove(*window);
}
