#include "tools/cli/Refusal.h"

namespace quillmar::cli {

int refuseInput(std::ostream& err, const std::string& tool, const std::string& subject,
                const std::string& reason) {
    // A reason is one line whatever it quotes: a line break in it would split the refusal.
    std::string line = tool + ": " + subject + ": " + reason;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    err << line << "\n";
    err.flush();
    return kExitBadInput;
}

}  // namespace quillmar::cli
