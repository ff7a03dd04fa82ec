/*
 * Turns events from the plug-in into text on one FILE. On a terminal, a 30-cell bar is redrawn in
 * place with a carriage return and an erase-line escape, and any other line is printed above it:
 * the bar is cleared, the line printed, then the bar drawn again. When the output is not a
 * terminal, each event is a plain line.
 */
#include "testbed/host/ProgressDisplay.h"

#include <unistd.h>

#include <algorithm>

#include <json/json.h>

namespace quillmar::host {
namespace {

constexpr int kBarWidth = 30;

// The install list is JSON text made by the plug-in: show each object's display name and state
// on one line; anything else is shown as it came.
std::string describeInstallList(const std::string& json) {
    Json::Value list;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &list, &errors) || !list.isArray()) {
        return json;
    }
    // For [{"displayName":"A","status":"ok"},{"name":"B"}] this gives "2 objects: A (ok), B". The
    // count includes entries that are not objects, though those entries are skipped.
    std::string text = std::to_string(list.size()) + (list.size() == 1 ? " object" : " objects");
    const char* separator = ": ";
    for (const Json::Value& entry : list) {
        if (!entry.isObject()) continue;
        std::string name = entry.get("displayName", "").isString()
                               ? entry.get("displayName", "").asString()
                               : std::string();
        if (name.empty() && entry.get("name", "").isString()) name = entry["name"].asString();
        text += separator + name;
        if (entry.get("status", "").isString() && !entry["status"].asString().empty()) {
            text += " (" + entry["status"].asString() + ")";
        }
        separator = ", ";
    }
    return text;
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out) : m_out(out), m_terminal(isatty(fileno(out))) {}

ProgressDisplay::~ProgressDisplay() {
    // Ends the bar's line so that output after this object starts on a new line.
    if (m_barShown) std::fputc('\n', m_out);
}

void ProgressDisplay::clearBar() {
    if (m_barShown) std::fputs("\r\033[K", m_out);
}

void ProgressDisplay::drawBar() {
    // Nothing is drawn when the output is not a terminal, or before the first progress call while
    // m_percent is still -1. At 45%, filled is 30*45/100 = 13, giving 13 '#' and 17 '-'.
    if (!m_terminal || m_percent < 0) return;
    const int filled = kBarWidth * m_percent / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    std::fprintf(m_out, "\r\033[K[%s] %3d%%  %s", bar.c_str(), m_percent, m_stage.c_str());
    std::fflush(m_out);
    m_barShown = true;
}

void ProgressDisplay::printLine(const std::string& line) {
    clearBar();
    std::fprintf(m_out, "%s\n", line.c_str());
    m_barShown = false;
    drawBar();
    std::fflush(m_out);
}

void ProgressDisplay::installList(const std::string& json) {
    printLine("install list: " + describeInstallList(json));
}

void ProgressDisplay::stage(const std::string& text) {
    m_stage = text;
    // On a terminal before any progress there is no bar to carry the stage, so the stage is
    // printed as a line.
    if (m_terminal && m_percent >= 0) {
        drawBar();
    } else {
        printLine("stage: " + text);
    }
}

void ProgressDisplay::progress(int percent) {
    // Out-of-range values are clamped, so 150 becomes 100, and repeating the current value prints
    // nothing.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent) return;
    m_percent = percent;
    if (m_terminal) {
        drawBar();
    } else {
        printLine("progress: " + std::to_string(percent) + "%");
    }
}

void ProgressDisplay::message(const std::string& text) {
    printLine("message: " + text);
}

void ProgressDisplay::complete() {
    printLine("complete");
}

void ProgressDisplay::updated() {
    printLine("updated");
}

void ProgressDisplay::confirmation(const std::string& question, bool answer) {
    printLine("confirm: " + question + " -> " + (answer ? "yes" : "no"));
}

void ProgressDisplay::note(const std::string& text) {
    printLine("quillmar-host: " + text);
}

}  // namespace quillmar::host
