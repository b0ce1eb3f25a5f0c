// Avatars and the avatar stack.

#include "Views/Avatar.h"

#include "Views/Colors.h"

#include "Kit/WebPictures.h"

#include "Base/Graphemes.h"
#include "Base/TextCase.h"
#include "UI/Image.h"
#include "UI/Views.h"

#include <algorithm>
#include <cmath>

namespace chambers {

using namespace vexo::ui;

// Draws people as circles. Avatar::body() begins with the login's initial, replaces it with the
// picture when pictureAddress() accepts the peer's text and the shared picture store has an image,
// then clips and rings the result. AvatarStack lays several of these in an overlapping row.
double Avatar::ringWidth(double size) {
    // A diameter of 26 gives about 2.17; 14 would give about 1.17 and is raised to 1.5.
    return std::max(size / 12, 1.5);
}

std::string Avatar::initial(const std::string& login) {
    // Cuts by grapheme and not by byte, so an accented or multi-byte first character stays whole.
    return vexo::base::uppercased(vexo::base::graphemePrefix(login, 1));
}

std::optional<vexo::URL> Avatar::pictureAddress(const Peer& peer) {
    if (!peer.avatar) return std::nullopt;
    vexo::URL address(*peer.avatar);
    // The room service's text is outside input: only web addresses are fetched, never files.
    const std::string scheme = address.scheme();
    // A web scheme alone is not enough: an address without a host is turned down as well.
    if ((scheme != "https" && scheme != "http") || address.host().empty()) return std::nullopt;
    return address;
}

View Avatar::body() const {
    const Color color = hexColor(peer.color);
    // The initial on the person's colour stands for them while the picture loads, or without one.
    View face = Text(initial(peer.login)).font(Font::system(size * 0.45, FontWeight::semibold)).foreground(Color::rgb(1, 1, 1));
    if (auto address = pictureAddress(peer)) {
        // Rounded up so that the picture is not requested smaller than the circle: 14.4 asks for
        // 15. The clamp comes before the cast because converting an out-of-range double to int is
        // undefined.
        const int side = static_cast<int>(std::ceil(std::clamp(size, 0.0, 1024.0)));
        if (auto picture = vexo::WebPictures::shared().picture(*address, side, side)) face = Image(std::move(picture), ContentMode::fill);
    }
    return ZStack({Circle().fill(color), std::move(face)})
        .frame({.width = size, .height = size})
        .clipShape(Circle())
        .overlay(Circle().strokeBorder(color, ringWidth(size)))
        .help(peer.login);
}

View AvatarStack::body() const {
    std::vector<View> row;
    for (std::size_t index = 0; index < std::min(peers.size(), shown); ++index)
        row.push_back(View(Avatar{peers[index], size}).id(peers[index].session));
    // Eight peers give five avatars and "+3"; the check also keeps the unsigned subtraction from
    // wrapping.
    if (peers.size() > shown)
        row.push_back(Text("+" + std::to_string(peers.size() - shown))
                          .font(Font::system(size * 0.4, FontWeight::semibold))
                          .frame({.width = size, .height = size})
                          .background(Circle().fill(Color::system(SystemColor::quaternaryLabel))));
    // Negative spacing makes the overlap: at size 22 each item starts 6.6 inside the one before.
    return HStack({.alignment = VAlign::center, .spacing = -0.3 * size}, std::move(row));
}

}  // namespace chambers
