// The values that cross between plug-ins and the host: sessions, projects, machine load, model
// errors, launch additions and URLs.

#include "Kit/Launch.h"
#include "Kit/MachineLoad.h"
#include "Kit/Models.h"
#include "Kit/Projects.h"
#include "Kit/Sessions.h"
#include "Kit/Threads.h"
#include "Kit/URL.h"

#include "Base/Fnv1a.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

#include <cctype>

namespace vexo {
namespace {

using testing::bytes;
using testing::text;

// Text goes through bare only if every character is a letter, a digit or one of a few harmless
// marks. Anything a shell might act on is put in single quotes, and so is text outside ASCII such
// as "café".
TEST(ShellQuote, QuotesAllButPlainWords) {
    struct Case {
        std::string_view text;
        std::string_view quoted;
    };
    for (const Case& c : {
             // Empty text must become a pair of quotes, or the argument would vanish from the
             // command line. A single quote can't be escaped inside single quotes, so "it's"
             // closes the quotes, adds an escaped quote and opens them again.
             Case{"", "''"},
             Case{"/Users/me/My Project", "'/Users/me/My Project'"},
             Case{"a-b=c,d:e.f", "a-b=c,d:e.f"},
             Case{"user@host:%20+x_y/z", "user@host:%20+x_y/z"},
             Case{"it's", "'it'\\''s'"},
             Case{"~", "'~'"},
             Case{"$HOME", "'$HOME'"},
             Case{"*", "'*'"},
             Case{"a\tb", "'a\tb'"},
             Case{"café", "'café'"},
             Case{"line\n", "'line\n'"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shellQuote(c.text), c.quoted);
    }
}

TEST(SessionID, NewIdsAreLowerCaseUUIDs) {
    SessionID first = SessionID::newThread(), second = SessionID::newThread();
    EXPECT_NE(first, second);
    // 32 hexadecimal digits and 4 hyphens. A shell's id puts the 6 characters of "shell-" in
    // front, which gives the 42 below.
    EXPECT_EQ(first.rawValue.size(), 36u);
    // The cast matters because std::isupper is undefined for negative values, which a plain char
    // can hold.
    for (char c : first.rawValue) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
    SessionID shell = SessionID::newShell();
    EXPECT_TRUE(shell.rawValue.starts_with("shell-"));
    EXPECT_EQ(shell.rawValue.size(), 42u);
    // Decoding takes any text as an id and doesn't insist on the UUID form that new ids have.
    EXPECT_EQ(decodeJSON<SessionID>(bytes("\"any text\"")), SessionID("any text"));
    EXPECT_EQ(text(encodeJSON(SessionID(""))), "\"\"");
}

TEST(SessionLaunch, JSONLeavesOutWhatIsAbsent) {
    SessionLaunch launch{SessionID("s1"), "claude", std::nullopt, {{"A", "1"}}, std::nullopt};
    EXPECT_EQ(text(encodeJSON(launch)), R"({"id":"s1","command":"claude","environment":{"A":"1"}})");
    EXPECT_EQ(decodeJSON<SessionLaunch>(encodeJSON(launch)), launch);
    // The empty environment has to survive the round trip. Since a missing environment is refused
    // below, it must be written out even when it holds nothing.
    SessionLaunch full{SessionID("s2"), "codex", "/w", {}, "codex"};
    EXPECT_EQ(decodeJSON<SessionLaunch>(encodeJSON(full)), full);
    EXPECT_THROW(decodeJSON<SessionLaunch>(bytes(R"({"id":"s1","command":"x"})")), DecodingError);
}

TEST(SessionValues, ActivityErrorsAndRequests) {
    EXPECT_EQ(SessionActivity::blocked(), SessionActivity::blocked());
    // Being blocked without a reason is a different state from being blocked with one.
    EXPECT_NE(SessionActivity::blocked(), SessionActivity::blocked("question"));
    EXPECT_NE(SessionActivity::idle(), SessionActivity::ended());
    EXPECT_EQ(std::hash<SessionActivity>()(SessionActivity::blocked("q")),
              std::hash<SessionActivity>()(SessionActivity::blocked("q")));

    EXPECT_STREQ(SessionError::unknownAgent("codex").what(), "No agent provider is called codex.");
    EXPECT_STREQ(SessionError::failed("boom").what(), "boom");
    EXPECT_STREQ(SessionError::unavailable().what(), "Sessions aren't available: VEXO Engine isn't running.");
    EXPECT_EQ(SessionError::failed("a"), SessionError::failed("a"));
    // The kind takes part in equality, so the same text in two kinds of error doesn't make them
    // equal.
    EXPECT_FALSE(SessionError::failed("a") == SessionError::unknownAgent("a"));

    AgentRequest request(SessionID("t"), "/w", "hi", std::nullopt);
    EXPECT_TRUE(request.arguments.empty());
    // With only the four constructor arguments given, every optional part of the request must
    // start out absent.
    EXPECT_FALSE(request.mcp || request.mcpKey || request.mcpConfig || request.loadHook || request.instructions || request.permissionMode || request.effort);
}

// The tint comes from the last part of the path alone, so a trailing slash changes nothing. Case
// does count: "docs" and "Docs" get different tints. An empty path still gets one.
TEST(ProjectTint, DefaultTintsHashTheFolderName) {
    struct Case {
        std::string_view path;
        ProjectTint tint;
    };
    for (const Case& c : {
             Case{"/Users/me/code/app", ProjectTint::blue},
             Case{"/Users/me/code/app/", ProjectTint::blue},
             Case{"abc", ProjectTint::red},
             Case{"a", ProjectTint::yellow},
             Case{"docs", ProjectTint::blue},
             Case{"Docs", ProjectTint::yellow},
             Case{"/x/caf\u00e9", ProjectTint::yellow},
             Case{"", ProjectTint::magenta},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(initialProjectTint(c.path), c.tint);
    }
    // Default tints follow from this hash, so a change in its results could give existing projects
    // another colour. The exact values guard against that.
    EXPECT_EQ(base::fnv1a32Scalars("app"), 0x1f6a832cu);
    EXPECT_EQ(base::fnv1a32Scalars("café"), 0x3308be7cu);
    // Parsing expects the lower-case stored form; "Red" is the name for display and is not
    // accepted.
    EXPECT_EQ(fromString<ProjectTint>("Red"), std::nullopt);
    EXPECT_EQ(name(ProjectTint::red), "Red");
    EXPECT_EQ(allProjectTints.front(), ProjectTint::accent);
    EXPECT_EQ(text(encodeJSON(ProjectTint::magenta)), "\"magenta\"");
    EXPECT_THROW(decodeJSON<ProjectTint>(bytes("\"purple\"")), DecodingError);
}

TEST(ProjectValue, NamesAndEquality) {
    EXPECT_EQ((Project{"/a/app/", false}).name(), "app");
    // The root has nothing left once its slash is dropped, so it keeps "/" as its name instead of
    // an empty one.
    EXPECT_EQ((Project{"/", false}).name(), "/");
    EXPECT_EQ((Project{"", false}).name(), "");
    EXPECT_NE((Project{"/a", false}), (Project{"/a", true}));
    // The id is the path alone, so two projects can share an id and still be unequal through their
    // flag.
    EXPECT_EQ((Project{"/a", true}).id(), "/a");
}

TEST(MachineLoadSample, LevelsAndReadings) {
    using S = MachineLoadSample;
    // The processor appears twice on purpose. The overall level is the worst of all readings,
    // critical, while looking up a resource returns its first reading, the one with "80%".
    S sample{{S::Reading{S::Resource::cpu, S::Level::warning, "80%"}, S::Reading{S::Resource::memory, S::Level::ok, "4 GB"},
              S::Reading{S::Resource::cpu, S::Level::critical, "99%"}},
             2,
             1};
    EXPECT_EQ(sample.level(), S::Level::critical);
    // With no readings at all the level is ok.
    EXPECT_EQ(S{}.level(), S::Level::ok);
    EXPECT_EQ(sample.reading(S::Resource::cpu)->detail, "80%");
    EXPECT_EQ(sample.reading(S::Resource::gpu), std::nullopt);
    EXPECT_EQ(word(S::Level::warning), "warning");
    EXPECT_EQ(name(S::Resource::gpu), "GPU");
}

TEST(MachineLoadSample, ReadsTheEnginesJSON) {
    // The input carries more than the type knows: "extra", "rule" and "top" must be ignored, and a
    // null "criteria" must read as absent. Levels arrive as numbers, where 2 means critical.
    std::string engine = R"({"readings":[
        {"resource":"disk","level":0,"detail":"ok","criteria":null,"extra":1},
        {"resource":"cpu","level":1,"detail":"busy","criteria":[{"name":"load","value":"3.1","thresholds":"2 / 4","level":1}],"rule":"worst","top":["cc"]},
        {"resource":"memory","level":2,"detail":"full"}],"sessions":2,"busy":1})";
    auto sample = decodeJSON<MachineLoadSample>(bytes(engine));
    ASSERT_EQ(sample.readings.size(), 3u);
    EXPECT_EQ(sample.readings[0].resource, MachineLoadSample::Resource::disk);
    EXPECT_EQ(sample.readings[1].criteria->at(0).thresholds, "2 / 4");
    EXPECT_EQ(sample.readings[2].level, MachineLoadSample::Level::critical);
    EXPECT_EQ(sample.sessions, 2);
    // The null and the unknown key are gone when the reading is written again.
    EXPECT_EQ(text(encodeJSON(sample.readings[0])), R"({"resource":"disk","level":0,"detail":"ok"})");
    EXPECT_EQ(decodeJSON<MachineLoadSample>(encodeJSON(sample)), sample);

