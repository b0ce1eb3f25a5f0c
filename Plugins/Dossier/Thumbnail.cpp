// Thumbnails of the panel's pictures: decoded on the shared pool, cached on the main thread.

#include "Thumbnail.h"

#include "Kit/MainThread.h"

#include "Images/Thumbnail.h"
#include "Runtime/Background.h"
#include "Runtime/Cancellation.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <exception>
#include <limits>
#include <optional>

namespace vexo::dossier {

namespace {

// Draws a picture box whose image arrives later. body() lays down the grey layer at once, and its
// appear handler spawns show on the main loop, which awaits load and puts the result into the
// image state that body() reads. load answers from the shared cache, or has the picture read in
// the background and then stores it under path and size. The loading state holds the cancellation
// source of the latest run, so that appearing again or disappearing can cancel it.
rt::Task<void> show(std::string path, ui::State<std::shared_ptr<const ui::NativeImage>> image) {
    rt::Task<std::shared_ptr<const ui::NativeImage>> loading = Thumbnail::load(path);
    std::shared_ptr<const ui::NativeImage> loaded = co_await std::move(loading);
    image.set(std::move(loaded));
}

}  // namespace

const images::PictureRules Thumbnail::rules{
    .size = {maxPixelSize, maxPixelSize},
    .limits = {.fileBytes = std::numeric_limits<std::uintmax_t>::max(),
               .side = std::numeric_limits<int>::max(),
               .pixels = images::displayMaxPixels},
    .encoding = images::PictureEncoding::display,
};

ThumbnailCache& Thumbnail::cache() {
    static ThumbnailCache shared;
    return shared;
}

rt::Task<std::shared_ptr<const ui::NativeImage>> Thumbnail::load(std::string path) {
    if (std::optional<std::shared_ptr<const ui::NativeImage>> hit = cache().cache.object(path, rules.size)) co_return *hit;
    // The lambda holds its own copy of the path, because the work runs elsewhere while this
    // coroutine is suspended and path is needed again for the cache key.
    auto make = [path] { return images::readPicture(path, rules); };
    std::shared_ptr<const ui::NativeImage> made = co_await rt::background(std::move(make));
    cache().cache.setObject(made, path, rules.size);
    co_return made;
}

ui::View Thumbnail::body() const {
    std::vector<ui::View> layers{ui::Rectangle().fill(ui::Color::system(ui::SystemColor::quaternaryLabel))};
    if (const std::shared_ptr<const ui::NativeImage>& shown = image.get())
        layers.push_back(ui::Image(shown, ui::ContentMode::fill));
    return ui::ZStack(std::move(layers))
        .onAppear([path = path, image = image, loading = loading] {
            // Appearing twice with no disappearing in between would otherwise leave two loads
            // writing to the same image state.
            if (const std::shared_ptr<rt::CancellationSource>& previous = loading.get()) previous->cancel();
            auto source = std::make_shared<rt::CancellationSource>();
            loading.set(source);
            rt::spawn(MainThread::loop(), show(path, image), source->token(), [](std::exception_ptr) {});
        })
        .onDisappear([loading = loading] {
            if (const std::shared_ptr<rt::CancellationSource>& current = loading.get()) current->cancel();
        });
}

}  // namespace vexo::dossier
