/*
 * Builds countdowns whose hooks write into the fixture's own members, so a test moves time with
 * advance() and then compares what was recorded. Saves, sounds and alerts are kept in order of
 * arrival. The hooks capture the fixture by address, so a countdown must not call them once the
 * fixture is gone.
 */
#pragma once

// A countdown on the manual clock with hooks that record what it saves, plays and asks.

#include "Countdown/Countdown.h"

#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::hourglass::testing {

using namespace std::chrono_literals;

class CountdownFixture : public ::testing::Test {
protected:
    std::shared_ptr<Countdown> make(std::optional<CountdownSaved> restored = std::nullopt) {
        return Countdown::make(std::move(restored), hooks());
    }

    Countdown::Hooks hooks() {
        return {
            .save = [this](const std::optional<CountdownSaved>& state) { saves.push_back(state); },
            .sound = [this] { return soundName; },
            .play = [this](const std::string& name) {
                played.push_back(name);
                // Tells the model whether the sound could play; a name outside `playable` makes it
                // beep instead.
                return playable.contains(name);
            },
            .beep = [this] { ++beeps; },
            .ask = [this](ui::Alert alert, std::function<void(ui::AlertAnswer)> done) {
                asked.push_back(std::move(alert));
                // Kept rather than called, so the test decides when and how to answer; a later
                // question replaces it.
                answer = std::move(done);
            },
        };
    }

    base::Date now() const { return fixture.clock->wallNow(); }
    // Moves both clocks and runs what came due.
    void advance(rt::Clock::Duration by) { fixture.loop.advance(by); }

    vexo::testing::FakeHost::Fixture fixture;
    std::vector<std::optional<CountdownSaved>> saves;
    std::string soundName = "Glass";
    std::set<std::string> playable{"Glass"};
    std::vector<std::string> played;
    int beeps = 0;
    std::vector<ui::Alert> asked;
    std::function<void(ui::AlertAnswer)> answer;
};

}  // namespace vexo::hourglass::testing
