#pragma once

// Views tests draw the rooms views headless over a connection fed the room's messages directly
// (no socket), on the fake host signed in to the fake Forgely.

#include "Room/RoomConnection.h"

#include "RoomsFixture.h"

#include "Kit/AppearanceCenter.h"
#include "UI/Driver.h"

#include <string>

namespace chambers::testing {

struct RoomViewsFixture : RoomsFixture {
    std::shared_ptr<RoomConnection> room =
        RoomConnection::make({"dev1/vexo-rooms", 7, "VEXO \u00b7 app"}, scope, "VEXO on Studio");

    void take(const std::string& text) { room->handle(JSON::parse(text)); }

    static std::string peer(const std::string& login, const std::string& color = "#3366ff", bool readonly = false) {
        return R"({"session":"s-)" + login + R"(","actor":"x","login":")" + login + R"(","color":")" + color +
               R"(","readonly":)" + (readonly ? "true" : "false") + "}";
    }
    // A keyed entry of the records.
    static std::string note(const std::string& id, double z, const std::string& text = "", const std::string& color = "yellow") {
        return '"' + id + R"(":{"id":")" + id + R"(","type":"note","z":)" + std::to_string(z) + R"(,"props":{"text":")" + text +
               R"(","color":")" + color + R"("}})";
    }
    static std::string presence(const std::string& login, const std::string& client, const std::string& working = "") {
        std::string session = "s-" + login;
        return R"("vexo:)" + RoomConnection::compact(session) + R"(":{"id":"vexo:)" + RoomConnection::compact(session) +
               R"(","type":"text","z":0,"props":{"vexo":{"session":")" + session + R"(","client":")" + client + "\"" +
               (working.empty() ? "" : R"(,"working":")" + working + "\"") + "}}}";
    }
    // The room as it first reports itself: this person (when given), the others and the records.
    void init(const std::string& self, const std::vector<std::string>& peers, const std::string& records = "") {
        std::string list;
        for (const auto& p : peers) list += (list.empty() ? "" : ",") + p;
        take(R"({"t":"init",)" + (self.empty() ? "" : R"("self":)" + self + ",") + R"("peers":[)" + list +
             R"(],"records":{)" + records + "}}");
    }
    // Marks the note at that board position as edited by the login.
    void editing(const std::string& login, int position) {
        take(R"({"t":"cursor","session":"s-)" + login + R"(","at":{"x":-1000000,"y":)" + std::to_string(position) + "}}");
    }

    template <class V>
    vexo::ui::Rendered draw(V view, vexo::ui::Size size = {}) {
        return vexo::ui::render(vexo::withVEXOAppearance(vexo::ui::View(std::move(view))), {}, size);
    }
    static vexo::ui::RGBA rgb(const vexo::ui::Color& color) { return color.resolve(vexo::ui::ColorTraits{}); }
};

}  // namespace chambers::testing
