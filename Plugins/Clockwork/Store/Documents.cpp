// Automation documents in and out: importing files (each failure reported with its file), the open
// panel of the import command, the alert that reports failures, and exporting through a save panel.

#include "Store/AutomationStore.h"

#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"

#include "Base/FileIO.h"

#include <sys/stat.h>

namespace vexo::clockwork {

namespace {

// Larger files are refused unread: no automation comes near it.
constexpr std::uintmax_t largestImport = 16 * 1024 * 1024;

class TooLarge : public std::runtime_error {
public:
    TooLarge() : std::runtime_error("The file is larger than 16 MiB.") {}
};

// What the person is told of a failure, as the platform words it.
std::string userText(const std::exception& error, const std::string& name) {
    // These two go out with their own message. The log in importOne takes the raw message for
    // every kind of error.
    if (dynamic_cast<const AutomationFile::Problem*>(&error) || dynamic_cast<const TooLarge*>(&error)) return error.what();
    // A missing key and a missing value read the same to the person; every other decoding error
    // counts as a wrong format.
    if (const auto* decoding = dynamic_cast<const DecodingError*>(&error)) {
        switch (decoding->kind()) {
        case DecodingError::Kind::keyNotFound:
        case DecodingError::Kind::valueNotFound: return "The data couldn\u2019t be read because it is missing.";
        default: return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
        }
    }
    if (dynamic_cast<const base::FileError*>(&error)) return "The file \u201c" + name + "\u201d couldn\u2019t be opened.";
    return error.what();
}

// Checks the size before reading, so that a file over the limit is not loaded into memory. Exactly
// 16 MiB (16777216 bytes) still passes; one byte more throws. When stat fails the size is unknown,
// and it is left to the read to succeed or throw.
Data readImport(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && static_cast<std::uintmax_t>(status.st_size) > largestImport) throw TooLarge();
    return base::readFile(file);
}

}  // namespace

// Takes the reading as a callback so that it runs inside the try: a standard exception from
// reading, parsing or adding ends as one log line and one entry in failures, and the caller's loop
// goes on to its next document. Returns the new automation's id, or nothing on failure.
std::optional<UUID> AutomationStore::importOne(const std::string& origin, const std::string& name,
                                               const std::function<Data()>& read, std::vector<std::string>& failures) {
    try {
        AutomationFile document = AutomationFile::read(read());
        return add(document).id;
    } catch (const std::exception& error) {
        scope_->log("import.failed", origin + ": " + error.what());
        failures.push_back(name + ": " + userText(error, name));
        return std::nullopt;
    }
}

// One bad file does not stop the rest. Only the last automation added is opened, once, after the
// loop: of a, b and c with b failing, a and c are added, c is opened and one failure is returned.
// With none added, nothing is opened.
std::vector<std::string> AutomationStore::importFiles(const std::vector<URL>& files) {
    std::optional<UUID> last;
    std::vector<std::string> failures;
    for (const URL& url : files) {
        std::filesystem::path file = url.filePath();
        if (auto added = importOne(file.string(), url.lastPathComponent(), [&file] { return readImport(file); }, failures))
            last = added;
    }
    if (last) open(*last);
    return failures;
}

std::vector<std::string> AutomationStore::importDocuments(const std::vector<DroppedDocument>& documents) {
    std::optional<UUID> last;
    std::vector<std::string> failures;
    for (const DroppedDocument& document : documents) {
        // The size check sits inside the callback so that its throw is caught by importOne and
        // costs only this document.
        auto read = [&document] {
            if (document.bytes.size() > largestImport) throw TooLarge();
            return document.bytes;
        };
        if (auto added = importOne(document.name, document.name, read, failures)) last = added;
    }
    if (last) open(*last);
    return failures;
}

void AutomationStore::chooseImport() {
    OpenPanel panel;
    panel.allowsMultipleSelection = true;
    panel.allowedTypes = {std::string(AutomationFile::fileExtension)};
    panel.prompt = "Import";
    showOpenPanel(*scope_, panel, [weak = weak_from_this()](std::vector<URL> files) {
        auto self = weak.lock();
        if (!self || files.empty()) return;
        // importFiles has added what it could by now; report returns at once on an empty list, so
        // full success brings no alert.
        self->report(self->importFiles(files));
    });
}

void AutomationStore::report(const std::vector<std::string>& failures) {
    if (failures.empty()) return;
    std::string informative;
    for (const std::string& failure : failures) informative += (informative.empty() ? "" : "\n") + failure;
    showAlert(*scope_, Alert{"Couldn't import that automation", informative, {}, AlertStyle::warning});
}

void AutomationStore::exportAutomation(const UUID& id) {
    std::optional<Automation> automation = this->automation(id);
    if (!automation) return;
    SavePanel panel;
    panel.nameFieldValue = (automation->name.empty() ? "Automation" : automation->name) + "." +
                           std::string(AutomationFile::fileExtension);
    panel.allowedTypes = {std::string(AutomationFile::fileExtension)};
    // The document is made before the panel opens, so changes made to the automation while the
    // panel is up are not in the file.
    showSavePanel(*scope_, panel, [weak = weak_from_this(), document = AutomationFile::of(*automation), id](std::optional<URL> chosen) {
        auto self = weak.lock();
        if (!self || !chosen) return;
        std::string name = chosen->lastPathComponent();
        try {
            base::writeFileAtomically(chosen->filePath(), document.data());
            self->scope_->log("export", id.toString());
        } catch (const std::exception& error) {
            showAlert(*self->scope_, Alert{"Couldn't export that automation", name + ": " + userText(error, name), {},
                                           AlertStyle::warning});
        }
    });
}

}  // namespace vexo::clockwork
