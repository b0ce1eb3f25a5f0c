#pragma once

// Shows a PDF document as its pages in one continuous column, each as wide as the view. Poppler's
// tools read and draw it in children with a limit on their processor time, off the main thread; the
// pages appear as they are drawn. The page shown is kept across reloads, also across a reload that
// finds the file unreadable for a while (half written), and restored with the tab (view-state part
// "page"). A file that is not a readable PDF shows no document. Main thread; callbacks hold the
// viewer weakly.

#include "Viewers/Viewer.h"

#include "Kit/PreviewState.h"

#include "Images/PdfPages.h"
#include "Runtime/Cancellation.h"

#include <memory>
#include <optional>
#include <vector>

namespace vexo {
class TabContext;
}

namespace vexo::base {
class ProcessCancel;
}

namespace vexo::ui {
class NativeScrollView;
}

namespace vexo::peephole {

class PageColumn;

class PDFViewer final : public Viewer, public std::enable_shared_from_this<PDFViewer> {
public:
    static std::shared_ptr<PDFViewer> make(const std::shared_ptr<TabContext>& tab, const PreviewState& state,
                                           images::PdfTools tools = {});
    ~PDFViewer() override;

    std::shared_ptr<ui::NativeView> view() const override;
    // Reads the document again and goes back to the page shown, when the new one has it.
    void reload() override;
    // The page at the top of the view (from 0); nothing without a document.
    std::optional<int> pageIndex() const;
    // Scrolls to the page's top; nothing when the document has no such page.
    void goTo(int index);

    // Whether a document is shown (its pages may still be being drawn), and its column of pages.
    bool hasDocument() const { return !sizes_.empty(); }
    // Whether the document is still being read or its pages drawn.
    bool isReading() const { return reading_; }
    const std::shared_ptr<PageColumn>& column() const { return column_; }

private:
    PDFViewer(std::shared_ptr<TabContext> tab, URL url, images::PdfTools tools);
    void start();
    void load(std::optional<int> keep);
    void stopLoading();
    void opened(std::vector<images::PdfPageSize> sizes, std::optional<int> keep);
    void unreadable(std::optional<int> keep);
    void layoutPages();
    void pageMayHaveChanged();

    std::shared_ptr<TabContext> tab_;
    std::shared_ptr<ui::NativeScrollView> scroll_;
    std::shared_ptr<PageColumn> column_;
    URL url_;
    images::PdfTools tools_;
    std::vector<images::PdfPageSize> sizes_;
    std::vector<double> tops_;
    // A restored page, or the page shown before a read that failed, waiting for the document.
    std::optional<int> pending_;
    std::optional<int> lastPage_;
    double laidOutWidth_ = -1;
    // Cancels the reading and drawing of the document shown, for a reload or the viewer's end, and
    // ends the tool run under way, so a superseded read neither lands nor keeps a processor.
    rt::CancellationSource loading_;
    std::shared_ptr<base::ProcessCancel> runs_;
    bool reading_ = false;

    friend struct PDFViewerTasks;
};

}  // namespace vexo::peephole
