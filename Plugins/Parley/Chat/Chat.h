#pragma once

// One agent thread as the chat plug-in drives it (`Chat`): the host session's activity merged in,
// the transcript followed, messages sent from this side and not yet in the transcript, the prompt
// the agent waits on, the live turn, and the thread's settings, each change of which is stored
// with the thread and becomes the default of new threads. Every observed field tells its
// observers only of real changes.
//
// Main thread only. The store owns the model and calls `stop()` before letting it go.

#include "Chat/LiveTurn.h"
#include "Chat/Pending.h"
#include "Feed/TranscriptFeed.h"
#include "Screen/StartupWatch.h"
#include "Store/ChatSettings.h"

#include "Kit/Sessions.h"

#include "Transcripts/Entry.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Observable.h"
#include "Runtime/Off.h"
#include "Runtime/Task.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::parley {

class ChatStore;

class Chat : public std::enable_shared_from_this<Chat> {
public:
    // Waits that never resolve end after these.
    static constexpr std::chrono::seconds awaitingTimeout{20};
    static constexpr std::chrono::seconds launchTimeout{90};
    // An unmatched message counts as read this long after it was sent, once the agent answered.
    static constexpr std::chrono::seconds readAfter{8};

    // Made through `make`, which also merges the session and arms the transcript handling.
    static std::shared_ptr<Chat> make(std::string id, std::optional<std::string> folder,
                                      std::optional<std::string> agent, const std::shared_ptr<ChatStore>& store);
    ~Chat();
    Chat(const Chat&) = delete;
    Chat& operator=(const Chat&) = delete;

    const std::string id;
    rt::Observable<std::optional<std::string>> folder;
    TranscriptFeed feed;
    rt::Observable<std::optional<SessionActivity>> activity;
    rt::Observable<std::vector<Pending>> pending;
    rt::Observable<std::optional<Waiting>> waiting;
    rt::Observable<std::optional<base::Date>> workingSince;
    rt::Observable<bool> starting{false};
    rt::Observable<std::optional<base::Date>> awaiting;
    rt::Observable<std::optional<LiveTurn>> live;
    rt::Observable<std::set<std::string>> stopped;
    rt::Observable<std::optional<std::string>> error;

    const ChatSettings& settings() const { return settings_.get(); }
    rt::Observable<ChatSettings>& observableSettings() { return settings_; }
    // Stores the settings; a change is kept in the thread's record, becomes the store's default and
    // restarts the session with it at the next send while the agent is idle.
    void setSettings(ChatSettings settings);

    StartupWatch startup;
    std::optional<base::Date> trustAnswered;
    bool changedSettings = false;
    std::optional<std::string> pickedModel;
    std::vector<std::string> liveLines;
    std::optional<std::string> liveHead;
    int liveBase = 0;
    int liveWidth = 0;
    std::optional<base::Date> launchedAt;
    int repliesAtSend = 0;

    // Merges the host's session entry for this thread.
    void sessionsChanged();
    void moved(const std::string& folder);
    void stop();
    // Starts the screen polling when it is needed and none runs.
    void pollIfNeeded();
    // Takes the transcript's model into the settings unless the person picked another since.
    void adoptModel();
    // A model id as the settings name it: "opus", "sonnet" or "haiku" when it contains one.
    static std::string modelAlias(const std::string& model);

    bool isRunning() const;
    bool isWorking() const;
    bool showsWorking() const;
    bool isBusy() const;
    std::optional<std::string> title() const;
    std::optional<std::string> agent() const { return feed.agent.get(); }
    bool isDrivable() const { return agent() != "codex"; }
    // Files written or edited by calls that did not fail, each once, in order of first write.
    std::vector<std::string> outputs() const;
    std::vector<std::string> attachments() const;

