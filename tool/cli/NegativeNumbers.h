// Negative numbers among a command's positionals. CLI11 (2.1.2, and its later
// releases alike) reads a word of "-" and a digit as a value, but "-inf",
// "-nan" and "-.5" as short options, so that a position could not start with
// them and CLI11 has no setting that changes it. Before the parse such words
// are shielded; what the parse hands back has the shields taken off.
#ifndef VEXIL_TOOL_CLI_NEGATIVE_NUMBERS_H
#define VEXIL_TOOL_CLI_NEGATIVE_NUMBERS_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vexil::host {

// The words of a command line (argv after the program name), with each word
// that follows the subcommand `command`, reads whole as a number, begins with
// "-" and a non-digit, and is not the value of one of its options, shielded:
// led by a NUL byte, which no command-line word can hold and which makes it a
// plain word to CLI11.
std::vector<std::string> shieldNegativeNumbers(const CLI::App& command, std::vector<std::string> words);

// Words handed back by CLI11, as they were typed.
std::string unshielded(std::string word);
std::vector<std::string> unshielded(std::vector<std::string> words);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_NEGATIVE_NUMBERS_H
