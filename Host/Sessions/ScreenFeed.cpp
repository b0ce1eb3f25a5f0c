// One terminal's styled screen, followed through the core's output notices.

#include "Sessions/ScreenFeed.h"

#include "Base/JsonParser.h"
#include "Base/ReadAvailable.h"
#include "Base/JsonWriter.h"

#include <unistd.h>


namespace vexo::host {

std::shared_ptr<ScreenFeed> ScreenFeed::make(rt::MainLoop& loop, base::ProcessCommand connect, std::string terminal,
                                             OnScreen onScreen) {
    return std::make_shared<ScreenFeed>(Key{}, loop, std::move(connect), std::move(terminal), std::move(onScreen));
}

ScreenFeed::ScreenFeed(Key, rt::MainLoop& loop, base::ProcessCommand connect, std::string terminal, OnScreen onScreen)
    : loop_(loop), connect_(std::move(connect)), terminal_(std::move(terminal)), onScreen_(std::move(onScreen)) {}

ScreenFeed::~ScreenFeed() { stop(); }

void ScreenFeed::start() {
    // A second start while the child runs changes nothing.
    if (child_) return;
    base::SpawnOptions options;
    options.input = base::Stdio::pipe();
    options.output = base::Stdio::pipe();
    child_.emplace(base::spawnProcess(connect_, options));
    // The answer to the subscription is handled like a screen, so it takes the request slot;
    // output notices that arrive before it only set again_.
    asking_ = true;
    request("terminal.output");
    watch_ = loop_.watchFd(child_->fd(base::StdStream::output), {}, [weak = weak_from_this()](rt::FdReady) {
        if (auto self = weak.lock()) self->readable();
    });
}

void ScreenFeed::stop() {
    // The watch goes before the child, so that readable() is not called for a descriptor that is
    // being closed.
    if (watch_) std::exchange(watch_, {})();
    if (child_) {
        // Closing its input ends `connect`; the group is ended if it lingers.
        child_->close(base::StdStream::input);
        if (!child_->waitFor(std::chrono::milliseconds(300))) child_->terminate(std::chrono::milliseconds(300));
        // An empty child_ is also how readable() and apply() notice that a handler stopped the
        // feed under them.
        child_.reset();
    }
}

// Answers are not matched by id, which apply() does not read; asking_ is what ties an answer to
// its request.
void ScreenFeed::request(const std::string& method) {
    base::Json line = base::Json::object(
        {{"jsonrpc", "2.0"},
         {"id", nextID_++},
         {"method", method},
         {"params", base::Json::object({{"terminal", terminal_}, {"styled", true}})}});
    std::string text = base::writeJson(line).value_or("") + "\n";
    // Short lines into a pipe that `connect` keeps draining: written whole.
    if (::write(child_->fd(base::StdStream::input), text.data(), text.size()) < 0) ended_ = true;
}

void ScreenFeed::readable() {
    // A read may end in the middle of a line. From "a\nb\nc" the loop applies "a" and "b", and "c"
    // stays in the buffer until its newline comes.
    bool end = base::readAvailable(child_->fd(base::StdStream::output), buffer_);
    std::size_t start = 0;
    for (std::size_t newline; child_ && (newline = buffer_.find('\n', start)) != std::string::npos; start = newline + 1)
        apply(buffer_.substr(start, newline - start));
    // A handler may have called stop() during the loop, and then there is nothing left to read or
    // stop.
    if (!child_) return;
    buffer_.erase(0, start);
    // Once the terminal has ended, the feed still waits for the answer on its way, which is the
    // last screen.
    if (end || (ended_ && !asking_)) stop();
}

// Tells three messages apart: a result is a screen, an error frees the slot, and anything with
// params is a notice. A line that is not JSON is skipped.
void ScreenFeed::apply(const std::string& line) {
    base::Json message;
    try {
        message = base::parseJson(line);
    } catch (const std::exception&) {
        return;
    }
    if (const base::Json* result = message.find("result")) {
        // Cleared before the handler runs, so that a refresh() from inside it can send its
        // request.
        asking_ = false;
        if (const base::Json* closed = result->find("closed"); closed && closed->asBool().value_or(false)) ended_ = true;
        if (auto handler = onScreen_) handler(*result);
        // However many notices came meanwhile, one more request covers them, as the screen it
        // fetches is the current one. child_ is tested again because the handler may have stopped
        // the feed.
        if (again_ && child_) {
            again_ = false;
            asking_ = true;
            request("terminal.screen");
        }
        return;
    }
    // No new request follows an error; if the terminal has ended, readable() now stops the feed.
    if (message.find("error")) {
        asking_ = false;
        return;
    }
    const base::Json* params = message.find("params");
    if (!params) return;
    if (const base::Json* closed = params->find("closed"); closed && closed->asBool().value_or(false)) {
        // The last screen, then no more.
        ended_ = true;
        ask();
        return;
    }
    ask();
}

void ScreenFeed::ask() {
    if (asking_) {
        again_ = true;
        return;
    }
    asking_ = true;
    request("terminal.screen");
}

void ScreenFeed::refresh() {
    // After the end the last screen has already been asked for, so a resize then asks nothing.
    if (child_ && !ended_) ask();
}

}  // namespace vexo::host
