// Flat objects read without a tree: what is read so reads as the parser reads it, and whatever
// is not plain goes to the parser, valid or not.

#include "Base/JsonFlatObject.h"
#include "Base/JsonParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::base {
namespace {

// Runs the flat reader over accepted and refused texts and holds each accepted one against the
// full parser's tree. A table pairs every text with the answer expected, and one member vector
// serves the whole loop, so leftovers from an earlier call would show up as differences. A second
// test probes the member limit from both sides.
TEST(JsonFlatObject, ReadsPlainObjectsAsTheParserDoesAndLeavesTheRestToIt) {
    struct Case {
        std::string text;
        bool flat;
    };
    const Case cases[] = {
        {R"({"msg":"step 1","job":"build","step":"link","level":"info"})", true},
        {" \t{ \"a\" : \"x\" ,\r\n\"b\":null } \n", true},
        {"{}", true},
        {R"({"n":-0,"m":12.5,"k":123456789012345,"t":true,"f":false})", true},
        {R"({"e":"tab\there \"quoted\" back\\slash \/ \b\f\n\r"})", true},
        {"{\"é\":\"naïve ☃\"}", true},
        {R"({"u":"\u00e9"})", false},            // \u escapes go to the parser
        {R"({"n":1e5})", false},                  // so do exponents
        {R"({"n":1234567890123456})", false},     // and numbers past 15 digits
        {R"({"n":0.1234567890123456})", false},
        {R"({"a":{"b":1}})", false},
        {R"({"a":[1]})", false},
        {R"({"a":1,"a":2})", false},              // a repeated key
        {R"({"a":"x"} {})", false},               // invalid JSON, all of these
        {R"({"a":"x",})", false},
        {R"({"a":01})", false},
        {R"({"a":-})", false},
        {R"({"a":1.})", false},
        {R"({"a":tru})", false},
        {R"({"a":"x)", false},
        {"{\"a\":\"x\ny\"}", false},
        {"{\"a\":\"\xff\"}", false},
        {"{\"\xff\":1}", false},
        {"\xef\xbb\xbf{}", false},
        {R"(["a"])", false},
        {R"("a")", false},
        {"", false},
    };
    std::vector<FlatJsonMember> members;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(readFlatJsonObject(c.text, members), c.flat);
        // After a false the members are unspecified, so there is nothing to compare.
        if (!c.flat) continue;
        // The parser throws on text that is not JSON, so a bad text listed as flat would fail here
        // as well.
        const Json parsed = parseJson(c.text);
        const JsonObject& object = *parsed.asObject();
        ASSERT_EQ(members.size(), object.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(members[i].key, object[i].key);
            // Strings arrive unescaped and compare directly. Numbers and literals arrive as
            // written, so their text is parsed first: "12.5" must give the same value as the tree
            // holds.
            if (members[i].kind == FlatJsonMember::Kind::string)
                EXPECT_EQ(members[i].text, *object[i].value.asString());
            else
                EXPECT_EQ(parseJson(members[i].text), object[i].value) << members[i].text;
        }
    }
}

// The limit is inclusive: 16 members are read, 17 are not.
TEST(JsonFlatObject, MoreMembersThanItReadsGoToTheParser) {
    std::string text = "{";
    // The loop runs to kFlatJsonMembers inclusive, giving 17 distinct keys "0" to "16", so a
    // repeated key cannot be the cause of the refusal. The closing brace is left for the calls
    // below.
    for (std::size_t i = 0; i <= kFlatJsonMembers; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
    std::vector<FlatJsonMember> members;
    EXPECT_FALSE(readFlatJsonObject(text + "}", members));
    // Cutting at the last comma drops the member "16" and leaves exactly 16.
    EXPECT_TRUE(readFlatJsonObject(text.substr(0, text.rfind(',')) + "}", members));
    EXPECT_EQ(members.size(), kFlatJsonMembers);
}

}  // namespace
}  // namespace vexo::base
