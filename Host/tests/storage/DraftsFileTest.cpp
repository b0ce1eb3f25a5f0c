// The host's drafts file: the store is opened with "drafts.json" in the host's data folder, a
// damaged file is kept aside before the first save replaces it, and what is pending when the host
// quits is written then.

#include "HostFixture.h"

#include "Base/FileIO.h"
#include "Kit/Drafts.h"

namespace vexo::host {
namespace {

using testing::HostFixture;

class DraftsFileTest : public HostFixture {};

TEST_F(DraftsFileTest, TheHostKeepsDraftsInItsDataFolder) {
    const std::filesystem::path file = folders().data / "drafts.json";
    std::filesystem::create_directories(folders().data);
    base::writeFileAtomically(file, std::string(R"({"thread:t1":{"text":"kept","attachments":[]},"thread:t2":{"text":3}})"));
    startHost();
    std::shared_ptr<Drafts> drafts = Drafts::shared();
    ASSERT_TRUE(drafts->file());
    EXPECT_EQ(drafts->file()->path(), file.string());
    EXPECT_EQ((*drafts)[Drafts::thread("t1")].text, "kept");

    drafts->set(Draft{"typed just now", {}, std::nullopt, std::nullopt}, std::string(Drafts::newThread));
    EXPECT_TRUE(drafts->hasPendingSave());
    stopHost();  // before the half second has passed
    std::string saved = base::readTextFile(file);
    EXPECT_NE(saved.find("typed just now"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"kept\""), std::string::npos) << saved;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folders().data))
        if (entry.path().filename().string().starts_with("drafts")) ++files;
    EXPECT_EQ(files, 2u);  // the damaged one, kept aside, and the new one
}

}  // namespace
}  // namespace vexo::host
