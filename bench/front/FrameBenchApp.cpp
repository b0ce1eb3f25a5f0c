// The web front's frame stream under measure: the main window is a window mirror's view of 800 by
// 600 pixels, served by the front. First it prints the address to open, then "encode <median µs>
// <raw bytes> <sent bytes>" for a mirror frame as the front sends it; each line read on standard
// input ("<n>") gives the mirror picture <n> (a window-like picture whose bars move with n) and
// prints "framed <n> <wall clock in microseconds>" at that moment. Driven by frames.mjs.

#include "ServedWindow.h"

#include "Front/FrontStreams.h"

#include "Kit/MirrorView.h"
#include "Windows/WindowServer.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

using namespace vexo;

namespace {

constexpr int frameWidth = 800;
constexpr int frameHeight = 600;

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
    served::ServedWindow served(loop, mirror, "Frame bench", "vexo-frame-bench");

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

    served::runOnInputLines(loop, [&](const std::string& number) {
        std::shared_ptr<windows::CapturedFrame> picture = windowPicture(std::stoi(number));
        const long long now = served::wallMicroseconds();
        mirror->setPicture(std::move(picture));
        std::cout << "framed " << number << ' ' << now << std::endl;
    });
}
