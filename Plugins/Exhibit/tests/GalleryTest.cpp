// The gallery page headless: the model's stored choices, the project it follows, what it shows in
// which order, its detail lines, and the page's toolbar, empty states, cards (a PDF's drawn by the
// PDF renderer), rows and menu.

#include "Gallery/ArtifactViews.h"
#include "Gallery/GalleryControls.h"
#include "Gallery/GalleryModel.h"
#include "Gallery/GalleryView.h"

#include "Kit/AppearanceCenter.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/SmallPdfs.h"

#include "Base/DateText.h"
#include "Images/Bitmap.h"
#include "UI/Driver.h"
#include "UI/KeyEvent.h"
#include "UI/Services/Dialogs.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace vexo::exhibit {
namespace {

using ui::byLabel;
using ui::byRole;
using ui::byText;
using ui::Role;
using namespace std::chrono_literals;

// Answers nothing: the tests only look at pictures already cached.
class NoSnapshots : public PageSnapshots {
public:
    // Ends at once without a picture, so no web engine is needed and a request for a page cannot
    // hang the loop.
    rt::Task<Snapshot> file(std::string) override { co_return std::nullopt; }
    rt::Task<Snapshot> html(std::string, std::string) override { co_return std::nullopt; }
    rt::Task<Snapshot> url(std::string) override { co_return std::nullopt; }
};

// Builds a gallery over a fake host, projects and threads. A test describes its artifacts with
// record(), hands them to make(), which stores them and builds library, thumbnails and model in
// that order, then changes the fakes or the model and reads back shownNames() or a page rendered
// by show(). The members are shared by the model and the page, so a change made on one side is
// seen on the other.
struct GalleryTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<Library> library;
    std::shared_ptr<Thumbnails> thumbnails;
    std::shared_ptr<GalleryModel> model;
    // Pins the language, since the tests compare date texts such as "Made 2 hours ago" word for
    // word.
    base::LocaleForTesting locale{"en_US"};

    GalleryTest() {
        host->projectsService = projects;
        host->threadsService = threads;
        scope = host->makeScope("artifacts");
    }
    // The dialogs are shared by the whole process, so an alert left open would reach the next
    // test. Thumbnails are stopped before the scope goes, and the loop then runs dry while the
    // members that late tasks may use still exist. `thumbnails` is null when a test never called
    // make() or let go of it.
    ~GalleryTest() override {
        ui::Dialogs::shared().withdrawAllForTesting();
        if (thumbnails) thumbnails->stop();
        scope->dispose();
        loop.loop.runUntilIdle();
    }
    // The loop's own clock, so ages such as now() - 2h come out exact however slowly the test
    // runs.
    Date now() const { return loop.clock->wallNow(); }
    // The id drives the rest: "a" gives the preview "p-a" and an address ending in "/p/a". Sharing
    // and folder keep their defaults, and a test sets them afterwards where they matter.
    Published record(std::string id, std::string name, Date at, std::string thread = "t1", std::string source = "/w/a.html") {
        Published made;
        made.id = id;
        made.thread = std::move(thread);
        made.name = std::move(name);
        made.preview = "p-" + id;
        made.source = std::move(source);
        made.url = URL("https://pages.forgely.test/p/" + id);
        made.deploymentURL = made.url;
        made.home = "ada/vexo-artifacts \u00B7 artifacts";
        made.publishedAt = at;
        return made;
    }
    // The records go into storage first, because the library takes its list from there when it is
    // made. The reference returned belongs to `model` and lasts until the next make().
    GalleryModel& make(const std::vector<Published>& records) {
        host->storage[{"artifacts", "published"}] = encodeJSON(records);
        library = Library::make(scope);
        thumbnails = Thumbnails::make(scratch.path() / "thumbnails", [] { return std::make_shared<NoSnapshots>(); });
        model = std::make_shared<GalleryModel>(library, thumbnails, scope);
        return *model;
    }
    // The names after filter, search and sort, in the order the page shows them.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        for (const Published& item : model->shown()) names.push_back(item.name);
        return names;
    }
    // Views read the appearance from the environment, so it is set before rendering. The window is
    // wide enough for the toolbar and several cards.
    static ui::Rendered show(ui::View view) {
        ui::EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        return ui::render(std::move(view), std::move(values), {1440, 900});
    }
};

