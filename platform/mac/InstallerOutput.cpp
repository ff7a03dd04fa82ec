/*
 * Collects an installer's output stream whole while passing each piece to Trace as it arrives,
 * then checks the collected text for the word "successful".
 */
#include "platform/mac/InstallerOutput.h"

#include "common/Trace.h"

namespace {
constexpr size_t kReadPiece = 1024;
}

std::string readInstallerOutput(FILE* output) {
    std::string text;
    char piece[kReadPiece];
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, output)) > 0) {
        text.append(piece, got);
        Trace::write(piece, got);
    }
    Trace::flush();
    return text;
}

bool installerOutputReportsSuccess(const std::string& text) {
    return text.find("successful") != std::string::npos;
}
