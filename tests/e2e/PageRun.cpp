/*
 * Reads page lines out of a run's standard output and answers questions about them. pageLinesOf
 * keeps only the lines with the page prefix and strips that prefix; PageRun's queries search those
 * lines, while traced searches the whole output. Progress lines ("QM_setInstallProgress N") are
 * held apart, so line sequences compare the same however many progress reports came.
 */
#include "tests/e2e/PageRun.h"

#include <algorithm>

#include "tests/e2e/ScenarioPage.h"
#include "tests/support/TextLines.h"

namespace quillmar::e2e {
namespace {

const std::string kProgress = "QM_setInstallProgress ";

bool isProgress(const std::string& line) {
    return line.rfind(kProgress, 0) == 0;
}

}  // namespace

bool PageRun::noted(const std::string& line) const {
    return contains(page, line);
}

int PageRun::count(const std::string& line) const {
    return static_cast<int>(std::count(page.begin(), page.end(), line));
}

std::string PageRun::valueOf(const std::string& name) const {
    const std::string prefix = name + " ";
    std::string value;
    for (const auto& line : page) {
        // A later match overwrites an earlier one, so the last line wins. For "SetConfigure
        // axinfo", the line "SetConfigure axinfo 500" gives "500"; the required space keeps
        // "SetConfigure axinfoX" from matching.
        if (line.rfind(prefix, 0) == 0) value = line.substr(prefix.size());
    }
    return value;
}

bool PageRun::traced(const std::string& text) const {
    return process.out.find(text) != std::string::npos;
}

Lines PageRun::pageWithoutProgress() const {
    Lines out;
    std::copy_if(page.begin(), page.end(), std::back_inserter(out),
                 [](const std::string& line) { return !isProgress(line); });
    return out;
}

std::vector<int> PageRun::progress() const {
    std::vector<int> out;
    for (const std::string& line : page) {
        // "QM_setInstallProgress 40" gives 40; a value that is not a number makes std::stoi throw.
        if (isProgress(line)) out.push_back(std::stoi(line.substr(kProgress.size())));
    }
    return out;
}

Lines PageRun::configuredWhole() {
    return {"SetConfigure browser 0",           "SetConfigure domain 0",
            "SetConfigure clientinfosendurl 0", "SetConfigure installlogsendurl 0",
            "SetConfigure selectobject 0",      "SetConfigure axinfo 0"};
}

Lines PageRun::fromShow() const {
    Lines lines = pageWithoutProgress();
    // Searches from the end for the last question line; base() points just past it, so the result
    // begins after it, or is every line when no question appears.
    auto question = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
        return line.rfind("GetAxInfo ", 0) == 0 || line.rfind("GetUninstalledCnt ", 0) == 0;
    });
    return question == lines.rend() ? lines : Lines(question.base(), lines.end());
}

Lines pageLinesOf(const std::string& out) {
    Lines lines;
    for (const auto& line : testing::linesStartingWith(out, kPageLinePrefix)) {
        lines.push_back(line.substr(sizeof kPageLinePrefix - 1));
    }
    return lines;
}

std::string lastOf(const Lines& lines) {
    return lines.empty() ? "" : lines.back();
}

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace quillmar::e2e
