#pragma once
// Reading back what an installer run printed.
#include <cstdio>
#include <string>

// Reads the stream to its end in pieces of up to 1024 bytes, copying each piece to standard
// output as it comes, and answers the whole text.
std::string readInstallerOutput(FILE* output);

// The installer's words for success, looked for in the whole text: a piece boundary may fall
// inside the word.
bool installerOutputReportsSuccess(const std::string& text);
