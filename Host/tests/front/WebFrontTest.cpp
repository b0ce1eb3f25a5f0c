// The web front end to end over a real socket: a window's page is drawn whole, then patched as its
// views change; taps, typing, keys, drops and pastes from the page reach the views, the commands
// and the pasteboard; a terminal's screens go out as they change, with its cursor, and its typing
// and the size in cells it is shown at reach it; a window mirror's frames go out as binary
// messages and it takes the size it is shown at; the pasteboard's text reaches the page; what the
// page sends that names nothing shown, cannot be read or comes for a closed window is dropped with
// a log line.

#include "FrontClient.h"

#include "Front/WebFront.h"
#include "Sessions/TerminalView.h"

#include "Base/FileIO.h"
#include "Images/Bitmap.h"
#include "Kit/MainThread.h"
#include "Kit/MirrorView.h"
#include "Kit/URL.h"
#include "Runtime/Observable.h"

#include "TestSupport/FileTimes.h"
#include "TestSupport/ScratchFolder.h"
#include "UI/Driver.h"
#include "UI/EditableTextView.h"
#include "UI/NativeScrollView.h"
#include "UI/Gestures.h"
#include "UI/HostingView.h"
#include "UI/KeyMonitor.h"
#include "UI/Presentations.h"
#include "UI/Services/Dialogs.h"
#include "UI/Services/Pasteboard.h"
#include "UI/SystemSettings.h"
#include "UI/Views.h"
#include "UI/WindowList.h"
#include "Windows/WindowServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

namespace vexo::host {
namespace {

using testing::eventually;
using testing::FrontClient;

struct Counter {
    rt::Observable<int> count{0};
    rt::Observable<std::string> name;
    rt::Observable<std::string> inner{"inner 0"};
    rt::Observable<bool> listed{false};
    std::vector<std::string> dropped;
};

std::string hex(std::uint64_t identity) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(identity));
    return text;
}

// A reply streaming into the window the whole time: its content changes on every turn of the loop,
// which `turns` counts, until `on` is cleared.
struct Stream {
    int turns = 0;
    bool on = true;
};

void streamEachTurn(rt::MainLoop& loop, std::shared_ptr<Counter> model, std::shared_ptr<Stream> stream) {
    loop.post([&loop, model, stream] {
        if (!stream->on) return;
        ++stream->turns;
        model->count.set(model->count.peek() + 1);
        streamEachTurn(loop, model, stream);
    });
}

// A native view that takes the keys: it records the key codes it hears.
class KeyTaker final : public ui::NativeView {
public:
    std::vector<std::uint16_t> codes;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::KeyEvent& event) override { codes.push_back(event.keyCode); }
};

// A view that takes the pointer, as a canvas does: it records what reaches it.
class PointerSurface final : public ui::HostingView {
public:
    using HostingView::HostingView;
    bool takesPointerEvents() const override { return true; }
    void mouseDown(const ui::MouseEvent& event) override { heard.push_back("down " + place(event.location)); }
    void mouseMoved(const ui::PointerEvent& event) override { heard.push_back("move " + place(event.location)); }
    void mouseExited(const ui::PointerEvent&) override { heard.push_back("exit"); }
    void scrollWheel(const ui::ScrollWheelEvent& event) override {
        heard.push_back("wheel " + place({event.scrollingDeltaX, event.scrollingDeltaY}) +
                        (event.hasPreciseScrollingDeltas ? " precise" : "") +
                        (ui::contains(event.modifiers, ui::EventModifiers::command) ? " command" : ""));
    }
    void magnify(const ui::MagnifyEvent& event) override {
        heard.push_back("magnify " + std::to_string(static_cast<int>(event.magnification * 100)));
    }
    std::vector<std::string> heard;

private:
    static std::string place(ui::Point p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
};

class WebFrontTest : public ::testing::Test {
protected:
    WebFrontTest() {
        inner = std::make_shared<ui::HostingView>(ui::Lazy([model = model] { return ui::Text(model->inner.get()); }));
        content = std::make_shared<ui::HostingView>(ui::Lazy([model = model, inner = inner, terminal = terminal, mirror = mirror,
                                                              editor = editor, keys = keys, scroller = scroller] {
            std::vector<ui::View> rows{
                ui::Text("Count " + std::to_string(model->count.get())),
                ui::Button("Add", [model] { model->count.set(model->count.peek() + 1); }),
                ui::TextField("Name", ui::binding(model->name)),
                ui::Text("Drop here").onDrop({std::string(ui::Pasteboard::fileURL), std::string(ui::Pasteboard::plainText)},
                                             [model](const std::vector<ui::PasteboardItem>& items) {
                                                 for (const auto& item : items)
                                                     for (const auto& [type, bytes] : item)
                                                         model->dropped.push_back(type + " " + std::string(bytes.begin(), bytes.end()));
                                                 return true;
                                             }),
                ui::popover(ui::Text("Files"), ui::binding(model->listed), [] { return ui::Text("In the popover"); }),
                ui::Native<ui::HostingView>([inner](const ui::EnvironmentValues&) { return inner; }),
                ui::Native<TerminalView>([terminal](const ui::EnvironmentValues&) { return terminal; }),
                ui::Native<MirrorView>([mirror](const ui::EnvironmentValues&) { return mirror; }),
                ui::Native<ui::EditableTextView>([editor](const ui::EnvironmentValues&) { return editor; }),
                ui::Native<KeyTaker>([keys](const ui::EnvironmentValues&) { return keys; }),
                ui::Native<ui::NativeScrollView>([scroller](const ui::EnvironmentValues&) { return scroller; }),
            };
            for (int i = 0; i < 2000; ++i) rows.push_back(ui::Text("row " + std::to_string(i)).id(i));
            return ui::VStack(std::move(rows));
        }));
        window = ui::NativeWindow::make();
        window->identifier = "test";
        window->title = "Test <window>";
        window->setContentView(content);
        ui::WindowList::shared().add(window);
        WebFront::Services services;
        services.command = [this](const KeyBinding& key) {
            commands.push_back(key.spec());
            return key.spec() == "cmd+k";
        };
        services.boundKeys = [] { return std::vector<std::string>{"cmd+k"}; };
        services.dropFolder = temporary.path() / "dropped";
        services.opened = [this](const std::string&) {
            if (onOpened) onOpened();
        };
        services.log = [this](const std::string& event, const std::string& message) {
            logged.push_back(event + ": " + message);
        };
        front = WebFront::make(loop, std::move(services), {});
        ui::Pasteboard::general().clearContents();
    }

