// The page template and its style sheet; "Canvas" is the page's own background, so the page
// follows the light or dark scheme of whoever shows it.

#include "Viewers/Document.h"

#include "Markdown/Markdown.h"

#include "Base/ForeignFile.h"
#include "Base/Utf8Repair.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <optional>

namespace vexo::peephole::Document {

namespace {

constexpr std::string_view styleSheet =
    ":root { color-scheme: light dark; --fg: #1d1d1f; --muted: #6e6e73; --rule: #d2d2d7; --code: #f5f5f7; --link: #0068da; }\n"
    "@media (prefers-color-scheme: dark) { :root { --fg: #f5f5f7; --muted: #a1a1a6; --rule: #424245; --code: #2c2c2e; --link: #4ea1ff; } }\n"
    "html { background: Canvas; }\n"
    "body { font: 15px/1.6 -apple-system, system-ui, sans-serif; color: var(--fg); max-width: 760px; margin: 0 auto; padding: 28px 32px 64px; }\n"
    "h1, h2, h3, h4 { line-height: 1.25; margin: 1.6em 0 .6em; }\n"
    "h1 { font-size: 1.9em; } h2 { font-size: 1.45em; border-bottom: 1px solid var(--rule); padding-bottom: .25em; } h3 { font-size: 1.15em; }\n"
    "a { color: var(--link); text-decoration: none; } a:hover { text-decoration: underline; }\n"
    "code, pre { font: 13px/1.5 ui-monospace, \"SF Mono\", Menlo, monospace; }\n"
    "code { background: var(--code); padding: .1em .35em; border-radius: 4px; }\n"
    "pre { background: var(--code); padding: 12px 14px; border-radius: 8px; overflow-x: auto; }\n"
    "pre code { background: none; padding: 0; }\n"
    "pre.source { background: none; padding: 0; white-space: pre-wrap; }\n"
    "blockquote { margin: 0; padding: 0 1em; color: var(--muted); border-left: 3px solid var(--rule); }\n"
    "hr { border: 0; border-top: 1px solid var(--rule); margin: 2em 0; }\n"
    "img { max-width: 100%; }\n"
    "table { border-collapse: collapse; } th, td { border: 1px solid var(--rule); padding: 6px 10px; } th { text-align: left; }\n"
    "li + li { margin-top: .25em; } input[type=checkbox] { margin-right: .4em; }\n";

// Files of the kernel's own file systems (/proc, /sys) call themselves regular, but they are views
// of the running system, not documents.
bool onKernelFileSystem(const std::string& path) {
    struct statfs system {};
    if (::statfs(path.c_str(), &system) != 0) return false;
    return system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC;
}

}  // namespace

std::string page(std::string_view title, std::string_view body) {
    std::string out =
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\">\n<title>";
    out += Markdown::escape(title);
    out += "</title><style>\n";
    out += styleSheet;
    out += "</style></head><body>\n";
    out += body;
    out += "\n</body></html>";
    return out;
}

std::string sourceBody(std::string_view text) { return "<pre class=\"source\">" + Markdown::escape(text) + "</pre>"; }

std::string fileText(const URL& file) {
    if (onKernelFileSystem(file.filePath())) return {};
    std::optional<base::ForeignFile> read = base::readForeignFile(file.filePath(), fileByteLimit);
    if (!read) return {};
    std::string_view bytes(reinterpret_cast<const char*>(read->bytes.data()), read->bytes.size());
    // Text that is not UTF-8 does not read as text at all.
    if (base::repairUtf8(bytes) != bytes) return {};
    return std::string(bytes);
}

}  // namespace vexo::peephole::Document
