// Tests of the agents' keys: one per session, private, kept across readers and writers.

#include "Base/AgentKeys.h"

#include <gtest/gtest.h>

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"

namespace vexo::base {
namespace {

using vexo::testing::modeOf;
using vexo::testing::ScratchFolder;

TEST(AgentKeys, EachSessionHasItsOwnPrivateKeyThatAnotherReaderAdmits) {
    ScratchFolder scratch;
    const auto file = AgentKeys::fileIn(scratch.path());
    AgentKeys writer(file);
    const std::string first = writer.keyFor("s1");
    const std::string second = writer.keyFor("s2");
    EXPECT_EQ(first.size(), 64u);
    EXPECT_NE(first, second);
    EXPECT_EQ(writer.keyFor("s1"), first);
    EXPECT_EQ(modeOf(file) & 0777, 0600u);

    AgentKeys engine(file);  // another process's reader
    EXPECT_TRUE(engine.admits("s1", first));
    EXPECT_TRUE(engine.admits("s2", second));
    EXPECT_FALSE(engine.admits("s1", second));
    EXPECT_FALSE(engine.admits("s1", ""));
    EXPECT_FALSE(engine.admits("s3", first));
    EXPECT_FALSE(engine.admits("s1", first.substr(0, 63)));

    // A key added later by another writer is seen without a restart; none written before is lost.
    AgentKeys later(file);
    const std::string third = later.keyFor("s3");
    EXPECT_TRUE(engine.admits("s3", third));
    EXPECT_TRUE(engine.admits("s1", first));
    EXPECT_EQ(writer.keyFor("s3"), third);
}

TEST(AgentKeys, ADamagedOrMissingFileAdmitsNoOne) {
    ScratchFolder scratch;
    const auto file = AgentKeys::fileIn(scratch.path());
    AgentKeys keys(file);
    EXPECT_FALSE(keys.admits("s1", std::string(64, '0')));
    scratch.file("agent-keys.json", "{\"sessions\":{\"s1\":\"short\"}}");
    EXPECT_FALSE(keys.admits("s1", "short"));
    scratch.file("agent-keys.json", "not json");
    EXPECT_FALSE(keys.admits("s1", "not json"));
    const std::string made = keys.keyFor("s1");
    EXPECT_TRUE(AgentKeys(file).admits("s1", made));
}

}  // namespace
}  // namespace vexo::base