    ~WebFrontTest() override {
        front->stop();
        ui::WindowList::shared().remove(*window);
    }

    // Opens the window's page and waits for its drawing.
    void open(FrontClient& client) {
        const std::string port = std::to_string(front->port());
        const std::string token = front->address().substr(front->address().find("token=") + 6);
        ASSERT_EQ(client.open(front->port(), "/ws?window=test&token=" + token, "127.0.0.1:" + port, "http://127.0.0.1:" + port), 101);
        ASSERT_TRUE(eventually(loop, [&] { return client.received().size() >= 2; }));
    }

    std::uint64_t identityOf(const std::string& text) { return ui::Rendered(content).find(ui::byText(text)).identity(); }

    bool sawMessage(FrontClient& client, const std::string& part) {
        return eventually(loop, [&] {
            for (const std::string& message : client.received())
                if (message.find(part) != std::string::npos) return true;
            return false;
        });
    }

    std::size_t droppedLines() {
        return static_cast<std::size_t>(std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
            return line.starts_with("front.message.dropped");
        }));
    }

    vexo::testing::ScratchFolder temporary;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    std::shared_ptr<Counter> model = std::make_shared<Counter>();
    std::shared_ptr<ui::HostingView> inner;
    std::shared_ptr<TerminalView> terminal = std::make_shared<TerminalView>();
    std::shared_ptr<MirrorView> mirror = std::make_shared<MirrorView>();
    std::shared_ptr<ui::EditableTextView> editor = std::make_shared<ui::EditableTextView>();
    std::shared_ptr<KeyTaker> keys = std::make_shared<KeyTaker>();
    std::shared_ptr<ui::NativeScrollView> scroller = ui::EditableTextView::scrollableTextView();
    std::shared_ptr<ui::HostingView> content;
    std::shared_ptr<ui::NativeWindow> window;
    std::shared_ptr<WebFront> front;
    std::vector<std::string> commands;
    std::vector<std::string> logged;
    std::function<void()> onOpened;  // as a page opens, just before it is drawn
};

TEST_F(WebFrontTest, APageIsDrawnWholeThenPatchedWithWhatChanged) {
    FrontClient client;
    open(client);
    std::vector<std::string> first = client.received();
    EXPECT_TRUE(first[0].starts_with("{\"t\":\"page\",\"title\":\"Test <window>\""));
    EXPECT_NE(first[0].find("Count 0"), std::string::npos);
    EXPECT_NE(first[0].find("inner 0"), std::string::npos);
    EXPECT_NE(first[1].find("\"keys\":[\"cmd+k\"]"), std::string::npos);

    model->count.set(1);
    ASSERT_TRUE(sawMessage(client, "Count 1"));
    std::string patch = client.received().back();
    EXPECT_TRUE(patch.starts_with("{\"t\":\"patch\",\"ops\":[[\"r\",\"1-"));
    EXPECT_LT(patch.size(), 1024u);  // the page holds 2,000 rows

    // A view inside the window is a surface of its own: its change is patched alone.
    model->inner.set("inner 1");
    ASSERT_TRUE(sawMessage(client, "inner 1"));
    EXPECT_TRUE(client.received().back().starts_with("{\"t\":\"patch\",\"ops\":[[\"r\",\"2-"));
}

// A page opened while the window has a change drawn but not yet sent gets it in its page: the
// patch goes to the pages drawn before, never ahead of a page's drawing.
TEST_F(WebFrontTest, APageOpenedWhileAChangeWaitsGetsItInItsDrawingNotAsAPatch) {
    FrontClient first;
    open(first);
    onOpened = [&] {
        model->count.set(7);
        content->update();
    };
    FrontClient second;
    open(second);
    const std::vector<std::string> received = second.received();
    EXPECT_TRUE(received[0].starts_with("{\"t\":\"page\"")) << received[0].substr(0, 100);
    EXPECT_NE(received[0].find("Count 7"), std::string::npos);
    ASSERT_TRUE(sawMessage(first, "Count 7"));
    EXPECT_TRUE(std::ranges::any_of(first.received(), [](const std::string& message) {
        return message.starts_with("{\"t\":\"patch\"") && message.find("Count 7") != std::string::npos;
    }));
    for (const std::string& message : second.received()) EXPECT_FALSE(message.starts_with("{\"t\":\"patch\""));
}

// A switch of the views a holder shows, in the turn the view taken away changed too (a thread page
// left as its composer loses the focus): the pages no longer have that view when its change would
// be applied, so the patch names none of its elements, only that it is gone.
TEST_F(WebFrontTest, AViewTakenOffThePageInTheTurnItChangedIsLeftOutOfThePatch) {
    rt::Observable<std::string> said{"first says"};
    auto first = std::make_shared<ui::HostingView>(ui::Lazy([&said] { return ui::Text(said.get()); }));
    auto second = std::make_shared<ui::HostingView>(ui::Lazy([] { return ui::Text("second says"); }));
    auto holder = std::make_shared<ui::NativeView>();
    holder->addSubview(first);
    holder->addSubview(second);
    second->setHidden(true);
    window->setContentView(holder);
    FrontClient client;
    open(client);
    ASSERT_NE(client.received()[0].find("first says"), std::string::npos);
    const std::size_t before = client.received().size();

    said.set("first says more");
    first->setHidden(true);
    second->setHidden(false);
    ASSERT_TRUE(sawMessage(client, "second says"));
    // The patches alone: the front's other opening messages (its windows, its limits) may still be
    // on their way when the page has arrived.
    std::vector<std::string> after;
    const std::vector<std::string> received = client.received();
    for (std::size_t i = before; i < received.size(); ++i)
        if (received[i].starts_with("{\"t\":\"patch\"")) after.push_back(received[i]);
    ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
    EXPECT_EQ(after[0].find("first says more"), std::string::npos) << after[0];
    EXPECT_NE(after[0].find("[\"u\",2]"), std::string::npos) << after[0];
}

