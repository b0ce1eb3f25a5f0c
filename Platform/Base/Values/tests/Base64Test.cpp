// Tests of standard base64 and the strictness of its decoder.

#include "Base/Base64.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    struct Case {
        std::string_view plain;
        std::string_view encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                          Case{"x:secret-token", "eDpzZWNyZXQtdG9rZW4="}, Case{"\xfb\xff", "+/8="}}) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(base64Encode(c.plain), c.encoded);
        EXPECT_EQ(base64Decode(c.encoded), bytesOf(c.plain));
    }
}

TEST(Base64, EveryByteRoundTrips) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    for (std::size_t cut = 0; cut < 4; ++cut) {
        std::span<const std::uint8_t> part(all.data(), all.size() - cut);
        EXPECT_EQ(base64Decode(base64Encode(part)), std::vector<std::uint8_t>(part.begin(), part.end()));
    }
}

TEST(Base64, RejectsAnythingButStrictStandardText) {
    for (std::string_view text : {
             "Zg",          // padding missing
             "Zg=",         // padding short
             "Zm9",         // length not a multiple of four
             "Zm9v\n",      // line break
             "Zm9v\r\nYmFy",
             "Zm 9v",       // white space
             " Zm9v",
             "Zm9v====",    // a group of padding alone
             "Zg==Zg==",    // padding inside
             "Zm=v",
             "=Zm9",
             "Z===",
             "Zm-_",        // the URL-safe alphabet
             "Zm9vYmF\xc3\xa9",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base64Decode(text), std::nullopt);
    }
    EXPECT_EQ(base64Decode(std::string_view("Zm9\0", 4)), std::nullopt);
}

}  // namespace
}  // namespace vexo::base
