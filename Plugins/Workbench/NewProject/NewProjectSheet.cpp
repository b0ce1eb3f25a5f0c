// The New Project sheet: its fields, notes and rows, Create and the folder panel.

#include "NewProject/NewProjectSheet.h"

#include "Hosting/Describe.h"
#include "Hosting/Hosting.h"
#include "Hosting/HostingNames.h"
#include "ProjectsModel.h"

#include "Base/UserFolders.h"
#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"

#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Keyboard.h"
#include "UI/SegmentedControl.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <filesystem>

namespace vexo::workbench {

using namespace ui;

namespace {

// Builds the form for a new project and starts its creation. Name, location, visibility and the
// last failure are kept as observable state, from which `body` derives the notes, the rows and
// whether Create is enabled. Create and the Return key both lead to `start`, which checks the
// input again, hands a request to `Hosting::make` and, on success, closes the sheet and enters the
// new project. Being signed in decides whether the project is hosted; otherwise a sign-in row is
// shown.
constexpr double sheetLabelWidth = 70;

// When the tilde can't be expanded, the text is used as typed, so drawing the sheet doesn't fail
// over it.
std::string sheetExpanded(const std::string& folder) {
    try {
        return base::expandingTilde(folder);
    } catch (const std::runtime_error&) {
    }
    return folder;
}

// Every hint of the sheet looks alike: small, red when it warns.
View sheetNote(const std::string& text, bool warn, const Appearance& a) {
    return Text(text)
        .font(Font::system(11))
        .foreground(warn ? a.palette.red : a.colors.tertiaryText)
        .fixedSize(false, true)
        .frame({.maxWidth = 300, .alignment = Alignment::leading()});
}

// The sheet's buttons look like those of the workbench's other sheets: the one that acts filled.
View newProjectButton(const std::string& title, bool primary, std::function<void()> action) {
    View button = Button(title, std::move(action));
    return primary ? std::move(button).buttonStyle(ButtonStyle(VEXOPrimaryButtonStyle(28)))
                   : std::move(button).buttonStyle(ButtonStyle(VEXOSecondaryButtonStyle(28, false)));
}

// One row of the form: the label in a column of its own, aligned to its trailing edge.
View sheetRow(const std::string& label, View content) {
    // A row without a label still gets the fixed column, so its content lines up with the rows
    // above.
    View title = label.empty() ? View(Spacer(0)) : Text(label);
    return HStack({.alignment = VAlign::firstTextBaseline, .spacing = 10},
                  {title.frame({.width = sheetLabelWidth, .alignment = Alignment::trailing()}), std::move(content)});
}

}  // namespace

// `parent` is read through `this->model`, because the parameter of that name has been moved from
// by then. This requires `model` to be declared before `parent` in the class.
NewProjectSheet::NewProjectSheet(std::shared_ptr<ProjectsModel> model, std::shared_ptr<Hosting> hosting,
                                 std::function<void()> close)
    : model(std::move(model)), hosting(std::move(hosting)), close(std::move(close)), parent(this->model->newProjectParent()) {}

// The same test as in `Hosting::make`: links aren't followed, and a status that can't be read
// counts as existing. An empty name is answered first, since joining it would test the location
// folder itself.
bool NewProjectSheet::exists() const {
    if (name.get().empty()) return false;
    std::error_code ignored;
    std::filesystem::path target = std::filesystem::path(sheetExpanded(parent.get())) / name.get();
    return std::filesystem::symlink_status(target, ignored).type() != std::filesystem::file_type::not_found;
}

bool NewProjectSheet::ready() const { return Hosting::valid(name.get()) && !exists(); }

// Return in the name field comes here even while Create is disabled, so readiness is checked
// again, including a folder that has appeared since the sheet was last drawn.
void NewProjectSheet::start() const {
    if (!ready()) return;
    // The location is passed on as entered; `make` expands the tilde. Whether to host is settled
    // at this moment by whether an account is present.
    SetupRequest request{name.get(), parent.get(), hosting->account().has_value(), isPublic.get() ? "public" : "private"};
    std::string path;
    try {
        path = hosting->make(request);
    } catch (...) {
        // The sheet stays open with its fields unchanged, and the message appears above the
        // buttons.
        failure.set(describeHostingError(std::current_exception()));
        return;
    }
    // Both are copied out first, so that nothing after `closing()` depends on the sheet still
    // being there.
    auto closing = close;
    auto projects = model;
    closing();
    projects->enter(path);
}

void NewProjectSheet::choose() const {
    OpenPanel panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.prompt = "Choose";
    panel.directory = sheetExpanded(parent.get());
    // The panel answers later, so the callback holds its own handle to the location's state. An
    // empty choice leaves the location as it was.
    auto field = parent;
    showOpenPanel(model->scope(), std::move(panel), [field](std::vector<URL> chosen) {
        if (!chosen.empty()) field.set(chosen.front().filePath());
    });
}

// Shows one of three things: the code to enter while sign-in waits for the browser, progress while
// it is being checked, or in any other state the offer to sign in.
View NewProjectSheet::signInRow() const {
    const Appearance& a = env()[vexoAppearance];
    SignInState state = hosting->signInState();
    if (const auto* waiting = state.as<SignInState::Waiting>())
        return HStack({.spacing = 6}, {ProgressView(ControlSize::small),
                                       Text("Enter " + waiting->userCode + " in your browser to sign in.")
                                           .foreground(a.colors.secondaryText)});
    if (state.as<SignInState::Checking>())
        return HStack({.spacing = 6}, {ProgressView(ControlSize::small), Text("Signing in\u2026")});
    auto client = hosting;
    return HStack({.spacing = 6},
                  {Text("Sign in to give it a repo and production. Signed out, it's made on this computer only.")
                       .foreground(a.colors.secondaryText)
                       .fixedSize(false, true),
                   newProjectButton("Sign In\u2026", false, [client] { client->signIn(); })});
}

View NewProjectSheet::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The actions below run after `body` has returned, so they capture a copy of the sheet.
    auto self = *this;
    std::string typed = name.get();
    std::string folder = parent.get();
    std::optional<Account> account = hosting->account();