TEST_F(GalleryTest, SortAndLayoutAreStoredAndRestoredExactly) {
    // Differs from the stored form "Name" by its first letter alone; a value that does not match
    // exactly falls back to newest.
    host->storage[{"artifacts", "gallery.sort"}] = encodeJSON(std::string("name"));
    GalleryModel& gallery = make({});
    EXPECT_EQ(gallery.sort().peek(), GalleryModel::Sort::newest) << "lower-case name is no stored sort";
    EXPECT_EQ(gallery.layout().peek(), GalleryModel::Layout::grid);
    gallery.setSort(GalleryModel::Sort::name);
    // Empties the log of writes, so the count below covers just the repeated choice.
    host->stores.clear();
    gallery.setSort(GalleryModel::Sort::name);
    ASSERT_EQ(host->stores.size(), 1u) << "stored again, also unchanged";
    EXPECT_EQ(host->storage.at({"artifacts", "gallery.sort"}), encodeJSON(std::string("Name")));
    gallery.setLayout(GalleryModel::Layout::list);
    EXPECT_EQ(host->storage.at({"artifacts", "gallery.layout"}), encodeJSON(std::string("list")));
    // A second model over the same storage, as after a restart, must come up with both choices.
    GalleryModel again(library, thumbnails, scope);
    EXPECT_EQ(again.sort().peek(), GalleryModel::Sort::name);
    EXPECT_EQ(again.layout().peek(), GalleryModel::Layout::list);
}

TEST_F(GalleryTest, FollowsTheFocusedProjectWithoutOverridingAChosenFilter) {
    using F = GalleryModel::Filter;
    GalleryModel& gallery = make({});
    // Without a focused project there is no project filter to offer.
    EXPECT_EQ(gallery.filters(), (std::vector<F>{F::all, F::shared}));
    // Focusing a project moves the filter from its starting value, all, to that project.
    projects->focusedFolder = "/w/p";
    gallery.projectsChanged();
    EXPECT_EQ(gallery.filter.peek(), F::project);
    EXPECT_EQ(gallery.project.peek()->name(), "p") << "made from a path the host does not list";
    EXPECT_EQ(gallery.filters(), (std::vector<F>{F::all, F::project, F::shared}));
    // A change of folder while the project filter is on keeps the filter and follows the new
    // folder.
    projects->focusedFolder = "/w/q";
    gallery.projectsChanged();
    EXPECT_EQ(gallery.filter.peek(), F::project);
    gallery.filter.set(F::all);
    gallery.projectsChanged();
    EXPECT_EQ(gallery.filter.peek(), F::all) << "the same folder never overrides the choice";
    // A change to a new folder leaves the shared filter alone as well.
    gallery.filter.set(F::shared);
    projects->focusedFolder = "/w/r";
    gallery.projectsChanged();
    EXPECT_EQ(gallery.filter.peek(), F::shared);
    // When the focus goes away the project filter is no longer offered, so the gallery cannot stay
    // on it and returns to all.
    gallery.filter.set(F::project);
    projects->focusedFolder = std::nullopt;
    gallery.projectsChanged();
    EXPECT_EQ(gallery.filter.peek(), F::all);
}

