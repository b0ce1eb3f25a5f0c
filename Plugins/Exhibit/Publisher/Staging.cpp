// Staging a source for upload: a copy without the excluded entries, held to the limits file by
// file as it is made, and packed with tar into a private file.

#include "Publisher/Publisher.h"

#include "Base/FileIO.h"
#include "Base/FolderBounds.h"
#include "Base/Process.h"
#include "Base/UniqueFd.h"
#include "Base/Utf8Repair.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vexo::exhibit {

namespace fs = std::filesystem;

namespace {

std::string stagingPathText(const fs::path& path) { return path.string(); }

// The running count of what was staged, checked before and after each copy.
struct StagingTally {
    Publisher::Limits limits;
    std::uint64_t total = 0;

    void admit(const fs::path& file, std::uint64_t size) const {
        if (size > limits.file) throw PublishError::tooLarge(file.filename().string() + " is over the 25 MiB limit for one file.");
        if (total + size > limits.total) throw PublishError::tooLarge("The artifact is over the 1 GiB limit for one publish.");
    }
    // The copy may differ from what was measured (a file still being written): it counts as copied.
    void count(const fs::path& file, const fs::path& copy) {
        std::error_code error;
        std::uintmax_t size = fs::file_size(copy, error);
        if (error) size = 0;
        admit(file, size);
        total += size;
    }
};

void stageFile(const fs::path& from, const fs::path& to, StagingTally& tally) {
    std::error_code error;
    std::uintmax_t size = fs::file_size(from, error);
    tally.admit(from, error ? 0 : size);
    fs::copy_file(from, to, fs::copy_options::none);
    tally.count(from, to);
}

void stageFolder(const fs::path& source, const fs::path& site, StagingTally& tally) {
    fs::create_directory(site);
    const base::FolderBounds bounds(source);
    fs::recursive_directory_iterator walk(source, fs::directory_options::none);
    for (auto end = fs::recursive_directory_iterator(); walk != end; ++walk) {
        const fs::directory_entry& entry = *walk;
        fs::path relative = entry.path().lexically_relative(source);
        if (Publisher::isExcluded(relative.generic_string())) {
            walk.disable_recursion_pending();
            continue;
        }
        fs::path target = site / relative;
        fs::file_status status = entry.symlink_status();
        switch (status.type()) {
        case fs::file_type::directory:
            fs::create_directory(target);
            break;
        case fs::file_type::symlink:
            // A link to a file of the folder goes up as that file; one that leaves the folder (or
            // names a folder) is left out, so nothing of elsewhere and no local path is uploaded.
            if (std::optional<fs::path> inside = bounds.inside(entry.path());
                inside && fs::symlink_status(*inside).type() == fs::file_type::regular)
                stageFile(*inside, target, tally);
            break;
        case fs::file_type::regular:
            stageFile(entry.path(), target, tally);
            break;
        default:
            // Pipes, sockets and devices hold nothing to publish, and reading one could block.
            break;
        }
    }
}

}  // namespace

std::string Publisher::stagedFileName(const fs::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".html" || extension == ".htm" ? std::string("index.html") : file.filename().string();
}

bool Publisher::isRootFolder(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    return normal.has_root_directory() && !normal.has_relative_path();
}

fs::path Publisher::stage(const fs::path& source, const fs::path& work, Limits limits) {
    std::error_code error;
    fs::file_status status = fs::status(source, error);
    if (status.type() != fs::file_type::regular && status.type() != fs::file_type::directory)
        throw PublishError::noFile(stagingPathText(source));
    // A link to the root is refused as the root itself is: the whole file system is no artifact.
    if (isRootFolder(fs::canonical(source, error))) throw PublishError::rootFolder();
    fs::path site = work / "site";
    StagingTally tally{limits};
    if (status.type() == fs::file_type::regular) {
        fs::create_directory(site);
        stageFile(source, site / stagedFileName(source), tally);
    } else {
        stageFolder(source, site, tally);
    }
    if (tally.total == 0) throw PublishError::noFile(stagingPathText(source) + " (nothing to publish in it)");
    return site;
}

void Publisher::tar(const fs::path& site, const fs::path& archive) {
    base::UniqueFd out(::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) throw base::FileError("create", archive, errno);
    base::RunRequest run;
    // Nothing inherited: the variable keeps a tar that knows it from adding entries for extended
    // attributes.
    run.command = base::ProcessCommand{"/usr/bin/tar", {"-cz", "-f", "-", "-C", site.string(), "."}, std::nullopt,
                                       base::Environment{{"COPYFILE_DISABLE", "1"}}};
    run.outputTo = out.get();
    base::RunResult result = base::runProcess(run);
    if (!result.started) throw std::runtime_error("Couldn't start tar: " + result.launchError.value_or("unknown error"));
    if (result.status != 0) {
        std::string detail = result.errorText();
        if (detail.empty()) detail = result.status ? "exit " + std::to_string(*result.status) : "tar was stopped";
        throw PublishError::tar(detail);
    }
}

}  // namespace vexo::exhibit
