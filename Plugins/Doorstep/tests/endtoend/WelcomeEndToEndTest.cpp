// The first-run welcome in the real programs: the terminal core, the engine and the `vexo` host
// with the chat and welcome plug-ins on an empty data folder, driven as a browser drives it, over
// the web front's WebSocket. Fake-claude is the `claude` in the home's ~/.local/bin and ~/Projects
// holds a project. A new user is greeted over the main window and walked to a first thread; a
// welcome left at the projects step comes back there after a restart.

#include "EndToEndFixture.h"
#include "FirstPage.h"
#include "PageHtml.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "TestSupport/FakeAgents.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vexo::doorstep::testing {
namespace {

namespace fs = std::filesystem;
using namespace vexo::host::testing;
using host::testing::EndToEnd;
using host::testing::FrontClient;

const std::string prompt = "Write a README for this project: what it is, how to run it, and how it's organised.";

// The main window's page as a browser opening it now gets it, held with its connection so that
// what a person does on it can be sent.
class Page {
public:
    // Nothing when the front does not answer.
    static std::unique_ptr<Page> open(std::uint16_t port, const std::string& token) {
        auto page = std::make_unique<Page>();
        std::optional<std::string> html = openFirstPage(page->client, port, token);
        if (!html || html->empty()) return nullptr;
        page->root = parseHtml(*html);
        return page;
    }

    bool shows(const std::string& text) const { return !withText(text).empty(); }

    // The elements whose own text is `text`, in document order.
    std::vector<const HtmlElement*> withText(const std::string& text) const {
        return root->findAll([&](const HtmlElement& element) { return element.ownText == text; });
    }

    // Presses the control that shows `text`, the newest one when the page has several.
    bool tap(const std::string& text) {
        std::vector<const HtmlElement*> found = withText(text);
        std::optional<PageTarget> target = found.empty() ? std::nullopt : controlAround(*found.back());
        if (!target) return false;
        client.send(R"({"t":"tap","s":)" + target->surface + R"(,"e":")" + target->element + R"(","n":1})");
        return true;
    }

    // The elements around the newest one that shows `text`, for a failure's message.
    std::string around(const std::string& text) const {
        std::vector<const HtmlElement*> found = withText(text);
        std::string chain;
        for (const HtmlElement* at = found.empty() ? nullptr : found.back(); at; at = at->parent) {
            chain += "<" + at->tag;
            for (const auto& [name, value] : at->attributes)
                if (name != "style") chain += " " + name + "=\"" + value + "\"";
            chain += ">\n";
        }
        return found.empty() ? "no \"" + text + "\" on the page" : chain;
    }

    // Types `text` into the field with the placeholder, as the page sends a field's text.
    bool type(const std::string& placeholder, const std::string& text) {
        std::optional<PageTarget> target = fieldTarget(placeholder);
        if (!target) return false;
        client.send(R"({"t":"text","s":)" + target->surface + R"(,"e":")" + target->element + R"(","v":")" + text +
                    R"(","n":1})");
        return true;
    }

    const HtmlElement* field(const std::string& placeholder) const {
        std::vector<const HtmlElement*> found = root->findAll(
            [&](const HtmlElement& element) { return element.attribute("placeholder") == placeholder; });
        return found.empty() ? nullptr : found.front();
    }

    FrontClient client;
    std::unique_ptr<HtmlElement> root;

private:
    std::optional<PageTarget> fieldTarget(const std::string& placeholder) const {
        const HtmlElement* found = field(placeholder);
        return found ? targetOf(*found) : std::nullopt;
    }
};

class WelcomeEndToEnd : public EndToEnd {
protected:
    WelcomeEndToEnd() {
        fs::create_directories(user / "Projects" / "site");
        vexo::testing::linkFakeAgents(user / ".local" / "bin");
        environment["HOME"] = user.string();
        environment["SHELL"] = "/bin/bash";
        link("libParley.so");
        link("libDoorstep.so");
    }

    // Starts the core and the engine once, then the host; whether the host came to greet the engine.
    bool start() {
        if (engine || startEngine() != 0) {
            const std::size_t greetings = count(log(), "\"engine.link.hello\"");
            host = EndToEnd::start("vexo", {"--plugins", (temporary.path() / "plugins").string()});
            return eventually([&] { return count(log(), "\"engine.link.hello\"") > greetings; });
        }
        return false;
    }

    // The page once it satisfies `ready` (nothing when it never did).
    std::unique_ptr<Page> pageWhen(const std::function<bool(const Page&)>& ready) {
        std::unique_ptr<Page> page;
        eventually([&] {
            std::pair<std::uint16_t, std::string> front = frontAddress();
            page = front.first ? Page::open(front.first, front.second) : nullptr;
            return page && ready(*page);
        });
        return page && ready(*page) ? std::move(page) : nullptr;
    }
    std::unique_ptr<Page> pageShowing(const std::string& text) {
        return pageWhen([&](const Page& page) { return page.shows(text); });
    }

