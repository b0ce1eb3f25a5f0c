// A long list in the browser: the main window holds a lazy list of as many rows as the first
// argument says (1,000,000 when none), kept at its end, served by the front; the address to open
// is the first line printed. Lines read on standard input:
//   "append"  one row more, the list kept at its end; prints "appended <rows> <wall clock in µs>"
//             at the moment of the change
//   "built"   prints "built <count> <first>-<last> …" of the rows built since last asked, a range
//             for each run of neighbouring rows
// Driven by the long-list browser test and the web front's benchmark.

#include "ServedWindow.h"

#include "Runtime/Observable.h"

#include "UI/Grid.h"
#include "UI/HostingView.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <string>

using namespace vexo;

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    auto count = std::make_shared<rt::Observable<std::size_t>>(rows);
    auto built = std::make_shared<std::set<std::size_t>>();
    ui::State<ui::ScrollPosition> position{ui::ScrollPosition{}};
    position.get();
    auto content = std::make_shared<ui::HostingView>(ui::Lazy([count, built, position] {
        constexpr double fill = std::numeric_limits<double>::infinity();
        return ui::ScrollView(ui::LazyVGrid({.columns = {.minimum = 0, .maximum = fill, .spacing = 0}, .spacing = 4}, count->get(),
                                            [built](std::size_t index) {
                                                built->insert(index);
                                                return ui::Text("Row " + std::to_string(index))
                                                    .lineLimit(1)
                                                    .frame({.height = 20, .maxWidth = fill, .alignment = ui::Alignment::leading()})
                                                    .padding(ui::Edges::horizontal, 12)
                                                    .id(static_cast<std::int64_t>(index));
                                            }))
            .defaultScrollAnchor(ui::UnitPoint::bottom())
            .scrollPosition(position.binding())
            .frame({.maxWidth = fill, .maxHeight = fill});
    }));
    served::ServedWindow served(loop, content, "Long list", "vexo-list-app");

    served::runOnInputLines(loop, [&](const std::string& line) {
        if (line == "append") {
            const long long now = served::wallMicroseconds();
            count->set(count->get() + 1);
            ui::ScrollPosition ask = position.get();
            ask.scrollTo(ui::ScrollEdge::bottom);
            position.set(ask);
            std::cout << "appended " << count->get() << ' ' << now << std::endl;
        } else if (line == "built") {
            std::cout << "built " << built->size();
            for (auto at = built->begin(); at != built->end();) {
                const std::size_t first = *at;
                std::size_t last = first;
                while (++at != built->end() && *at == last + 1) ++last;
                std::cout << ' ' << first << '-' << last;
            }
            std::cout << std::endl;
            built->clear();
        }
    });
}
