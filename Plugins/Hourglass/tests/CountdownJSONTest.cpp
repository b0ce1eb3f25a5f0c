// The timer state's JSON form: the example round-trips, the phase needs exactly one key, and no
// number that could overflow later reads.

#include "Countdown/CountdownSaved.h"

#include "Kit/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::hourglass {
namespace {

// Checks the JSON form of CountdownSaved by decoding literal text and comparing values, and by
// encoding values and comparing the exact text. The small helpers convert between strings and
// Data, and a failed decode leaves read() as a DecodingError.
Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }
std::string text(const Data& data) { return std::string(data.begin(), data.end()); }

CountdownSaved read(const std::string& json) { return decodeJSON<CountdownSaved>(bytes(json)); }

TEST(CountdownJSON, ThePausedExampleRoundTripsAndAnEmptyLabelIsLeftOut) {
    const std::string example = R"({"duration":300,"phase":{"paused":{"remaining":184.5}}})";
    CountdownSaved saved = read(example);
    EXPECT_EQ(saved, (CountdownSaved{std::nullopt, 300, Paused{184.5}}));
    EXPECT_EQ(text(encodeJSON(saved)), example);

    // A quarter of a second has an exact binary form, so the end can come back digit for digit.
    CountdownSaved tea{"Tea", 600, Running{*base::dateFromReferenceSeconds(787'654'321.25)}};
    EXPECT_EQ(text(encodeJSON(tea)), R"({"label":"Tea","duration":600,"phase":{"running":{"end":787654321.25}}})");
    EXPECT_EQ(read(text(encodeJSON(tea))), tea);
    EXPECT_EQ(text(encodeJSON(CountdownSaved{std::nullopt, 60, Fired{}})), R"({"duration":60,"phase":{"fired":{}}})");
}

TEST(CountdownJSON, ReadsTolerantlyWhereTheFormAllows) {
    // A null label reads as no label, and unknown keys are ignored both inside "fired" and beside
    // it.
    EXPECT_EQ(read(R"({"label":null,"duration":60,"phase":{"fired":{"at":1},"other":2}})"),
              (CountdownSaved{std::nullopt, 60, Fired{}}));
    // The order of the keys does not matter, and whole numbers read as doubles.
    EXPECT_EQ(read(R"({"phase":{"paused":{"remaining":1}},"duration":2,"label":"x"})"),
              (CountdownSaved{"x", 2, Paused{1}}));
}

TEST(CountdownJSON, APhaseWithoutExactlyOneKnownKeyIsATypeMismatch) {
    // No key, two known keys, and one unknown key: the last shows that unknown keys do not count
    // towards the one required.
    for (const char* phase : {R"({})", R"({"running":{"end":1},"paused":{"remaining":1}})", R"({"other":{}})"}) {
        SCOPED_TRACE(phase);
        try {
            read(std::string(R"({"duration":1,"phase":)") + phase + "}");
            // Reached when read() returns normally; it records a failure and lets the loop go on
            // to the next phase.
            ADD_FAILURE() << "read";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
        }
    }
}

TEST(CountdownJSON, ValuesTheTypesCannotHoldDoNotRead) {
    // 1e300 fits a double but is refused as an end, a duration or a remaining time, and 1e400 is
    // beyond a double itself. The other cases lack a required field or are no object.
    for (const char* json : {R"({"duration":300,"phase":{"running":{"end":1e300}}})",
                             R"({"duration":300,"phase":{"running":{"end":-1e300}}})",
                             R"({"duration":1e300,"phase":{"fired":{}}})",
                             R"({"duration":300,"phase":{"paused":{"remaining":1e300}}})",
                             R"({"duration":300,"phase":{"paused":{"remaining":1e400}}})",
                             R"({"duration":300,"phase":{"paused":{}}})",
                             R"({"duration":300,"phase":{"running":{}}})",
                             R"({"phase":{"fired":{}}})", R"({"duration":300})", R"(null)"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), DecodingError);
    }
}

}  // namespace
}  // namespace vexo::hourglass
