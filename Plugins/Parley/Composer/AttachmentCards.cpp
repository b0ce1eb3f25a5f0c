// The attachment cards of the composer: the row, each card's face, tilt and remove button.

#include "Composer/AttachmentCards.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "Images/PictureCache.h"
#include "Images/Thumbnail.h"

#include "Base/TextCase.h"

#include "Runtime/Background.h"

#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <filesystem>
#include <limits>

namespace vexo::parley {

using namespace ui;

namespace fs = std::filesystem;

namespace {

// Picture files larger than this are not read for a card.
constexpr std::uintmax_t cardFileLimit = 64u << 20;

// Both parameters are taken by value because the coroutine goes on after the onAppear handler that
// started it has returned.
rt::Task<void> attachmentCardLoad(std::string path, State<std::shared_ptr<const NativeImage>> thumbnail) {
    const std::string extension = base::lowercased(fs::path(path).extension().string());
    // The extension comes with its dot, so a size under 2 means none or a lone dot. For "A.PNG"
    // the set is asked for "png". Other files end here without being read.
    if (extension.size() < 2 || !AttachmentCard::imageExtensions().contains(extension.substr(1))) co_return;
    auto loading = [path] { return AttachmentCard::loadThumbnail(path); };
    // Reading and scaling a large picture would stall the main thread, so that part runs in the
    // background. The state is set only after the wait, and a null result keeps the text face.
    std::shared_ptr<const NativeImage> made = co_await rt::background(std::move(loading));
    thumbnail.set(std::move(made));
}

}  // namespace

// 192 pixels are three times the card's 64 points, which keeps the picture sharp on dense screens.
// The side length is left unlimited, so file size and pixel count are what bound the work.
std::shared_ptr<const NativeImage> AttachmentCard::loadThumbnail(const std::string& path) {
    // Nothing leaves the card with its text face.
    return images::readPicture(path, {.size = {192, 192},
                                      .limits = {.fileBytes = cardFileLimit,
                                                 .side = std::numeric_limits<int>::max(),
                                                 .pixels = images::displayMaxPixels}});
}

const std::set<std::string>& AttachmentCard::imageExtensions() {
    // Entries are lower-case and have no dot, so a caller must bring an extension into that form
    // first. They are the same endings that Pending::imagePath accepts; a format added to one
    // belongs in the other.
    static const std::set<std::string> extensions{"png", "jpg", "jpeg", "gif", "webp", "heic", "tif", "tiff", "bmp"};
    return extensions;
}

std::string AttachmentCard::label(const std::string& path) {
    const fs::path file(path);
    // The extension is tested before the folder check, so a folder named "site.old" shows ".old".
    // A name such as ".profile" has no extension by the library's rules and falls through to the
    // full name.
    if (std::string extension = file.extension().string(); extension.size() > 1) return extension;
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // folder and shows its name.
    std::error_code ignored;
    if (fs::is_directory(file, ignored)) return "folder";
    return file.filename().string();
}

View AttachmentCard::body() const {
    const Appearance& a = env()[vexoAppearance];
    const Shape shape = RoundedRectangle(10);
    const bool over = hover.get();
    const std::string name = fs::path(path).filename().string();
    View face;
    // The thumbnail is null until loading has finished, so a picture's card starts with the text
    // face. Both faces measure 64 by 64, and the swap does not move the row.
    if (const std::shared_ptr<const NativeImage>& small = thumbnail.get()) {
        face = Image(small, ContentMode::fill).frame({.width = 64, .height = 64}).clipShape(shape);
    } else {
        face = shape.fill(a.colors.controlFill)
                   .overlay(Text(label(path))
                                .font(Font::system(11, FontWeight::medium))
                                .foreground(a.colors.secondaryText)
                                .lineLimit(1)
                                .padding(Edges::horizontal, 4))
                   .shadow(Color::black().withAlpha(0.06), 2, 0, 1)
                   .frame({.width = 64, .height = 64});
    }
    face = std::move(face).overlay(shape.strokeBorder(vexoLightDark(Color::black().withAlpha(0.18), Color::white(1, 0.10)), 1));
    const std::function<void()> removing = remove;
    // The button exists only while the pointer is over the card; the label names the file so that
    // the buttons of several cards can be told apart.
    View button = over ? Button([removing] { removing(); },
                                Text("\u00d7")
                                    .font(Font::system(13, FontWeight::semibold))
                                    .foreground(a.colors.contentBackground)
                                    .frame({.width = 20, .height = 20})
                                    .background(RoundedRectangle(6).fill(a.colors.text.opacity(0.7))))
                             .buttonStyle(ButtonStyle::plain())
                             .accessibilityLabel("Remove " + name)
                             .padding(2)
                       : View();
    // The handlers below get copies of the state handles and the path, since they run after this
    // function has returned.
    const State<bool> hovering = hover;
    const State<std::shared_ptr<const NativeImage>> loaded = thumbnail;
    const std::string file = path;
    return ZStack({.alignment = Alignment::topTrailing()}, {std::move(face), std::move(button)})
        .rotationEffect(over ? 0 : tilt)
        .animation(Animation::easeOut(0.15), over)
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .help(path)
        .accessibilityContainer(name)
        .onAppear([file, loaded] { rt::spawn(MainThread::loop(), attachmentCardLoad(file, loaded)); });
}

View AttachmentCards::body() const {
    std::vector<View> cards;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string path = paths[index];
        const std::function<void(const std::string&)> removing = remove;
        // The path is the card's identity, so hover and thumbnail stay with their file when an
        // earlier card goes. This needs distinct paths, which Composer::append provides. The tilt
        // follows the place instead: index 7 takes entry 2, a turn of -1, and cards after a
        // removed one change theirs.
        cards.push_back(View(AttachmentCard{path, tilt(index), [removing, path] { removing(path); }}).id(path));
    }
    // The animation is tied to the number of paths, so it plays when a card is added or removed.
    return ScrollView(ScrollAxes::horizontal,
                      HStack({.alignment = VAlign::center, .spacing = 10}, std::move(cards))
                          .padding(EdgeInsets{.top = 6, .leading = 4, .bottom = 4, .trailing = 4}))
        .animation(Animation::spring(0.3), paths.size());
}

}  // namespace vexo::parley
