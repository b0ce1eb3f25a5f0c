// Document rows, their groups and the list of the "Docs" section.

#include "ProjectPage/DocList.h"

#include "ProjectPage/DocExtraction.h"
#include "ProjectPage/PageControls.h"
#include "ProjectsModel.h"

#include "Kit/AppearanceCenter.h"

#include "Base/Collation.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <algorithm>

namespace vexo::workbench {

using namespace ui;

// Turns the document facts the model has already read into grouped cards of clickable rows. The
// listed documents are first bucketed by folder in the order they are met, then the buckets are
// sorted. The list's body draws a heading and a card per bucket, and a click on a row goes through
// DocList::open to the model's document opener. No document is read here, so a folder without
// facts simply draws nothing.
std::vector<std::pair<std::string, std::vector<ProjectFacts::Doc>>> docGroups(const std::vector<ProjectFacts::Doc>& docs) {
    std::vector<std::pair<std::string, std::vector<ProjectFacts::Doc>>> groups;
    for (const ProjectFacts::Doc& doc : docs) {
        std::string key = doc.folder().value_or("");
        auto found = std::find_if(groups.begin(), groups.end(), [&key](const auto& group) { return group.first == key; });
        if (found == groups.end()) groups.push_back({key, {doc}});
        else found->second.push_back(doc);
    }
    // The emptiness test comes before the collation, which therefore compares two keys that are
    // both filled or both empty. Being stable, the sort leaves different keys that collate as
    // equal in the order they were first met.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a.first.empty() != b.first.empty()) return a.first.empty();
        return base::compareStandard(a.first, b.first) < 0;
    });
    return groups;
}

View DocRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    View icon = Symbol(ProjectFacts::isIndex(doc.path) ? "book" : "doc.text")
                    .font(Font::system(13))
                    .foreground(a.colors.secondaryText);
    View text = VStack({.alignment = HAlign::leading, .spacing = 2},
                       {Text(doc.title).font(Font::system(13.5)).foreground(a.colors.text).lineLimit(1),
                        Text(doc.path)
                            .font(Font::system(11.5))
                            .foreground(a.colors.tertiaryText)
                            .lineLimit(1)
                            .truncationMode(TruncationMode::middle)});
    // The hover handler captures the state itself and not this row, so it does not depend on how
    // long the row value lives.
    return listRow(std::move(icon), std::move(text), hover.get(), [hover = hover](bool inside) { hover.set(inside); },
                   open, "Open " + doc.path + " rendered");
}

// Both branches are passed on because the opener needs the pair to choose between the working copy
// and an extraction.
void DocList::open(const ProjectFacts::Doc& doc, const std::optional<std::string>& branch,
                   const std::optional<std::string>& current) const {
    model->documents().open(path, doc.path, branch, current);
}

View DocList::body() const {
    const Appearance& a = env()[vexoAppearance];
    const auto& known = model->docs.get();
    auto found = known.find(path);
    // Facts for this folder may not have been loaded yet; the section is then an empty view.
    if (found == known.end()) return View();
    const ProjectFacts& facts = found->second;
    std::vector<View> items;
    if (facts.mainBranch)
        items.push_back(Text("On " + *facts.mainBranch)
                            .font(Font::system(12))
                            .foreground(a.colors.tertiaryText)
                            .padding(Edges::top, -6));
    for (auto& [key, docs] : docGroups(facts.docs)) {
        std::vector<View> group;
        // Documents at the top have the empty key and get a card without a heading.
        if (!key.empty())
            items.push_back(Text(key)
                                .font(Font::system(12, FontWeight::medium))
                                .foreground(a.colors.secondaryText)
                                .padding(Edges::top, 4)
                                .id("heading " + key));
        std::vector<View> rows;
        for (const ProjectFacts::Doc& doc : docs) {
            // The closure takes a copy of the list, so a later click still has the model and the
            // path. The two branches are likewise the values from when this row was built.
            DocList list = *this;
            auto open = [list, doc, branch = facts.mainBranch, current = facts.branch] { list.open(doc, branch, current); };
            rows.push_back(View(DocRow(doc, std::move(open))).id(doc.path));
        }
        // The "group " and "heading " prefixes keep the two ids apart, since both are built from
        // the same folder key.
        items.push_back(View(CardGroup(dividedRows(std::move(rows)))).id("group " + key));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(items));
}

}  // namespace vexo::workbench
