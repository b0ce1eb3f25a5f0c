#pragma once

// A person's round picture: the picture at the person's web address once loaded (filling the
// circle), else the first character of the login, upper-cased, in white on the person's colour;
// framed to its diameter and ringed inside its edge in the same colour; its tooltip is the login. `AvatarStack` overlaps up to five of them by 30 % and counts the rest.
// Main thread.

#include "Room/RoomValues.h"

#include "Kit/URL.h"
#include "UI/View.h"

#include <optional>
#include <string>
#include <vector>

namespace chambers {

struct Avatar {
    Peer peer;
    double size = 26;

    // The ring's line width: a twelfth of the diameter, at least 1.5.
    static double ringWidth(double size);
    // The first character of the login, upper-cased; empty for an empty login.
    static std::string initial(const std::string& login);
    // The picture's address: the peer's avatar text when it is an http or https address.
    static std::optional<vexo::URL> pictureAddress(const Peer& peer);

    vexo::ui::View body() const;
    friend bool operator==(const Avatar&, const Avatar&) = default;
};

struct AvatarStack {
    std::vector<Peer> peers;
    double size = 22;

    static constexpr std::size_t shown = 5;

    vexo::ui::View body() const;
    friend bool operator==(const AvatarStack&, const AvatarStack&) = default;
};

}  // namespace chambers
