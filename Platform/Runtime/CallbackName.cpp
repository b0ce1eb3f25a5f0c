// Naming the code behind a main-loop callback for the stall log: demangled type names of lambdas,
// and the library (a plug-in, the kit) that holds a callback's type or a resumed coroutine's code.

#include "CallbackName.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vexo::rt::detail {

namespace {

std::string demangle(const char* mangled) {
    if (*mangled == '*') ++mangled;  // GCC marks the names of types local to one library
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

void eraseAll(std::string& text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

struct Place {
    std::string library;   // empty for the program itself
    std::string function;  // empty when the library exports no symbol for the address
};

// The library holding `address`, as a plug-in's name ("libParley.so" is "Parley").
Place placeOf(const void* address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::string_view file = info.dli_fname;
    if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    Place place;
    if (file != program_invocation_short_name && !file.empty()) {
        if (file.starts_with("lib")) file.remove_prefix(3);
        if (auto so = file.find(".so"); so != std::string_view::npos) file = file.substr(0, so);
        place.library = file;
    }
    // Only exported symbols are found: a plug-in's own code is named by its library alone.
    if (info.dli_sname) place.function = functionOfType(demangle(info.dli_sname));
    return place;
}

}  // namespace

std::string functionOfType(std::string_view demangled) {
    std::string name(demangled);
    // The first lambda in the name is the callback itself or one that made it: what precedes it is
    // the function that wrote the code.
    if (auto lambda = name.find("::{lambda"); lambda != std::string::npos) name.erase(lambda);
    // GCC calls a coroutine's resume function "<coroutine> [clone .actor]".
    if (auto clone = name.find(" [clone"); clone != std::string::npos) name.erase(clone);
    eraseAll(name, "(anonymous namespace)::");
    eraseAll(name, "vexo::");
    return name;
}

std::string callbackName(std::string_view kind, CallbackOrigin origin) {
    std::string name(kind);
    Place place;
    if (origin.code) {
        place = placeOf(origin.code);
        name += place.function.empty() ? " resuming a task" : " resuming " + place.function;
    } else if (origin.type) {
        place = placeOf(origin.type);
        name += " made in " + functionOfType(demangle(origin.type->name()));
    }
    if (!place.library.empty()) name += " (" + place.library + ")";
    return name;
}

}  // namespace vexo::rt::detail
