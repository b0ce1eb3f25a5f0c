#pragma once

// The Room section of a project page, and of the sidebar's Room panel without the card's frame:
// who is in the project's room, a summary of its shared notes, and one button that opens the
// room (or, signed out, starts the sign-in). Its model looks the room up when the view appears and
// gives the connection back, cancelling a lookup under way, when it disappears. Main thread.

#include "RoomHub.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Observable.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chambers {

class RoomSectionModel : public std::enable_shared_from_this<RoomSectionModel> {
public:
    struct Phase {
        enum class Case { failed, signedOut, finding, open };
        Case kind = Case::finding;
        std::string message;  // for failed
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    static std::shared_ptr<RoomSectionModel> make(const std::string& project, std::shared_ptr<RoomHub> hub);

    // "Just you", "You and 1 other", "You and n others".
    static std::string peopleLine(std::size_t others);
    // "No shared notes yet", else the count of notes with text and the first line of the first.
    static std::string notesSummary(const std::vector<SharedNote>& notes);

    const std::string name;
    vexo::rt::Observable<Phase> phase{Phase{}};
    vexo::rt::Observable<std::shared_ptr<RoomConnection>> connection;
    const std::shared_ptr<RoomHub>& hub() const { return hub_; }

    // Signed out: shows so; signed in without a connection: looks the room up.
    void start();
    // Gives the connection back and cancels a lookup under way.
    void stop();

private:
    struct Key {};

public:
    RoomSectionModel(Key, std::string name, std::shared_ptr<RoomHub> hub);

private:
    static vexo::rt::Task<void> lookingUp(std::weak_ptr<RoomSectionModel> weak, std::shared_ptr<RoomHub> hub,
                                          std::string name);

    std::shared_ptr<RoomHub> hub_;
    vexo::rt::CancellationSource lookup_;
};

struct RoomSection {
    vexo::ui::State<std::shared_ptr<RoomSectionModel>> model;
    std::function<void(const std::string&)> open;
    bool plain = false;

    RoomSection(const std::string& project, std::shared_ptr<RoomHub> hub, bool plain,
                std::function<void(const std::string&)> open);
    vexo::ui::View body() const;
};

}  // namespace chambers
