#pragma once
// What the install manager asks of the computer, and the text helpers it uses alongside.
// The system queries forward to macquillmarutil, the only part a port to another platform
// replaces; the text helpers and getSerial are platform-free. Every function takes any bytes.
#include <string>
#include <vector>

namespace quillmarutil {

// The whole file, any bytes; "" when it cannot be opened.
std::string readFile(const std::string& path);

// Appends to pieces the pieces of text between any bytes of delimiters (pieces is not cleared).
// trimPieces strips white space from both ends of each piece. skipEmpty drops pieces that are
// empty before trimming; a piece that is blank only after trimming is kept.
void tokenize(std::vector<std::string>& pieces, const std::string& text,
              const std::string& delimiters, bool trimPieces, bool skipEmpty);

// 1, 0 or -1 as a is newer, the same or older than b. Numbers are separated by "," or "." and
// read like atoi; the shorter text counts as padded with zeros ("2" equals "2.0.0").
int compareVersion(const std::string& a, const std::string& b);

// The report's "serial": the six bytes of the first Ethernet hardware address, each modulo 100,
// as "%02d%02d-%02d%02d-%02d%02d" (always 14 characters). The address is looked up once per
// process.
std::string getSerial();

// getSerial's formatting of one address: six hexadecimal numbers separated by "-" or ":";
// numbers that cannot be read count as 0.
std::string serialFromMACAddress(const std::string& macAddress);

// The system queries (macquillmarutil does the work).
std::string getMACAddress();
std::string getIPAddress();
std::string getOSVersion();
std::string getOSName();
std::string getSystemType();
std::string getOSInfo();

std::string toLower(std::string text);
// Position of pattern in text ignoring ASCII case, or std::string::npos.
std::string::size_type ifind(const std::string& text, const std::string& pattern);
bool iequals(const std::string& a, const std::string& b);

// The local time formatted with strftime; "" when the format is null or empty, or the result
// is empty or longer than 99 bytes.
std::string getCurrentTimeString(const char* format);

// White space is the ASCII set of C isspace; bytes from 0x80 up never are.
std::string& trim(std::string& text);
std::string& ltrim(std::string& text);
std::string& rtrim(std::string& text);

}  // namespace quillmarutil
