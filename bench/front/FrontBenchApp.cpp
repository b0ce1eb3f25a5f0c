// The web front under measure: the main window holds one field over a list of 10,000 rows and is
// served by the front; each line read on standard input ("<n>") sets the field to "Field <n>" and
// prints "changed <n> <wall clock in microseconds>" at the moment of the change. The address to
// open is the first line printed. Driven by run.mjs.

#include "Front/WebFront.h"

#include "Kit/MainThread.h"
#include "Runtime/Observable.h"

#include "UI/HostingView.h"
#include "UI/NativeView.h"
#include "UI/Views.h"
#include "UI/WindowList.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

using namespace vexo;

namespace {

constexpr int benchRowCount = 10000;

long long wallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main() {
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    auto field = std::make_shared<rt::Observable<std::string>>("Field 0");
    auto content = std::make_shared<ui::HostingView>(ui::Lazy([field] {
        std::vector<ui::View> rows{ui::Text(field->get()).id("field")};
        for (int i = 0; i < benchRowCount; ++i) rows.push_back(ui::Text("Row " + std::to_string(i)).id(i));
        return ui::VStack(std::move(rows));
    }));
    auto window = ui::NativeWindow::make();
    window->identifier = "vexo.main";
    window->title = "Front bench";
    window->setContentView(content);
    ui::WindowList::shared().add(window);

    host::WebFront::Services services;
    services.command = [](const KeyBinding&) { return false; };
    services.boundKeys = [] { return std::vector<std::string>(); };
    services.dropFolder = std::filesystem::temp_directory_path() / "vexo-front-bench";
    services.log = [](const std::string& event, const std::string& message) {
        std::cerr << event << ": " << message << '\n';
    };
    auto front = host::WebFront::make(loop, std::move(services), {});
    std::cout << front->address() << std::endl;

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
            const long long now = wallMicroseconds();
            field->set("Field " + number);
            std::cout << "changed " << number << ' ' << now << std::endl;
        }
    });
    loop.run();
    input();
    front->stop();
    ui::WindowList::shared().remove(*window);
}