TEST_F(GalleryTest, FiltersSearchesAndSortsStably) {
    // t1 has a title but no folder; t2 works in the project's folder. Thread t9, used below, is
    // not published, so it has neither.
    threads->publish({ThreadSummary{"t1", "claude", "Logo work", std::nullopt, now(), std::nullopt, std::nullopt},
                      ThreadSummary{"t2", "claude", "Other", std::string("/Users/a/app"), now(), std::nullopt, std::nullopt}},
                     "strands");
    Published inside = record("1", "Page 10", now() - 1h, "t9", "/w/x.html");
    // Lies inside the project /Users/a/app but in other letter case, so it counts only if case is
    // ignored.
    inside.folder = "/users/A/App/site";
    Published sibling = record("2", "Page 2", now() - 1h, "t9", "/w/y.html");
    // Begins with the same characters as /Users/a/app yet is a different folder; a plain prefix
    // test would let it in.
    sibling.folder = "/Users/a/app-old";
    Published bySource = record("3", "Site Logo", now(), "t9", "/Users/a/app/z.html");
    bySource.isPublic = true;
    Published byThread = record("4", "Chart", now() - 2h, "t1");
    Published fromThread = record("5", "Data", now() - 3h, "t2", "/elsewhere/d.csv");
    // Its name holds the search word, because its thread gives no title to match.
    Published workspace = record("6", "Logo work notes", now() - 4h, "workspace");
    GalleryModel& gallery = make({inside, sibling, bySource, byThread, fromThread, workspace});
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Site Logo", "Page 10", "Page 2", "Chart", "Data", "Logo work notes"}))
        << "newest first, equal times in the library's order";
    gallery.setSort(GalleryModel::Sort::oldest);
    EXPECT_EQ(shownNames().front(), "Logo work notes");
    gallery.setSort(GalleryModel::Sort::name);
    // Numbers in names compare by value: "Page 2" comes before "Page 10", where plain text order
    // would put 10 first.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Chart", "Data", "Logo work notes", "Page 2", "Page 10", "Site Logo"}));

    projects->focusedFolder = "/Users/a/app";
    // Three records belong, each by another route: Data by its thread's folder, Page 10 by its own
    // folder, Site Logo by its source. The sort by name stays in force.
    gallery.projectsChanged();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Data", "Page 10", "Site Logo"}));
    gallery.filter.set(GalleryModel::Filter::shared);
    EXPECT_EQ(shownNames(), std::vector<std::string>{"Site Logo"});
    gallery.filter.set(GalleryModel::Filter::all);
    // Blanks around the word and letter case are ignored. Chart is found through the title of t1,
    // "Logo work".
    gallery.query.set("  logo ");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Chart", "Logo work notes", "Site Logo"}))
        << "by name, source or thread title; the workspace has no title";
    // A query of blanks alone filters nothing, so all six records are back.
    gallery.query.set("   ");
    EXPECT_EQ(shownNames().size(), 6u);

    // The age comes first, then the thread's title when there is one.
    EXPECT_EQ(gallery.detail(byThread), "Made 2 hours ago \u00B7 Logo work");
    // With no title for t9, the detail falls back to the listed project that holds the source,
    // here "app". The workspace record has neither, so its age stands alone.
    projects->projects = {Project{"/Users/a/app", false}};
    EXPECT_EQ(gallery.detail(bySource), "Made now \u00B7 app") << gallery.detail(bySource);
    EXPECT_EQ(gallery.detail(workspace), "Made 4 hours ago");
}

TEST_F(GalleryTest, OpeningTwiceRevealsTheTabAndForgettingDropsTheThumbnailFile) {
    Published item = record("a", "A", now());
    GalleryModel& gallery = make({item});
    gallery.open(item);
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    EXPECT_EQ(host->fakeWorkspace->openTabCalls[0].placement, TabPlacement::focusedPane);
    // The test puts the tab in the workspace by hand, with the state the first open passed, so
    // that the second open has a tab to find.
    host->fakeWorkspace->tabs.push_back({TabInfo{UUID::random(), "preview.preview", "A"}, host->fakeWorkspace->openTabCalls[0].state});
    gallery.open(item);
    EXPECT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    EXPECT_EQ(host->fakeWorkspace->revealedTabs.size(), 1u);

    std::filesystem::create_directories(scratch.path() / "thumbnails");
    std::ofstream(scratch.path() / "thumbnails" / "a.png") << "png";
    // Called on the library, not on the thumbnails: the file goes because forgetting an artifact
    // runs the hook that drops its picture.
    library->forget(item);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "thumbnails" / "a.png"));
    thumbnails.reset();
    library->onForget(item);  // the hook holds the thumbnails weakly
}

TEST_F(GalleryTest, EmptyStatesSayWhyNothingShows) {
    GalleryModel& gallery = make({});
    // Rendered once; the checks below look at this same page after the model changes, so they also
    // prove that it follows the model.
    auto page = show(GalleryView(model));
    EXPECT_TRUE(page.find(byText("No artifacts yet")).exists());
    EXPECT_TRUE(page.find(byText("Pages and files agents publish show up here.")).exists());
    // The hint about agents belongs to the unfiltered page and must vanish under a filter.
    gallery.filter.set(GalleryModel::Filter::shared);
    EXPECT_TRUE(page.find(byText("No public artifacts")).exists());
    EXPECT_FALSE(page.find(byText("Pages and files agents publish show up here.")).exists());
    projects->focusedFolder = "/Users/a/app";
    gallery.projectsChanged();
    // Set by hand, because focusing a project does not move the gallery off the shared filter.
    gallery.filter.set(GalleryModel::Filter::project);
    EXPECT_TRUE(page.find(byText("None in app")).exists());
    // A query that is not empty decides the message ahead of the filter, and is quoted just as
    // typed, blanks included.
    gallery.query.set("  ");
    EXPECT_TRUE(page.find(byText("Nothing matches \u201c  \u201d")).exists());
}

