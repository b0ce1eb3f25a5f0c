#pragma once

// Plays the system's sounds: a sound of the desktop's sound theme by its name (the freedesktop
// theme's "bell", "complete", "message" ...) and the system beep (the theme's "bell"), through
// libcanberra on the sound device ALSA's configuration names. Playing never waits for the sound
// to end; a sound still playing stops when the player is destroyed.
//
// One player per process, owned by the host and destroyed before it exits (the library plays on
// threads of its own, which its destruction stops). Main thread.

#include <memory>
#include <string>

namespace vexo::sound {

class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Whether the sound started: false when the theme has no sound of that name (names are
    // letters, digits, "-", "_" and inner dots, as theme file names are), or when no sound device
    // can play it (as on a machine without one).
    bool play(const std::string& name);
    // Whether the beep sounded.
    bool beep();

private:
    struct Library;
    std::unique_ptr<Library> library_;
};

}  // namespace vexo::sound