    // Each text breaks one rule: an unknown resource, a level above 2, a reading without its
    // detail, a missing "busy", and a count given as text.
    for (std::string_view bad : {
             R"({"readings":[{"resource":"network","level":0,"detail":""}],"sessions":0,"busy":0})",
             R"({"readings":[{"resource":"cpu","level":3,"detail":""}],"sessions":0,"busy":0})",
             R"({"readings":[{"resource":"cpu","level":0}],"sessions":0,"busy":0})",
             R"({"readings":[],"sessions":0})",
             R"({"readings":[],"sessions":"2","busy":0})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeJSON<MachineLoadSample>(bytes(bad)), DecodingError);
    }
}

TEST(ModelError, Texts) {
    EXPECT_STREQ(ModelError::failed(429, "rate limited").what(), "The model failed (429): rate limited");
    EXPECT_STREQ(ModelError::timeout().what(), "The model took too long.");
    EXPECT_STREQ(ModelError::empty().what(), "The model said nothing.");
    EXPECT_EQ(ModelError::failed(1, "a"), ModelError::failed(1, "a"));
    // The status number is part of equality, not just the message.
    EXPECT_FALSE(ModelError::failed(1, "a") == ModelError::failed(2, "a"));
    EXPECT_EQ(fromString<ModelTier>("Fast"), std::nullopt);
    EXPECT_EQ(fromString<ModelTier>("quality"), ModelTier::quality);
}

TEST(LaunchAdditions, IsEmpty) {
    EXPECT_TRUE(LaunchAdditions{}.isEmpty());
    EXPECT_TRUE((LaunchAdditions{""}).isEmpty());
    // Presence alone counts for the last field, so even an empty text there makes the additions
    // non-empty. The first field differs: empty text counts as nothing.
    EXPECT_FALSE((LaunchAdditions{std::nullopt, {}, {}, {}, ""}).isEmpty());
    EXPECT_FALSE((LaunchAdditions{std::nullopt, {{"A", "1"}}}).isEmpty());
    EXPECT_FALSE((LaunchAdditions{std::nullopt, {}, {"/bin"}}).isEmpty());
    EXPECT_FALSE((LaunchAdditions{std::nullopt, {}, {}, {"--x"}}).isEmpty());
    EXPECT_FALSE((LaunchAdditions{"be brief"}).isEmpty());
}

TEST(URLValue, FileURLsAndParts) {
    URL file = URL::fileURL("/tmp/My Notes/a#1.md");
    // The space and the "#" are escaped, since a bare "#" would start a fragment and cut the file
    // name short. path() undoes the escaping.
    EXPECT_EQ(file.string(), "file:///tmp/My%20Notes/a%231.md");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.path(), "/tmp/My Notes/a#1.md");
    EXPECT_EQ(file.lastPathComponent(), "a#1.md");
    // The scheme is lower-cased, and the host comes without the user or the port. path() keeps the
    // trailing slash, while lastPathComponent() looks past it and finds "b".
    URL web("HTTPS://user@example.com:8443/a/b/?q=1#top");
    EXPECT_EQ(web.scheme(), "https");
    EXPECT_EQ(web.host(), "example.com");
    EXPECT_EQ(web.path(), "/a/b/");
    EXPECT_EQ(web.lastPathComponent(), "b");
    URL route("vexo://chat/tab/1");
    // In the app's own routes the first word after the slashes is the host, so the path starts at
    // "/tab".
    EXPECT_EQ(route.host(), "chat");
    EXPECT_EQ(route.path(), "/tab/1");
    EXPECT_EQ(web.port(), 8443);
    EXPECT_EQ(route.port(), std::nullopt);
    // The colons inside the brackets belong to the IPv6 address; only one after the closing
    // bracket introduces a port. A colon with no digits after it, as in the last case, gives no
    // port.
    EXPECT_EQ(URL("http://[::1]:5173/").port(), 5173);
    EXPECT_EQ(URL("http://[::1]/").port(), std::nullopt);
    EXPECT_EQ(URL("http://localhost:/").port(), std::nullopt);
}

TEST(ThreadSummary, EqualityCoversEveryField) {
    ThreadSummary a{"t1", "claude", "Plan", "/w", Date{}, std::nullopt, SessionActivity::working()};
    ThreadSummary b = a;
    EXPECT_EQ(a, b);
    // b starts as a copy of a, so the title is the only difference between them.
    b.title = "Other";
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vexo
