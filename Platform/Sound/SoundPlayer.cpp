// Named sounds and the beep through libcanberra.

#include "Sound/SoundPlayer.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vexo::sound {

namespace {

// ALSA writes every failure to open a device to standard error; a machine without a sound device
// would print lines for each beep. The player's answer already says that nothing played.
void quietAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietAlsaMessage); });
}

bool isNameCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '_' || ch == '.';
}

// A theme's sounds are files named after them: a name that is not one file name names none.
bool isSoundName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.') return false;
    for (char ch : name)
        if (!isNameCharacter(ch)) return false;
    return name.find("..") == std::string::npos;
}

// libcanberra plays each sound on a thread of its own, and its destruction unloads the driver
// module as soon as those threads said they are done, a few instructions before they return
// through the module's code. Its modules stay loaded for the process, so no thread ever returns
// into unmapped code.
void keepDriverModulesLoaded() {
    const std::string folder = "/libcanberra-" + std::to_string(CA_MAJOR) + "." + std::to_string(CA_MINOR) + "/";
    struct Search {
        const std::string& folder;
        std::vector<std::string> modules;
    } search{folder, {}};
    // The loader's lock is held while it lists the objects: they are opened after.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.find(search->folder) != std::string::npos) search->modules.push_back(std::move(path));
            return 0;
        },
        &search);
    for (const std::string& module : search.modules) dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

struct SoundPlayer::Library {
    ca_context* context = nullptr;

    ~Library() {
        if (context) ca_context_destroy(context);
    }

    // The context is opened on first use, and again after a failed open: a sound server may
    // come later.
    bool open() {
        if (context) return true;
        if (ca_context_create(&context) != CA_SUCCESS) {
            context = nullptr;
            return false;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "VEXO", CA_PROP_APPLICATION_ID, "vexo", nullptr);
        if (ca_context_open(context) != CA_SUCCESS) {
            ca_context_destroy(std::exchange(context, nullptr));
            return false;
        }
        keepDriverModulesLoaded();
        return true;
    }
};

SoundPlayer::SoundPlayer() : library_(std::make_unique<Library>()) { quietAlsa(); }

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::play(const std::string& name) {
    if (!isSoundName(name) || !library_->open()) return false;
    return ca_context_play(library_->context, 0, CA_PROP_EVENT_ID, name.c_str(), nullptr) == CA_SUCCESS;
}

bool SoundPlayer::beep() { return play("bell"); }

}  // namespace vexo::sound
