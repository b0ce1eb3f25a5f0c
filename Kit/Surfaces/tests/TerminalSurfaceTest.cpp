// Terminal surfaces: the JSON form of what a terminal runs, the fan-out of events to observers of
// several scopes, and closing with the scope.

#include "Kit/PluginScope.h"
#include "Kit/TerminalSurface.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The TerminalSource tests turn values into JSON and back, comparing the text, the value or the
// kind of decoding error. The surface tests use a fake host that lists its terminals in the order
// they were made: raise plays an event from the backend, and the recorded flags and counts show
// what reached it. Scopes tie both halves of a surface's life together, since disposing an
// observer's scope ends its calls and disposing the making scope closes the terminal. A failed
// write gives empty text here, which matches none of the expected strings.
std::string jsonText(const TerminalSource& source) { return base::writeJson(toJSON(source)).value_or(""); }

TEST(TerminalSource, WritesEachCaseUnderItsNameAndUnderscoreZero) {
    // Unset optionals are left out, but the environment is written even when empty, because
    // reading fails without that key.
    EXPECT_EQ(jsonText(ShellLaunch{}), R"({"shell":{"_0":{"environment":{}}}})");
    ShellLaunch full{"make test", "/src", {{"A", "1"}}};
    // The writer escapes slashes, so /src appears as \/src in the text.
    EXPECT_EQ(jsonText(full), R"({"shell":{"_0":{"command":"make test","workingDirectory":"\/src","environment":{"A":"1"}}}})");
    SessionLaunch session{SessionID("s1"), "claude", std::nullopt, {}, "claude"};
    TerminalSource source = session;
    EXPECT_EQ(decodeValue<TerminalSource>(toJSON(source)), source);
    EXPECT_EQ(decodeValue<TerminalSource>(toJSON(TerminalSource(full))), TerminalSource(full));
}

TEST(TerminalSource, ReadingNeedsExactlyOneKnownKey) {
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        const char* description;  // empty: not checked
    };
    for (const Case& c : {
             // Unknown keys are not counted: {"other":1} holds one key, yet fails with the same
             // message as {}.
             Case{R"({})", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
             Case{R"({"shell":{"_0":{"environment":{}}},"session":{"_0":{}}})", DecodingError::Kind::typeMismatch,
                  "Invalid number of keys found, expected one."},
             Case{R"({"other":1})", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
             Case{R"({"shell":{}})", DecodingError::Kind::keyNotFound, ""},
             Case{R"({"shell":{"_0":{}}})", DecodingError::Kind::keyNotFound, ""},
             Case{R"({"shell":{"_0":{"environment":{"A":1}}}})", DecodingError::Kind::typeMismatch, ""},
         }) {
        SCOPED_TRACE(c.json);
        try {
            decodeValue<TerminalSource>(base::parseJson(c.json));
            // Without this line, a text that decodes when it should not would pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            if (*c.description) {
                EXPECT_EQ(error.debugDescription(), c.description);
            }
        }
    }
}

class TerminalSurfaceTest : public ::testing::Test {
protected:
    // Declared before the host, so it is constructed first and destroyed after it.
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
};

TEST_F(TerminalSurfaceTest, ObserversLiveAsLongAsTheirScopes) {
    auto maker = host->makeScope("maker");
    std::shared_ptr<TerminalSurface> surface = maker->terminal(ShellLaunch{});
    ASSERT_EQ(host->terminals.size(), 1u);
    EXPECT_FALSE(host->terminals[0]->running);  // the scope does not start it

    auto first = host->makeScope("first");
    auto second = host->makeScope("second");
    int firstBells = 0, secondBells = 0;
    // Adding the comparison counts 1 for a bell and 0 for another event. The value returned is the
    // observer's id, counted from 1 across all scopes.
    EXPECT_EQ(surface->observe(*first, [&](const TerminalEvent& e) { firstBells += std::holds_alternative<TerminalEvent::Bell>(e.value); }), 1);
    EXPECT_EQ(surface->observe(*second, [&](const TerminalEvent& e) { secondBells += std::holds_alternative<TerminalEvent::Bell>(e.value); }), 2);
    host->terminals[0]->raise(TerminalEvent{TerminalEvent::Bell{}});
    EXPECT_EQ(firstBells, 1);
    EXPECT_EQ(secondBells, 1);

    first->dispose();
    host->terminals[0]->raise(TerminalEvent{TerminalEvent::Bell{}});
    EXPECT_EQ(firstBells, 1);
    EXPECT_EQ(secondBells, 2);

    // A disposed scope keeps nothing, and ids are never reused.
    int late = 0;
    // The id 3 is used up although the handler is dropped at once, so the count below is 1, for
    // the second scope's observer.
    EXPECT_EQ(surface->observe(*first, [&](const TerminalEvent&) { ++late; }), 3);
    host->terminals[0]->raise(TerminalEvent{TerminalEvent::Bell{}});
    EXPECT_EQ(late, 0);
    EXPECT_EQ(surface->handlerCountForTesting(), 1u);
    // Seven more observers get 4 to 10 in turn, so neither the removed id 1 nor the dropped id 3
    // comes back.
    for (int i = 4; i <= 10; ++i) EXPECT_EQ(surface->observe(*second, [](const TerminalEvent&) {}), i);
    // Disposing an observer's scope leaves the terminal open; the scope that made it is still
    // alive.
    EXPECT_FALSE(host->terminals[0]->closed);
}

TEST_F(TerminalSurfaceTest, TheMakingScopeClosesTheTerminalOnce) {
    auto scope = host->makeScope("maker");
    std::shared_ptr<TerminalSurface> surface = scope->terminal(ShellLaunch{"ls", std::nullopt, {}});
    // Making the terminal does not run it, so the start has to be asked for before isRunning can
    // hold.
    surface->start();
    surface->submit("pwd");
    surface->focus();  // not in a window: nothing
    EXPECT_TRUE(surface->isRunning());
    EXPECT_EQ(host->terminals[0]->submitted, std::vector<std::string>{"pwd"});
    scope->dispose();
    EXPECT_EQ(host->terminals[0]->closeCount, 1);

    // After the surface is gone the backend's events go nowhere.
    std::weak_ptr<TerminalSurface> weak = surface;
    surface.reset();
    // Shows that neither the disposed scope nor the backend still owns the surface, so the event
    // raised next arrives when its receiver has been destroyed.
    EXPECT_TRUE(weak.expired());
    host->terminals[0]->raise(TerminalEvent{TerminalEvent::Exited{0}});

    auto disposed = host->makeScope("late");
    disposed->dispose();
    std::shared_ptr<TerminalSurface> inert = disposed->terminal(ShellLaunch{});
    EXPECT_NE(inert, nullptr);
    // A disposed scope still makes a backend terminal, the second in this test and so at index 1,
    // but closes it right away and returns a usable surface.
    EXPECT_EQ(host->terminals[1]->closeCount, 1);
}

}  // namespace
}  // namespace vexo
