#pragma once

// Follows one terminal's screen in the terminal core: it runs `mustr-core connect`, subscribes to
// the terminal's output and, whenever output arrives, asks for the styled screen (one request at a
// time; output that arrives meanwhile asks once more after it) and hands each answer to `onScreen`.
// When the terminal's output ends it takes the last screen and stops. Made through make() and held
// through std::shared_ptr; main thread.

#include "Base/Json.h"
#include "Base/Process.h"
#include "Runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::host {

class ScreenFeed : public std::enable_shared_from_this<ScreenFeed> {
    struct Key {};

public:
    using OnScreen = std::function<void(const base::Json& answer)>;

    static std::shared_ptr<ScreenFeed> make(rt::MainLoop& loop, base::ProcessCommand connect, std::string terminal,
                                            OnScreen onScreen);
    ScreenFeed(Key, rt::MainLoop& loop, base::ProcessCommand connect, std::string terminal, OnScreen onScreen);
    ~ScreenFeed();

    // Throws base::SpawnError when the relay cannot start.
    void start();
    void stop();
    // Asks for the screen now: for changes that come without output, as a new size.
    void refresh();

private:
    void readable();
    void apply(const std::string& line);
    void request(const std::string& method);
    // Asks for the screen, or once more after the answer on its way.
    void ask();

    rt::MainLoop& loop_;
    base::ProcessCommand connect_;
    std::string terminal_;
    OnScreen onScreen_;
    std::optional<base::ChildProcess> child_;
    rt::Off watch_;
    std::string buffer_;
    std::int64_t nextID_ = 1;
    bool asking_ = false;
    bool again_ = false;
    bool ended_ = false;
};

}  // namespace vexo::host