TEST_F(GalleryTest, TheToolbarSearchesSwitchesLayoutAndKeepsTabsStill) {
    make({record("a", "Alpha", now()), record("b", "Beta", now())});
    auto page = show(GalleryView(model));
    EXPECT_TRUE(page.find(byLabel("Search")).tap());
    auto field = page.find(ui::byID("search"));
    ASSERT_TRUE(field.exists());
    EXPECT_TRUE(field.isFocused());
    // Each typed text filters at once; "alp" matches Alpha whatever the case.
    field.type("alp");
    EXPECT_FALSE(page.find(byText("Beta")).exists());
    EXPECT_TRUE(page.find(byLabel("Clear Search")).tap());
    EXPECT_EQ(model->query.peek(), "");
    EXPECT_TRUE(page.find(ui::byID("search")).exists()) << "clearing keeps the field";
    // Gives Escape something to clear. Unlike the clear button, Escape also closes the field, and
    // the search button returns.
    field.type("x");
    EXPECT_TRUE(page.key({ui::KeyEquivalent::escape(), ui::EventModifiers::none}));
    EXPECT_EQ(model->query.peek(), "");
    EXPECT_FALSE(model->searching.peek());
    EXPECT_TRUE(page.find(byLabel("Search")).exists());

    // The button is labelled with the layout it leads to, so its label flips after the tap.
    EXPECT_TRUE(page.find(byLabel("Show as List")).tap());
    EXPECT_EQ(host->storage.at({"artifacts", "gallery.layout"}), encodeJSON(std::string("list")));
    EXPECT_TRUE(page.find(byLabel("Show as Grid")).exists());
    bool announced = false;
    // The listener captures a local while the model outlives this test body, so off() must run
    // before the body ends.
    rt::Off off = model->filter.onChange([&] { announced = true; });
    EXPECT_TRUE(page.find(byLabel("All")).tap());
    EXPECT_FALSE(announced) << "the tab already chosen changes nothing";
    off();
}

TEST_F(GalleryTest, CardsAndRowsOpenShowTheirStateAndConfirmDeleting) {
    // 26 hours back is worded as "yesterday" in the card's label below. The source is written to
    // disk on the next line, while Beta's never is, which decides whether each can be revealed.
    Published kept = record("a", "Alpha", now() - 26h, "t1", (scratch.path() / "a.html").string());
    std::ofstream(kept.source) << "<p>";
    kept.isPublic = true;
    Published moved = record("b", "Beta", now(), "t1", (scratch.path() / "gone.html").string());
    make({kept, moved});
    auto page = show(GalleryView(model));
    // The label joins name, detail and, for a shared artifact, "public"; Beta's below ends after
    // its detail.
    auto card = page.find(byLabel("Alpha, Made yesterday, public"));
    ASSERT_TRUE(card.exists());
    EXPECT_EQ(card.help(), "https://pages.forgely.test/p/a");
    EXPECT_TRUE(page.find(byLabel("Public")).exists());
    // Publishing is tracked by the record's preview, "p-b", and not by its id "b".
    library->publishing.set({"p-b"});
    EXPECT_TRUE(page.find(byText("Publishing\u2026")).exists());
    library->publishing.set({});

    auto beta = page.find(byLabel("Beta, Made now"));
    ASSERT_TRUE(beta.exists());
    std::vector<ui::Node> menus = beta.contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_FALSE(menus[0].find(byLabel("Reveal in File Manager")).isEnabled()) << "its source was moved";
    EXPECT_TRUE(card.contextMenus()[0].find(byLabel("Reveal in File Manager")).isEnabled());

    std::filesystem::create_directories(scratch.path() / "thumbnails");
    std::ofstream(scratch.path() / "thumbnails" / "b.png") << "png";
    // Choosing Delete just raises the question; the library is untouched until it is answered.
    EXPECT_TRUE(menus[0].find(byLabel("Delete\u2026")).tap());
    auto& dialogs = ui::Dialogs::shared();
    auto alert = dialogs.front();
    ASSERT_TRUE(alert);
    const auto& asked = std::get<ui::Alert>(alert->request);
    EXPECT_EQ(asked.message, "Delete \u201c" "Beta\u201d?");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    // Answers go by the button's index in the list above: 1 is Cancel, 0 is Delete.
    EXPECT_TRUE(dialogs.answer(alert->id, 1));
    EXPECT_EQ(library->all.peek().size(), 2u) << "Cancel keeps it";
    EXPECT_TRUE(beta.contextMenus()[0].find(byLabel("Delete\u2026")).tap());
    alert = dialogs.front();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(dialogs.answer(alert->id, 0));
    EXPECT_EQ(library->all.peek().size(), 1u);
    // The cached picture goes along with the record, by the same hook as when the library forgets
    // it.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "thumbnails" / "b.png"));
    EXPECT_FALSE(page.find(byLabel("Beta, Made now")).exists());

    // The card found before Beta was deleted still answers, as its own artifact is unchanged.
    EXPECT_TRUE(card.tap());
    EXPECT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    model->setLayout(GalleryModel::Layout::list);
    EXPECT_TRUE(page.find(byText("Alpha")).exists());
}

