// Thumbnails of the panel's pictures: decoded on the shared pool, cached on the main thread.

#include "Thumbnail.h"

#include "Kit/MainThread.h"

#include "Base/FileIO.h"
#include "Images/Thumbnail.h"
#include "Runtime/Background.h"
#include "Runtime/Cancellation.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <exception>
#include <optional>

namespace vexo::dossier {

namespace {

// The thumbnail of a picture file with its size in pixels, or nothing.
std::optional<ui::NativeImage> makeThumbnail(const std::string& path) {
    try {
        std::vector<std::uint8_t> bytes = base::readFile(path);
        std::optional<images::Bitmap> small = images::thumbnail(bytes, Thumbnail::maxPixelSize);
        if (!small) return std::nullopt;
        std::optional<images::EncodedImage> encoded = images::encodeForDisplay(*small);
        if (!encoded) return std::nullopt;
        return ui::NativeImage{{static_cast<double>(small->width), static_cast<double>(small->height)},
                               std::move(encoded->type), std::move(encoded->bytes)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

rt::Task<void> show(std::string path, ui::State<std::shared_ptr<const ui::NativeImage>> image) {
    rt::Task<std::shared_ptr<const ui::NativeImage>> loading = Thumbnail::load(path);
    std::shared_ptr<const ui::NativeImage> loaded = co_await std::move(loading);
    image.set(std::move(loaded));
}

}  // namespace

std::shared_ptr<const ui::NativeImage> ThumbnailCache::object(const std::string& path) {
    auto found = images_.find(path);
    if (found == images_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second.place);
    return found->second.image;
}

void ThumbnailCache::setObject(std::shared_ptr<const ui::NativeImage> image, const std::string& path) {
    if (auto found = images_.find(path); found != images_.end()) {
        found->second.image = std::move(image);
        order_.splice(order_.begin(), order_, found->second.place);
        return;
    }
    order_.push_front(path);
    images_.emplace(path, Entry{std::move(image), order_.begin()});
    if (images_.size() > countLimit) {
        images_.erase(order_.back());
        order_.pop_back();
    }
}

ThumbnailCache& Thumbnail::cache() {
    static ThumbnailCache shared;
    return shared;
}

rt::Task<std::shared_ptr<const ui::NativeImage>> Thumbnail::load(std::string path) {
    if (std::shared_ptr<const ui::NativeImage> hit = cache().object(path)) co_return hit;
    auto make = [path] { return makeThumbnail(path); };
    std::optional<ui::NativeImage> made = co_await rt::background(std::move(make));
    if (!made) co_return nullptr;
    auto image = std::make_shared<const ui::NativeImage>(std::move(*made));
    cache().setObject(image, path);
    co_return image;
}

ui::View Thumbnail::body() const {
    std::vector<ui::View> layers{ui::Rectangle().fill(ui::Color::system(ui::SystemColor::quaternaryLabel))};
    if (const std::shared_ptr<const ui::NativeImage>& shown = image.get())
        layers.push_back(ui::Image(shown, ui::ContentMode::fill));
    return ui::ZStack(std::move(layers))
        .onAppear([path = path, image = image, loading = loading] {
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
