#pragma once

// Pictures from web addresses for views, such as people's avatars: the platform's asynchronous
// picture loader. A picture is fetched once (over https, or http as HTTP.h allows) within a byte
// limit; its size is read from its header and refused beyond a side or pixel limit before any
// pixel is decoded; it is turned upright, scaled down (never up) to the size it is drawn at, and
// kept in a cache bounded in pictures and in bytes (the one used longest ago goes first). An
// address that gave no picture (an error status, no picture, over a limit, no answer) is not
// fetched again before `retryAfter` has passed.
//
// `picture` answers at once, so a view's body may call it: the kept picture, or nothing while it
// loads or after it failed. The first ask starts the fetch, and a view whose body was told
// "nothing yet" is evaluated again when a fetch ends. One loader for the process (`shared()`) or
// one per owner; destroying a loader stops its fetches. Main thread, on the loop bound by
// MainThread.

#include "Kit/Export.h"
#include "Kit/URL.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexo::images {
struct EncodedImage;
}

namespace vexo {

class VEXO_EXPORT WebPictures {
public:
    struct Options {
        // Avatars and faces: a picture larger than these is no face and is refused from its header.
        std::size_t maxBytes = 1 << 20;          // of one picture as fetched
        int maxSide = 1024;                      // pixels on either side, as stored
        std::int64_t maxPixels = 1024 * 1024;    // width times height, as stored
        std::size_t countLimit = 256;            // pictures kept
        std::size_t byteLimit = 32 << 20;        // bytes of the pictures kept
        double timeout = 30;                     // seconds for one fetch
        double retryAfter = 300;                 // seconds before a failed address is fetched again
    };

    static WebPictures& shared();
    explicit WebPictures(Options options);
    WebPictures();
    ~WebPictures();
    WebPictures(const WebPictures&) = delete;
    WebPictures& operator=(const WebPictures&) = delete;

    // The picture at the address, no larger than `width` by `height` pixels (aspect ratio kept);
    // nothing while it loads, when it failed, or for a width or height below one.
    std::shared_ptr<const images::EncodedImage> picture(const URL& url, int width, int height);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vexo
