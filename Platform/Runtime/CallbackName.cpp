// Naming the code behind a main-loop callback for the stall log: demangled type names of lambdas,
// and the library (a plug-in, the kit) that holds a callback's type or a resumed coroutine's code.

#include "CallbackName.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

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

// The function of a library's full symbol table (not only what it exports: a plug-in's code is
// hidden) that holds `offset` from the library's load address. Read from the file on the first
// stall that needs it; a stripped file gives nothing.
std::string localFunction(const char* file, std::uintptr_t address, std::uintptr_t base) {
    struct Symbol {
        std::uintptr_t size;
        std::string name;
    };
    static std::mutex mutex;
    static std::map<std::string, std::map<std::uintptr_t, Symbol>> tables;
    static std::map<std::string, bool> fixed;  // a program linked at a fixed address, not relocated
    std::lock_guard lock(mutex);
    auto [table, made] = tables.try_emplace(file);
    if (made) {
        int fd = ::open(file, O_RDONLY | O_CLOEXEC);
        struct stat info{};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) > sizeof(ElfW(Ehdr))) {
            const std::size_t length = static_cast<std::size_t>(info.st_size);
            void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                const auto* bytes = static_cast<const char*>(mapped);
                const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
                const bool sane = std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
                                  header->e_shoff + header->e_shnum * sizeof(ElfW(Shdr)) <= length;
                fixed[file] = sane && header->e_type == ET_EXEC;
                const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + (sane ? header->e_shoff : 0));
                for (std::size_t i = 0; sane && i < header->e_shnum; ++i) {
                    if (sections[i].sh_type != SHT_SYMTAB || sections[i].sh_link >= header->e_shnum) continue;
                    const ElfW(Shdr)& names = sections[sections[i].sh_link];
                    if (sections[i].sh_offset + sections[i].sh_size > length || names.sh_offset + names.sh_size > length) continue;
                    const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + sections[i].sh_offset);
                    for (std::size_t k = 0; k < sections[i].sh_size / sizeof(ElfW(Sym)); ++k) {
                        const ElfW(Sym)& symbol = symbols[k];
                        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_name >= names.sh_size) continue;
                        const char* name = bytes + names.sh_offset + symbol.st_name;
                        table->second[symbol.st_value] = Symbol{symbol.st_size, std::string(name, ::strnlen(name, names.sh_size - symbol.st_name))};
                    }
                }
                ::munmap(mapped, length);
            }
        }
        if (fd >= 0) ::close(fd);
    }
    const std::uintptr_t offset = fixed[file] ? address : address - base;
    auto after = table->second.upper_bound(offset);
    if (after == table->second.begin()) return {};
    const auto& [start, symbol] = *std::prev(after);
    return offset < start + std::max<std::uintptr_t>(symbol.size, 1) ? symbol.name : std::string();
}

struct Place {
    std::string library;  // empty for the program itself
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
    return place;
}

// The function whose code holds `address`.
std::string functionAt(const void* address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    if (info.dli_sname && info.dli_saddr == address) return functionOfType(demangle(info.dli_sname));
    // The main program is found as the name it was started by, which may not be a path.
    const char* file = *info.dli_fname && std::strchr(info.dli_fname, '/') ? info.dli_fname : "/proc/self/exe";
    std::string local = localFunction(file, reinterpret_cast<std::uintptr_t>(address),
                                      reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    return local.empty() ? std::string() : functionOfType(demangle(local.c_str()));
}

}  // namespace

std::string functionOfType(std::string_view demangled) {
    std::string name(demangled);
    eraseAll(name, "(anonymous namespace)::");
    // The first lambda in the name is the callback itself or one that made it: what precedes it is
    // the function that wrote the code.
    if (auto lambda = name.find("::{lambda"); lambda != std::string::npos) name.erase(lambda);
    // GCC calls a coroutine's resume function "<coroutine>(<coroutine>(<parameters>)::<mangled>.Frame*)
    // [clone .actor]": the coroutine is the one its frame's type is named after.
    if (auto frame = name.find(".Frame*)"); frame != std::string::npos) {
        const auto open = name.find('(');
        const auto mangled = name.rfind("::_Z", frame);
        if (open < mangled && mangled != std::string::npos) name = name.substr(open + 1, mangled - open - 1);
    }
    // What follows, " [clone .actor]", goes too.
    if (auto clone = name.find(" [clone"); clone != std::string::npos) name.erase(clone);
    eraseAll(name, "vexo::");
    eraseAll(name, "__cxx11::");
    // Spelled out in full, a string parameter is longer than all the rest of most names.
    const std::string_view spelled = "basic_string<char, std::char_traits<char>, std::allocator<char> >";
    for (auto at = name.find(spelled); at != std::string::npos; at = name.find(spelled, at)) name.replace(at, spelled.size(), "string");
    return name;
}

std::string callbackName(std::string_view kind, CallbackOrigin origin) {
    std::string name(kind);
    Place place;
    if (origin.code) {
        place = placeOf(origin.code);
        const std::string function = functionAt(origin.code);
        name += function.empty() ? " resuming a task" : " resuming " + function;
    } else if (origin.type) {
        place = placeOf(origin.type);
        name += " made in " + functionOfType(demangle(origin.type->name()));
    }
    if (!place.library.empty()) name += " (" + place.library + ")";
    return name;
}

}  // namespace vexo::rt::detail
