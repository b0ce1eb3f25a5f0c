#pragma once

// The run views' world in a test: the runs fixture's model, shown a repository with the account
// signed in, its fields set as a test needs them (the model's own behaviour is tested on its own),
// and the views drawn headless with the theme.

#include "RunsFixture.h"

#include "Kit/AppearanceCenter.h"
#include "TestSupport/ScopedEnvironment.h"

#include "Base/DateText.h"
#include "UI/Driver.h"

#include <chrono>

namespace vexo::conveyor::testing {

// Monday 14 December 2026, 09:41:00 UTC.
inline const base::Date nineFortyOne = base::Date(std::chrono::seconds(1'797'241'260));

inline double millisecondsOf(base::Date date) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

inline ui::RGBA drawn(const ui::Color& color) { return color.resolve(ui::ColorTraits{}); }

class RunViewsFixture : public RunsFixture {
protected:
    RunViewsFixture() { makeModel(); }

    // The model shows o/n, checked out on `branch`, with the account signed in.
    void showRepository(std::optional<std::string> branch = "main") {
        model->source.set(RunsSource::repository({"o", "n"}, sandbox.root().string(), std::move(branch)));
        Account account;
        account.id = "1";
        account.login = "alice";
        account.origins = {URL(forgely.origin()), URL(forgely.origin()), URL(forgely.origin())};
        model->signIn.set(SignInState{SignInState::SignedIn{account}});
    }

    // A run of workflow "build" created at `created`, finished at `completed` when given.
    static WorkflowRun workflowRun(std::string id, std::int64_t number, std::string status, base::Date created,
                                   std::optional<base::Date> completed = std::nullopt) {
        WorkflowRun made;
        made.id = std::move(id);
        made.number = number;
        made.status = std::move(status);
        made.event = "push";
        made.ref = "refs/heads/main";
        made.sha = "0123456789abcdef0123456789abcdef01234567";
        made.workflow = ".forgely/workflows/build.yml";
        made.createdAt = millisecondsOf(created);
        if (completed) made.completedAt = millisecondsOf(*completed);
        return made;
    }

    ui::Rendered draw(ui::View view, ui::Size size = {}) {
        return ui::render(withVEXOAppearance(std::move(view)), {}, size);
    }

    const AppearanceColors colors = Appearance::system().colors;
    vexo::testing::ScopedEnvironment zone{"TZ", "UTC"};
    base::LocaleForTesting locale{"en_US"};
};

}  // namespace vexo::conveyor::testing