// Keys the page sends for a text view the window no longer shows (a click took its page away and
// another text view took the keyboard before the page heard of it) go to the text view that has
// the keyboard, never to the one hidden.
TEST_F(WebFrontTest, KeysForATextViewNoLongerShownGoToTheOneThatHasTheKeyboard) {
    FrontClient client;
    open(client);
    auto* shown = dynamic_cast<ui::EditableTextView*>(scroller->documentView().get());
    ASSERT_NE(shown, nullptr);
    editor->setHidden(true);
    ASSERT_TRUE(window->makeFirstResponder(shown));
    for (const auto& [name, k] : std::vector<std::pair<std::string, std::string>>{{"a", "a"}, {"ü", "Ü"}, {"b", "b"}})
        client.send("{\"t\":\"key\",\"s\":5,\"key\":\"" + name + "\",\"k\":\"" + k +
                    "\",\"code\":\"\",\"shift\":false,\"ctrl\":false,\"alt\":false,\"meta\":false}");
    ASSERT_TRUE(eventually(loop, [&] { return shown->string() == "aÜb"; })) << shown->string();
    EXPECT_EQ(editor->string(), "");
    EXPECT_EQ(window->firstResponder(), shown);
}

// Forty keys typed at once into a text view, an input method's letters among them, while a reply
// streams and each key changes the views around the text view (as a composer's draft does): the
// host takes them in order as they come, not one a turn behind the page's changes.
TEST_F(WebFrontTest, KeysTypedInARowAreTakenAsTheyComeWhileThePageKeepsChanging) {
    FrontClient client;
    open(client);
    auto stream = std::make_shared<Stream>();
    std::vector<int> turnsAtKeys;
    ui::KeyMonitorToken token = ui::addLocalKeyDownMonitor([&](const ui::KeyEvent& event) -> std::optional<ui::KeyEvent> {
        turnsAtKeys.push_back(stream->turns);
        model->inner.set("inner " + std::to_string(turnsAtKeys.size()));
        return event;
    });
    client.send("{\"t\":\"focus\",\"s\":5}");
    std::string typed;
    for (int i = 0; i < 40; ++i) {
        if (i % 5 == 4) {
            client.send("{\"t\":\"compose\",\"s\":5,\"v\":\"é\",\"end\":true}");
            typed += "é";
            continue;
        }
        const std::string letter(1, static_cast<char>('a' + i % 26));
        client.send("{\"t\":\"key\",\"s\":5,\"key\":\"" + letter + "\",\"k\":\"" + letter +
                    "\",\"code\":\"\",\"shift\":false,\"ctrl\":false,\"alt\":false,\"meta\":false}");
        typed += letter;
    }
    streamEachTurn(loop, model, stream);
    const bool arrived = eventually(loop, [&] { return editor->string() == typed; });
    stream->on = false;
    ui::removeKeyMonitor(token);
    ASSERT_TRUE(arrived) << editor->string();
    ASSERT_EQ(turnsAtKeys.size(), 32u);
    // A turn of the stream between two keys is one the second waited through (or came late in).
    EXPECT_LT(turnsAtKeys.back() - turnsAtKeys.front(), 16) << "turns from the first key to the last";
}

// A page reloaded right after the person typed: the keys and the field's text it sent before it went
// reach the views, though the host had yet to take them when the page went.
TEST_F(WebFrontTest, WhatAPageSentBeforeItWentIsTakenAllTheSame) {
    auto client = std::make_unique<FrontClient>();
    open(*client);
    const std::string field = hex(ui::Rendered(content).find(ui::byKind(ui::NodeKind::textField)).identity());
    // The focus may move the keyboard, so the key after it waits a turn, and the text behind it.
    client->send("{\"t\":\"focus\",\"s\":5}");
    client->send("{\"t\":\"key\",\"s\":5,\"key\":\"q\",\"k\":\"q\",\"code\":\"\",\"shift\":false,\"ctrl\":false,\"alt\":false,\"meta\":false}");
    client->send("{\"t\":\"text\",\"s\":1,\"e\":\"" + field + "\",\"v\":\"Ada\",\"n\":1}");
    client.reset();
    ASSERT_TRUE(eventually(loop, [&] { return editor->string() == "q" && model->name.peek() == "Ada"; }))
        << editor->string() << " / " << model->name.peek();
}

