// Pictures from web addresses: fetched once, bounded, decoded off the main thread and kept.

#include "Kit/WebPictures.h"

#include "Kit/HTTP.h"
#include "Kit/MainThread.h"

#include "Images/EncodedImage.h"
#include "Images/PictureCache.h"
#include "Runtime/Background.h"
#include "Runtime/Cancellation.h"
#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <list>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace vexo {

struct WebPictures::State {
    using Key = std::tuple<std::string, int, int>;
    using Picture = std::shared_ptr<const images::EncodedImage>;
    struct Entry {
        bool loading = true;
        Picture picture;  // null once failed
        rt::Clock::MonotonicTime ended{};
        std::list<Key>::iterator place;  // in `order` once the fetch ended
    };

    explicit State(Options options) : options(options) {}

    // The fetch of `key` ended with the picture, or with none.
    void finish(const Key& key, Picture picture) {
        auto found = entries.find(key);
        if (found == entries.end()) return;
        Entry& entry = found->second;
        entry.loading = false;
        entry.picture = std::move(picture);
        entry.ended = MainThread::loop().clock().monotonicNow();
        order.push_front(key);
        entry.place = order.begin();
        bytes += size(entry);
        // The newest stays even when it alone is over the byte limit: it is what a view waits for.
        while (order.size() > 1 && (order.size() > options.countLimit || bytes > options.byteLimit)) forget(order.back());
        arrivals.set(arrivals.peek() + 1);
    }

    void forget(const Key& key) {
        auto found = entries.find(key);
        bytes -= size(found->second);
        order.erase(found->second.place);
        entries.erase(found);
    }

    static std::size_t size(const Entry& entry) { return entry.picture ? entry.picture->bytes.size() : 0; }

    Options options;
    std::map<Key, Entry> entries;
    std::list<Key> order;  // ended fetches, the most recently used first
    std::size_t bytes = 0;
    // Counts the fetches that ended; read by those told "nothing yet", so views asking again.
    rt::Observable<std::uint64_t> arrivals{0};
    rt::CancellationSource fetches;
};

namespace {

using WebPictureKey = WebPictures::State::Key;

rt::Task<void> fetchWebPicture(std::weak_ptr<WebPictures::State> weak, WebPictureKey key, WebPictures::Options options) {
    std::shared_ptr<const images::EncodedImage> picture;
    try {
        HTTPRequest request;
        request.url = URL(std::get<0>(key));
        request.timeout = options.timeout;
        request.redirects = 5;
        request.maxBody = options.maxBytes;
        HTTPAnswer answer = co_await sendHTTP(std::move(request));
        if (answer.response.statusCode >= 200 && answer.response.statusCode < 300) {
            images::PictureRules rules{.size = {std::get<1>(key), std::get<2>(key)},
                                       .limits = {.fileBytes = options.maxBytes,
                                                  .side = options.maxSide,
                                                  .pixels = options.maxPixels},
                                       .encoding = images::PictureEncoding::display};
            // A named local: GCC 12 mishandles init-captures made inside the co_await operand.
            auto decode = [body = std::move(answer.body), rules] { return images::readPicture(body, rules); };
            picture = co_await rt::background(std::move(decode));
        }
    } catch (const HTTPError&) {
        // Refused, unanswered or too large: the address counts as failed until `retryAfter`.
    }
    if (auto state = weak.lock()) state->finish(key, std::move(picture));
}

}  // namespace

WebPictures& WebPictures::shared() {
    static WebPictures pictures;
    return pictures;
}

WebPictures::WebPictures(Options options) : state_(std::make_shared<State>(options)) {}

WebPictures::WebPictures() : WebPictures(Options{}) {}

WebPictures::~WebPictures() { state_->fetches.cancel(); }

std::shared_ptr<const images::EncodedImage> WebPictures::picture(const URL& url, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    State& state = *state_;
    State::Key key{url.string(), width, height};
    if (auto found = state.entries.find(key); found != state.entries.end()) {
        State::Entry& entry = found->second;
        if (entry.loading) {
            state.arrivals.get();
            return nullptr;
        }
        const bool retry = !entry.picture && MainThread::loop().clock().monotonicNow() - entry.ended >=
                                                 rt::fromSeconds(state.options.retryAfter);
        if (!retry) {
            state.order.splice(state.order.begin(), state.order, entry.place);
            return entry.picture;
        }
        state.forget(key);
    }
    state.entries.emplace(key, State::Entry{});
    rt::spawn(MainThread::loop(), fetchWebPicture(state_, std::move(key), state.options), state.fetches.token());
    state.arrivals.get();
    return nullptr;
}

}  // namespace vexo
