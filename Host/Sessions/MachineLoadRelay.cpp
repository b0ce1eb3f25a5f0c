// Asking the engine for its load sample and handing it to the plug-ins.

#include "Host/MachineLoadRelay.h"

#include "Kit/Coding.h"
#include "Kit/HTTP.h"
#include "Runtime/Task.h"

namespace vexo::host {

namespace {

// Holds the relay only weakly, so a request under way does not keep it alive. Unless it is
// cancelled or the relay is gone, it ends in one call of either received or failed.
rt::Task<void> fetchSample(std::weak_ptr<MachineLoadRelay> weak, std::uint16_t port,
                           std::function<void(const MachineLoadSample&)> received,
                           std::function<void(const std::string&)> failed) {
    HTTPRequest request;
    request.url = URL("http://127.0.0.1:" + std::to_string(port) + "/load");
    request.timeout = 4;
    std::string why;
    try {
        rt::Task<HTTPAnswer> sending = sendHTTP(std::move(request));
        HTTPAnswer answer = co_await std::move(sending);
        if (answer.response.statusCode != 200) {
            why = "the engine answered " + std::to_string(answer.response.statusCode);
        } else {
            MachineLoadSample sample = decodeJSON<MachineLoadSample>(answer.body);
            // The relay may have been destroyed during the wait, so it is looked up again before
            // reporting.
            if (weak.lock()) received(sample);
            co_return;
        }
    } catch (const rt::CancelledError&) {
        // A cancelled request is no failure of the engine and must not reach failed().
        throw;
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (weak.lock()) failed(why);
}

}  // namespace

std::shared_ptr<MachineLoadRelay> MachineLoadRelay::make(rt::MainLoop& loop, Services services) {
    return std::make_shared<MachineLoadRelay>(Key{}, loop, std::move(services));
}

MachineLoadRelay::MachineLoadRelay(Key, rt::MainLoop& loop, Services services)
    : loop_(loop), services_(std::move(services)) {}

MachineLoadRelay::~MachineLoadRelay() { stop(); }

rt::Off MachineLoadRelay::observe(std::function<void(const MachineLoadSample&)> handler) {
    rt::Off remove = handlers_.add(std::move(handler));
    handlersChanged();
    // The handler is removed first, because handlersChanged decides by whether the list is empty.
    // The weak pointer lets the Off outlive the relay.
    return [weak = weak_from_this(), remove = std::move(remove)] {
        remove();
        if (auto self = weak.lock()) self->handlersChanged();
    };
}

// Final: stopped_ is not set back, so a handler added later starts no timer.
void MachineLoadRelay::stop() {
    stopped_ = true;
    // Emptying timer_ before calling the old value keeps a second stop, as from the destructor,
    // from ending the timer twice.
    if (timer_) std::exchange(timer_, {})();
    requests_.cancel();
}

// Asks only while someone listens: the first handler starts the questions, the last one's Off
// ends them.
void MachineLoadRelay::handlersChanged() {
    if (stopped_) return;
    if (handlers_.empty()) {
        if (timer_) std::exchange(timer_, {})();
        return;
    }
    // A running timer already serves a further handler, which gets its first sample with the next
    // answer.
    if (timer_) return;
    timer_ = loop_.every(interval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->ask();
    });
    // The first question does not wait a whole interval, but is posted so that observe() returns
    // before it is asked.
    loop_.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->ask();
    });
}

void MachineLoadRelay::ask() {
    // A tick that finds the last request still open is dropped, not queued. The test for handlers
    // matters for the posted question, which can run after the last Off.
    if (stopped_ || asking_ || handlers_.empty()) return;
    std::optional<std::uint16_t> port = services_.port ? services_.port() : std::nullopt;
    // No port yet is not reported as a failure; the next tick tries again.
    if (!port) return;
    asking_ = true;
    std::weak_ptr<MachineLoadRelay> weak = weak_from_this();
    auto onSample = [weak](const MachineLoadSample& sample) {
        if (auto self = weak.lock()) self->received(sample);
    };
    auto onFailure = [weak](const std::string& why) {
        if (auto self = weak.lock()) self->failed(why);
    };
    // asking_ is cleared on completion rather than in received or failed, since a cancelled
    // request calls neither.
    rt::spawn(loop_, fetchSample(weak, *port, std::move(onSample), std::move(onFailure)), requests_.token(),
              [weak](std::exception_ptr) {
                  if (auto self = weak.lock()) self->asking_ = false;
              });
}

void MachineLoadRelay::received(const MachineLoadSample& sample) {
    // Re-arms the log: failures after this sample are reported again.
    failing_ = false;
    if (!stopped_) handlers_.fire(sample);
}

void MachineLoadRelay::failed(const std::string& why) {
    // Logs the first failure of a row only. Failure, failure, sample, failure writes two entries.
    if (failing_) return;
    failing_ = true;
    services_.log("machineLoad.unavailable", why);
}

}  // namespace vexo::host
