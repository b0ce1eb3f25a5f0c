#pragma once

// The platform's modal dialogs as one model: alerts (a message, an informative text and buttons)
// and open and save panels. Code shows a dialog with a callback; the dialog waits among the
// pending ones, oldest first, until the front (the host's pages, or a test through the driver)
// answers it. The front shows the oldest (`front()`), renders it with `PresentedDialog`, and
// answers with `answer`, `choose`, `chooseSave` or `cancel`; the callback then runs, once.
// Withdrawing a dialog (its owner went away) removes it unanswered and its callback never runs.
//
// A panel gives only what the person chose: nothing answers it but the front, a choice is checked
// against the panel (absolute and existing, a folder or a file as the panel allows, one of its
// types, one path unless it allows several) before it is handed on, and a refused choice leaves
// the panel waiting. A cancelled panel gives nothing; no path is ever made up for the caller.
//
// One process-wide instance. Main thread.

#include "UI/Export.h"

#include "Runtime/Observable.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::ui {

enum class AlertStyle : std::uint8_t { warning, informational, critical };

// A one-line text field an alert shows under its text, starting with `text`.
struct AlertTextField {
    std::string placeholder;
    std::string text;
    friend bool operator==(const AlertTextField&, const AlertTextField&) = default;
};

struct Alert {
    std::string message;
    std::string informative;
    // In order; the first is the default button. None: one "OK" button.
    std::vector<std::string> buttons;
    AlertStyle style = AlertStyle::warning;
    // In order, the first taking the keyboard focus when the alert shows.
    std::vector<AlertTextField> textFields;
};

// How an alert ended: the index of its button, and the texts of its fields as they were then.
struct AlertAnswer {
    std::size_t button = 0;
    std::vector<std::string> texts;
};

struct OpenPanel {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    std::vector<std::string> allowedTypes;  // file name extensions without the dot; empty: any file
    std::string prompt = "Open";            // the confirming button
    std::string message;
    std::string title;                      // the panel's title; empty: "Open", or "Choose a Folder"
    std::optional<std::filesystem::path> directory;  // where it starts
};

struct SavePanel {
    std::string nameFieldValue;
    std::vector<std::string> allowedTypes;  // the first is added to a name that has none of them
    std::string prompt = "Save";
    std::string message;
    std::optional<std::filesystem::path> directory;
};

class VEXO_UI_EXPORT Dialogs {
public:
    using Request = std::variant<Alert, OpenPanel, SavePanel>;
    struct Pending {
        std::uint64_t id = 0;
        Request request;
    };

    static Dialogs& shared();
    Dialogs();
    ~Dialogs();
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // Showing. Each gives the dialog's id, which `withdraw` takes.
    // `done` receives the index of the button that ended the alert.
    std::uint64_t alert(Alert alert, std::function<void(std::size_t button)> done);
    // An alert with text fields: `done` receives the button and the fields' texts.
    std::uint64_t alert(Alert alert, std::function<void(AlertAnswer)> done);
    // `done` receives the chosen paths; none when the panel was cancelled.
    std::uint64_t open(OpenPanel panel, std::function<void(std::vector<std::filesystem::path>)> done);
    // `done` receives the chosen path; nothing when the panel was cancelled.
    std::uint64_t save(SavePanel panel, std::function<void(std::optional<std::filesystem::path>)> done);
    // Takes the dialog away unanswered; its callback never runs.
    void withdraw(std::uint64_t id);

    // The front. Reading `pending` or `front` in a view body makes it follow every change.
    std::vector<Pending> pending() const;
    std::optional<Pending> front() const;
    // Ends the alert with the button at `button`; false for another dialog or a button it lacks.
    bool answer(std::uint64_t id, std::size_t button);
    // The text of the alert's field at `field` as the person typed it, and typing into it. Setting
    // is false for another dialog or a field it lacks.
    std::string fieldText(std::uint64_t id, std::size_t field) const;
    bool setFieldText(std::uint64_t id, std::size_t field, std::string text);
    // Confirms an open panel with the paths; false (and the panel stays) when the choice does not
    // fit the panel.
    bool choose(std::uint64_t id, const std::vector<std::filesystem::path>& paths);
    // Confirms a save panel with the path; false (and the panel stays) when it does not fit.
    bool chooseSave(std::uint64_t id, const std::filesystem::path& path);
    // Cancels a panel: its caller gets nothing. False for an alert, which only its buttons end.
    bool cancel(std::uint64_t id);

    // Removes every pending dialog unanswered, between tests.
    void withdrawAllForTesting();

private:
    struct Entry {
        Request request;
        std::function<void(AlertAnswer)> alertDone;
        std::function<void(std::vector<std::filesystem::path>)> openDone;
        std::function<void(std::optional<std::filesystem::path>)> saveDone;
    };
    std::uint64_t add(Entry entry);
    std::optional<Entry> take(std::uint64_t id);

    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextID_ = 0;
    rt::Observable<std::uint64_t> revision_{0};
};

// The buttons an alert shows: its own, or "OK" when it names none.
std::vector<std::string> alertButtons(const Alert& alert);
// The choice as the open panel hands it on (absolute, normalised paths), or nothing when it does
// not fit the panel.
std::optional<std::vector<std::filesystem::path>> acceptedChoice(const OpenPanel& panel,
                                                                 const std::vector<std::filesystem::path>& paths);
// The path as the save panel hands it on (an allowed type added when it has none), or nothing when
// it does not fit: not absolute, no plain file name, no existing folder to hold it, or a folder.
std::optional<std::filesystem::path> acceptedSave(const SavePanel& panel, const std::filesystem::path& path);

}  // namespace vexo::ui
