// The pattern editor and the about field.

#include "Views/Inputs.h"

#include "Views/Conversation.h"
#include "Views/Palette.h"

#include "Kit/Dialogs.h"
#include "Kit/MainThread.h"
#include "Kit/ProjectPatterns.h"

#include "UI/Menus.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include "Base/TextShaping.h"
#include "Base/UserFolders.h"

#include <algorithm>

namespace vexo::doorstep {

using namespace ui;

namespace {

// Lets the user edit project patterns and describe their work. Both inputs bind straight to the
// model's drafts, so each edit is saved and a half-typed text survives a restart. PatternEditor
// moves a draft into the list through add(), while its folder panel only fills the draft;
// AboutField hands its draft to describe(). View structs are copied into their callbacks and share
// one model through its pointer.
View inputCardBorder() {
    return RoundedRectangle(14).strokeBorder(labelAt(0.09), 1);
}

std::string trimmedDraft(const std::string& draft) {
    // Spaces and tabs only: a line break typed into the field stays part of the pattern.
    std::string_view text = draft;
    // A draft of " ~/my code " becomes "~/my code": blanks inside are kept. One made only of
    // spaces and tabs gives an empty string, which callers treat as nothing to add.
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

View PatternRow::body() const {
    auto weak = std::weak_ptr<WelcomeModel>(model);
    return VStack({.alignment = HAlign::leading, .spacing = 0},
                  {HStack({Symbol("folder").foreground(secondaryLabel()),
                           Text(pattern).lineLimit(1).truncationMode(TruncationMode::middle), Spacer(),
                           Text(model->pattern(pattern)).foreground(Color::system(SystemColor::tertiaryLabel)).monospacedDigit(),
                           Button(
                               [weak, pattern = pattern] {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   // patterns() returns a const reference to the observed list, so
                                   // the change is made on a copy and goes back through
                                   // setPatterns(), which saves it. The erase removes each entry
                                   // equal to this row's pattern.
                                   std::vector<std::string> kept = self->patterns();
                                   std::erase(kept, pattern);
                                   self->setPatterns(std::move(kept));
                               },
                               Symbol("minus.circle"))
                               .buttonStyle(ButtonStyle::borderless())
                               .help("Remove " + pattern)})
                       .font(Font::system(13))
                       .frame({.minHeight = 40}),
                   Divider()});
}

View PatternEditor::body() const {
    std::vector<View> rows;
    // Rows are identified by their pattern text, which relies on the list having no duplicates;
    // add() refuses them.
    for (const std::string& pattern : model->patterns()) rows.push_back(Equatable(PatternRow{model, pattern}).id(pattern));
    // The callbacks take this copy instead of `this`, because the view struct may be gone when a
    // button is clicked.
    PatternEditor editor = *this;
    rows.push_back(HStack({.spacing = 8},
                          {TextField("~/repos/work/*",
                                     Binding<std::string>([model = model] { return model->patternDraft(); },
                                                          [model = model](std::string text) { model->setPatternDraft(std::move(text)); }))
                               .font(Font::system(13))
                               .onSubmit([editor] { editor.add(); }),
                           Button("Choose…", [editor] { editor.choose(); }).buttonStyle(ButtonStyle::borderless()),
                           Button("Add", [editor] { editor.add(); })
                               .buttonStyle(ButtonStyle::borderless())
                               .disabled(trimmedDraft(model->patternDraft()).empty())})
                       .frame({.minHeight = 40})
                       .id("input"));
    return VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows))
        .padding(Edges::horizontal, 14)
        .background(inputCardBorder());
}

void PatternEditor::add() const {
    std::string pattern = trimmedDraft(model->patternDraft());
    // Needed although the Add button is disabled for a blank draft: pressing return in the field
    // also comes here.
    if (pattern.empty()) return;
    if (std::ranges::find(model->patterns(), pattern) == model->patterns().end()) {
        std::vector<std::string> list = model->patterns();
        list.push_back(pattern);
        model->setPatterns(std::move(list));
    }
    model->setPatternDraft("");
}

void PatternEditor::choose() const {
    OpenPanel panel{
        .canChooseFiles = false,
        .canChooseDirectories = true,
        .prompt = "Use Folder",
        .message = "Every folder in the one you choose becomes a project. Edit the pattern before adding it to change that.",
    };
    try {
        panel.directory = base::homeFolder();
    } catch (const std::exception&) {
        // No home folder: the panel opens where it would by itself.
    }
    // The panel may outlast the welcome, so its callback holds the model weakly and does nothing
    // once the model is gone. An empty result also leaves the draft untouched.
    showOpenPanel(*model->scope(), std::move(panel), [weak = std::weak_ptr<WelcomeModel>(model)](std::vector<URL> chosen) {
        auto self = weak.lock();
        if (!self || chosen.empty()) return;
        // Replaces whatever was typed. The pattern goes to the draft and not the list, which gives
        // the user the chance to edit it that the panel's message promises.
        self->setPatternDraft(ProjectPatterns::pattern(base::abbreviatingHome(chosen.front().path())));
    });
}

View AboutField::body() const {
    AboutField field = *this;
    auto draft = Binding<std::string>([model = model] { return model->aboutDraft(); },
                                      [model = model](std::string text) { model->setAboutDraft(std::move(text)); });
    return VStack({.alignment = HAlign::leading, .spacing = 14},
                  {TextField("I make…", draft, TextFieldLines{1, 5})
                       .font(Font::system(14))
                       .focused(focused.binding())
                       .accessibilityLabel("Describe your work")
                       .onSubmit([field] { field.send(); })
                       .padding(Edges::horizontal, 14)
                       .padding(Edges::vertical, 11)
                       .frame({.minHeight = 44})
                       .background(inputCardBorder()),
                   HStack({.spacing = 8},
                          {View(ChipButton{.title = "Continue", .primary = true, .action = [field] { field.send(); }})
                               .disabled(blank()),
                           ChipButton{.title = std::string(WelcomeModel::skippedAbout), .action = [model = model] {
                                          model->skipAbout();
                                      }}})})
        .transition(answerTransition())
        .onAppear([focused = focused] {
            // Focus is requested 0.1 seconds after the field appears, not in the appear callback
            // itself. The closure captures only the focus state, so a pending timer does not hold
            // the model.
            MainThread::loop().after(rt::fromSeconds(0.1), [focused] { focused.set(true); });
        });
}

// Shared by the Continue button and send(), so the two agree on what counts as empty.
bool AboutField::blank() const {
    return base::text::isBlank(model->aboutDraft());
}

void AboutField::send() const {
    // Return can submit a blank field even while Continue is disabled; the focus goes back to the
    // field and the step does not move.
    if (blank()) {
        focused.set(true);
        return;
    }
    // On success describe() clears the draft and moves the step on; outside the about question it
    // ignores the call.
    model->describe(model->aboutDraft());
}

}  // namespace vexo::doorstep
