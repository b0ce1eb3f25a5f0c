#pragma once

// One picture of a user message (`PictureTile`): a placeholder until the picture is decoded in the
// background, then the picture, which opens full size in a sheet (`PictureViewer`) when clicked
// and, once it is stored as a file, offers the image menu. "Open in New Pane" goes through the
// environment's `openPictureInPane`, which the chat tab sets; elsewhere it does nothing. Main
// thread; decoding and storing run on background tasks.

#include "Transcripts/Entry.h"

#include "UI/Environment.h"
#include "UI/Image.h"
#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::parley {

// Opens a picture file in a new pane to the right; told apart by identity.
struct OpenPictureInPane {
    std::shared_ptr<const std::function<void(const std::string& path)>> action;
    friend bool operator==(const OpenPictureInPane&, const OpenPictureInPane&) = default;
};
extern const ui::EnvironmentKey<OpenPictureInPane> openPictureInPane;

struct PictureTile {
    transcripts::Picture picture;
    bool fill = false;
    ui::State<std::shared_ptr<const ui::NativeImage>> image{nullptr};
    ui::State<bool> open{false};
    ui::State<std::optional<std::string>> file{std::nullopt};

    // The picture upright as PNG, with its size; nothing for bytes that are no picture or too large.
    static std::shared_ptr<const ui::NativeImage> decode(const transcripts::Picture& picture);

    ui::View body() const;
};

struct PictureViewer {
    std::shared_ptr<const ui::NativeImage> image;
    transcripts::Picture picture;
    std::function<void()> dismiss;

    // The image area asked for: the picture's size capped at 1100 by 760 points, at least 240 by
    // 160.
    static ui::Size idealSize(ui::Size picture);
    // "1024 × 768"; nothing while the width is unknown.
    static std::optional<std::string> sizeText(const transcripts::Picture& picture);

    ui::View body() const;
};

}  // namespace vexo::parley