    // The text of a file of the data folder, its escaped slashes read plain ("" while it is not there).
    std::string dataFile(const std::string& name) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temporary.path() / "home"))
            if (entry.path().generic_string().ends_with(name)) try {
                    std::string text = base::readTextFile(entry.path());
                    for (std::size_t at; (at = text.find("\\/")) != std::string::npos;) text.erase(at, 1);
                    return text;
                } catch (const std::exception&) {
                    return "";
                }
        return "";
    }

    // A value the welcome stored (null when there is none).
    base::Json stored(const std::string& key) {
        try {
            const base::Json file = base::parseJson(dataFile("Storage/welcome.json"));
            const base::Json* value = file.find(key);
            const base::Json* json = value ? value->find("json") : nullptr;
            return json ? *json : value ? *value : base::Json();
        } catch (const std::exception&) {
            return {};
        }
    }

    fs::path user = temporary.path() / "user";
};

TEST_F(WelcomeEndToEnd, ANewUserIsWalkedToAFirstThreadAndNotGreetedAgain) {
    ASSERT_TRUE(start()) << log();
    std::unique_ptr<Page> page = pageShowing("Which best describes your work?");
    ASSERT_TRUE(page) << log();
    // The welcome lies on top of the main window's content, filling it.
    const HtmlElement* content = page->root->children.empty() ? nullptr : page->root->children.front().get();
    ASSERT_TRUE(content && !content->children.empty());
    const HtmlElement& layers = *content->children.back();
    ASSERT_TRUE(layers.hasClass("vx-views")) << content->text();
    const HtmlElement& top = *layers.children.back();
    EXPECT_TRUE(top.hasClass("vx-surface") && top.hasClass("vx-fill"));
    EXPECT_NE(top.text().find("Hey!"), std::string::npos);

    ASSERT_TRUE(page->tap("Writing")) << page->around("Writing");
    page = pageShowing("~/Projects/*");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Continue")) << page->around("Continue");
    page = pageShowing("Claude Code is installed (2.0.14). Every thread runs it, so you're good.");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Continue")) << page->around("Continue");
    page = pageShowing("Screen Recording");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Continue")) << page->around("Continue");
    page = pageShowing("Write a README");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Write a README")) << page->around("Write a README");

    // The welcome gives way to a new thread whose composer holds the starter's prompt.
    page = pageWhen([](const Page& shown) { return !shown.shows("Hey!") && shown.root->text().find(prompt) != std::string::npos; });
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(eventually([&] {
        const std::string settings = dataFile("Settings/vexo.json");
        const std::size_t key = settings.find("\"vexo.projects.patterns\"");
        return key != std::string::npos && settings.find("\"~/Projects/*\"", key) != std::string::npos;
    })) << dataFile("Settings/vexo.json");
    ASSERT_TRUE(eventually([&] { return stored("done").asBool() == true; })) << dataFile("Storage/welcome.json");
    const std::string workspace = dataFile("workspace.json");
    EXPECT_NE(workspace.find("\"chat.new\""), std::string::npos) << workspace;

    // A restart shows the workbench without the welcome.
    ASSERT_TRUE(stopHost()) << log();
    const std::size_t shown = count(log(), "\"welcome.show\"");
    ASSERT_TRUE(start()) << log();
    page = pageWhen([](const Page& drawn) { return drawn.root->text().find(prompt) != std::string::npos; });
    ASSERT_TRUE(page) << log();
    EXPECT_FALSE(page->shows("Hey!"));
    EXPECT_EQ(count(log(), "\"welcome.show\""), shown);
}

TEST_F(WelcomeEndToEnd, AWelcomeLeftAtTheProjectsStepComesBackThereWithItsAnswerAndDraft) {
    ASSERT_TRUE(start()) << log();
    std::unique_ptr<Page> page = pageShowing("Which best describes your work?");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Engineering")) << page->around("Engineering");
    page = pageShowing("~/Projects/*");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->type("~/repos/work/*", "~/repos/work/*"));
    ASSERT_TRUE(eventually([&] {
        const base::Json progress = stored("progress");
        return progress.stringAt("patternDraft") == "~/repos/work/*";
    })) << dataFile("Storage/welcome.json");

    ASSERT_TRUE(stopHost()) << log();
    ASSERT_TRUE(start()) << log();
    page = pageShowing("~/Projects/*");
    ASSERT_TRUE(page) << log();
    EXPECT_TRUE(page->shows("Engineering"));
    EXPECT_FALSE(page->shows("Design")) << "the role is answered: its chips are gone";
    const HtmlElement* field = page->field("~/repos/work/*");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->attribute("value"), "~/repos/work/*");
}

}  // namespace
}  // namespace vexo::doorstep::testing
