#pragma once

// The body of the "Thread" section: the shown thread's title, its folder (revealed on click), its
// branch, model and live status, and the menu that moves it to another project; then what its
// transcript holds: its tasks, its links, the pictures it looked at, its usage and the tools it
// called (links and tools collapsible, their open state kept by the model). Empty while no thread is shown. Main thread.

#include "Transcript.h"

#include "UI/View.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {
struct Appearance;
}

namespace vexo::ui {
struct GridRow;
}

namespace vexo::dossier {

class DetailsModel;

struct DetailsPanel {
    static constexpr std::size_t shownLinks = 14;
    static constexpr std::size_t shownTools = 8;

    std::shared_ptr<DetailsModel> model;

    ui::View body() const;

    // The path below `folder` when it lies inside it, else the path with the home folder written
    // "~".
    static std::string relative(const std::string& path, const std::optional<std::string>& folder);

private:
    // The title upper-cased above the content.
    ui::View section(const std::string& title, std::vector<ui::View> content, const Appearance& a) const;
    // A header button that opens and closes the section: "LINKS (5)" with a count.
    ui::View collapsible(const std::string& title, std::optional<std::size_t> count, std::function<ui::View()> content,
                         const Appearance& a) const;
    ui::View tasks(const Transcript& detail, const Appearance& a) const;
    // A label and its value, one line, shortened in the middle.
    static ui::GridRow row(std::string label, std::string value, const Appearance& a);
    // Prompts, tool calls, tokens, and the cost, lines and last turn when known.
    static ui::View usage(const Transcript& detail, const Appearance& a);
    ui::View links(const Transcript& detail, const Appearance& a) const;
    // A grid of the snapshot's pictures: each opens in a preview tab, or as its menu says.
    ui::View images(const Appearance& a) const;
    ui::View tools(const Transcript& detail, const Appearance& a) const;
    static std::string linkSymbol(Transcript::Link::Kind kind);
    static std::string upperCased(const std::string& title);
};

}  // namespace vexo::dossier
