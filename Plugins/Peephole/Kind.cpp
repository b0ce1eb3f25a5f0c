// The extension table stands for the system's file types: each extension names the family of
// types its files conform to, tested in the order PDF, HTML, SVG, image, then the text families.

#include "Kind.h"

#include "Base/TextCase.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace vexo::peephole {

namespace {

// Settles a URL's kind in stages: the scheme is tested first, then the Markdown extensions, and
// last a table that maps the remaining extensions to a Family. The Family is then turned into the
// Kind, so HTML and SVG stay apart in the table although both end as web pages. A URL that passes
// through every stage without a match gets no kind.
enum class Family { pdf, html, svg, image, text };

const std::unordered_map<std::string_view, Family>& families() {
    // Built once, on the first call, and only read afterwards. The keys are views of string
    // literals, which live as long as the program, so no key can dangle.
    static const std::unordered_map<std::string_view, Family> table = [] {
        std::unordered_map<std::string_view, Family> made{
            {"pdf", Family::pdf},   {"html", Family::html}, {"htm", Family::html},
            {"xhtml", Family::html}, {"shtml", Family::html}, {"svg", Family::svg},
            {"svgz", Family::svg},
        };
        for (std::string_view picture : {"png", "jpg", "jpeg", "jpe", "gif", "webp", "avif", "bmp", "tif", "tiff",
                                         "heic", "heif", "ico", "icns", "tga", "psd", "jp2", "jxl"})
            made.emplace(picture, Family::image);
        // Source code, plain text, JSON and XML: every one of them is shown as text.
        for (std::string_view text :
             {"txt", "text", "log", "csv", "tsv", "json", "jsonl", "geojson", "xml", "plist", "xsd", "xsl", "rss",
              "atom", "c", "h", "cc", "cpp", "cxx", "hh", "hpp", "hxx", "m", "mm", "swift", "rs", "go", "java",
              "kt", "kts", "scala", "py", "rb", "pl", "pm", "php", "js", "mjs", "cjs", "jsx", "ts", "tsx", "css",
              "scss", "sass", "less", "sh", "bash", "zsh", "fish", "lua", "r", "sql", "yaml", "yml", "toml",
              "ini", "cfg", "conf", "diff", "patch", "cs", "fs", "hs", "ml", "ex", "exs", "erl", "clj", "dart",
              "vue", "svelte", "cmake", "make", "mk", "gradle", "tex", "rst", "adoc", "org", "el", "vim", "zig",
              "nim", "asm", "s", "d", "proto", "graphql", "tf", "dockerfile", "env"})
            made.emplace(text, Family::text);
        return made;
    }();
    return table;
}

std::string fileExtension(const std::string& name) {
    std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".gitignore" gives nothing, "a.tar.gz"
    // gives "gz" and "name." gives an empty string, which is not in the table.
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace

std::optional<Kind> kindOf(const URL& url) {
    std::string scheme = url.string().substr(0, url.string().find(':'));
    // Without a colon the substr above returns the whole string, so a bare "http" would pass as a
    // scheme if the colon were not tested too.
    if (url.string().find(':') != std::string::npos && (scheme == "http" || scheme == "https")) return Kind::web;
    if (!url.isFileURL()) return std::nullopt;
    std::string extension = base::lowercased(fileExtension(url.lastPathComponent()));
    if (extension == "md" || extension == "markdown" || extension == "mdown" || extension == "mkd") return Kind::markdown;
    auto found = families().find(extension);
    if (found == families().end()) return std::nullopt;
    switch (found->second) {
        case Family::pdf: return Kind::pdf;
        case Family::html:
        case Family::svg: return Kind::web;
        case Family::image: return Kind::image;
        case Family::text: return Kind::text;
    }
    // Each enumerator returns above; this covers the path on which the switch matches none.
    return std::nullopt;
}

}  // namespace vexo::peephole
