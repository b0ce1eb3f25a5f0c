// The wash and the two styles with real processes: the engine, the core and the `vexo` host with
// the wash, Modern, Dense and the workbench loaded from their folder, a project tinted blue in
// focus, and the window read through the web front.

#include "EndToEndFixture.h"
#include "FrontClient.h"

#include "Base/Base64.h"
#include "Base/CaseFolding.h"
#include "Base/FileIO.h"
#include "Images/Bitmap.h"

#include <fstream>
#include <set>

namespace lacquer {
namespace {

namespace fs = std::filesystem;
using vexo::host::testing::EndToEnd;

class WashEndToEnd : public EndToEnd {
protected:
    // The style setting and, in the application's storage, a focused project tinted blue.
    void prepare(const std::string& style) {
        const fs::path project = temporary.path() / "work" / "sky";
        fs::create_directories(project);
        const fs::path home = temporary.path() / "home";
        fs::create_directories(home / "Settings");
        fs::create_directories(home / "Storage");
        std::ofstream(home / "Settings" / "vexo.json") << R"({"vexo.style":")" << style << R"("})";
        std::ofstream(home / "Storage" / "vexo.json")
            << R"({"projects":{"json":{"focused":")" << project.string() << R"(","shown":{},"tints":{")"
            << vexo::base::foldCase(project.string()) << R"(":"blue"}}}})";
        for (const char* library : {"libLacquer.so", "libSleek.so", "libSnugfit.so", "libWorkbench.so",
                                    "libKeeperTestPlugin.so"})
            link(library);
    }

    // What the page received, its markup's quotes unescaped.
    std::string page() {
        std::string all;
        for (const std::string& message : front->received()) all += message;
        std::string plain;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\\' && i + 1 < all.size() && all[i + 1] == '"') continue;
            plain += all[i];
        }
        return plain;
    }

    void open() {
        std::pair<std::uint16_t, std::string> address;
        ASSERT_TRUE(eventually([&] { return (address = frontAddress()).first != 0; })) << log();
        const std::string origin = "http://127.0.0.1:" + std::to_string(address.first);
        front.emplace();
        ASSERT_EQ(front->open(address.first, "/ws?token=" + address.second, "127.0.0.1:" + std::to_string(address.first),
                              origin),
                  101);
    }

    // The last wash picture the page was sent.
    std::optional<vexo::images::Bitmap> washPicture() {
        const std::string text = page();
        const std::string marker = "data-wash=\"\"";
        std::size_t at = text.rfind(marker);
        if (at == std::string::npos) return std::nullopt;
        const std::string prefix = "src=\"data:image/png;base64,";
        std::size_t start = text.find(prefix, at);
        if (start == std::string::npos) return std::nullopt;
        start += prefix.size();
        std::optional<std::vector<std::uint8_t>> png = vexo::base::base64Decode(text.substr(start, text.find('"', start) - start));
        return png ? vexo::images::decode(*png) : std::nullopt;
    }

    // The last backdrop the page was sent, to tell what it showed instead of a picture.
    std::string backdrop() {
        const std::string text = page();
        std::size_t at = text.rfind("data-wash");
        return at == std::string::npos ? "no backdrop" : text.substr(at > 200 ? at - 200 : 0, 400);
    }

    // The translucent colours the page was sent, to tell what it showed instead.
    std::string translucent() {
        const std::string text = page();
        std::set<std::string> found;
        for (std::size_t at = text.find("rgba("); at != std::string::npos; at = text.find("rgba(", at + 1)) {
            std::string colour = text.substr(at, text.find(')', at) - at + 1);
            if (colour.find(",1)") == std::string::npos) found.insert(colour);
        }
        std::string list;
        for (const std::string& colour : found) list += colour + " ";
        return list;
    }

    std::optional<vexo::host::testing::FrontClient> front;
};

TEST_F(WashEndToEnd, DenseLetsTheBlueWashShowThroughItsStageStrongestAtTheBottom) {
    prepare("snugfit.dense");
    ASSERT_NE(startSystem("recall"), 0) << log();
    open();
    // The stage is the card colour 1% toward the tint at 30% opacity, in light or dark.
    EXPECT_TRUE(eventually([&] {
        const std::string text = page();
        return text.find("rgba(246,248,250,0.3)") != std::string::npos || text.find("rgba(12,16,22,0.3)") != std::string::npos;
    })) << translucent();
    std::optional<vexo::images::Bitmap> picture;
    ASSERT_TRUE(eventually([&] { return (picture = washPicture()).has_value(); })) << backdrop();
    // Rows compared by how far their blue channel lies above their red one, on average.
    std::vector<double> tint(static_cast<std::size_t>(picture->height));
    for (int k = 0; k < picture->height; ++k) {
        double sum = 0;
        for (int l = 0; l < picture->width; ++l) {
            const std::uint8_t* p = &picture->rgba[(static_cast<std::size_t>(k) * picture->width + l) * 4];
            sum += static_cast<double>(p[2]) - p[0];
        }
        tint[static_cast<std::size_t>(k)] = sum / picture->width;
    }
    const auto strongest = std::max_element(tint.begin(), tint.end()) - tint.begin();
    EXPECT_GE(strongest, picture->height * 95 / 100) << "of " << picture->height << " rows";
    EXPECT_GT(tint.back(), tint.front() + 2);
}

TEST_F(WashEndToEnd, ModernKeepsItsStageOpaqueAndDrawsNoBackdrop) {
    prepare("sleek.modern");
    ASSERT_NE(startSystem("recall"), 0) << log();
    open();
    // Tone's surface, light or dark, fully opaque.
    EXPECT_TRUE(eventually([&] {
        const std::string text = page();
        return text.find("rgba(251,250,247,1)") != std::string::npos || text.find("rgba(28,27,25,1)") != std::string::npos;
    })) << log();
    EXPECT_EQ(page().find("data-wash"), std::string::npos);
}

}  // namespace
}  // namespace lacquer
