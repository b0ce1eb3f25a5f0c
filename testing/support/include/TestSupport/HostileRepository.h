#pragma once

// A repository made to run programs: its configuration, and a file that configuration includes,
// point every slot where git could start a program at a script that writes a line to a marker file
// (and passes its input through): filters on every file, a diff driver's text conversion and
// command, a merge driver, the external diff, the file-system monitor, the pager, the editors, the
// signing programs (with signatures shown in logs and asked for on commits), ask-pass, a credential
// helper, the ssh command, the remote's upload and receive programs, and every hook (a hooks folder
// of its own with a reference-transaction hook). The file-system monitor is named a second time in
// the work tree's own configuration file (config.worktree), and the included file names the ssh
// command and a long-running filter process as well. It has a
// "docs" folder and a commit on "main", and a tracked file changed to another of the same size, so
// that reading its status compares contents. `marked()` tells whether anything ran.

#include "TestSupport/GitRepositories.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vexo::testing {

class HostileRepository {
public:
    // Made as `name` under the sandbox's root; the script and the marker sit beside it.
    HostileRepository(const GitSandbox& git, const std::string& name) {
        marker_ = git.root() / (name + "-marker");
        program_ = git.root() / (name + "-mark");
        std::ofstream(program_) << "#!/bin/sh\necho \"$0 $*\" >> '" << marker_.string() << "'\ncat\nexit 0\n";
        ::chmod(program_.c_str(), 0755);
        repo_ = git.committed(name, {{"docs/guide.md", "# Guide\n"},
                                     {"notes.txt", "one\n"},
                                     {"README.md", "# Readme\n"},
                                     {".gitattributes", "* filter=mark diff=mark merge=mark\n*.md filter=inc\n"}});
        std::string mark = program_.string();
        for (const char* key :
             {"filter.mark.clean", "filter.mark.smudge", "diff.mark.textconv", "diff.mark.command", "merge.mark.driver",
              "diff.external", "core.fsmonitor", "core.pager", "pager.status", "pager.log", "core.editor",
              "sequence.editor", "gpg.program", "gpg.ssh.program", "gpg.x509.program", "core.askPass", "credential.helper",
              "core.sshCommand", "remote.origin.uploadpack", "remote.origin.receivepack"})
            git.git(repo_, {"config", key, mark});
        git.git(repo_, {"config", "filter.mark.required", "true"});
        git.git(repo_, {"config", "log.showSignature", "true"});
        git.git(repo_, {"config", "commit.gpgSign", "true"});
        git.git(repo_, {"config", "core.fsmonitorHookVersion", "2"});
        // The included file holds a filter of its own, with the long-running form.
        std::filesystem::path included = git.root() / (name + "-included.cfg");
        std::ofstream(included) << "[filter \"inc\"]\n\tclean = " << mark << "\n\tsmudge = " << mark
                                << "\n\tprocess = " << mark << "\n\trequired = true\n[core]\n\tsshCommand = " << mark
                                << "\n";
        git.git(repo_, {"config", "include.path", included.string()});
        git.git(repo_, {"config", "core.repositoryFormatVersion", "1"});
        git.git(repo_, {"config", "extensions.worktreeConfig", "true"});
        git.git(repo_, {"config", "--worktree", "core.fsmonitor", mark});
        std::filesystem::path hooks = repo_ / ".git" / "trap-hooks";
        std::filesystem::create_directories(hooks);
        for (const char* hook : {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "post-checkout",
                                 "post-index-change", "reference-transaction", "pre-push", "pre-auto-gc", "fsmonitor-watchman"})
            std::filesystem::copy_file(program_, hooks / hook);
        git.git(repo_, {"config", "core.hooksPath", hooks.string()});
        GitSandbox::write(repo_, "notes.txt", "two\n");
        std::filesystem::remove(marker_);
    }

    const std::filesystem::path& path() const { return repo_; }
    const std::filesystem::path& program() const { return program_; }
    bool marked() const { return std::filesystem::exists(marker_); }
    // The lines the script wrote: which program ran, with its arguments.
    std::string marks() const {
        std::ifstream in(marker_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void clear() const { std::filesystem::remove(marker_); }

private:
    std::filesystem::path repo_;
    std::filesystem::path marker_;
    std::filesystem::path program_;
};

}  // namespace vexo::testing
