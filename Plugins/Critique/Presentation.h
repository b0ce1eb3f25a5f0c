#pragma once

// What is derived from a card before it is drawn, and the small rules the agent tools check their
// input with: an ask's options cleaned of "recommended" marks with one shared preview and a layout
// (`askPresentation`), and where a proof can be tried (`TryTarget`: a dev instance of the
// application or a web address). Pure functions, except that the instance checks look at the disk.

#include "Card.h"

#include "Kit/URL.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexo::critique {

struct AskPresentation {
    AskLayout layout = AskLayout::list;
    std::optional<std::string> preview;
    std::optional<std::string> previewTitle;
    std::vector<Option> options;

    friend bool operator==(const AskPresentation&, const AskPresentation&) = default;
};

AskPresentation askPresentation(const Card& card);

// The label without its "recommended" marks, and whether one was found.
std::pair<std::string, bool> cleanLabel(std::string_view label);

// The text unchanged, or nothing when it is empty or only white space and line breaks.
std::optional<std::string> nilIfBlank(std::string_view text);
std::optional<std::string> nilIfEmpty(std::string_view text);
// The text without white space and line breaks at either end.
std::string trimmed(std::string_view text);

struct TryTarget {
    struct Web {
        URL url;
        friend bool operator==(const Web&, const Web&) = default;
    };
    struct Instance {
        std::string name;
        friend bool operator==(const Instance&, const Instance&) = default;
    };
    std::variant<Web, Instance> value;

    friend bool operator==(const TryTarget&, const TryTarget&) = default;

    static bool validInstanceName(std::string_view name);
    // "VEXO/dev/<name>/VEXO Dev.app" in the data folder; neither checked nor validated.
    static std::filesystem::path instanceApp(std::string_view name);
    // The program inside an instance's application.
    static std::filesystem::path instanceProgram(std::string_view name);
    // A valid name whose application holds an executable "Contents/MacOS/VEXO".
    static bool instanceInstalled(std::string_view name);
    // An http or https address with a host, from the text trimmed; nothing otherwise.
    static std::optional<URL> webURL(std::string_view text);
};

// The instance first, then the address, each only when it can be used.
std::vector<TryTarget> tryTargets(const Evidence& evidence);

}  // namespace vexo::critique
