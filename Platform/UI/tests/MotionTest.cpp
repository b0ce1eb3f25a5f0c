// Motion as the page draws it: a spring's own motion and the `linear()` easing sampled from it, a
// transition's looks (a scale about an anchor among them) as the properties the style sheet
// animates, and a symbol effect played again when its value changes.

#include "HtmlDom.h"

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/HtmlPatch.h"
#include "UI/SubtreeLooks.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The points of the first `linear(...)` easing in the text.
std::vector<double> linearPoints(const std::string& text) {
    std::smatch found;
    if (!std::regex_search(text, found, std::regex(R"re(linear\(([^)]*)\))re"))) return {};
    std::vector<double> points;
    std::string list = found[1];
    for (std::size_t at = 0; at < list.size();) {
        std::size_t comma = list.find(',', at);
        points.push_back(std::stod(list.substr(at, comma - at)));
        at = comma == std::string::npos ? list.size() : comma + 1;
    }
    return points;
}

// The value of a custom property in the text ("--vx-in-origin:100% 50%;" gives "100% 50%").
std::string customProperty(const std::string& text, const std::string& name) {
    std::size_t at = text.find(name + ":");
    if (at == std::string::npos) return "";
    at += name.size() + 1;
    return text.substr(at, text.find(';', at) - at);
}

}  // namespace

TEST(Spring, AnUnderdampedSpringOvershootsAsItsDampingSaysThenSettles) {
    struct Case {
        double response;
        double damping;
    };
    for (const Case& c : {Case{0.42, 0.62}, Case{0.35, 0.7}, Case{0.5, 0.3}}) {
        SCOPED_TRACE(c.damping);
        const Animation spring = Animation::spring(c.response, c.damping);
        // The first peak of a damped oscillator let go at rest, half a damped period in.
        const double peakTime = c.response / 2 / std::sqrt(1 - c.damping * c.damping);
        const double overshoot = std::exp(-std::numbers::pi * c.damping / std::sqrt(1 - c.damping * c.damping));
        EXPECT_NEAR(spring.springProgress(peakTime), 1 + overshoot, 1e-9);
        EXPECT_EQ(spring.springProgress(0), 0);
        const double settled = spring.settlingDuration();
        EXPECT_GT(settled, c.response);
        for (double t = settled; t < settled * 3; t += settled / 50) EXPECT_NEAR(spring.springProgress(t), 1, 1e-3) << t;
    }
}

TEST(Spring, ACriticallyOrOverdampedSpringCreepsInWithoutOvershoot) {
    for (double damping : {1.0, 1.6}) {
        SCOPED_TRACE(damping);
        const Animation spring = Animation::spring(0.3, damping);
        double before = 0;
        for (double t = 0.01; t < spring.settlingDuration(); t += 0.01) {
            const double now = spring.springProgress(t);
            EXPECT_GE(now, before);
            EXPECT_LE(now, 1);
            before = now;
        }
        EXPECT_NEAR(spring.springProgress(spring.settlingDuration()), 1, 1e-3);
    }
    // A curve's time is its duration; a spring's its settling.
    EXPECT_EQ(Animation::easeOut(0.2).settlingDuration(), 0.2);
}

TEST(Transition, ACombinedScaleKeepsItsAnchorAndMultiplies) {
    const Transition arrival = Transition::opacity().combined(Transition::scale(0.4, UnitPoint::trailing()));
    EXPECT_EQ(arrival.insertion, (TransitionEffect{.opacity = 0, .scale = 0.4, .anchor = UnitPoint::trailing()}));
    const Transition twice = Transition::scale(0.5).combined(Transition::scale(0.5, UnitPoint::top()));
    EXPECT_EQ(twice.removal.scale, 0.25);
    EXPECT_EQ(twice.removal.anchor, UnitPoint::center()) << "the first part's anchor when both scale";
    const Transition moved = Transition::offset(0, 8).combined(Transition::scale(0.9, UnitPoint::bottom()));
    EXPECT_EQ(moved.insertion, (TransitionEffect{.y = 8, .scale = 0.9, .anchor = UnitPoint::bottom()}));
}

