#pragma once

// The plug-in id the host gives each plug-in library: one table from library name to id, so the
// ids other plug-ins open tab types and pages by ("chat.chat", "projects.project") are fixed in
// one place. Pure functions, any thread.

#include <string>
#include <string_view>

namespace vexo::host {

// The name of a plug-in library file without "lib" and ".so" ("libParley.so" gives "Parley");
// nothing is stripped that is not there.
std::string libraryName(std::string_view fileName);

// The plug-in id of a library name: the table's id ("Parley" gives "chat"), or the name in lower
// case for a library the table does not know.
std::string pluginIDForLibrary(std::string_view libraryName);

}  // namespace vexo::host
