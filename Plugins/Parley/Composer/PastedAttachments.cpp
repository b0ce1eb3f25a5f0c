// Pasted pictures attached in the order pasted, the data among them saved on the pool.

#include "Composer/PastedAttachments.h"

#include "Kit/MainThread.h"
#include "Kit/PastedImages.h"

#include "Runtime/Background.h"
#include "Runtime/Task.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace vexo::parley {

struct PastedAttachments::State {
    explicit State(Attach attach) : attach(std::move(attach)) {}

    // Hands on the pastes at the front that are ready, in order.
    void flush() {
        while (!waiting.empty() && waiting.begin()->second) {
            std::vector<std::string> files = std::move(*waiting.begin()->second);
            waiting.erase(waiting.begin());
            if (!files.empty()) attach(std::move(files));
        }
    }

    Attach attach;
    std::uint64_t next = 0;
    // By the order pasted: the files, or nothing while they are saved.
    std::map<std::uint64_t, std::optional<std::vector<std::string>>> waiting;
};

namespace {

// A save whose task ends before it is told (cancelled, or dropped with its loop, also before it
// started: the task holds this from its making) holds up no paste after it: its place is filled
// with nothing, passed over with the next paste.
class PasteInFlight {
public:
    PasteInFlight(std::weak_ptr<PastedAttachments::State> state, std::uint64_t number)
        : state_(std::move(state)), number_(number) {}
    PasteInFlight(PasteInFlight&& other) noexcept : state_(std::exchange(other.state_, {})), number_(other.number_) {}
    PasteInFlight& operator=(PasteInFlight&&) = delete;
    ~PasteInFlight() {
        if (auto state = state_.lock())
            if (auto found = state->waiting.find(number_); found != state->waiting.end() && !found->second)
                found->second.emplace();
    }

private:
    std::weak_ptr<PastedAttachments::State> state_;
    std::uint64_t number_;
};

rt::Task<void> savePastedPicture(std::weak_ptr<PastedAttachments::State> weak, [[maybe_unused]] PasteInFlight inFlight,
                                 std::uint64_t number, Data data) {
    auto saving = [data = std::move(data)]() -> std::vector<std::string> {
        try {
            if (std::optional<std::string> saved = PastedImages::save(data)) return {*saved};
        } catch (const std::exception&) {
            // Out of memory for a picture within the limit: nothing attached, as for data no picture.
        }
        return {};
    };
    std::vector<std::string> files = co_await rt::background(std::move(saving));
    auto state = weak.lock();
    if (!state) co_return;
    state->waiting[number] = std::move(files);
    state->flush();
}

}  // namespace

PastedAttachments::PastedAttachments(Attach attach) : state_(std::make_shared<State>(std::move(attach))) {}

PastedAttachments::~PastedAttachments() = default;

void PastedAttachments::add(std::vector<std::string> files) {
    state_->waiting.emplace(state_->next++, std::move(files));
    state_->flush();
}

void PastedAttachments::save(Data data) {
    const std::uint64_t number = state_->next++;
    state_->waiting.emplace(number, std::nullopt);
    rt::spawn(MainThread::loop(), savePastedPicture(state_, PasteInFlight(state_, number), number, std::move(data)));
}

std::size_t PastedAttachments::waitingForTesting() const { return state_->waiting.size(); }

}  // namespace vexo::parley
