#pragma once

// Turns one file or folder into a preview deployment of the account's artifacts application: it
// copies what is to be published into a private staging folder (leaving out secrets and dependency
// folders, and stopping at the first file or running total over the limits, before anything more is
// copied), packs the copy with tar into a file only this user reads, uploads that file as the
// request's body (never held whole in memory) and reads the deployment's id and addresses back.
// The names of previews are made here too. Called on the main thread; the copy and tar run off it.

#include "Home/Home.h"
#include "Publisher/PublishError.h"

#include "Kit/Account.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::exhibit {

// What an upload gives back.
struct Deployed {
    std::string id;
    URL url;            // where it is viewed: the preview address, else the deployment's
    URL deploymentURL;  // this deployment's own address
    friend bool operator==(const Deployed&, const Deployed&) = default;
};

// The limits one publish holds to: the largest file and the largest total. Tests lower them.
struct PublishLimits {
    std::uint64_t file = 26'214'400;       // 25 MiB
    std::uint64_t total = 1'073'741'824;  // 1 GiB
};

class Publisher {
public:
    static constexpr std::uint64_t fileLimit = PublishLimits{}.file;
    static constexpr std::uint64_t deployLimit = PublishLimits{}.total;
    static constexpr std::string_view workFolderPrefix = "vexo-artifact-";
    static constexpr double uploadTimeout = 150;

    using Limits = PublishLimits;

    Publisher(PluginAccount account, ArtifactLog log, Limits limits = {})
        : account_(std::move(account)), log_(std::move(log)), limits_(limits) {}

    // Stages, packs and uploads `source` as the preview `preview` of the home's application.
    static rt::Task<Deployed> publish(Publisher publisher, URL source, std::string preview, bool isPublic, Home home);

    // The preview name of an artifact: its name's slug (at most 24, "artifact" when empty), "-" and
    // the thread's part ("ws" for the workspace, else its first 6 letters and digits, lower-cased).
    static std::string previewName(std::string_view name, std::string_view thread);
    // The preview name for an artifact whose plain preview name another artifact of the home holds:
    // the name part cut to 15 characters and followed by "-" and 8 hexadecimal digits of the SHA-256
    // of the whole thread id, a line feed and the artifact's key.
    static std::string distinctPreviewName(std::string_view name, std::string_view thread, std::string_view key);
    // What tells artifacts of one thread apart: the name's whole slug, or the name itself when it
    // has no slug (a name without ASCII letters or digits).
    static std::string artifactKey(std::string_view name);
    // Lower-case ASCII letters and digits with single inner dashes for every other run; at most
    // `max` characters when given.
    static std::string slugify(std::string_view text, std::optional<std::size_t> max);
    // Whether a path relative to a published folder is left out (".git", ".env", ".env.*",
    // ".npmrc", ".DS_Store" and "node_modules" as any component).
    static bool isExcluded(std::string_view relative);
    // Whether the path, read as written ("/", "//", "/a/.."), names the root folder.
    static bool isRootFolder(const std::filesystem::path& path);
    // The refusal text, with the set-up hint for 404 and 500.
    static std::string explain(std::int64_t status, const std::string& text, const Home& home);

    // The name a lone file is staged under: "index.html" for an HTML page, else its own name.
    static std::string stagedFileName(const std::filesystem::path& file);
    // Where a staged page is served below the address of its site: the site itself for its index
    // page, else the page's name as one more path component (before any query or fragment).
    static URL pageAddress(const URL& site, std::string_view page);

    // Copies `source` into `work`/"site" under the limits and gives the site folder. Blocking.
    static std::filesystem::path stage(const std::filesystem::path& source, const std::filesystem::path& work,
                                       Limits limits);
    // Packs the site folder with tar into `archive` (made new, mode 0600). Blocking.
    static void tar(const std::filesystem::path& site, const std::filesystem::path& archive);
    // The deployments path with the query of a preview.
    static std::string uploadPath(const Home& home, std::string_view preview, bool isPublic);
    // An address the reply may give: absolute http or https only.
    static std::optional<URL> servedAddress(const std::string& text);

private:
    PluginAccount account_;
    ArtifactLog log_;
    Limits limits_;
};

}  // namespace vexo::exhibit
