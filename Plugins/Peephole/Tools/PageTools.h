#pragma once

// The page tools agents use on their own stage: show_url opens or re-points a preview tab beside
// the calling session, read_page reads what a web preview shows now and run_js runs a script in its
// page. They reach the plug-in's tabs through `PreviewTabs`, held weakly: once the plug-in is gone,
// read_page and run_js answer "no preview". Main thread.

#include "Kit/Forward.h"
#include "Kit/WebSurface.h"

#include "Runtime/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::peephole {

// A web preview's page as the tools use it.
class PreviewPage {
public:
    virtual ~PreviewPage();
    virtual rt::Task<WebSurface::Page> readPage() = 0;
    // The value's JSON text, nothing for undefined; fails with WebSurface::ScriptError.
    virtual rt::Task<std::optional<std::string>> run(std::string script) = 0;
};

// The plug-in's preview tabs as the tools reach them, by the host's tab id.
class PreviewTabs {
public:
    virtual ~PreviewTabs();
    // Points the tab's controller at the URL; false when the tab has no controller.
    virtual bool show(const UUID& tab, const URL& url) = 0;
    // The page of the tab's web viewer; nothing without a controller or when it shows no web page.
    virtual std::shared_ptr<PreviewPage> page(const UUID& tab) = 0;
};

// Registers show_url, read_page and run_js for previews of the qualified tab type `type`.
void agentTools(const std::shared_ptr<PluginScope>& scope, const std::string& type, std::weak_ptr<PreviewTabs> tabs);

rt::Task<std::string> showURL(std::shared_ptr<MCPCall> call, std::string type, std::weak_ptr<PreviewTabs> tabs);
rt::Task<std::string> readPage(std::shared_ptr<MCPCall> call, std::string type, std::weak_ptr<PreviewTabs> tabs);
rt::Task<std::string> runJS(std::shared_ptr<MCPCall> call, std::string type, std::weak_ptr<PreviewTabs> tabs);

}  // namespace vexo::peephole