// A PDF's card shows its first page as the shared PDF renderer draws it: 600 wide, filling the
// picture from its top (the page's blue band stays in sight); until then, the PDF symbol.
TEST_F(GalleryTest, APdfsCardShowsItsFirstPageFromTheTop) {
    std::filesystem::path pdf = scratch.path() / "Figures.pdf";
    // Two pages of different shape, so drawing the wrong one would show in the size. PDF heights
    // count from the bottom: the blue rectangle spans 150 to 200 on a page 200 high, its top
    // quarter.
    std::ofstream(pdf, std::ios::binary) << vexo::testing::pdfOf({{300, 200, 0, "0 0 1 rg 0 150 300 50 re f"}, {612, 792}});
    Published item = record("pdf", "Figures", now(), "t1", pdf.string());
    make({item});
    auto page = show(GalleryView(model));
    auto card = page.find(byLabel("Figures, Made now"));
    ASSERT_TRUE(card.exists());
    EXPECT_EQ(card.find(ui::byKind(ui::NodeKind::symbol)).symbol(), "doc.append") << "the kind's symbol while it is drawn";

    // Waits for either outcome, so a PDF that could not be drawn fails at the checks below instead
    // of using up the wait.
    ASSERT_TRUE(loop.loop.runUntil([&] { return thumbnails->images.peek().contains("pdf") || thumbnails->missing.peek().contains("pdf"); }));
    ui::Node picture = card.find(ui::byKind(ui::NodeKind::image));
    ASSERT_TRUE(picture.exists());
    EXPECT_EQ(picture.image().mode, ui::ContentMode::fill);
    EXPECT_EQ(picture.image().alignment, ui::Alignment::top());
    const auto& drawn = picture.image().image;
    ASSERT_TRUE(drawn);
    // The page is 300 by 200, so a width of 600 doubles it and the height becomes 400. The second
    // page would come out about 776 high.
    EXPECT_EQ(drawn->width, 600);
    EXPECT_EQ(drawn->height, 400);
    std::optional<images::Bitmap> pixels = images::decode(drawn->bytes);
    ASSERT_TRUE(pixels);
    // Four bytes a pixel, rows from the top: the pixel at 300, 10 in a picture 600 wide starts at
    // byte (10 * 600 + 300) * 4 = 25200.
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &pixels->rgba[static_cast<std::size_t>((y * pixels->width + x) * 4)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Doubled, the band covers rows 0 to 99, so row 10 is blue and row 390 is bare page.
    EXPECT_EQ(at(300, 10), (std::array<int, 3>{0, 0, 255})) << "the band along the page's top";
    EXPECT_EQ(at(300, 390), (std::array<int, 3>{255, 255, 255}));
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "thumbnails" / "pdf.png")) << "kept for the next activation";
}

TEST(GalleryKinds, SymbolsFollowTheExtensionInAnyCase) {
    struct Case {
        std::string source;
        std::string symbol;
    };
    // Judged from the path's text, as none of these files exist: with no extension it counts as a
    // folder, even "Makefile", and an extension without a symbol of its own, such as "zip" or
    // "txt", gets the plain "doc".
    for (const Case& c : {Case{"/a/Report.PDF", "doc.append"}, Case{"/a/x.HTM", "doc.richtext"}, Case{"/a/n.MARKDOWN", "doc.text"},
                          Case{"/a/p.HEIC", "photo"}, Case{"/a/z.zip", "doc"}, Case{"/a/t.txt", "doc"}, Case{"/a/site", "folder"},
                          Case{"/a/Makefile", "folder"}}) {
        Published item;
        item.source = c.source;
        EXPECT_EQ(ArtifactKind::symbol(item), c.symbol) << c.source;
    }
}

}  // namespace
}  // namespace vexo::exhibit
