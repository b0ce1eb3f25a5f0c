// show_url, read_page and run_js: their schemas, arguments and answers. Every failure is an
// MCPToolError whose text names the fix; nothing is logged or shown to the user.

#include "PageTools.h"

#include "Kind.h"

#include "Kit/JSONValue.h"
#include "Kit/MCP.h"
#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"

#include "Base/Graphemes.h"
#include "Base/UserFolders.h"

#include <sys/stat.h>

#include <cctype>
#include <utility>

namespace vexo::peephole {

PreviewPage::~PreviewPage() = default;
PreviewTabs::~PreviewTabs() = default;

namespace {

constexpr std::string_view showDescription =
    "Show a web page or local file in a tab beside this session's terminal: a dev server, an HTML artifact, Markdown, "
    "a screenshot, a PDF. Local files reload as they change. Showing a URL again under the same name shows it in that "
    "tab. Use read_page and run_js to see what a page did.";
constexpr std::string_view readDescription =
    "Read a web preview tab: the address it's on now (after any navigation the user did), its title and its visible text.";
constexpr std::string_view runDescription =
    "Run JavaScript in a web preview tab's page and return the result as JSON. The script is an async function body: use "
    "return for the value, and await if needed. Use it to read the DOM, check state or drive the page.";

// Bounds the page text alone; the url and title lines that read_page puts first come on top of it.
constexpr std::size_t pageTextLimit = 20000;

JSONValue stringProperty(const char* description) {
    return JSONValue(JSONValue::Object{{"type", "string"}, {"description", description}});
}

// Wraps the arguments in an object schema. The handlers still check url and script themselves,
// because optionalText can come back empty.
JSONValue schema(JSONValue::Object properties, JSONValue::Array required) {
    return JSONValue(JSONValue::Object{{"type", "object"},
                                       {"properties", JSONValue(std::move(properties))},
                                       {"required", JSONValue(std::move(required))}});
}

// The scheme as written, when the text begins with one (letters, then letters, digits, "+", "-" or
// ".", then ":").
std::optional<std::string> writtenScheme(const std::string& text) {
    std::size_t colon = text.find(':');
    // A colon in first place leaves no scheme to return. The cast matters because isalpha is
    // undefined for negative values, which a byte above 0x7F can be in a signed char.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    for (std::size_t k = 1; k < colon; ++k) {
        char c = text[k];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return text.substr(0, colon);
}

// A URL text as a URL parser would take it: no white space or control characters.
bool parses(const std::string& text) {
    if (text.empty()) return false;
    // Unsigned on purpose: as signed char, UTF-8 bytes from 0x80 up would be negative and count as
    // control characters.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

bool exists(const std::string& path) {
    struct stat info {};
    // Follows symbolic links, so a dangling one counts as missing, and so does a path that cannot
    // be reached. A directory counts as existing.
    return ::stat(path.c_str(), &info) == 0;
}

URL requestedURL(const std::string& given) {
    if (given.starts_with('/') || given.starts_with('~')) {
        std::string path = base::expandingTilde(checkedToolPath(given));
        // A tilde that did not expand to an absolute path falls through to the refusal at the end.
        if (path.starts_with('/')) return URL::fileURL(path);
    } else if (std::optional<std::string> scheme = writtenScheme(given); scheme && parses(given)) {
        URL url(given);
        if (url.isFileURL()) {
            // A file URL naming another computer is not a file of this one under the same path.
            std::string host = url.host();
            for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!host.empty() && host != "localhost") throw MCPToolError("not a file on this computer: " + given);
            checkedToolPath(url.filePath());
            return url;
        }
        if (*scheme == "http" || *scheme == "https") return url;
    }
    throw MCPToolError("not an http(s) URL or absolute path: " + given);
}

// The web page of the named preview tab on the caller's stage.
std::shared_ptr<PreviewPage> webPage(const MCPCall& call, const std::string& type, PreviewTabs& tabs) {
    std::string name = call.optionalText("name").value_or("");
    std::optional<OpenTab> tab = call.tab(name);
    if (!tab) throw MCPToolError("no tab named " + name + "; call list_panes");
    // The type is compared first, so a tab of another type is never looked up among the previews.
    // It gets the same answer as a preview that has no web page.
    std::shared_ptr<PreviewPage> page = tab->info.type == type ? tabs.page(tab->info.id) : nullptr;
    if (!page) throw MCPToolError(name + " isn't a web preview");
    return page;
}

}  // namespace

rt::Task<std::string> showURL(std::shared_ptr<MCPCall> call, std::string type, std::weak_ptr<PreviewTabs> tabs) {
    std::optional<std::string> given = call->optionalText("url");
    if (!given) throw MCPToolError("url is required");
    // Each check on the address comes before the tab lookup, so a refused call leaves an existing
    // preview as it was.
    URL url = requestedURL(*given);
    if (url.isFileURL() && !exists(url.filePath())) throw MCPToolError("no file at " + url.filePath());
    if (!kindOf(url)) throw MCPToolError("VEXO can't preview " + url.lastPathComponent());
    std::string name;
    // The name decides which tab is reused. Without one given, /docs/notes.md is shown under
    // "notes.md" and a web address under its host; the text as given is the last resort.
    if (std::optional<std::string> named = call->optionalText("name")) name = *named;
    else if (url.isFileURL()) name = url.lastPathComponent();
    else if (!url.host().empty()) name = url.host();
    else name = *given;

    std::optional<OpenTab> tab = call->tab(name);
    if (tab && tab->info.type == type) {
        // show answers false when the tab has no controller. That case, a tab of another type and
        // a plug-in that is gone all go on to open a new tab under the same name.
        if (std::shared_ptr<PreviewTabs> live = tabs.lock(); live && live->show(tab->info.id, url))
            co_return "Showing " + url.string() + " in " + name + ".";
    }
    Data state = PreviewState{url, name, std::nullopt}.encoded();
    call->openTab(type, name, state, MCPPlacement::besideCaller);
    co_return "Showing " + url.string() + " in a new tab, " + name + ", beside this session.";
}

rt::Task<std::string> readPage(std::shared_ptr<MCPCall> call, std::string type, std::weak_ptr<PreviewTabs> tabs) {
    std::shared_ptr<PreviewTabs> live = tabs.lock();
    if (!live) throw MCPToolError("no preview");
    std::shared_ptr<PreviewPage> page = webPage(*call, type, *live);
    // The strong reference is dropped before suspending; kept in the coroutine, it would hold the
    // plug-in alive until the page answers. The page object is enough from here on.
    live.reset();
    WebSurface::Page shown = co_await page->readPage();
    // A page without an address still gets its "url: " line, so the answer keeps its shape: two
    // labelled lines, a blank line, then the text.
    std::string answer = "url: " + (shown.url ? shown.url->string() : std::string()) + "\ntitle: " + shown.title + "\n\n";
    answer += base::graphemePrefix(shown.text, pageTextLimit);
    co_return answer;
}

rt::Task<std::string> runJS(std::shared_ptr<MCPCall> call, std::string type, std::weak_ptr<PreviewTabs> tabs) {
    std::optional<std::string> script = call->optionalText("script");
    if (!script) throw MCPToolError("script is required");
    std::shared_ptr<PreviewTabs> live = tabs.lock();
    if (!live) throw MCPToolError("no preview");
    std::shared_ptr<PreviewPage> page = webPage(*call, type, *live);
    // Released before the wait for the same reason as in readPage; a script may run for long.
    live.reset();
    std::optional<std::string> result;
    std::optional<std::string> failure;
    try {
        // The wrapper makes return and await legal in the script. The newline before the closing
        // brace keeps a script ending in a // comment from commenting out the rest of the wrapper.
        result = co_await page->run("(async () => {\n" + *script + "\n})()");
    } catch (const WebSurface::ScriptError& error) {
        // Only script errors are turned into a tool error; other exceptions leave the coroutine
        // unchanged. The text is copied out because the error object ends with the handler.
        failure = error.what();
    }
    if (failure) throw MCPToolError("the script failed: " + *failure);
    // An undefined result has no JSON text, so it is spelled out here; a script returning null
    // gives "null" instead.
    co_return result.value_or("undefined");
}

// Each handler copies the type and the weak reference, then hands them by value to a coroutine, so
// a suspended call does not depend on the lambda. Argument names in these schemas must match the
// ones the handlers ask for.
void agentTools(const std::shared_ptr<PluginScope>& scope, const std::string& type, std::weak_ptr<PreviewTabs> tabs) {
    scope->mcpTool("show_url", std::string(showDescription),
                   schema({{"url", stringProperty("An http(s) URL or an absolute file path.")},
                           {"name", stringProperty("Tab name; defaults to the host or file name.")}},
                          {"url"}),
                   [type, tabs](std::shared_ptr<MCPCall> call) { return showURL(std::move(call), type, tabs); });
    scope->mcpTool("read_page", std::string(readDescription),
                   schema({{"name", stringProperty("Tab name, as list_panes shows it.")}}, {"name"}),
                   [type, tabs](std::shared_ptr<MCPCall> call) { return readPage(std::move(call), type, tabs); });
    scope->mcpTool("run_js", std::string(runDescription),
                   schema({{"name", stringProperty("Tab name, as list_panes shows it.")},
                           {"script", stringProperty("Function body, e.g. return document.title")}},
                          {"name", "script"}),
                   [type, tabs](std::shared_ptr<MCPCall> call) { return runJS(std::move(call), type, tabs); });
}

}  // namespace vexo::peephole
