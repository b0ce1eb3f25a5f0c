#pragma once

// The window's pages: the stage ("vexo.stage") and the pages plug-ins register, shown one at a
// time with back and forward history of (page, route) steps, and titles that plug-ins set. A page
// is told its route through its contribution's `route` callback whenever it becomes current or
// its route changes; observers hear every change of the current page. Showing a page that is not
// registered is refused and logged; history steps whose page has gone are skipped, and when the
// current page goes the window returns to the stage. Made through make(), held by the Host
// through std::shared_ptr; main thread.

#include "Host/ContributionRegistry.h"

#include "Kit/Pages.h"
#include "Runtime/ObserverList.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

class Pages : public PagesAccess, public std::enable_shared_from_this<Pages> {
    struct Key {};

public:
    // `log` receives the host's own log lines: an event name and a message.
    static std::shared_ptr<Pages> make(std::shared_ptr<ContributionRegistry> registry,
                                       std::function<void(const std::string&, const std::string&)> log);
    Pages(Key, std::shared_ptr<ContributionRegistry> registry,
          std::function<void(const std::string&, const std::string&)> log);
    ~Pages() override;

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
    // Tells the handler the id of each page whose title changed (set, replaced or dropped).
    Off observeTitles(std::function<void(const std::string& id)> handler);

private:
    struct Step {
        std::string page;
        std::optional<std::string> route;
    };

    bool isAvailable(const std::string& page) const;
    // The nearest step before (-1) or after (+1) the current one whose page is still there.
    std::optional<std::size_t> nearest(int direction) const;
    // Drops the steps after the current one and goes to the new step.
    void go(Step step);
    void moveTo(std::size_t index);
    void pageChanged(const ContributionRegistry::Entry& entry, ContributionRegistry::Change change);

    std::shared_ptr<ContributionRegistry> registry_;
    std::function<void(const std::string&, const std::string&)> log_;
    std::vector<Step> history_;
    std::size_t position_ = 0;
    std::map<std::string, std::string> titles_;
    rt::ObserverList<const std::string&> observers_;
    rt::ObserverList<const std::string&> titleObservers_;
    rt::Off registryObservation_;
};

}  // namespace vexo::host
