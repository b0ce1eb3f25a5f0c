// Writing a new project's starter files and its hosting application files.

#include "Hosting/Starter.h"

#include "Hosting/HostingNames.h"
#include "Kit/ULID.h"

#include "Base/FileIO.h"

#include <chrono>
#include <filesystem>

namespace vexo::workbench {

namespace {

// Creates the first contents of a project folder: a readme and a page, plus two service files when
// the project is hosted. Each file goes through one helper that first makes the parent
// directories, which nested paths such as ".github/environments/production.yaml" need, and then
// replaces the target atomically.
void writeStarterFile(const std::filesystem::path& folder, const std::string& relative, const std::string& text) {
    std::filesystem::path target = folder / relative;
    std::filesystem::create_directories(target.parent_path());
    base::writeFileAtomically(target, text);
}

}  // namespace

void Starter::write(const std::string& folder, const std::string& name, const std::string& slug, bool hosted) {
    std::filesystem::path root(folder);
    std::filesystem::create_directories(root);
    writeStarterFile(root, "README.md", "# " + name + "\n\nMade with Claude Code.\n");
    writeStarterFile(root, "index.html",
                     "<!doctype html>\n"
                     "<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                     "<title>" + name + "</title>\n"
                     "<style>body{font:16px/1.5 -apple-system,system-ui,sans-serif;max-width:40rem;margin:4rem auto;"
                     "padding:0 1rem}</style>\n"
                     "<h1>" + name + "</h1>\n"
                     "<p>Made with Claude Code.</p>\n");
    // A project that isn't hosted ends here, without a ".github" folder.
    if (!hosted) return;
    writeStarterFile(root, ".github/environments/production.yaml",
                     "name: Production\ndescription: Where " + name + " deploys\n");
    // The file's name must be the slug stored as `HostedProject::app`, and "environment:
    // production" refers to the "production.yaml" written just before. Each call makes a new ULID
    // for the id.
    writeStarterFile(root, ".github/applications/" + slug + ".yaml",
                     "id: " + ULID::make(std::chrono::system_clock::now()) + "\nversion: 1\nname: " + name +
                         "\nkind: pages\nbuild:\n  environment: production\n  output: .\n");
}

}  // namespace vexo::workbench
