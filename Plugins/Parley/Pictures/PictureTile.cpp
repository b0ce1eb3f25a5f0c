// A picture tile: the placeholder, the decoded picture with its sheet and image menu, the
// background work that decodes and stores it, and the full-size viewer.

#include "Pictures/PictureTile.h"

#include "Pictures/PictureActions.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/ImageMenu.h"
#include "Kit/MainThread.h"

#include "Images/Thumbnail.h"

#include "UI/Views.h"

#include "Runtime/Background.h"

#include <algorithm>
#include <cstdio>

namespace vexo::parley {

using namespace ui;

// The default holds a null action, which the menu closure tests before calling.
const EnvironmentKey<OpenPictureInPane> openPictureInPane("parley.openPictureInPane", [] { return OpenPictureInPane(); });

namespace {

// The parameters are values because the coroutine goes on after the `body` call that started it
// has returned. The states are read and set between the awaits, on the loop that runs the
// coroutine, while the background closures capture only the picture.
rt::Task<void> pictureTileLoad(transcripts::Picture picture, State<std::shared_ptr<const NativeImage>> image,
                               State<std::optional<std::string>> file) {
    // A tile that appears again with its picture already decoded does no work. After a failed
    // decoding the image is still null, so the next appearance tries again.
    if (image.get() || !picture.data) co_return;
    auto decoding = [picture] { return PictureTile::decode(picture); };
    std::shared_ptr<const NativeImage> decoded = co_await rt::background(std::move(decoding));
    // Set before the file is written, so the picture replaces the placeholder without waiting for
    // the disk; the image menu follows once `file` is set.
    image.set(std::move(decoded));
    auto storing = [picture] { return PictureActions::file(picture); };
    std::optional<std::filesystem::path> stored = co_await rt::background(std::move(storing));
    // When storing fails the path stays empty and the tile shows its picture without the menu.
    file.set(stored ? std::optional<std::string>(stored->string()) : std::nullopt);
}

Color pictureBorder() { return vexoLightDark(Color::black().withAlpha(0.14), Color::white(1, 0.12)); }

}  // namespace

// Whatever the source format, the result is PNG, and its width and height are those of the upright
// bitmap, not the ones the transcript measured. Each failing step gives null, which leaves the
// placeholder in place.
std::shared_ptr<const NativeImage> PictureTile::decode(const transcripts::Picture& picture) {
    if (!picture.data) return nullptr;
    std::optional<images::Bitmap> bitmap = images::decodeUpright(*picture.data);
    if (!bitmap) return nullptr;
    std::optional<std::vector<std::uint8_t>> png = images::encodePNG(*bitmap);
    if (!png) return nullptr;
    return std::make_shared<const NativeImage>(NativeImage{"image/png", std::move(*png), bitmap->width, bitmap->height});
}

View PictureTile::body() const {
    const Appearance& a = env()[vexoAppearance];
    const Shape shape = RoundedRectangle(10);
    // The closures below run after `body` has returned, so they capture this copy rather than
    // `this`; its states are the ones the tile reads.
    const PictureTile self = *this;
    View face;
    if (const std::shared_ptr<const NativeImage>& shown = image.get()) {
        // `shown` refers into the state, which can change later; the sheet's closure needs a
        // pointer of its own that keeps the image alive.
        const std::shared_ptr<const NativeImage> picked = shown;
        face = Button([self] { self.open.set(true); }, Image(picked, fill ? ContentMode::fill : ContentMode::fit).clipShape(shape))
                   .buttonStyle(ButtonStyle::plain())
                   .contentShape(shape)
                   .help("Open image")
                   .accessibility({.label = "Image", .hint = "Opens it at full size"})
                   .sheet(open.binding(), [self, picked] {
                       return View(PictureViewer{picked, self.picture, [self] { self.open.set(false); }});
                   });
        // The menu works on a path, so it is added only once the picture has been stored.
        if (const std::optional<std::string>& path = file.get()) {
            const OpenPictureInPane pane = env()[openPictureInPane];
            const std::string stored = *path;
            face = std::move(face).contextMenu({View(ImageMenu{stored, [self] { self.open.set(true); },
                                                               [pane, stored] {
                                                                   if (pane.action) (*pane.action)(stored);
                                                               }})});
        }
    } else {
        face = shape.fill(a.colors.controlFill)
                   .overlay(Symbol("photo").font(Font::system(16)).foreground(a.colors.tertiaryText))
                   .accessibilityLabel("Image");
    }
    // The border lies over the button and must not take its clicks. Both faces get `onAppear`, so
    // loading starts from the placeholder.
    return std::move(face)
        .overlay(shape.strokeBorder(pictureBorder(), 1).allowsHitTesting(false))
        .onAppear([self] {
            // Spawned on the main loop because the coroutine touches view state between its
            // background steps.
            rt::spawn(MainThread::loop(), pictureTileLoad(self.picture, self.image, self.file));
        });
}

// Each side is limited by itself, so the area need not have the picture's proportions: 2000 by 100
// gives 1100 by 160, and the picture is fitted inside it.
Size PictureViewer::idealSize(Size picture) {
    return {std::clamp(std::min(picture.width, 1100.0), 240.0, 1400.0),
            std::clamp(std::min(picture.height, 760.0), 160.0, 1000.0)};
}

std::optional<std::string> PictureViewer::sizeText(const transcripts::Picture& picture) {
    if (picture.width < 1) return std::nullopt;
    // Two 64-bit numbers of up to 20 characters, the two spaces, the two-byte sign and the final
    // null need 45 bytes, so the text is never cut.
    char text[64];
    std::snprintf(text, sizeof text, "%lld \u00d7 %lld", static_cast<long long>(picture.width),
                  static_cast<long long>(picture.height));
    return std::string(text);
}

View PictureViewer::body() const {
    const Appearance& a = env()[vexoAppearance];
    const Size ideal = idealSize({static_cast<double>(image->width), static_cast<double>(image->height)});
    // The button closures outlive this call, so they get copies of the picture and of the dismiss
    // function.
    const transcripts::Picture shown = picture;
    const std::function<void()> close = dismiss;
    // This is the size the transcript measured, while the image area above is computed from the
    // decoded image. Without a text an empty view takes its place, and the spacer still pushes the
    // buttons to the right.
    std::optional<std::string> size = sizeText(picture);
    return VStack({.alignment = HAlign::center, .spacing = 0},
                  {
                      Image(image, ContentMode::fit).frame({.width = ideal.width, .height = ideal.height}).padding(16),
                      HStack({.alignment = VAlign::center, .spacing = 8},
                             {
                                 size ? Text(*size).font(Font::system(a.type.small.size)).foreground(a.colors.secondaryText)
                                      : View(),
                                 Spacer(),
                                 Button("Copy", [shown] { PictureActions::copy(shown); }),
                                 Button("Open in Preview", [shown] { PictureActions::preview(shown); }),
                                 Button("Done", [close] { close(); }).keyboardShortcut(KeyboardShortcut::cancelAction()),
                             })
                          .padding(Edges::horizontal, 16)
                          .padding(Edges::bottom, 14),
                  });
}

}  // namespace vexo::parley