    // Records the message (the trimmed text, then after a blank line the mentions of the attached
    // files, which the thread's record keeps) and, unless a prompt holds it, hands it to the agent:
    // into the running session, through a restart when the settings changed while the agent is
    // idle, or by starting a session that resumes the thread.
    void send(std::string_view text, const std::vector<std::string>& attachments = {});
    // Sends a recorded message again as a new one.
    void retry(const base::Uuid& id);
    void discard(const base::Uuid& id);
    // Releases the held messages once the prompt that held them is gone and delivers them in order.
    void flushHeld();
    // The session polled for after a stop before a restart gives up: 50 checks 0.1 s apart.
    static constexpr int stopChecks = 50;
    static constexpr std::chrono::milliseconds stopCheckInterval{100};

    // The prompt the keys of an answer were meant for is no longer the one on screen.
    static constexpr std::string_view promptChanged = "Claude's prompt changed. Open the terminal to check it.";
    static constexpr std::string_view startupPromptChanged =
        "Claude's startup prompt changed. Open the terminal to check it.";
    // Chooses an option of the prompt on the card, then types the text when there is one. Keys are
    // pressed only while the screen still shows that prompt.
    void answer(const ScreenPrompt& prompt, const ScreenPrompt::Option& option, std::optional<std::string> text);
    // Moves to the prompt's last option, opens it for amending and types the instruction.
    void deny(const ScreenPrompt& prompt, std::string text);
    void press(std::vector<std::string> keys);
    // Interrupts the agent's turn; a tool call that was running is remembered as stopped.
    void interrupt();

    // Drops the pending messages the transcript shows as seen.
    void reconcile();
    // The pending messages still unsent with respect to the entries.
    std::vector<Pending> unsent(const transcripts::Entries& entries) const;
    std::optional<std::string> lastSent() const;
    // Ends the wait for a reply once the transcript shows one.
    void landed();
    bool watchingLive() const;
    // Ends waits that took too long.
    void expire();
    int replies() const;
    std::optional<transcripts::Tool> runningTool() const;
    // Updates the live turn from the terminal screen while the agent works.
    void follow(std::string_view screen);
    // Whether the last reply of the transcript holds the start of the screen lines.
    bool inTranscript(const std::vector<std::string>& lines) const;

private:
    struct Key {};

public:
    Chat(Key, std::string id, std::optional<std::string> folder, std::optional<std::string> agent,
         const std::shared_ptr<ChatStore>& store);

private:
    bool needsPolling() const;
    static rt::Task<void> poll(std::weak_ptr<Chat> weak);
    // One screen: the trust answer, the live turn and the waiting prompt.
    static rt::Task<void> read(std::weak_ptr<Chat> weak, std::string screen);
    static rt::Task<void> deliver(std::weak_ptr<Chat> weak, Pending message);
    static rt::Task<void> deliverAll(std::weak_ptr<Chat> weak, std::vector<Pending> messages);
    static rt::Task<void> begin(std::weak_ptr<Chat> weak, Pending message);
    static rt::Task<void> answering(std::weak_ptr<Chat> weak, ScreenPrompt prompt, ScreenPrompt::Option option,
                                    std::optional<std::string> text);
    static rt::Task<void> denying(std::weak_ptr<Chat> weak, ScreenPrompt prompt, std::string text);
    // Types the text after the pause that lets the agent open its text field.
    static rt::Task<void> typeAfterPause(std::weak_ptr<Chat> weak, std::shared_ptr<SessionsAccess> sessions,
                                         std::string text);
    void markDelivered(const base::Uuid& id);
    void hold(const base::Uuid& id);
    void fail(const base::Uuid& id, const std::string& message);
    void observeFeed();
    void feedChanged();
    void afterSettingsChange(const ChatSettings& old);
    void setFolder(const std::string& folder);
    base::Date now() const;

    std::weak_ptr<ChatStore> store_;
    rt::Observable<ChatSettings> settings_;
    bool adopting_ = false;
    rt::Off feedObservation_;
    bool feedChangePosted_ = false;
    std::optional<rt::CancellationSource> polling_;
};

}  // namespace vexo::parley
