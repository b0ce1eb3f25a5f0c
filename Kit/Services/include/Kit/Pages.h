#pragma once

// Pages: full-window views that plug-ins register and the user picks from the page rail, with
// routes, history and titles. `PagesAccess` is the host's service, `StageOnlyPages` the kit's
// stand-in for a host without pages, `PagesID` the well-known page ids. Main thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// Where a page's entry sits.
enum class PagePlacement {
    rail,        // the main group of the page rail
    railBottom,  // the bottom of the page rail
    hidden,      // no rail entry; the page is reached by showing it
};

VEXO_EXPORT std::string_view toString(PagePlacement placement);
template <>
VEXO_EXPORT std::optional<PagePlacement> fromString<PagePlacement>(std::string_view text);
VEXO_EXPORT base::Json toJSON(PagePlacement placement);
VEXO_EXPORT void fromJSON(const base::Json& json, PagePlacement& out);

struct PagesID {
    // Showing it returns the window to the stage.
    static constexpr std::string_view stage = "vexo.stage";
};

// Page ids are qualified contribution ids or PagesID::stage.
class VEXO_EXPORT PagesAccess {
public:
    virtual ~PagesAccess();

    virtual std::string current() = 0;
    virtual void show(const std::string& id) = 0;
    // Calls the handler with the new current id after every change.
    virtual Off observe(std::function<void(const std::string& id)> handler) = 0;
    virtual void show(const std::string& id, const std::optional<std::string>& route) = 0;
    // Moves the current page to a new route, as a history step.
    virtual void push(const std::optional<std::string>& route) = 0;
    virtual std::optional<std::string> route() = 0;
    virtual bool canGoBack() = 0;
    virtual bool canGoForward() = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    // Sets the title shown for a page; nothing drops it.
    virtual void setTitle(const std::optional<std::string>& title, const std::string& id) = 0;
    virtual std::optional<std::string> title(const std::string& id) = 0;
};

// What a host without pages answers: always the stage, no history, nothing to observe.
class VEXO_EXPORT StageOnlyPages : public PagesAccess {
public:
    static std::shared_ptr<StageOnlyPages> shared();
    ~StageOnlyPages() override;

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
};

}  // namespace vexo