// Under a spring, the element carries its looks and the spring as the properties the page's enter
// and leave animations read; the easing follows the spring through its overshoot to rest.
TEST(Transition, UnderASpringTheElementCarriesItsLooksAndTheSpringsEasing) {
    const Transition island =
        Transition::asymmetric(Transition::opacity().combined(Transition::scale(0.4, UnitPoint::trailing())), Transition::opacity());
    const Animation spring = Animation::spring(0.42, 0.62);
    Rendered tree = render(HStack({Text("Done").transition(island).id("island")}).animation(spring, true));
    const std::string page = tree.html();
    ASSERT_TRUE(mentions(page, " data-motion")) << page;
    EXPECT_EQ(customProperty(page, "--vx-in-opacity"), "0");
    EXPECT_EQ(customProperty(page, "--vx-in-transform"), "scale(0.4)");
    EXPECT_EQ(customProperty(page, "--vx-in-origin"), "100% 50%");
    EXPECT_EQ(customProperty(page, "--vx-out-opacity"), "0");
    EXPECT_EQ(customProperty(page, "--vx-out-transform"), "none");
    EXPECT_EQ(std::stod(customProperty(page, "--vx-motion-time")), std::round(spring.settlingDuration() * 1000) / 1000);

    const std::vector<double> points = linearPoints(customProperty(page, "--vx-motion-easing"));
    ASSERT_GE(points.size(), 30u);
    EXPECT_EQ(points.front(), 0);
    EXPECT_EQ(points.back(), 1);
    // Sampled, the swing past the end comes within a few hundredths of the spring's own peak.
    const double peak = *std::max_element(points.begin(), points.end());
    EXPECT_NEAR(peak, 1 + std::exp(-std::numbers::pi * 0.62 / std::sqrt(1 - 0.62 * 0.62)), 0.02);

    // An offset and a scale at once, under a plain curve with a delay.
    Animation late = Animation::easeOut(0.2);
    late.delay = 0.1;
    const std::string slid = render(Text("x").transition(Transition::offset(0, 12).combined(Transition::scale(0.9, UnitPoint::top())))
                                        .animation(late, 1))
                                 .html();
    EXPECT_EQ(customProperty(slid, "--vx-in-transform"), "translate(0px,12px) scale(0.9)");
    EXPECT_EQ(customProperty(slid, "--vx-in-origin"), "50% 0%");
    EXPECT_EQ(customProperty(slid, "--vx-motion-easing"), "ease-out");
    EXPECT_EQ(customProperty(slid, "--vx-motion-time"), "0.2s");
    EXPECT_EQ(customProperty(slid, "--vx-motion-delay"), "0.1s");

    // Without an animation there is nothing to animate.
    EXPECT_FALSE(mentions(render(Text("still").transition(island)).html(), "data-motion"));
}

// The bounce plays where the symbol is drawn; a new value draws the symbol anew so the page plays
// it again, and an unchanged one leaves it alone.
TEST(SymbolEffect, ABounceIsDrawnOnTheSymbolsInsideAndPlaysAgainForANewValue) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    auto fired = std::make_shared<rt::Observable<int>>(1);
    auto other = std::make_shared<rt::Observable<int>>(0);
    auto host = std::make_shared<HostingView>(Lazy([fired, other] {
        return HStack({Symbol("timer"), Text("Done " + std::to_string(other->get()))})
            .symbolEffect(SymbolEffect::bounce(3), fired->get());
    }));
    const std::string first = html(host->tree(), ColorTraits{}, options);
    ui::testing::Dom dom(first);
    std::smatch symbol;
    ASSERT_TRUE(std::regex_search(first, symbol, std::regex(R"re(<svg class="vx-sym vx-bounce" data-effect="([0-9a-f]+)"[^>]*>)re")))
        << first;
    EXPECT_TRUE(mentions(symbol[0].str(), "--vx-repeat:3;"));
    const std::string playedBy = symbol[1];

    other->set(1);
    host->update();
    HtmlPatch patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
    for (const auto& op : patch.ops) EXPECT_FALSE(mentions(op.html, "vx-bounce")) << "the symbol stays as it is: " << op.html;
    ASSERT_TRUE(dom.apply(patch));

    fired->set(2);
    host->update();
    patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
    std::string drawn;
    for (const auto& op : patch.ops) drawn += op.html;
    std::smatch again;
    ASSERT_TRUE(std::regex_search(drawn, again, std::regex(R"re(data-effect="([0-9a-f]+)")re"))) << drawn;
    EXPECT_NE(again[1].str(), playedBy);
    ASSERT_TRUE(dom.apply(patch));
    EXPECT_EQ(dom.html(), html(*host->currentTree(), ColorTraits{}, options));

    // A view without the effect draws plain symbols.
    EXPECT_FALSE(mentions(render(Symbol("timer")).html(), "vx-bounce"));
    EXPECT_EQ(render(Symbol("timer").symbolEffect(SymbolEffect::bounce(3), true)).find(bySymbol("timer")).environment()[symbolEffectKey]->effect,
              SymbolEffect::bounce(3));
}
