#pragma once

// The deck views on the card store's fixture: the built-in theme, views rendered headless or hosted
// in a window (for keys sent to that window), cards of each kind for one project, and a wait for
// what the views show once their pictures are read on the pool.

#include "CritiqueFixture.h"

#include "Deck/Pictures.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Drafts.h"

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/KeyMonitor.h"
#include "UI/NativeView.h"

#include "TestSupport/GiveUp.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo::critique::testing {

inline ui::EnvironmentValues deckEnvironment() {
    ui::EnvironmentValues values;
    values.set(vexoAppearance, Appearance::system());
    return values;
}

// A view hosted in its own window, as a project page hosts a section.
struct HostedView {
    std::shared_ptr<ui::NativeWindow> window = ui::NativeWindow::make();
    std::shared_ptr<ui::HostingView> host;
    ui::Rendered rendered;

    explicit HostedView(ui::View root)
        : host(std::make_shared<ui::HostingView>(std::move(root))), rendered(host) {
        host->setBaseEnvironment(deckEnvironment());
        window->setContentView(host);
        host->tree();
    }
    ~HostedView() {
        // The section leaves the page: its monitor goes with it.
        host->setRootView(ui::View());
        host->tree();
    }
    bool key(const std::string& character, ui::EventModifiers modifiers = ui::EventModifiers::none) const {
        bool taken = ui::sendKeyDown(*window, ui::KeyPress{ui::KeyEquivalent{character}, modifiers});
        host->tree();
        return taken;
    }
};

struct DeckFixture : CritiqueFixture {
    DeckFixture() { Drafts::shared()->clear("reply:card:a"); }

    // Without a draft: the drafts are one store for the whole process, which earlier tests wrote to.
    Card cardOf(std::string id, Card::Kind kind, std::chrono::seconds age, bool blocking = false) const {
        Drafts::shared()->clear(Drafts::reply("card:" + id));
        Card made = card(std::move(id), "t", kind);
        made.shape = kind == Card::Kind::note ? Card::Shape::note : made.shape;
        made.created = now() - age;
        made.blocking = blocking;
        return made;
    }

    // Turns the loop until `shown` holds: pictures land from the pool, and the views that asked for
    // them are drawn again as they read the tree.
    bool until(const std::function<bool()>& shown) { return loop.loop.runUntil(shown, vexo::testing::kGiveUp); }
    // Turns the loop until no picture is being read.
    bool picturesRead() { return until([] { return Pictures::readingForTesting() == 0; }); }
};

}  // namespace vexo::critique::testing
