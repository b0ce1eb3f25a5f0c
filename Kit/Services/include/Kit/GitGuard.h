#pragma once

// What keeps a repository and the inherited environment from choosing what git runs or which
// repository it reads, for every git run in the plug-ins. Settings reach git as command-scope
// configuration (GIT_CONFIG_COUNT, GIT_CONFIG_KEY_n, GIT_CONFIG_VALUE_n), which overrides every
// configuration file and every file it includes:
// - the program slots a configuration can name (hooks, the file-system monitor, signing programs,
//   editors, ask-pass, credential helpers, the ssh command, the external diff) are switched off;
// - the filters, diff drivers and merge drivers that the repository's own configuration (and the
//   files it includes) defines are switched off by name, found by reading that configuration first;
// - transports other than http and https are refused;
// - git's variables inherited from this process (GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE,
//   GIT_CONFIG_*, ...) are dropped, except the author's and committer's identity.
//
// Plain functions; `repositoryDrivers` blocks while git reads the configuration. Any thread.

#include "Kit/Export.h"

#include "Base/Process.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {

// Configuration entries given to one git run, name and value, in order.
using GitSettings = std::vector<std::pair<std::string, std::string>>;

class VEXO_EXPORT GitGuard {
public:
    // The settings every run gets.
    static const GitSettings& programSlots();
    // The git sub-command in `arguments` (the first that is not an option or an option's value).
    static std::string_view subcommand(const std::vector<std::string>& arguments);
    // Whether the sub-command can pass file contents through filters or drivers; the others
    // (reading refs, trees and configuration) need no look at the repository's drivers.
    static bool mayRunDrivers(const std::vector<std::string>& arguments);
    // `arguments` with "--no-ext-diff" and "--no-textconv" after a sub-command that shows diffs.
    static std::vector<std::string> withoutDiffPrograms(std::vector<std::string> arguments);
    // The settings that switch off every filter, diff driver and merge driver named in git's
    // configuration listing ("git config --null --show-scope --name-only --get-regexp"), for the
    // entries of the repository's own scopes.
    static GitSettings driverSettings(std::string_view listing);
    // `driverSettings` of the configuration git reads in `folder`; none when git cannot read it.
    static GitSettings repositoryDrivers(const std::string& program, const std::string& folder,
                                         std::chrono::milliseconds limit);
    // This process's environment without git's variables (the identity's kept), with `settings`
    // as command-scope configuration.
    static base::Environment environment(const GitSettings& settings);
};

}  // namespace vexo
