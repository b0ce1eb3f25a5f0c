// The wash pictures: lookup, substitutes, background renders and what a landing keeps.

#include "WashImages.h"

#include "Images/Bitmap.h"
#include "Kit/MainThread.h"
#include "Runtime/Background.h"
#include "Runtime/Task.h"
#include "Runtime/ThreadPool.h"

#include <algorithm>
#include <cmath>

namespace lacquer {

namespace {

vexo::rt::Task<void> renderAndDeliver(std::shared_ptr<WashImages> images, std::function<WashImages::Picture()> render,
                                      std::function<void(WashImages&, WashImages::Picture)> deliver) {
    WashImages::Picture picture = co_await vexo::rt::background(std::move(render));
    deliver(*images, std::move(picture));
}

}  // namespace

WashImages::Picture washPicture(WashBitmap bitmap) {
    vexo::images::Bitmap rgba;
    rgba.width = static_cast<int>(bitmap.width);
    rgba.height = static_cast<int>(bitmap.height);
    // The renderer leaves the fourth byte alone; the picture is opaque.
    for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) bitmap.pixels[i] = 255;
    rgba.rgba = std::move(bitmap.pixels);
    std::optional<std::vector<std::uint8_t>> png = vexo::images::encodePNG(rgba);
    if (!png) return nullptr;
    return std::make_shared<const vexo::ui::NativeImage>(
        vexo::ui::NativeImage{"image/png", std::move(*png), rgba.width, rgba.height});
}

WashImages::Picture WashImages::image(vexo::ui::Size size, double scale, bool resizing, const Lab& base,
                                      const Lab& tint, const WashStyle& style) {
    if (!(size.width >= 1) || !(size.height >= 1)) return nullptr;
    const Entry entry{{base, tint, style},
                      {checkedInteger<std::int64_t>(size.width), checkedInteger<std::int64_t>(size.height), scale}};
    auto asked = std::ranges::find_if(asked_, [&](const Asked& a) { return a.entry == entry; });
    if (asked == asked_.end()) asked_.push_back({entry, generation_});
    else asked->generation = generation_;

    for (const auto& [candidate, picture] : images_)
        if (candidate == entry) return picture;
    if (!resizing && std::ranges::find(pending_, entry) == pending_.end()) start(entry);

    // Substitutes come only from the same look: another look's colours would flash.
    Picture any;
    for (const auto& [candidate, picture] : images_) {
        if (!(candidate.look == entry.look)) continue;
        if (candidate.key.scale == scale) return picture;
        if (!any) any = picture;
    }
    return any;
}

void WashImages::start(const Entry& entry) {
    pending_.push_back(entry);
    ++rendersStarted_;
    const std::int64_t width = checkedInteger<std::int64_t>(static_cast<double>(entry.key.width) * entry.key.scale);
    const std::int64_t height = checkedInteger<std::int64_t>(static_cast<double>(entry.key.height) * entry.key.scale);
    auto render = [width, height, entry]() -> Picture {
        std::optional<WashBitmap> bitmap =
            WashRenderer::render(width, height, entry.key.scale, entry.look.style, entry.look.base, entry.look.tint,
                                 &vexo::rt::ThreadPool::shared());
        return bitmap ? washPicture(std::move(*bitmap)) : nullptr;
    };
    auto deliver = [entry](WashImages& images, Picture picture) { images.landed(entry, std::move(picture)); };
    vexo::rt::spawn(vexo::MainThread::loop(), renderAndDeliver(shared_from_this(), std::move(render), std::move(deliver)));
}

void WashImages::landed(const Entry& entry, Picture picture) {
    auto pending = std::ranges::find(pending_, entry);
    if (pending == pending_.end()) return;
    pending_.erase(pending);
    // A failed render leaves nothing pending, so the next draw of that size tries again.
    if (!picture) return;
    // A picture nobody asked for since the previous landing is dropped, as the eviction below
    // would drop it: its view has moved on (a new style, say) and draws another look.
    auto asked = std::ranges::find_if(asked_, [&](const Asked& a) { return a.entry == entry; });
    if (asked == asked_.end() || asked->generation < generation_) return;
    // Only what some view asked for since the previous landing survives.
    std::erase_if(asked_, [&](const Asked& a) {
        if (a.generation >= generation_ || a.entry == entry) return false;
        std::erase_if(images_, [&](const auto& image) { return image.first == a.entry; });
        return true;
    });
    auto existing = std::ranges::find_if(images_, [&](const auto& image) { return image.first == entry; });
    if (existing != images_.end()) existing->second = std::move(picture);
    else images_.emplace_back(entry, std::move(picture));
    ++generation_;
    // A callback may remove views (and so entries) while we call.
    std::vector<std::function<void()>> callbacks;
    for (const auto& [view, callback] : rendered) callbacks.push_back(callback);
    for (const auto& callback : callbacks) callback();
}

}  // namespace lacquer
