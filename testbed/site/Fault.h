#pragma once
// How quillmar-site misbehaves on one path, so that tests can meet the failures a real site
// produces: error answers, broken transfers, slow links, bad replies and redirects.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace quillmar::site {

struct Fault {
    // Answer with this HTTP status instead of the normal one (0 keeps the normal status).
    int status = 0;
    // Answer with this body instead of the normal one.
    std::optional<std::string> body;
    // Announce the whole length, send this many body bytes, then close the connection.
    std::optional<std::size_t> dropAfter;
    // Announce this length but send the whole body (a server that sends more than it
    // announced).
    std::optional<std::size_t> announce;
    // Send the body in pieces of this many bytes (0: all at once)...
    std::size_t trickleBytes = 0;
    // ...waiting this long before each piece.
    std::chrono::milliseconds trickleDelay{0};
    // Answer "302 Found" pointing here (a path of this server or a full URL).
    std::string redirectTo;
    // Send the body with chunked transfer encoding, announcing no length.
    bool chunked = false;
};

// Parses the command-line form of one fault setting: KIND and VALUE as given to quillmar-site
// ("status" "404", "drop" "100", "announce" "10", "trickle" "16/50", "body" "text", "redirect"
// "/x", "chunked" ""). Adds it to `fault`; false (and `fault` unchanged) when the value does not
// read.
bool applyFaultSetting(Fault& fault, const std::string& kind, const std::string& value);

}  // namespace quillmar::site
