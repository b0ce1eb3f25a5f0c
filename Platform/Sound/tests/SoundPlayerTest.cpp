// The sound player against ALSA configurations the tests write: a device that takes every sound
// and throws it away, and a device that cannot be opened, as on a machine without a sound card.

#include "Sound/SoundPlayer.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace vexo::sound {
namespace {

using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;

// ALSA reads its whole configuration from this one file while ALSA_CONFIG_PATH names it.
class SoundDevice {
public:
    explicit SoundDevice(const std::string& configuration)
        : file_(folder_.path() / "alsa.conf"), environment_("ALSA_CONFIG_PATH", writeFile(file_, configuration)) {}

private:
    static std::string writeFile(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text;
        return file.string();
    }

    ScratchFolder folder_;
    std::filesystem::path file_;
    ScopedEnvironment environment_;
};

// A tenth of a second of silence: 8 kHz, one channel, 8-bit samples.
void writeWave(const std::filesystem::path& file) {
    const std::uint32_t samples = 800;
    std::string wave = "RIFF";
    auto add32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) wave += static_cast<char>((value >> shift) & 0xff);
    };
    auto add16 = [&](std::uint16_t value) {
        wave += static_cast<char>(value & 0xff);
        wave += static_cast<char>(value >> 8);
    };
    add32(36 + samples);
    wave += "WAVEfmt ";
    add32(16);
    add16(1);
    add16(1);
    add32(8000);
    add32(8000);
    add16(1);
    add16(8);
    wave += "data";
    add32(samples);
    wave += std::string(samples, '\x80');
    std::ofstream(file, std::ios::binary) << wave;
}

TEST(SoundPlayer, PlaysTheThemesSoundsByNameAndNothingElse) {
    SoundDevice device("pcm.!default { type null }\n");
    SoundPlayer player;
    struct Case {
        std::string name;
        bool played;
    };
    for (const Case& c : {Case{"bell", true}, Case{"complete", true}, Case{"message-new-instant", true},
                          Case{"Glass", false}, Case{"no-such-sound", false}, Case{"", false},
                          Case{"../stereo/bell", false}, Case{"stereo/bell", false}, Case{".bell", false},
                          Case{"bell\n", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player.play(c.name), c.played);
    }
    EXPECT_TRUE(player.beep());
}

// A sound file outside every theme: a path in the name must not reach it.
TEST(SoundPlayer, ANameNeverReachesAFileOutsideTheTheme) {
    SoundDevice device("pcm.!default { type null }\n");
    ScratchFolder folder;
    writeWave(folder.path() / "tone.wav");
    std::string climb;
    for (int level = 0; level < 16; ++level) climb += "../";
    SoundPlayer player;
    EXPECT_FALSE(player.play(climb + folder.path().relative_path().string() + "/tone"));
}

TEST(SoundPlayer, WithoutASoundDeviceNothingPlaysAndTheAnswerSaysSo) {
    SoundDevice device("pcm.!default { type hw card 99 }\n");
    SoundPlayer player;
    EXPECT_FALSE(player.play("bell"));
    EXPECT_FALSE(player.beep());
}

}  // namespace
}  // namespace vexo::sound
