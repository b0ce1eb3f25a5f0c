#pragma once

// The turn of a prompt "run: <command>": the agent asks to run the command with its Bash tool,
// writes the tool call, draws the permission question between box rules as the agent does
// ("Bash command", the command, "Do you want to proceed?", three numbered options, "Esc to
// cancel · Tab to amend" below), and takes keys: a digit or Enter on the highlighted option
// (arrows move it); Tab on "No" opens a line for an instruction that Enter sends; Escape denies.
// An approval runs the command with /bin/sh in the working folder and writes its output as the
// tool's result; a denial writes the refusal, with the instruction when one was typed. The hooks
// run as the agent runs them: before the tool, at the question's notification and after the tool.

#include <string>

namespace vexo::fakeagent {

class Hooks;
class InputReader;
class Screen;
class TranscriptWriter;

struct ToolTurn {
    InputReader& input;
    Screen& screen;
    TranscriptWriter& transcript;
    const Hooks& hooks;
    std::string sessionId;
    std::string cwd;
    std::string model;
    int width;
};

// The command of a prompt "run: <command>", or empty for any other prompt.
std::string commandToRun(const std::string& prompt);

// Runs the turn after the prompt was written; false when the input ended meanwhile.
bool runCommandTurn(ToolTurn& turn, const std::string& command);

}  // namespace vexo::fakeagent