    std::vector<View> nameColumn{TextField("my-project", name.binding())
                                     .onSubmit([self] { self.start(); })
                                     .accessibilityLabel("Name")
                                     .frame({.width = 300})};
    // At most one note appears, with the rule for names coming first: "a b" gets the character
    // note whether or not such a folder exists. An empty field shows neither, though Create stays
    // disabled.
    if (!typed.empty() && !Hosting::valid(typed))
        nameColumn.push_back(sheetNote("Letters, digits, dots, dashes and underscores.", true, a));
    else if (exists())
        nameColumn.push_back(sheetNote(ProjectsModel::tilde(folder) + "/" + typed + " already exists.", true, a));

    std::vector<View> rows{
        sheetRow("Name", VStack({.alignment = HAlign::leading, .spacing = 3}, std::move(nameColumn))),
        sheetRow("Location",
                 HStack({.spacing = 6},
                        {Text(ProjectsModel::tilde(folder))
                             .lineLimit(1)
                             .truncationMode(TruncationMode::middle)
                             .foreground(a.colors.secondaryText)
                             .frame({.maxWidth = 230, .alignment = Alignment::leading()}),
                         newProjectButton("Choose\u2026", false, [self] { self.choose(); })}))};
    if (account) {
        auto visibility = isPublic;
        // Translates between the control's tags and the stored boolean; any tag other than
        // "public" means private.
        Binding<std::string> chosen([visibility] { return std::string(visibility.get() ? "public" : "private"); },
                                    [visibility](std::string tag) { visibility.set(tag == "public"); });
        rows.push_back(sheetRow("Visibility", View(SegmentedControl("Visibility", {{"private", "Private"}, {"public", "Public"}},
                                                                    std::move(chosen), ControlSize::small))
                                                  .fixedSize()));
        std::string shown = typed.empty() ? "name" : typed;
        // Previews what would be made, with "name" standing in for an empty field. The repository
        // keeps the spelling while the address uses the slug: "My_App" gives a repository "My_App"
        // and an address beginning with "my_app.".
        rows.push_back(sheetRow("", sheetNote("Repo " + account->login + "/" + shown + ", deployed to " + hostingSlug(shown) +
                                                  "." + account->login + "." + std::string(pagesDomain),
                                              false, a)));
    }

    std::vector<View> items{Text("New Project").font(Font::system(15, FontWeight::semibold)),
                            VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(rows))
                                .font(Font::system(12))
                                .fixedSize(false, true)};
    if (!account) items.push_back(signInRow());
    if (std::optional<std::string> failed = failure.get()) items.push_back(sheetNote(*failed, true, a));
    auto closing = close;
    items.push_back(HStack({.spacing = 8},
                           {Spacer(), newProjectButton("Cancel", false, [closing] { closing(); }).keyboardShortcut(KeyboardShortcut::cancelAction()),
                            newProjectButton("Create", true, [self] { self.start(); })
                                .keyboardShortcut(KeyboardShortcut::defaultAction())
                                .disabled(!ready())}));
    return VStack({.alignment = HAlign::leading, .spacing = 14}, std::move(items)).padding(20).frame({.width = 470});
}

}  // namespace vexo::workbench
