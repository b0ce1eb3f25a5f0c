// The library against the fake Forgely: artifacts that share preview names, revisions, retries,
// what an upload holds, the addresses a reply may give, and records read one by one.

#include "ExhibitFixture.h"

#include "Kit/HTTP.h"

#include "Base/Process.h"

#include <algorithm>

namespace vexo::exhibit {
namespace {

using testing::ExhibitWorld;
using vexo::testing::FakeForgely;

// Adds a view of the uploads to the shared world: which preview each deployment request named, in
// the order sent. Repeated publications stay in the list, so a test can tell the number of uploads
// from the number of distinct pages.
struct LibraryPublishing : ExhibitWorld {
    std::string previewOf(const FakeForgely::Request& upload) {
        std::string query = upload.query;
        // Keeps the query up to its first &, so "preview=site-ws&public=true" gives
        // "preview=site-ws". Without an & find returns npos and substr keeps the whole query.
        return query.substr(0, query.find('&'));
    }
    std::vector<std::string> uploadedPreviews() {
        std::vector<std::string> previews;
        for (const auto& upload : sent("POST", "/repos/ada/vexo-artifacts/applications/artifacts/deployments"))
            previews.push_back(previewOf(upload));
        return previews;
    }
};

TEST_F(LibraryPublishing, ArtifactsThatShareAPreviewNameKeepTheirOwnPagesAndRecords) {
    signIn();
    Library& library = make();
    std::filesystem::path page = write("page.html", "<h1>hi</h1>");
    // Neither name has a Latin letter to build a preview from, so both start from "artifact" plus
    // the first six characters of the thread, "thread". The first one gets that name and the
    // second must get another.
    Published report = publish(page, "Отчёт", "thread-1");
    Published analysis = publish(page, "Анализ", "thread-1");
    EXPECT_EQ(library.all.peek().size(), 2u);
    EXPECT_NE(report.preview, analysis.preview);
    EXPECT_EQ(report.preview, "artifact-thread");

    // The two threads differ only after their sixth character, so both publications want
    // report-019a2b. Sharing it would let the second page replace the first one's.
    Published first = publish(page, "report", "019a2b0001");
    Published second = publish(page, "report", "019a2b0002");
    EXPECT_EQ(first.preview, "report-019a2b");
    EXPECT_NE(second.preview, first.preview);
    EXPECT_EQ(library.all.peek().size(), 4u);

    // Names that differ in case or punctuation, from the same thread and file, count as the same
    // artifact. It keeps its preview, takes the newest spelling of its name and moves to the end
    // of the list.
    Published again = publish(page, "Report", "019a2b0001");
    EXPECT_EQ(again.preview, first.preview);
    Published third = publish(page, "report!", "019a2b0001");
    EXPECT_EQ(third.revisions, 3);
    EXPECT_EQ(third.name, "report!");
    EXPECT_EQ(library.all.peek().size(), 4u);
    EXPECT_EQ(library.all.peek().back(), third);

    // Six uploads went out: two with Cyrillic names, two called report and two repeats of the
    // first report. The repeats reuse a preview, which leaves four distinct ones.
    std::vector<std::string> previews = uploadedPreviews();
    ASSERT_EQ(previews.size(), 6u);
    EXPECT_EQ(std::set<std::string>(previews.begin(), previews.end()).size(), 4u) << "four pages, none replaced";
    EXPECT_TRUE(library.publishing.peek().empty());
}

TEST_F(LibraryPublishing, AnOlderRecordKeepsItsPreviewWhenPublishedAgain) {
    signIn();
    std::filesystem::path page = write("report.html", "<h1>r</h1>");
    // The stored preview, legacy-name, doesn't have the name-and-thread form that new previews
    // get, so the test would notice if it were worked out afresh.
    Published old{"d0", "t1", "Report", "legacy-name", page.string(), URL("http://127.0.0.1/old"),
                  URL("http://127.0.0.1/old"), false, "ada/vexo-artifacts \u00B7 artifacts", Date(), 2, std::string("/w/app")};
    // Has to be stored before make, which is when the library reads its records.
    host->storage[{"artifacts", "published"}] = encodeJSON(std::vector<Published>{old});
    Library& library = make();
    // republish returns no record to look at, so the test waits for the list to show revision 3,
    // one more than the stored 2.
    library.republish(old);
    ASSERT_TRUE(waitFor([&] { return !library.all.peek().empty() && library.all.peek().back().revisions == 3; }));
    const Published& now = library.all.peek().back();
    EXPECT_EQ(now.preview, "legacy-name");
    EXPECT_EQ(now.folder, "/w/app") << "kept from the earlier record when the thread is unknown";
    EXPECT_EQ(uploadedPreviews(), std::vector<std::string>{"preview=legacy-name"});
}

TEST_F(LibraryPublishing, UploadsLeaveOutSecretsAndDependencies) {
    signIn();
    make();
    write("site/index.html", "<h1>site</h1>");
    // The two things to leave out sit at different depths, .env.local at the top and node_modules
    // inside web. app.js lies beside node_modules to show that its parent folder is still packed.
    write("site/.env.local", "KEY=secret");
    write("site/web/node_modules/x/index.js", "x");
    write("site/web/app.js", "app");
    // With no name given the record takes the folder's name, site. The thread "workspace" is
    // shortened to ws in the preview, which makes site-ws.
    Published record = publish(scratch.path() / "site", std::nullopt, "workspace", true);
    EXPECT_EQ(record.name, "site");
    EXPECT_TRUE(record.isPublic);
    auto uploads = forgely.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    base::RunRequest list;
    // Lists the gzipped archive from standard input without unpacking it, so the check reads the
    // very bytes that were uploaded.
    list.command = base::ProcessCommand{"/usr/bin/tar", {"-tzf", "-"}, std::nullopt, std::nullopt};
    list.input = std::vector<std::uint8_t>(uploads[0].begin(), uploads[0].end());
    std::string listing = base::runProcess(list).outputText();
    EXPECT_NE(listing.find("./web/app.js"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".env.local"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("node_modules"), std::string::npos) << listing;
    auto posted = sent("POST", "/repos/ada/vexo-artifacts/applications/artifacts/deployments");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].query, "preview=site-ws&public=true");
    EXPECT_TRUE(temporaryIsEmpty()) << "the staging folder and its archive are gone";
    EXPECT_EQ(record.url.string(), forgely.origin() + "/previews/ada/artifacts/site-ws/");
    // Fetches the address from the fake's server, which shows that the record's URL leads to the
    // folder's index page and isn't just well formed.
    HTTPRequest page;
    page.url = record.url;
    HTTPAnswer served = sendHTTPBlocking(page);
    EXPECT_EQ(served.response.statusCode, 200);
    EXPECT_EQ(std::string(served.body.begin(), served.body.end()), "<h1>site</h1>");
    // The text stops at "bytes=" because the archive's size isn't fixed by the test.
    EXPECT_NE(logged().find("artifacts.deploy ada/vexo-artifacts \u00B7 artifacts preview=site-ws bytes="), std::string::npos);
}

// Publishes a folder, an HTML file and files of other types, then fetches both addresses of each
// record and compares the body served with the source.
TEST_F(LibraryPublishing, EveryKindOfArtifactIsServedAtBothAddressesGivenBack) {
    signIn();
    make();
    write("site/index.html", "<h1>site</h1>");
    write("site/style.css", "h1{}");
    struct Kind {
        std::string source;  // relative to the scratch folder
        std::string body;    // what its addresses serve
        std::string page;    // the address's part after the preview's folder
    };
    // The length is given because the bytes contain zeros. Built from the literal alone, the
    // string would end at the first zero, after 8 of its 16 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // HTML is served at the preview's folder itself, so its last part is empty. Other files keep
    // their name, percent-encoded: in "Q3 plan #2.md" the spaces become %20 and the # becomes %23,
    // as a plain # would start a fragment.
    const std::vector<Kind> kinds = {
        {"site", "<h1>site</h1>", ""},
        {"Report.HTM", "<h1>report</h1>", ""},
        {"notes.md", "# Notes\n", "notes.md"},
        {"chart.png", png, "chart.png"},
        {"paper.pdf", "%PDF-1.4\n%%EOF\n", "paper.pdf"},
        {"Q3 plan #2.md", "# Plan\n", "Q3%20plan%20%232.md"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.source);
        // The folder's files are already written above; writing to "site" as a file would fail.
        if (kind.source != "site") write(kind.source, kind.body);
        Published record = publish(scratch.path() / kind.source, std::nullopt, "workspace");
        EXPECT_TRUE(record.url.string().ends_with("-ws/" + kind.page)) << record.url.string();
        for (const URL& address : {record.url, record.deploymentURL}) {
            HTTPRequest request;
            request.url = address;
            HTTPAnswer served = sendHTTPBlocking(request);
            EXPECT_EQ(served.response.statusCode, 200) << address.string();
            EXPECT_EQ(std::string(served.body.begin(), served.body.end()), kind.body) << address.string();
        }
    }
}

TEST_F(LibraryPublishing, ARefusalOfAReadyHomeIsRetriedOnceAfterAFreshSetUpButAForbiddenOneNever) {
    signIn();
    Library& library = make();
    std::filesystem::path page = write("page.html", "<p>x</p>");
    // The first publication sets up the home and stores it as ready. The counts below depend on
    // this, as the retry is for a home believed to be ready.
    publish(page, "one", "t1");
    EXPECT_EQ(host->storage.at({"artifacts", "readyHomes"}), encodeJSON(std::vector<std::string>{"ada/vexo-artifacts"}));
    std::string deployments = "/repos/ada/vexo-artifacts/applications/artifacts/deployments";
    std::size_t gets = sent("GET", "/repos/ada/vexo-artifacts").size();

    // The 404 is used up by the first attempt. The home is then set up again, seen as one more
    // GET, and the second attempt succeeds. That makes three POSTs: one for "one" and two for
    // "two".
    forgely.failNext("POST", deployments, {404, R"({"error":"No such application"})"});
    Published two = publish(page, "two", "t1");
    EXPECT_EQ(sent("GET", "/repos/ada/vexo-artifacts").size(), gets + 1) << "set up again";
    EXPECT_EQ(sent("POST", deployments).size(), 3u);
    EXPECT_TRUE(library.ready.contains("ada/vexo-artifacts"));

    // A 403 means no permission, which a fresh set-up can't change, so the count of POSTs rises by
    // one and not by two.
    forgely.failNext("POST", deployments, {403, R"({"error":"Not allowed"})"});
    EXPECT_EQ(publishFailure(page, "three", "t1"), "Publishing was refused (403): Not allowed");
    EXPECT_EQ(sent("POST", deployments).size(), 4u) << "never retried";
    EXPECT_EQ(library.all.peek().size(), 2u);

    // The status says success, but a file: address isn't accepted as a deployment URL, so the
    // publication fails and leaves no record.
    forgely.failNext("POST", deployments, {201, R"({"id":"d9","urls":{"deployment":"file:///etc/passwd"}})"});
    EXPECT_EQ(publishFailure(page, "four", "t1"), "Publishing was refused (201): no deployment URL in the reply");
    // Two failures are queued, one for the first attempt and one for its retry. The message
    // carries the second body, as plain text since it isn't JSON, and adds that the home couldn't
    // be set up.
    forgely.failNext("POST", deployments, {500, "oops"});
    forgely.failNext("POST", deployments, {500, "oops again"});
    EXPECT_EQ(publishFailure(page, "five", "t1"),
              "Publishing was refused (500): oops again. The place published pages are hosted (ada/vexo-artifacts) "
              "couldn't be set up; try again.");
    EXPECT_EQ(library.all.peek().size(), 2u);
    EXPECT_TRUE(library.publishing.peek().empty());
    // The refused attempt doesn't count as a revision.
    EXPECT_EQ(two.revisions, 1);
}

TEST_F(LibraryPublishing, OneUnreadableRecordCostsOnlyItselfAndIsKeptAside) {
    Published good{"d1", "t1", "A", "a-t1", "/a.html", URL("http://127.0.0.1/a"), URL("http://127.0.0.1/a"),
                   false, "ada/vexo-artifacts \u00B7 artifacts", Date(), 1, std::nullopt};
    Published other = good;
    other.id = "d3";
    // The middle record has nothing but an id and can't be decoded. Those on either side must
    // still load, in their order.
    base::JsonArray list{toJSON(good), base::JsonObject{{"id", "d2"}}, toJSON(other)};
    Data stored = writeJSONBytes(base::Json(list));
    host->storage[{"artifacts", "published"}] = stored;
    // A lone opening brace is not complete JSON, so here the whole value is unreadable and not
    // just one entry.
    host->storage[{"artifacts", "readyHomes"}] = Data{'{'};
    signIn();
    Library& library = make();
    ASSERT_EQ(library.all.peek().size(), 2u);
    EXPECT_EQ(library.all.peek()[1].id, "d3");
    // The copy holds the full original bytes, readable records included, so nothing is lost when
    // the list is next saved.
    EXPECT_EQ(host->storage.at({"artifacts", "published.unreadable"}), stored);
    EXPECT_TRUE(host->storage.contains({"artifacts", "readyHomes.unreadable"}));
    // Saving writes the two readable records and the new one, three in all, and must leave the
    // copy set aside as it was.
    publish(write("b.html", "b"), "B", "t1");
    EXPECT_EQ(decodeJSON<std::vector<Published>>(host->storage.at({"artifacts", "published"})).size(), 3u);
    EXPECT_EQ(host->storage.at({"artifacts", "published.unreadable"}), stored);
}

TEST_F(LibraryPublishing, SignedOutPublishesNothingAndFailuresAreReported) {
    Library& library = make();
    EXPECT_EQ(publishFailure(write("a.html", "a"), std::nullopt, "t1"),
              "Not signed in. Sign in from Settings \u25B8 Account, then publish again.");
    // A preview left in this set would make its row go on showing that it is being published.
    EXPECT_TRUE(library.publishing.peek().empty());
    // failed takes an exception pointer and stores its text in lastError, the value the panel
    // shows.
    library.failed(std::make_exception_ptr(PublishError::signedOut()));
    EXPECT_EQ(library.lastError.peek(), "Not signed in. Sign in from Settings \u25B8 Account, then publish again.");
}

}  // namespace
}  // namespace vexo::exhibit