TEST_F(WebFrontTest, TapsTypingKeysAndDropsReachTheViews) {
    FrontClient client;
    open(client);
    client.send("{\"t\":\"tap\",\"s\":1,\"e\":\"" + hex(identityOf("Add")) + "\"}");
    ASSERT_TRUE(eventually(loop, [&] { return model->count.peek() == 1; }));
    client.send("{\"t\":\"text\",\"s\":1,\"e\":\"" + hex(ui::Rendered(content).find(ui::byKind(ui::NodeKind::textField)).identity()) +
                "\",\"v\":\"Ada 😀\"}");
    ASSERT_TRUE(eventually(loop, [&] { return model->name.peek() == "Ada 😀"; }));
    client.send("{\"t\":\"key\",\"key\":\"k\",\"ctrl\":true,\"shift\":false,\"alt\":false,\"meta\":false}");
    ASSERT_TRUE(eventually(loop, [&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<std::string>{"cmd+k"});

    // Files: their bytes under their plain name, and a copy written to a folder of their own,
    // readable by this user only.
    client.send("{\"t\":\"drop\",\"s\":1,\"e\":\"" + hex(identityOf("Drop here")) + "\",\"files\":[\"../../notes.txt\"]}");
    client.sendBinary({'h', 'e', 'l', 'l', 'o'});
    ASSERT_TRUE(eventually(loop, [&] { return !model->dropped.empty(); }));
    const std::string line = model->dropped.front();
    ASSERT_TRUE(line.starts_with("public.file-url file://")) << line;
    const std::filesystem::path file = URL(line.substr(16)).filePath();
    EXPECT_EQ(file.filename(), "notes.txt");
    EXPECT_EQ(file.parent_path().parent_path(), temporary.path() / "dropped");
    EXPECT_EQ(base::readTextFile(file), "hello");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(model->dropped, (std::vector<std::string>{line, "vexo.dropped-file.contents hello",
                                                        "vexo.dropped-file.name notes.txt"}));
}

// The page keeps its own text in a field over drawings made before the host took its typing: the
// host says which text it took after everything drawn before it, and a whole drawing names it too.
TEST_F(WebFrontTest, WordThatTypingIsTakenComesAfterWhatWasDrawnBeforeIt) {
    FrontClient client;
    open(client);
    const std::string field = hex(ui::Rendered(content).find(ui::byKind(ui::NodeKind::textField)).identity());
    model->count.set(7);
    client.send("{\"t\":\"text\",\"s\":1,\"e\":\"" + field + "\",\"v\":\"Ada\",\"n\":4}");
    ASSERT_TRUE(sawMessage(client, "{\"t\":\"typed\",\"n\":4}"));
    ASSERT_TRUE(sawMessage(client, "value=\\\"Ada\\\""));
    std::vector<std::string> received = client.received();
    auto at = [&received](const std::string& part) {
        return std::find_if(received.begin(), received.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; }) -
               received.begin();
    };
    // What was drawn before the text came, and what the field drew as it took it, go out before word
    // that it is taken: no drawing after the word shows the field's older text.
    const auto typed = at("{\"t\":\"typed\",\"n\":4}");
    EXPECT_LT(at("Count 7"), typed);
    for (auto later = received.begin() + typed; later != received.end(); ++later)
        EXPECT_EQ(later->find("value=\\\"\\\""), std::string::npos) << *later;

    client.send("{\"t\":\"resync\"}");
    ASSERT_TRUE(sawMessage(client, "{\"t\":\"page\",\"title\":\"Test <window>\",\"n\":4,"));
}

// Characters typed before the page has put its keyboard into the field the host focused (a click
// that made the field is still being drawn) go into that field; each numbered key is answered
// after what it drew. Without a focused field, or with Control, nothing is typed.
TEST_F(WebFrontTest, CharactersTypedBeforeThePageFocusedTheFieldGoIntoTheOneTheHostFocused) {
    FrontClient client;
    open(client);
    auto key = [&](const std::string& character, int n, bool control = false) {
        client.send("{\"t\":\"key\",\"s\":1,\"key\":\"" + character + "\",\"k\":\"" + character + "\",\"shift\":false,\"ctrl\":" +
                    (control ? "true" : "false") + ",\"alt\":false,\"meta\":false,\"n\":" + std::to_string(n) + "}");
        return sawMessage(client, "{\"t\":\"keyed\",\"n\":" + std::to_string(n) + "}");
    };
    ASSERT_TRUE(key("x", 1));
    EXPECT_EQ(model->name.peek(), "") << "no field has the focus";

    ASSERT_TRUE(content->focus(ui::Rendered(content).find(ui::byKind(ui::NodeKind::textField)).identity()));
    ASSERT_TRUE(key("A", 2));
    ASSERT_TRUE(key("d", 3));
    ASSERT_TRUE(key("j", 4, true));
    EXPECT_EQ(model->name.peek(), "Ad");
    std::vector<std::string> received = client.received();
    auto at = [&received](const std::string& part) {
        return std::find_if(received.begin(), received.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; }) -
               received.begin();
    };
    EXPECT_LT(at("value=\\\"Ad\\\""), at("{\"t\":\"keyed\",\"n\":3}"));
    EXPECT_EQ(droppedLines(), 0u);
}

// A file over the largest message the server takes would end the connection: the page learns the
// limit, keeps such a file back and names it, and the person is told.
TEST_F(WebFrontTest, AFileTooLargeToSendIsKeptBackAndThePersonIsTold) {
    ui::Dialogs::shared().withdrawAllForTesting();
    FrontClient client;
    open(client);
    ASSERT_TRUE(sawMessage(client, "{\"t\":\"limits\",\"file\":67108864}"));
    client.send("{\"t\":\"drop\",\"s\":1,\"e\":\"" + hex(identityOf("Drop here")) + "\",\"files\":[],\"refused\":[\"disk.iso\"]}");
    ASSERT_TRUE(eventually(loop, [&] { return ui::Dialogs::shared().front().has_value(); }));
    const ui::Alert told = std::get<ui::Alert>(ui::Dialogs::shared().front()->request);
    EXPECT_EQ(told.message, "Couldn't take disk.iso");
    EXPECT_EQ(told.informative, "A file over 64 MiB can't be dropped or pasted here.");
    EXPECT_TRUE(model->dropped.empty());
    EXPECT_NE(std::ranges::find(logged, "front.drop.refused: disk.iso: over 64 MiB"), logged.end());
    ui::Dialogs::shared().withdrawAllForTesting();
}

TEST_F(WebFrontTest, CopiesOfDropsUntouchedForAWeekGoWhenTheFrontStarts) {
    const std::filesystem::path drops = temporary.path() / "earlier";
    std::filesystem::create_directories(drops / "old");
    std::filesystem::create_directories(drops / "recent");
    base::writeFileAtomically(drops / "old" / "notes.txt", std::string_view("x"));
    base::writeFileAtomically(drops / "recent" / "notes.txt", std::string_view("x"));
    const auto now = std::chrono::system_clock::now();
    ASSERT_TRUE(vexo::testing::setModified(drops / "old", now - std::chrono::hours(24 * 8)));
    ASSERT_TRUE(vexo::testing::setModified(drops / "recent", now - std::chrono::hours(24 * 6)));
    WebFront::Services services;
    services.dropFolder = drops;
    std::shared_ptr<WebFront> other = WebFront::make(loop, std::move(services), {});
    EXPECT_FALSE(std::filesystem::exists(drops / "old"));
    EXPECT_TRUE(std::filesystem::exists(drops / "recent" / "notes.txt"));
    other->stop();
}

TEST_F(WebFrontTest, APopoverClosedByThePageWritesItsFlag) {
    FrontClient client;
    open(client);
    model->listed.set(true);
    ASSERT_TRUE(sawMessage(client, "In the popover"));
    client.send("{\"t\":\"dismiss\",\"s\":1,\"e\":\"" + hex(identityOf("In the popover")) + "\"}");
    ASSERT_TRUE(eventually(loop, [&] { return !model->listed.peek(); }));
    // An element the page does not show is dropped with a line.
    client.send("{\"t\":\"dismiss\",\"s\":1,\"e\":\"00000000000000ff\"}");
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() == 1; }));
}

