#pragma once
// The opt-in diagnostic log. QUILLMAR_LOG picks the destination on every call: unset -> nothing;
// "stdout" or "stderr" (exactly) -> that stream; anything else, "" included -> a file opened for
// appending and closed again after the message. The text is written exactly as formatted: no
// time stamp, prefix or line end. Logging never fails visibly.
//
// The installer helper carries its own copy of this log, built from the same source: it adds
// ${QUILLMAR_LOGGER_SOURCES} (set by common/CMakeLists.txt) to its own sources instead of
// linking quillmar_common, so Logger.cpp must stay free of any other code of ours.

class Logger {
public:
    static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
