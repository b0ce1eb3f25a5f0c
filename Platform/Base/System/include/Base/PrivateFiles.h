#pragma once

// Files of this user's alone: a VEXO program makes every file and folder it creates private from its
// start (umask 077), gives the programs it starts for the person the umask it was started with, and
// closes to others what an older run left open in its own folders. Any thread.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>

namespace vexo::base {

// Called first thing in main: from then on files are made 0600 and folders 0700 whatever the umask
// the program was started with, which `userUmask` keeps.
void makeFilesPrivate();
// The umask the program was started with; the current one before `makeFilesPrivate`.
mode_t userUmask();

// Runs `start` (which starts a program, e.g. with posix_spawn, and returns its error number) so
// that the program starts with `userUmask`: on a thread of its own whose umask is set apart from the
// process's (unshare of CLONE_FS), so no file this process makes meanwhile is made with it. Before
// `makeFilesPrivate`, or where the umask cannot be set apart, `start` runs here and the program
// keeps the private umask.
int startWithUserUmask(const std::function<int()>& start);

// Takes the bits of group and others off `root` and everything below it: folders, files and other
// entries that are not links. Links are never followed, nor their targets changed, and nothing
// outside `root` is touched; at most `limit` entries are visited. The number of entries changed.
std::size_t closeToOthers(const std::filesystem::path& root, std::size_t limit = 200'000);

}  // namespace vexo::base
