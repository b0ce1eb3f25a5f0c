#pragma once

// Opening with the person's default applications, and showing files in the file manager.
//
// `open` hands an http or https URL, a mail link (mailto), or an existing file (a file URL or an
// absolute path) to `xdg-open` as one argument of an argument vector; anything else (other
// schemes, relative or missing paths, text with control characters or spaces) is refused and
// nothing runs. `reveal`
// asks the file manager, through its D-Bus interface (org.freedesktop.FileManager1, ShowItems),
// to show the files selected; when that call fails it opens the folder that holds the first file.
// When the default application cannot be started (xdg-open fails: no application for the type,
// no desktop to show it on), the person is told in an alert; the log alone would leave the open
// that they asked for doing nothing.
//
// The programs run through a `Run` seam: the system one starts them as children (xdg-open in a
// session of its own, so an application it starts outlives nothing of ours), waits for those that
// answer (the D-Bus call) off the main thread and reports on the main loop; tests give a `Run`
// that records the argument vectors and answers as told. One process-wide opener, which the host
// sets up; until then nothing is opened. Main thread.

#include "UI/Export.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::rt {
class MainLoop;
}

namespace vexo::ui {

class VEXO_UI_EXPORT Opener {
public:
    // One program to run: its argument vector (the program's name first, found on PATH), and
    // whether to wait for its end; `done` gets whether it started and, when waited for, exited
    // with 0. One not waited for runs in a session of its own and may outlive the wait: `done`
    // gets false only when it exited with a failure within the time the system runner waits.
    struct Program {
        std::vector<std::string> argv;
        bool waitsForExit = false;
        friend bool operator==(const Program&, const Program&) = default;
    };
    using Run = std::function<void(Program program, std::function<void(bool succeeded)> done)>;

    explicit Opener(Run run);
    ~Opener();

    static Opener& shared();
    static void setShared(std::shared_ptr<Opener> opener);
    // Runs programs as children, reporting on `loop`.
    static Run systemPrograms(rt::MainLoop& loop);

    // Whether the URL or path was handed to the default application.
    bool open(std::string_view target);
    // As `open`, and a target it refuses (a missing file, a scheme it does not hand on) is told to
    // the person too: for what they asked to see, when nothing else will show it.
    bool openOrTell(std::string_view target);
    // Whether there was something to show (absolute paths of existing files).
    bool reveal(const std::vector<std::filesystem::path>& files);

private:
    Run run_;
};

// What `open` hands to xdg-open for the text: the URL for http, https and mailto, the absolute
// path for an existing file; nothing for anything else.
std::optional<std::string> openableTarget(std::string_view target);
// A file URL whose path is percent-encoded, so that it holds no quote, comma or space.
std::string fileURI(const std::filesystem::path& path);

}  // namespace vexo::ui
