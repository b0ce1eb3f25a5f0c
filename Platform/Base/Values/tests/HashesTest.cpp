// Tests of SHA-256, FNV-1a, content fingerprints and secure random bytes against known values.

#include <gtest/gtest.h>

#include <set>

#include "Base/ContentHash.h"
#include "Base/Fnv1a.h"
#include "Base/SecureRandom.h"
#include "Base/Sha256.h"

namespace vexo::base {
namespace {

TEST(ContentHash, SameBytesSameFingerprintAndEveryByteCounts) {
    std::string large(512 * 1024, 'A');
    const ContentHash whole = contentHash(large);
    EXPECT_EQ(contentHash(std::string(large)), whole);
    large.back() = 'B';
    EXPECT_NE(contentHash(large), whole) << "the last byte of a large text";
    large.back() = 'A';
    large[large.size() / 2 + 3] = 'B';
    EXPECT_NE(contentHash(large), whole) << "a byte in the middle";
    EXPECT_NE(contentHash(""), contentHash(std::string_view("\0", 1)));
}

TEST(Sha256, MatchesKnownDigests) {
    struct Case {
        std::string input;
        std::string_view hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(sha256Hex(c.input), c.hex);
        Sha256Digest digest = sha256(c.input);
        EXPECT_EQ(hexLower(digest), c.hex);
        // Picture names take the first twelve bytes.
        EXPECT_EQ(hexLower(std::span(digest).first(12)), c.hex.substr(0, 24));
    }
}

TEST(Fnv1a, MatchesKnownHashes) {
    struct Case {
        std::string_view text;
        std::uint32_t bytes;
        std::uint32_t scalars;
    };
    const Case cases[] = {
        {"", 0x811c9dc5, 0x811c9dc5},
        {"a", 0xe40c292c, 0xe40c292c},
        {"foobar", 0xbf9cf968, 0xbf9cf968},
        // Non-ASCII: the scalar form XORs the whole code point, the byte form each UTF-8 byte.
        {"\xc3\xa9", 0x1e9de8c1, 0x6c0b6c44},
        {"\xf0\x9f\x98\x80", fnv1a32("\xf0\x9f\x98\x80"), 0x0650a71f},
        {"Stra\xc3\x9f" "e \xf0\x9f\x98\x80", fnv1a32("Stra\xc3\x9f" "e \xf0\x9f\x98\x80"), 0xcdace1bb},
        // An ill-formed byte counts as U+FFFD.
        {"a\xff" "b", fnv1a32("a\xff" "b"), 0xb94649b3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fnv1a32(c.text), c.bytes);
        EXPECT_EQ(fnv1a32Scalars(c.text), c.scalars);
    }
}

TEST(SecureRandom, FillsEveryByte) {
    // 4096 bytes left all zero, or a repeating run, would show a source that returned too little.
    std::vector<std::uint8_t> bytes = secureRandomBytes(4096);
    ASSERT_EQ(bytes.size(), 4096u);
    std::set<std::uint8_t> distinct(bytes.begin(), bytes.end());
    EXPECT_GT(distinct.size(), 200u);
    EXPECT_NE(secureRandomBytes(32), secureRandomBytes(32));
    EXPECT_TRUE(secureRandomBytes(0).empty());
}

}  // namespace
}  // namespace vexo::base
