#include "tool/cli/NegativeNumbers.h"

#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

constexpr char kShield = '\0';

// What CLI11 would take for a short option though it reads as a number.
bool isNegativeNumberLikeAnOption(const std::string& word) {
    float ignored = 0;
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9') && word[1] != '-' &&
           readNumber(word, ignored);
}

// An option of command that takes the next word as its value ("--set", not "--set=X").
bool takesNextWord(const CLI::App& command, const std::string& word) {
    if (word.size() < 2 || word[0] != '-') return false;
    const CLI::Option* option = command.get_option_no_throw(word);
    return option && option->get_items_expected_min() > 0;
}

}  // namespace

std::vector<std::string> shieldNegativeNumbers(const CLI::App& command, std::vector<std::string> words) {
    if (words.empty() || words[0] != command.get_name()) return words;
    // Past a "--" too: CLI11 lets a list option such as --set end at it, and the
    // words after it are then read as options again.
    for (std::size_t k = 1; k < words.size(); ++k) {
        if (takesNextWord(command, words[k])) {
            ++k;
            continue;
        }
        if (isNegativeNumberLikeAnOption(words[k])) words[k].insert(words[k].begin(), kShield);
    }
    return words;
}

std::string unshielded(std::string word) {
    if (!word.empty() && word[0] == kShield) word.erase(0, 1);
    return word;
}

std::vector<std::string> unshielded(std::vector<std::string> words) {
    for (std::string& word : words) word = unshielded(std::move(word));
    return words;
}

}  // namespace vexil::host
