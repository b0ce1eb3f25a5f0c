// The web front under measure: the main window holds one field over a list of 10,000 rows and is
// served by the front; each line read on standard input ("<n>") sets the field to "Field <n>" and
// prints "changed <n> <wall clock in microseconds>" at the moment of the change. The address to
// open is the first line printed. Driven by run.mjs.

#include "ServedWindow.h"

#include "Runtime/Observable.h"

#include "UI/HostingView.h"
#include "UI/Views.h"

#include <iostream>
#include <string>

using namespace vexo;

namespace {

constexpr int benchRowCount = 10000;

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
    served::ServedWindow served(loop, content, "Front bench", "vexo-front-bench");

    served::runOnInputLines(loop, [&](const std::string& number) {
        const long long now = served::wallMicroseconds();
        field->set("Field " + number);
        std::cout << "changed " << number << ' ' << now << std::endl;
    });
}
