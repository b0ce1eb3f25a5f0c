#pragma once

// The user's folders after the XDG base directory rules: a variable that is unset, empty or not an
// absolute path is ignored and the default under the home folder is used. Read on every call, so
// tests can point them at temporary folders. Any thread (the environment must not change while
// another thread reads it).

#include <filesystem>
#include <string>
#include <string_view>

namespace vexo::base {

// $HOME, else the password database's entry of the user; throws std::runtime_error without one.
std::filesystem::path homeFolder();

std::filesystem::path dataHome();   // $XDG_DATA_HOME, default ~/.local/share
std::filesystem::path stateHome();  // $XDG_STATE_HOME, default ~/.local/state
std::filesystem::path cacheHome();  // $XDG_CACHE_HOME, default ~/.cache
// A path with a leading "~" or "~user" (alone or before "/") written as that home folder; an
// unknown user's and any other path unchanged. Throws as homeFolder() does for a bare "~".
std::string expandingTilde(const std::string& path);
// A path inside the home folder (or the home folder itself) with that part written as "~"; any
// other path unchanged, and every path when there is no home folder. "/home/me2" is not inside
// "/home/me".
std::string abbreviatingHome(const std::string& path);
// The same against the given home folder; a home folder of "/" or "" abbreviates nothing.
std::string abbreviatingHome(std::string_view path, std::string_view home);

}  // namespace vexo::base