TEST_F(WebFrontTest, KeyMonitorsSeeKeysFirstWithTheirWindowAndModifiers) {
    FrontClient client;
    open(client);
    std::vector<ui::KeyEvent> seen;
    ui::KeyMonitorToken token = ui::addLocalKeyDownMonitor([&seen](const ui::KeyEvent& event) -> std::optional<ui::KeyEvent> {
        seen.push_back(event);
        if (event.charactersIgnoringModifiers == "j") return std::nullopt;
        return event;
    });
    client.send("{\"t\":\"key\",\"key\":\"j\",\"ctrl\":false,\"shift\":false,\"alt\":false,\"meta\":false}");
    client.send("{\"t\":\"key\",\"key\":\"k\",\"ctrl\":true,\"shift\":false,\"alt\":false,\"meta\":false}");
    const bool arrived = eventually(loop, [&] { return !commands.empty(); });
    ui::removeKeyMonitor(token);
    ASSERT_TRUE(arrived);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].keyCode, 38);
    EXPECT_TRUE(seen[0].window.lock());
    EXPECT_EQ(seen[1].modifiers(), ui::EventModifiers::control);
    EXPECT_EQ(seen[1].modifierFlags, ui::ModifierFlag::control);
    EXPECT_EQ(commands, std::vector<std::string>{"cmd+k"});  // "j" was consumed before any command saw it
}

TEST_F(WebFrontTest, ATerminalsScreensGoOutAsTheyChangeAndWhatIsTypedOnItReachesIt) {
    std::vector<std::string> typed;
    terminal->setInputHandler([&typed](const std::string& text) { typed.push_back(text); });
    FrontClient client;
    open(client);
    TerminalScreen screen;
    screen.rows = 1;
    screen.cols = 20;
    screen.lines = {{{.text = "$ echo <b>"}, {.text = "red", .foreground = "#ff0000"}}};
    screen.cursorCol = 13;
    terminal->setScreen(screen);
    ASSERT_TRUE(sawMessage(client, "$ echo &lt;b&gt;"));
    const std::string patch = client.received().back();
    EXPECT_TRUE(patch.starts_with("{\"t\":\"patch\",\"ops\":[[\"s\",3,")) << patch;
    EXPECT_NE(patch.find("color:#ff0000;"), std::string::npos);
    EXPECT_NE(patch.find("vx-cursor\\\" style=\\\"--row:0;--col:13\\\""), std::string::npos) << patch;

    std::vector<std::pair<int, int>> sizes;
    terminal->setResizeHandler([&sizes](int rows, int cols) { sizes.emplace_back(rows, cols); });
    client.send("{\"t\":\"input\",\"s\":3,\"v\":\"ls \\u00e9\\r\"}");
    ASSERT_TRUE(eventually(loop, [&] { return !typed.empty(); }));
    EXPECT_EQ(typed, std::vector<std::string>{"ls \u00e9\r"});
    EXPECT_EQ(window->firstResponder(), terminal.get());  // typing on it gave it the focus

    // Input goes to terminals only.
    client.send("{\"t\":\"input\",\"s\":1,\"v\":\"x\"}");
    client.send("{\"t\":\"input\",\"s\":3}");
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() >= 2; }));
    EXPECT_EQ(typed.size(), 1u);

    // The size in cells the page shows it at reaches the terminal; sizes no screen has, or for
    // views that are no terminal, are dropped.
    client.send("{\"t\":\"cells\",\"s\":3,\"rows\":24,\"cols\":80}");
    ASSERT_TRUE(eventually(loop, [&] { return !sizes.empty(); }));
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{24, 80}}));
    for (const char* bad : {"{\"t\":\"cells\",\"s\":3,\"rows\":0,\"cols\":80}", "{\"t\":\"cells\",\"s\":3,\"rows\":1e300,\"cols\":80}",
                            "{\"t\":\"cells\",\"s\":1,\"rows\":24,\"cols\":80}"})
        client.send(bad);
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() >= 5; }));
    EXPECT_EQ(sizes.size(), 1u);
}

TEST_F(WebFrontTest, AMirrorsFramesGoOutAsBinaryMessagesAndItTakesTheSizeItIsShownAt) {
    FrontClient client;
    open(client);
    EXPECT_NE(client.received()[0].find("vx-stream"), std::string::npos);
    // A window's pixels (blue, green, red, unused), one flat colour.
    auto picture = std::make_shared<windows::CapturedFrame>();
    picture->width = 64;
    picture->height = 48;
    for (int i = 0; i < 64 * 48; ++i) picture->bgra.insert(picture->bgra.end(), {30, 140, 220, 0});
    mirror->setPicture(picture);
    ASSERT_TRUE(eventually(loop, [&] { return !client.frames().empty(); }));
    const std::string frame = client.frames().back();
    // Surface 4, JPEG, 64 by 48; then the JPEG file, far smaller than the pixels, red first when read back.
    EXPECT_EQ(frame.substr(0, 16), std::string("\x04\0\0\0\x01\0\0\0\x40\0\0\0\x30\0\0\0", 16));
    EXPECT_LT(frame.size(), 16 + picture->bgra.size() / 4);
    std::optional<images::Bitmap> shown = images::decode(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()) + 16, frame.size() - 16));
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 64);
    EXPECT_NEAR(shown->rgba[0], 220, 12);
    EXPECT_NEAR(shown->rgba[1], 140, 12);
    EXPECT_NEAR(shown->rgba[2], 30, 12);

    client.send("{\"t\":\"size\",\"s\":4,\"w\":640,\"h\":480}");
    ASSERT_TRUE(eventually(loop, [&] { return mirror->frame().size == (ui::Size{640, 480}); }));
    client.send("{\"t\":\"size\",\"s\":4,\"w\":1e9,\"h\":480}");         // no such screen
    client.send("{\"t\":\"pointer\",\"s\":1,\"kind\":\"down\"}");           // no stream
    client.send("{\"t\":\"pointer\",\"s\":4,\"kind\":\"fling\"}");          // no such pointer event
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() >= 2; }));
    EXPECT_EQ(mirror->frame().size, (ui::Size{640, 480}));
}

