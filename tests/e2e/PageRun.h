#pragma once
// What one page run left behind: the browser's exit status and output, the page's lines in the
// order they happened ("SetConfigure axinfo 0", "QM_setInstallMessage Completed...",
// "QM_complete", ...) and the plug-in's trace lines (the rest of standard output).
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace quillmar::e2e {

using Lines = std::vector<std::string>;

struct PageRun {
    testing::ProcessResult process;
    Lines page;

    // Whether the page wrote exactly this line.
    bool noted(const std::string& line) const;
    // How many times it did.
    int count(const std::string& line) const;
    // The value of the page's last line "<name> <value>" ("SetConfigure axinfo" gives "319"),
    // or "" when there is none.
    std::string valueOf(const std::string& name) const;
    // Whether the plug-in's output holds `text`.
    bool traced(const std::string& text) const;

    // The page lines without the progress reports, and the progress reports alone.
    Lines pageWithoutProgress() const;
    std::vector<int> progress() const;
    // The page's first lines when the plug-in takes its whole configuration.
    static Lines configuredWhole();
    // The page lines after the catalogue's questions (from the first callback of the run on),
    // without progress.
    Lines fromShow() const;
};

// The lines of a run's standard output that the page wrote, without their prefix.
Lines pageLinesOf(const std::string& out);

std::string lastOf(const Lines& lines);
bool contains(const Lines& lines, const std::string& line);

}  // namespace quillmar::e2e
