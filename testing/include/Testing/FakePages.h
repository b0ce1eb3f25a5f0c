#pragma once

// In-memory pages for tests: a current page with a route, back and forward history, titles, and a
// record of every call. Showing a page tells the observers.

#include "Kit/Pages.h"
#include "Runtime/ObserverList.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testing {

class FakePages : public PagesAccess {
public:
    std::vector<std::string> calls;  // requirement names in the order called

    std::size_t observerCount() const { return observers_.size(); }

    std::string current() override;
    void show(const std::string& id) override;
    Off observe(std::function<void(const std::string& id)> handler) override;
    void show(const std::string& id, const std::optional<std::string>& route) override;
    void push(const std::optional<std::string>& route) override;
    std::optional<std::string> route() override;
    bool canGoBack() override;
    bool canGoForward() override;
    void back() override;
    void forward() override;
    void setTitle(const std::optional<std::string>& title, const std::string& id) override;
    std::optional<std::string> title(const std::string& id) override;

private:
    struct Step {
        std::string page;
        std::optional<std::string> route;
    };
    void go(Step step);
    void moveTo(std::size_t index);

    std::vector<Step> history_{Step{std::string(PagesID::stage), std::nullopt}};
    std::size_t position_ = 0;
    std::map<std::string, std::string> titles_;
    rt::ObserverList<const std::string&> observers_;
};

}  // namespace vexo::testing