TEST_F(WebFrontTest, TheFirstResponderTakesThePagesFocusAndKeysAndAClipFollowsThePagesScrolling) {
    FrontClient client;
    open(client);
    // A stream made the first responder is drawn focused, and drawn again when it stops being it.
    const std::string focused = "[\"s\",4,\"<div class=\\\"vx-stream\\\" tabindex=\\\"0\\\" data-focus=\\\"\\\">";
    const std::string unfocused = "[\"s\",4,\"<div class=\\\"vx-stream\\\" tabindex=\\\"0\\\"><canvas";
    ASSERT_TRUE(window->makeFirstResponder(mirror.get()));
    ASSERT_TRUE(sawMessage(client, focused));
    ASSERT_TRUE(window->makeFirstResponder(keys.get()));
    ASSERT_TRUE(sawMessage(client, unfocused));

    // A native first responder hears the keys pressed outside any field.
    client.send("{\"t\":\"key\",\"key\":\"right\",\"k\":\"ArrowRight\",\"code\":\"ArrowRight\"}");
    client.send("{\"t\":\"key\",\"key\":\"left\",\"k\":\"ArrowLeft\",\"code\":\"ArrowLeft\"}");
    ASSERT_TRUE(eventually(loop, [&] { return keys->codes.size() == 2; }));
    EXPECT_EQ(keys->codes, (std::vector<std::uint16_t>{ui::KeyCode::rightArrow, ui::KeyCode::leftArrow}));

    // The clip is drawn where the host has it, follows the page's scrolling without being drawn
    // again, and is drawn again when the host scrolls it.
    const auto& clip = scroller->contentView();
    const std::string page = client.received()[0];
    ASSERT_NE(page.find("vx-views vx-clip\\\" data-scroll-x=\\\"0\\\" data-scroll-y=\\\"0\\\""), std::string::npos);
    const std::size_t at = page.rfind("data-s=\\\"", page.find("vx-clip"));
    const std::string surface = page.substr(at + 9, page.find('\\', at + 9) - at - 9);
    int moves = 0;
    clip->postsBoundsChangedNotifications = true;
    auto off = clip->onBoundsChange([&] { ++moves; });
    const std::size_t before = client.received().size();
    client.send("{\"t\":\"clip\",\"s\":" + surface + ",\"x\":0,\"y\":240}");
    ASSERT_TRUE(eventually(loop, [&] { return clip->boundsOrigin() == (ui::Point{0, 240}); }));
    EXPECT_EQ(moves, 1);
    clip->scroll({0, 80});
    ASSERT_TRUE(sawMessage(client, "data-scroll-y=\\\"80\\\""));
    EXPECT_GT(client.received().size(), before);
    client.send("{\"t\":\"clip\",\"s\":1,\"x\":0,\"y\":9}");  // no clip
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() >= 1; }));
    EXPECT_EQ(clip->boundsOrigin(), (ui::Point{0, 80}));
    off();
}

TEST_F(WebFrontTest, AViewThatTakesThePointerHearsItAndItsDragsAndTransformsArePatchedSmall) {
    rt::Observable<double> zoom{1};
    std::vector<std::string> drags;
    auto surface = std::make_shared<PointerSurface>(ui::Lazy([&zoom, &drags] {
        auto note = [&drags](const char* what) {
            return [&drags, what](const ui::DragValue& value) {
                drags.push_back(std::string(what) + " " + std::to_string(static_cast<int>(value.location.x)) +
                                (ui::contains(value.modifiers, ui::EventModifiers::shift) ? " shift" : ""));
            };
        };
        return ui::ZStack(ui::ZStackOptions{.alignment = ui::Alignment::topLeading()},
                          std::vector<ui::View>{ui::Rectangle()
                                                    .fill(ui::Color::rgb(1, 1, 1))
                                                    .gesture({.minimumDistance = 3, .coordinateSpace = "canvas",
                                                              .onChanged = note("band"), .onEnded = note("end")})
                                                    .id("background"),
                                                ui::Transformed({.scale = zoom.get(), .offset = {40, 30}}, {ui::Text("card")})})
            .coordinateSpace("canvas");
    }));
    window->setContentView(surface);
    FrontClient client;
    open(client);
    EXPECT_NE(client.received()[0].find("data-s=\\\"1\\\" data-pointer"), std::string::npos) << client.received()[0];

    for (const char* message :
         {"{\"t\":\"size\",\"s\":1,\"w\":800,\"h\":600}", "{\"t\":\"down\",\"s\":1,\"x\":5,\"y\":6}",
          "{\"t\":\"move\",\"s\":1,\"x\":10,\"y\":20}",
          "{\"t\":\"wheel\",\"s\":1,\"x\":10,\"y\":20,\"dx\":-3,\"dy\":12,\"precise\":true,\"m\":1}",
          "{\"t\":\"magnify\",\"s\":1,\"x\":10,\"y\":20,\"v\":0.25}", "{\"t\":\"exit\",\"s\":1}"})
        client.send(message);
    ASSERT_TRUE(eventually(loop, [&] { return surface->heard.size() == 5; }));
    EXPECT_EQ(surface->heard,
              (std::vector<std::string>{"down 5,6", "move 10,20", "wheel -3,12 precise command", "magnify 25", "exit"}));
    EXPECT_EQ(surface->frame().size, (ui::Size{800, 600}));

    const std::string background = hex(ui::Rendered(surface).find(ui::byID("background")).identity());
    client.send("{\"t\":\"drag\",\"phase\":\"begin\",\"s\":1,\"e\":\"" + background + "\",\"x\":100,\"y\":100}");
    client.send("{\"t\":\"drag\",\"phase\":\"move\",\"s\":1,\"x\":101,\"y\":100}");
    client.send("{\"t\":\"drag\",\"phase\":\"move\",\"s\":1,\"x\":150,\"y\":100,\"m\":2}");
    client.send("{\"t\":\"drag\",\"phase\":\"end\",\"s\":1,\"x\":160,\"y\":100,\"m\":2}");
    ASSERT_TRUE(eventually(loop, [&] { return drags.size() == 2; }));
    EXPECT_EQ(drags, (std::vector<std::string>{"band 150 shift", "end 160 shift"}));

    // Zooming the layer patches its style alone.
    zoom.set(0.5);
    ASSERT_TRUE(sawMessage(client, "scale(0.5)"));
    const std::string patch = client.received().back();
    EXPECT_TRUE(patch.starts_with("{\"t\":\"patch\",\"ops\":[[\"y\",\"1-")) << patch;
    EXPECT_LT(patch.size(), 200u);
    window->setContentView(content);
}

