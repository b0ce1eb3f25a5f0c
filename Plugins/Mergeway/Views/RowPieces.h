#pragma once

// The small pieces of a pull-request row: the author's round picture, the "Draft" badge, the
// checks and review labels, and the chip of the thread or lane that works on the branch. Each
// reads the theme from the environment when drawn. Main thread.

#include "Model/PullRequest.h"

#include "Kit/URL.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace vexo::mergeway {

// The picture at `url` (http or https only), else the login's first character upper-cased, in a
// 20-point circle; the tooltip is the login.
struct Avatar {
    static constexpr double side = 20;

    std::optional<URL> url;
    std::string login;

    static std::string initial(const std::string& login);
    ui::View body() const;
    friend bool operator==(const Avatar&, const Avatar&) = default;
};

ui::View Badge(const std::string& title);
ui::View ChecksLabel(PullRequest::Checks checks);
ui::View ReviewLabel(PullRequest::Review review);

// A capsule with a symbol and a title of at most 24 characters; a button that lightens under the
// pointer when it has an action, a plain caption when it has none.
struct WorkChip {
    static constexpr std::size_t longestTitle = 24;

    std::string symbol;
    std::string title;
    std::string help;
    std::function<void()> action;
    ui::State<bool> hover{false};

    // The title, or its first 23 characters and "…" when it is longer than 24.
    static std::string shortened(const std::string& title);
    ui::View body() const;
};

}  // namespace vexo::mergeway
