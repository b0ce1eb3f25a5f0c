// A tool call that waits on the person's permission.

#include "ToolPrompt.h"

#include "Hooks.h"
#include "InputReader.h"
#include "Screen.h"
#include "TranscriptWriter.h"

#include "Base/Sha256.h"
#include "Base/Json.h"
#include "Base/Process.h"
#include "Base/SecureRandom.h"

#include <algorithm>
#include <chrono>

namespace vexo::fakeagent {

namespace {

// Plays one shell command that needs permission, from the "run: " prompt to the recorded outcome.
// commandToRun takes the command out of the prompt; runCommandTurn records the tool call, draws
// the question and reads keys until it is answered. It then runs or refuses the command, records
// the result under the call's id and draws the outcome where the question was. The key loop
// changes a Question and drawing turns it into text, while hooks run between these steps.
constexpr std::string_view kRunPrefix = "run: ";
constexpr std::string_view kRefusal =
    "The user doesn't want to proceed with this tool use. The tool use was rejected (eg. if it was a file edit, "
    "the new_string was NOT written to the file).";

// "git status" gives "git"; without a blank, end is npos and the whole command is returned.
std::string firstWord(const std::string& command) {
    std::size_t end = command.find(' ');
    return command.substr(0, end);
}

// Counts line breaks, not lines: for text that ends in one, this is how far the cursor has to go
// up to reach its first row.
int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// highlighted is an index into options. instruction outlives amending: Escape hides the typed text
// but keeps it, so Tab brings it back and a later refusal still carries it.
struct Question {
    std::vector<std::string> options;
    int highlighted = 0;
    bool amending = false;
    std::string instruction;
};

// Must end in a line break, because the redraw counts them to find the top. A one-line command
// gives 12 of them, or 13 while the instruction line shows.
std::string drawing(const ToolTurn& turn, const std::string& command, const Question& question) {
    std::string out = rule(turn.width) + "\n Bash command\n\n   " + command + "\n   Run the command\n\n";
    out += " Do you want to proceed?\n";
    for (std::size_t i = 0; i < question.options.size(); ++i) {
        out += static_cast<int>(i) == question.highlighted ? " ❯ " : "   ";
        out += std::to_string(i + 1) + ". " + question.options[i] + "\n";
    }
    out += rule(turn.width) + "\n";
    if (question.amending) out += "   ↳ " + question.instruction + "\n";
    out += " Esc to cancel · Tab to amend\n";
    return out;
}

base::Json assistantMessage(const ToolTurn& turn, base::Json content, std::string_view stop) {
    return base::Json::object({{"id", "msg_" + base::hexLower(base::secureRandomBytes(12))},
                               {"type", "message"},
                               {"role", "assistant"},
                               {"model", turn.model},
                               {"content", std::move(content)},
                               {"stop_reason", std::string(stop)},
                               {"stop_sequence", nullptr}});
}

// Puts the session's fields in front of those particular to the event.
base::Json hookInput(const ToolTurn& turn, base::JsonObject fields) {
    fields.insert(fields.begin(), {{"session_id", turn.sessionId}, {"cwd", turn.cwd}});
    return base::Json(std::move(fields));
}

}  // namespace

// An empty result means there is nothing to run: the prompt lacks the prefix or has no text after
// it.
std::string commandToRun(const std::string& prompt) {
    return prompt.starts_with(kRunPrefix) ? prompt.substr(kRunPrefix.size()) : std::string();
}

// Returns false when the input ends before the question is answered; the tool call is then in the
// transcript without a result. A refusal is an answer and returns true.
bool runCommandTurn(ToolTurn& turn, const std::string& command) {
    // The tool result recorded at the end has to carry this same id, which is what pairs it with
    // the call.
    const std::string toolID = "toolu_" + base::hexLower(base::secureRandomBytes(12));
    base::Json toolInput = base::Json::object({{"command", command}, {"description", "Run the command"}});
    turn.transcript.appendMessage(
        "assistant", assistantMessage(turn,
                                      base::Json::array({base::Json::object({{"type", "tool_use"},
                                                                             {"id", toolID},
                                                                             {"name", "Bash"},
                                                                             {"input", toolInput}})}),
                                      "tool_use"));
    // Runs before the question appears, so for refused commands too; PostToolUse follows only a
    // command that was run.
    turn.hooks.run("PreToolUse", "Bash", hookInput(turn, {{"tool_name", "Bash"}, {"tool_input", toolInput}}));

    Question question;
    question.options = {"Yes", "Yes, and don't ask again for " + firstWord(command) + " commands in " + turn.cwd, "No"};
    std::string drawn = drawing(turn, command, question);
    // The line naming the call is drawn here but is not part of drawn, so redraws and the final
    // erase stop below it and it stays in the conversation.
    turn.screen.draw("⏺ Bash(" + command + ")\n\n" + drawn);
    turn.hooks.run("Notification", "permission_prompt",
                   hookInput(turn, {{"message", "Claude needs your permission to use Bash"},
                                    {"notification_type", "permission_prompt"}}));
    auto redraw = [&] {
        std::string next = drawing(turn, command, question);
        // Goes up by the rows of the drawing on the screen, not of the next one: when Tab adds the
        // instruction line, 12 rows are erased and 13 written. A pipe cannot erase, so there the
        // drawings follow one another.
        std::string up = turn.input.terminal() ? "\x1b[" + std::to_string(lineCount(drawn)) + "A\r\x1b[J" : "";
        turn.screen.draw(up + next);
        drawn = std::move(next);
    };

    std::optional<int> chosen;
    bool denied = false;
    while (!chosen && !denied) {
        std::optional<InputReader::Key> key = turn.input.nextKey();
        if (!key) return false;
        using Kind = InputReader::Key::Kind;
        // While amending, digits are text and choose nothing. Enter refuses, even with an empty
        // instruction, and Escape only leaves the amendment, with the question still open.
        if (question.amending) {
            if (key->kind == Kind::enter) denied = true;
            else if (key->kind == Kind::escape) question.amending = false;
            else if (key->kind == Kind::backspace && !question.instruction.empty()) question.instruction.pop_back();
            else if (key->kind == Kind::character) question.instruction += key->text;
            if (!denied) redraw();
            continue;
        }
        switch (key->kind) {
        case Kind::character:
            // The size check matters because strings compare by their first differing byte, so
            // "12" also lies between "1" and "3". The key "2" gives index 1.
            if (key->text >= "1" && key->text <= "3" && key->text.size() == 1) chosen = key->text[0] - '1';
            break;
        case Kind::enter:
            chosen = question.highlighted;
            break;
        case Kind::up:
        case Kind::down:
            // The highlight stops at the first and last option instead of wrapping round.
            question.highlighted = std::clamp(question.highlighted + (key->kind == Kind::down ? 1 : -1), 0, 2);
            redraw();
            break;
        case Kind::tab:
            // Only "No" takes an instruction; Tab on the other options does nothing.
            if (question.highlighted == 2) {
                question.amending = true;
                redraw();
            }
            break;
        case Kind::escape:
            denied = true;
            break;
        case Kind::backspace:
            break;
        }
        // Index 2 is "No", reached by the key 3 or by Enter on the highlight. Turning it into
        // denied here means that chosen holds a value after the loop only when the command may
        // run.
        if (chosen == 2) {
            chosen.reset();
            denied = true;
        }
    }
    // The question gives way to the outcome.
    std::string up = turn.input.terminal() ? "\x1b[" + std::to_string(lineCount(drawn)) + "A\r\x1b[J" : "";

    std::string result;
    bool failed = denied;
    std::string reply;
    if (denied) {
        result = std::string(kRefusal);
        // Without an instruction reply stays empty, and no assistant message follows the refusal.
        if (!question.instruction.empty()) {
            result += " To tell you how to proceed, the user said:\n" + question.instruction;
            reply = "Understood: " + question.instruction;
        } else {
            result += " STOP what you are doing and wait for the user to tell you how to proceed.";
        }
    } else {
        base::RunRequest request;
        // The shell gets the command as one argument, so pipes, quotes and variables in it work as
        // typed.
        request.command = base::ProcessCommand{"/bin/sh", {"-c", command}, turn.cwd, std::nullopt};
        request.timeout = std::chrono::seconds(30);
        base::RunResult ran = base::runProcess(request);
        // All of standard output comes before standard error, whatever order the command wrote
        // them in.
        result = ran.outputText() + ran.errorText();
        while (!result.empty() && result.back() == '\n') result.pop_back();
        failed = ran.status != 0;
        reply = "Ran: " + command;
    }
    // Tool results go back to the model in a message with the role "user", so a refusal is
    // recorded in the same shape as output, with is_error set.
    turn.transcript.appendMessage(
        "user", base::Json::object({{"role", "user"},
                                    {"content", base::Json::array({base::Json::object({{"tool_use_id", toolID},
                                                                                        {"type", "tool_result"},
                                                                                        {"content", result},
                                                                                        {"is_error", failed}})})}}));
    if (!denied)
        turn.hooks.run("PostToolUse", "Bash",
                       hookInput(turn, {{"tool_name", "Bash"}, {"tool_input", toolInput}, {"tool_response", result}}));
    // The erase sequence leads the text, so one draw removes the question and puts the outcome in
    // its place.
    std::string shown = up + block("  ⎿  ", denied ? "Denied" + (question.instruction.empty() ? std::string() : ": " + question.instruction)
                                                     : result) + "\n";
    if (!reply.empty()) {
        turn.transcript.appendAssistant(reply);
        shown += block("⏺ ", reply) + "\n";
    }
    turn.screen.draw(shown);
    return true;
}

}  // namespace vexo::fakeagent