TEST_F(WebFrontTest, AViewLaidOverTheWindowsContentIsDrawnOverItUntilItIsTakenAway) {
    // The content view holds the window's own view and what is laid over it, as the main window's does.
    auto plain = std::make_shared<ui::NativeView>();
    plain->setFrame({{0, 0}, {800, 600}});
    content->setFrame(plain->frame());
    plain->addSubview(content);
    window->setContentView(plain);
    FrontClient client;
    open(client);
    auto cover = std::make_shared<ui::HostingView>(ui::Text("Covering page"));
    cover->setFrame({{0, 0}, plain->frame().size});
    cover->autoresizingMask = ui::AutoresizingMask::widthSizable | ui::AutoresizingMask::heightSizable;
    plain->addSubview(cover);
    ASSERT_TRUE(sawMessage(client, "Covering page"));
    const std::string drawn = client.received().back();
    // Drawn after the content (surface 2, kept as it was) in the place they share, so on top of it.
    EXPECT_NE(drawn.find("vx-views"), std::string::npos);
    EXPECT_LT(drawn.find("data-s=\\\"2\\\""), drawn.find("Covering page")) << drawn;
    model->count.set(1);
    ASSERT_TRUE(sawMessage(client, "Count 1"));
    // The window grows, and the cover with it.
    window->setFrame({{0, 0}, {1000, 700}});
    plain->setFrame({{0, 0}, {1000, 700}});
    EXPECT_EQ(cover->frame().size, (ui::Size{1000, 700}));

    cover->removeFromSuperview();
    ASSERT_TRUE(eventually(loop, [&] {
        const std::string last = client.received().back();
        return last.find("vx-views") != std::string::npos && last.find("Covering page") == std::string::npos;
    }));
    window->setContentView(content);
}

TEST_F(WebFrontTest, AMagnifyingScrollViewZoomsAboutThePointerAndIsDrawnAtItsScale) {
    auto zoomed = std::make_shared<ui::NativeScrollView>();
    zoomed->allowsMagnification = true;
    zoomed->minMagnification = 0.05;
    zoomed->maxMagnification = 16;
    auto document = std::make_shared<ui::HostingView>(ui::Text("Picture"));
    document->setFrame({{0, 0}, {2000, 1000}});
    zoomed->setDocumentView(document);
    window->setContentView(zoomed);
    FrontClient client;
    open(client);
    const std::string page = client.received()[0];
    ASSERT_NE(page.find("data-s=\\\"1\\\" data-pointer"), std::string::npos) << page;
    EXPECT_NE(page.find("vx-zoomed\\\" data-zoom=\\\"1\\\" style=\\\"width:2000px;height:1000px;transform:translate(0px,0px) scale(1)"),
              std::string::npos)
        << page;

    // The page gives it its size; Control with the wheel (a pinch) doubles it about the pointer,
    // which keeps the document point under it (100,50) in place; the wheel then scrolls it.
    client.send("{\"t\":\"size\",\"s\":1,\"w\":800,\"h\":600}");
    client.send("{\"t\":\"magnify\",\"s\":1,\"x\":100,\"y\":50,\"v\":1}");
    ASSERT_TRUE(sawMessage(client, "translate(-100px,-50px) scale(2)"));
    EXPECT_EQ(zoomed->magnification(), 2);
    EXPECT_EQ(zoomed->contentView()->boundsOrigin(), (ui::Point{50, 25}));
    client.send("{\"t\":\"wheel\",\"s\":1,\"x\":100,\"y\":50,\"dx\":0,\"dy\":-40,\"precise\":true}");
    ASSERT_TRUE(sawMessage(client, "translate(-100px,-90px) scale(2)"));
    // No further than its least magnification.
    client.send("{\"t\":\"magnify\",\"s\":1,\"x\":0,\"y\":0,\"v\":-0.99}");
    ASSERT_TRUE(eventually(loop, [&] { return zoomed->magnification() == 0.05; }));
    window->setContentView(content);
}

TEST_F(WebFrontTest, ThePasteboardAndThePagesClipboardAgree) {
    FrontClient client;
    open(client);
    ui::Pasteboard::general().setString("from the host");
    ASSERT_TRUE(sawMessage(client, "{\"t\":\"clipboard\",\"text\":\"from the host\"}"));

    client.send("{\"t\":\"copy\",\"text\":\"from the page\"}");
    ASSERT_TRUE(eventually(loop, [&] { return ui::Pasteboard::general().string() == "from the page"; }));
    client.send("{\"t\":\"paste\",\"text\":\"pasted\"}");
    ASSERT_TRUE(eventually(loop, [&] { return !commands.empty(); }));
    EXPECT_EQ(ui::Pasteboard::general().string(), "pasted");
    EXPECT_EQ(commands.front(), "cmd+v");  // the paste key, after the clipboard came over
    for (const std::string& message : client.received())
        EXPECT_EQ(message.find("from the page"), std::string::npos) << "the page's own copy came back";
}

// Each page tells the scheme its browser prefers and the window draws in it; once a page goes, the
// window draws in the scheme of a page still showing it.
TEST_F(WebFrontTest, AWindowDrawsInTheSchemeOfAPageStillShowingIt) {
    using Name = ui::NativeAppearance::Name;
    FrontClient dark;
    open(dark);
    dark.send("{\"t\":\"scheme\",\"dark\":true}");
    ASSERT_TRUE(eventually(loop, [&] { return window->appearance().name() == Name::darkAqua; }));
    {
        FrontClient light;
        open(light);
        light.send("{\"t\":\"scheme\",\"dark\":false}");
        ASSERT_TRUE(eventually(loop, [&] { return window->appearance().name() == Name::aqua; }));
    }
    EXPECT_TRUE(eventually(loop, [&] { return window->appearance().name() == Name::darkAqua; }));
}

// The person's motion and contrast preferences, as the browser knows them, reach the views.
TEST_F(WebFrontTest, ThePagesDisplayPreferencesReachTheViews) {
    ui::AccessibilityDisplay& display = ui::AccessibilityDisplay::shared();
    FrontClient client;
    open(client);
    for (const auto& [reduceMotion, increaseContrast] : {std::pair{true, false}, {false, true}, {false, false}}) {
        client.send(std::string("{\"t\":\"display\",\"reduceMotion\":") + (reduceMotion ? "true" : "false") +
                    ",\"increaseContrast\":" + (increaseContrast ? "true" : "false") + "}");
        EXPECT_TRUE(eventually(loop, [&] {
            return display.reduceMotion() == reduceMotion && display.increaseContrast() == increaseContrast;
        })) << reduceMotion << increaseContrast;
    }
}

