#pragma once

// What a preview tab shows a resource with: a web page (web pages, Markdown and text), a picture
// or a PDF. The tab's controller embeds the viewer's view and asks it to read the resource again
// when the file changes or the person reloads. Main thread.

#include <memory>

namespace vexo::ui {
class NativeView;
}

namespace vexo::peephole {

class Viewer {
public:
    virtual ~Viewer();
    virtual std::shared_ptr<ui::NativeView> view() const = 0;
    // Reads the resource again, keeping the reading position.
    virtual void reload() = 0;
};

}  // namespace vexo::peephole
