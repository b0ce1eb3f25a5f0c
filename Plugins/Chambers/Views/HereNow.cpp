// The people column and its rows.

#include "Views/HereNow.h"

#include "Views/Avatar.h"
#include "Views/Colors.h"

#include "Kit/AppearanceCenter.h"

#include "Base/TextCase.h"
#include "UI/Views.h"

namespace chambers {

using namespace vexo::ui;

// Joins the connection's separate records into one row per person. rows() takes the people in the
// connection's order and looks up each one's presence and edited note by session, section() puts
// the counted heading above them, and body() makes the column scroll. PeerRow::body() then draws a
// row from those values alone, without going back to the connection.
std::vector<PeerRow> HereNow::rows() const {
    const auto& everyone = room->everyone();
    const auto& presence = room->presence();
    const auto& editing = room->editing.get();
    const auto& notes = room->notes();
    const auto& me = room->me.get();
    std::vector<PeerRow> rows;
    for (const Peer& peer : everyone) {
        // Until the connection knows the local participant, nobody is marked as "you".
        PeerRow row{peer, me && me->session == peer.session, std::nullopt, std::nullopt};
        // A person without a presence entry keeps an empty optional, which the row shows as "a
        // browser".
        if (auto found = presence.find(peer.session); found != presence.end()) row.presence = found->second;
        // The mark holds a note's id, while the row needs its position on the board, hence the
        // search. When no note has that id, the position stays empty and the row can show the
        // reported work instead.
        if (auto mark = editing.find(peer.session); mark != editing.end())
            for (std::size_t index = 0; index < notes.size(); ++index)
                if (notes[index].id == mark->second) {
                    row.editing = index;
                    break;
                }
        rows.push_back(std::move(row));
    }
    return rows;
}

View HereNow::section() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    std::vector<PeerRow> all = rows();
    std::vector<View> items;
    // Upper-casing the finished string covers the label and leaves the number as it is: three
    // people give "HERE NOW · 3".
    items.push_back(Text(vexo::base::uppercased("Here now \u00b7 " + std::to_string(all.size())))
                        .font(a.type.caption.withWeight(FontWeight::semibold).font())
                        .foreground(a.colors.secondaryText));
    for (PeerRow& row : all) {
        // Copied before the row is moved into its view, because the session inside the row can't
        // be relied on after the move.
        std::string session = row.peer.session;
        items.push_back(View(std::move(row)).id(session));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 8}, std::move(items));
}

View HereNow::body() const {
    return ScrollView(VStack({.alignment = HAlign::leading, .spacing = 14}, {section()}).padding(14));
}

View PeerRow::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    // The name line grows from left to right: login, then "you" for the local participant, then
    // the eye for a read-only peer.
    std::vector<View> name{Text(peer.login).font(a.type.body.font()).foreground(a.colors.text)};
    if (isMe) name.push_back(Text("you").font(a.type.caption.font()).foreground(a.colors.tertiaryText));
    if (peer.readonly) name.push_back(Symbol("eye").font(Font::system(10)).help("Watching"));

    std::vector<View> lines{
        HStack({.alignment = VAlign::center, .spacing = 4}, std::move(name)),
        Text(presence ? presence->client : "a browser")
            .font(a.type.caption.font())
            .foreground(a.colors.secondaryText)
            .lineLimit(1),
    };
    // Positions count from zero and cards from one, so position 0 reads "editing note 1". Editing
    // wins over reported work, so a row has at most one such line, and this one takes the person's
    // own colour to tie it to them.
    if (editing)
        lines.push_back(HStack({.alignment = VAlign::center, .spacing = 4},
                               {Symbol("pencil"), Text("editing note " + std::to_string(*editing + 1))})
                            .font(a.type.caption.font())
                            .foreground(hexColor(peer.color)));
    else if (presence && presence->working)
        lines.push_back(HStack({.alignment = VAlign::center, .spacing = 4}, {Symbol("terminal"), Text(*presence->working)})
                            .font(a.type.caption.font())
                            .foreground(a.colors.secondaryText)
                            .lineLimit(1));
    return HStack({.alignment = VAlign::top, .spacing = 8},
                  {Avatar{peer, 26}, VStack({.alignment = HAlign::leading, .spacing = 1}, std::move(lines))});
}

}  // namespace chambers