TEST_F(WebFrontTest, WhatNamesNothingShownOrCannotBeReadIsDroppedAndTheHostGoesOn) {
    FrontClient client;
    open(client);
    for (const char* message : {"not JSON", "[1,2]", "{\"t\":\"tap\",\"s\":99,\"e\":\"00\"}",
                                "{\"t\":\"tap\",\"s\":1,\"e\":\"00000000000000ff\"}", "{\"t\":\"tap\",\"s\":1,\"e\":\"zz\"}",
                                "{\"t\":\"text\",\"s\":1,\"e\":\"00\"}", "{\"t\":\"launch\"}",
                                "{\"t\":\"size\",\"s\":99,\"w\":10,\"h\":10}"})
        client.send(message);
    client.sendBinary({1, 2, 3});
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() >= 9; }));
    EXPECT_EQ(droppedLines(), 9u);
    client.send("{\"t\":\"tap\",\"s\":1,\"e\":\"" + hex(identityOf("Add")) + "\"}");
    ASSERT_TRUE(eventually(loop, [&] { return model->count.peek() == 1; }));
    ASSERT_TRUE(sawMessage(client, "{\"t\":\"patch\","));

    // What the page sent before it took in the newest drawing may name what that drawing took away:
    // nothing is done and nothing logged. The same about the newest drawing is dropped.
    for (const char* message : {"{\"t\":\"tap\",\"s\":99,\"e\":\"00\",\"d\":0}", "{\"t\":\"size\",\"s\":99,\"w\":10,\"h\":10,\"d\":0}",
                                "{\"t\":\"select\",\"s\":98,\"start\":0,\"end\":0,\"d\":0}",
                                "{\"t\":\"tap\",\"s\":99,\"e\":\"00\",\"d\":1000000}"})
        client.send(message);
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() >= 10; }));
    EXPECT_EQ(droppedLines(), 10u);

    // A window that closes takes its pages with it.
    ui::WindowList::shared().remove(*window);
    ASSERT_TRUE(sawMessage(client, "{\"t\":\"gone\"}"));
    ASSERT_TRUE(eventually(loop, [&] { return client.closed(); }));
}

TEST_F(WebFrontTest, ATextViewIsTypedIntoWithKeysCompositionsSelectionsPastesAndDrops) {
    FrontClient client;
    open(client);
    const std::string s = "\"s\":5";
    ASSERT_NE(client.received()[0].find("<textarea class=\\\"vx-native vx-textview vx-editable\\\""), std::string::npos);
    // Keys as the browser names them: typed, broken lines, the caret moved, deleted; the
    // window's monitors see them first as key events.
    std::vector<std::uint16_t> seen;
    ui::KeyMonitorToken token = ui::addLocalKeyDownMonitor([&seen](const ui::KeyEvent& event) -> std::optional<ui::KeyEvent> {
        seen.push_back(event.keyCode);
        return event;
    });
    auto key = [&](const std::string& name, const std::string& k, const std::string& code, bool shift = false, bool ctrl = false) {
        client.send("{\"t\":\"key\"," + s + ",\"key\":\"" + name + "\",\"k\":\"" + k + "\",\"code\":\"" + code + "\",\"shift\":" +
                    (shift ? "true" : "false") + ",\"ctrl\":" + (ctrl ? "true" : "false") + ",\"alt\":false,\"meta\":false}");
    };
    key("h", "h", "KeyH");
    key("i", "i", "KeyI");
    key("return", "Enter", "Enter", true);
    key("1", "!", "Digit1", true);
    key("left", "ArrowLeft", "ArrowLeft");
    key("delete", "Backspace", "Backspace");
    ASSERT_TRUE(eventually(loop, [&] { return editor->string() == "hi!"; })) << editor->string();
    ui::removeKeyMonitor(token);
    EXPECT_EQ(window->firstResponder(), editor.get());
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{4, 34, ui::KeyCode::returnKey, 18, ui::KeyCode::leftArrow,
                                                ui::KeyCode::deleteBackward}));
    EXPECT_EQ(editor->selectedRange(), (ui::TextRange{2, 0}));
    // Control stands for Command: Control-A selects everything; the page hears the selection.
    key("a", "a", "KeyA", false, true);
    ASSERT_TRUE(eventually(loop, [&] { return editor->selectedRange() == ui::TextRange{0, 3}; }));
    ASSERT_TRUE(sawMessage(client, "data-start=\\\"0\\\" data-end=\\\"3\\\" data-focus"));

    // A selection made on the page, then an input method's composition replacing it.
    client.send("{\"t\":\"select\"," + s + ",\"start\":1,\"end\":3}");
    ASSERT_TRUE(eventually(loop, [&] { return editor->selectedRange() == ui::TextRange{1, 2}; }));
    client.send("{\"t\":\"compose\"," + s + ",\"v\":\"かん\"}");
    ASSERT_TRUE(eventually(loop, [&] { return editor->hasMarkedText(); }));
    EXPECT_EQ(editor->string(), "hかん");
    client.send("{\"t\":\"compose\"," + s + ",\"v\":\"漢\",\"end\":true}");
    ASSERT_TRUE(eventually(loop, [&] { return !editor->hasMarkedText(); }));
    EXPECT_EQ(editor->string(), "h漢");
    client.send("{\"t\":\"compose\"," + s + ",\"v\":\"x\"}");
    client.send("{\"t\":\"compose\"," + s + ",\"v\":\"\",\"end\":true}");
    ASSERT_TRUE(eventually(loop, [&] { return !editor->hasMarkedText() && editor->string() == "h漢"; })) << "given up";

    // A paste goes through the pasteboard to the text view's paste.
    client.send("{\"t\":\"paste\"," + s + ",\"text\":\" pasted\"}");
    ASSERT_TRUE(eventually(loop, [&] { return editor->string() == "h漢 pasted"; })) << editor->string();

    // Dropped files are written to a private folder of their own and the view reads their URLs.
    client.send("{\"t\":\"drop\"," + s + ",\"files\":[\"shot.png\"]}");
    client.sendBinary({'p', 'n', 'g'});
    ASSERT_TRUE(eventually(loop, [&] { return editor->string().find("shot.png") != std::string::npos; }));
    const std::filesystem::path file = editor->string().substr(std::string("h漢 pasted").size());
    EXPECT_EQ(file.filename(), "shot.png");
    EXPECT_EQ(base::readTextFile(file), "png");
    struct stat info {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((temporary.path() / "dropped").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A view that is no text view takes none of this.
    client.send("{\"t\":\"compose\",\"s\":1,\"v\":\"x\"}");
    ASSERT_TRUE(eventually(loop, [&] { return droppedLines() == 1; }));
}

}  // namespace
}  // namespace vexo::host
