// A plug-in built only for the web front's tests of the shared view pieces: a rail page "View
// Pieces" (PiecesGallery.h), and a rail page "Text Gallery" with a scrollable text view whose text
// is styled as it is typed (headings, strong spans and code in runs of their own over a monospaced
// base with line spacing), the text the host holds read back under it (its size shown, the whole
// text with "⏎" for each line feed as its accessibility label).

#include "PiecesGallery.h"

#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include "Runtime/Observable.h"
#include "UI/EditableTextView.h"
#include "UI/NativeScrollView.h"
#include "UI/Views.h"

#include <memory>
#include <string>

namespace vexo::textgallery {

namespace {

// Registers two rail pages and builds the editor behind the first. makeEditor fills a text view,
// styles it and makes a StyledEditor its delegate; from then on each text change runs restyle and
// then stores the view's text in readBack, which the page shows under the editor. The page's
// closure holds the StyledEditor, and through it the scroll view. The second page comes ready made
// from piecesGallery.
const ui::Font mono = ui::Font::system(13, ui::FontWeight::regular, ui::Font::Design::monospaced);
const ui::Font strong = ui::Font::system(13, ui::FontWeight::semibold, ui::Font::Design::monospaced);

// Headings ("# " at a line start) orange and strong, "**…**" strong, "`…`" blue, within a line.
void restyle(ui::EditableTextView& view) {
    const ui::TextAttributes base{.font = mono,
                                  .foregroundColor = ui::Color::system(ui::SystemColor::label),
                                  .paragraphStyle = ui::ParagraphStyle{3}};
    ui::TextStorage& storage = view.textStorage();
    // Offsets count UTF-16 units. Only attributes change below, not characters, so positions found
    // in the text hold for the whole pass.
    const std::u16string& text = storage.units();
    storage.beginEditing();
    // Everything goes back to the base first, so a span whose marks were deleted loses its style.
    // The styles found below are then laid over it.
    storage.setAttributes(base, {0, storage.length()});
    std::size_t start = 0;
    // The bound is inclusive so that empty text and the empty line after a final line feed get a
    // turn too. Comparing at a position equal to the size is allowed and simply finds no match.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        const auto at = [&](std::size_t i) { return static_cast<std::int64_t>(i); };
        // Both characters must match, so "#" alone or "## " is no heading. The range covers the
        // line without its line feed: "# Styled text" gives start 0 and length 13.
        if (text.compare(start, 2, u"# ") == 0)
            storage.addAttributes({.font = strong, .foregroundColor = ui::Color::hex("#d9730d")}, {at(start), at(end - start)});
        for (std::size_t open = text.find(u"**", start); open < end; open = text.find(u"**", open)) {
            // In "a **b** c" open is 2 and close is 5, so the range starts at 2 with length 5 and
            // takes in both pairs of marks.
            const std::size_t close = text.find(u"**", open + 2);
            // The search runs on past the line, so a closing pair on a later line, or none at all
            // (npos), ends up here. The unclosed marks stay plain.
            if (close >= end) break;
            storage.addAttributes({.font = strong}, {at(open), at(close + 2 - open)});
            // Moves past the closing pair; otherwise the next search would take it for an opening
            // one.
            open = close + 2;
        }
        // Runs after the heading step, so code inside a heading turns blue instead of orange.
        for (std::size_t open = text.find(u'`', start); open < end; open = text.find(u'`', open)) {
            const std::size_t close = text.find(u'`', open + 1);
            if (close >= end) break;
            storage.addAttributes({.foregroundColor = ui::Color::hex("#2f6fdf")}, {at(open), at(close + 1 - open)});
            open = close + 1;
        }
        // Steps over the line feed. After the last line this is one more than the size, which ends
        // the loop.
        start = end + 1;
    }
    storage.endEditing();
    // Text typed next starts from the base instead of taking on the style of the span beside it.
    view.typingAttributes = base;
}

// Goes byte by byte, which leaves UTF-8 intact because no multi-byte character contains the line
// feed byte. "a\nb" becomes "a⏎b".
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("⏎") : std::string(1, c);
    return out;
}

class StyledEditor : public ui::TextViewDelegate {
public:
    rt::Observable<std::string> readBack;
    std::shared_ptr<ui::NativeScrollView> scroll;

    void textDidChange(ui::EditableTextView& view) override {
        restyle(view);
        readBack.set(view.string());
    }
};

std::shared_ptr<StyledEditor> makeEditor() {
    auto editor = std::make_shared<StyledEditor>();
    editor->scroll = ui::EditableTextView::scrollableTextView();
    auto text = std::static_pointer_cast<ui::EditableTextView>(editor->scroll->documentView());
    text->allowsUndo = true;
    text->drawsBackground = false;
    text->textContainerInset = {14, 14};
    text->font = mono;
    text->insertionPointColor = ui::Color::system(ui::SystemColor::label);
    text->delegate = editor;
    std::string body = "# Styled text\nplain words, **bold words** and `code` here\n";
    // Thirty more lines of 13-point text outgrow the page's 320-point frame, so there is something
    // to scroll.
    for (int line = 1; line <= 30; ++line) body += "line " + std::to_string(line) + " of the notes\n";
    text->setString(body);
    // The first styling and read-back are done by hand, so the page starts out right without
    // relying on setString to tell the delegate.
    restyle(*text);
    editor->readBack.set(text->string());
    return editor;
}

class TextGalleryPlugin : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        // Made once here and not inside the view closure, so a rebuild of the page shows the same
        // view with the text typed so far.
        auto editor = makeEditor();
        scope->page("text", "Text Gallery", "text.book.closed", 7, PluginView([editor] {
                        return ui::VStack({.alignment = ui::HAlign::leading, .spacing = 10},
                                          {
                                              ui::Text("Styled text").font(ui::Font::system(15, ui::FontWeight::semibold)),
                                              ui::Native<ui::NativeScrollView>(
                                                  [editor](const ui::EnvironmentValues&) { return editor->scroll; })
                                                  .frame({.height = 320}),
                                              ui::Lazy([editor] {
                                                  const std::string text = editor->readBack.get();
                                                  return ui::Text("Read back: " + std::to_string(text.size()) + " bytes")
                                                      .accessibility({.label = "Read back: " + shown(text)});
                                              }),
                                          })
                            .padding(20);
                    }));
        scope->page("pieces", "View Pieces", "square.stack", 8, piecesGallery(scope));
    }
};

}  // namespace

}  // namespace vexo::textgallery

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::textgallery::TextGalleryPlugin>(); });
}
