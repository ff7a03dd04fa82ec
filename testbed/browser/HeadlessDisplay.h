#pragma once
// An X display of our own for a browser started without one: an Xvfb server that picks a free
// display number itself (-displayfd), so that parallel browsers never race for one. Windowless
// plug-ins in QtWebKit need a real X display; Qt's offscreen platform crashes with them.
#include <sys/types.h>

#include <string>

namespace quillmar::browser {

class HeadlessDisplay {
public:
    HeadlessDisplay() = default;
    ~HeadlessDisplay();
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    // Starts Xvfb and sets DISPLAY for this process. False (with `error`) when it cannot.
    bool start(std::string& error);

private:
    pid_t m_server = -1;
};

}  // namespace quillmar::browser
