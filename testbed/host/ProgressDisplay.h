#pragma once
// What a person watching quillmar-host sees on standard error, as a browser shows a download:
// the install list, the stage, a progress bar and the page's messages. Standard output is left
// to the plug-in's own trace lines and the page's console.log.
#include <cstdio>
#include <string>

namespace quillmar::host {

class ProgressDisplay {
public:
    // On a terminal the bar is redrawn in place; otherwise each change is one line.
    explicit ProgressDisplay(std::FILE* out);
    ~ProgressDisplay();

    void installList(const std::string& json);
    void stage(const std::string& text);
    void progress(int percent);
    void message(const std::string& text);
    void complete();
    void updated();
    void confirmation(const std::string& question, bool answer);
    // A line of the browser itself (errors, warnings, status text).
    void note(const std::string& text);

private:
    void printLine(const std::string& line);
    void drawBar();
    void clearBar();

    std::FILE* m_out;
    bool m_terminal;
    bool m_barShown = false;
    int m_percent = -1;
    std::string m_stage;
};

}  // namespace quillmar::host
