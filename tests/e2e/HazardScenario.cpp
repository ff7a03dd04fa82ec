#include "tests/e2e/HazardScenario.h"

#include <set>

namespace quillmar::e2e {
namespace {

std::string tailOf(const std::string& text) {
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

void HazardScenario::SetUp() {
    Scenario::SetUp();
    auto object = [this](const std::string& name, const std::string& check) {
        CatalogueObject o;
        o.name = name;
        o.downloadUrl = "/pkgs/" + name + ".pkg";
        o.objectHash = addPackage("pkgs/" + name + ".pkg", name);
        o.check = check;
        return o;
    };
    const CatalogueObject a = object("A", "must");
    const CatalogueObject x = object("X", "must");
    const CatalogueObject c = object("C", "confirm");
    const CatalogueObject b = object("B", "must");
    m_axinfo = signedAxinfo(listingHashes({a, x, c}, {a.objectHash}));
    m_otherAxinfo =
        signedAxinfo(listingHashes({b}, {a.objectHash, x.objectHash, c.objectHash, b.objectHash}));
}

HazardSetup HazardScenario::setup() const {
    return HazardSetup{m_site->baseUrl(), m_axinfo, m_otherAxinfo};
}

std::vector<std::string> HazardScenario::cellsOf(const HazardAction& action) {
    std::vector<std::string> cells;
    for (const auto& moment : hazardMoments()) cells.push_back(cellName(action, moment));
    return cells;
}

void HazardScenario::expectSafe(const PageRun& run, const std::vector<std::string>& cells) const {
    const auto started = startedCells(run.page);
    // The browser lived through every cell: the last one started names the one it died in.
    EXPECT_EQ(run.process.exitCode, 0)
        << "in cell " << (started.empty() ? "(none)" : started.back()) << "\n"
        << tailOf(run.process.err);
    EXPECT_EQ(started, cells);
    EXPECT_EQ(endedCells(run.page), cells) << tailOf(run.process.out);
    for (const auto& line : run.page) {
        // A destroyed instance calls its page no more.
        EXPECT_FALSE(startsWith(line, "LATE ")) << line;
        // Its script object fails every call, cleanly.
        if (startsWith(line, "stale ")) {
            EXPECT_EQ(line, "stale GetOSInfo threw");
        }
        // Nothing started from inside a callback: no run, no catalogue.
        if (startsWith(line, "nested Show ")) {
            EXPECT_EQ(line, "nested Show -1");
        }
        if (startsWith(line, "nested axinfo ")) {
            EXPECT_EQ(line, "nested axinfo -1");
        }
    }
    // Only A passes the hash list of the catalogue in force; B is never in force.
    const std::set<std::string> named = {"A", "X", "C"};
    for (const auto& report : installReports()) {
        const std::string name = report.fields.at("objectName");
        EXPECT_EQ(named.count(name), 1u) << "a report names " << name;
        if (name != "A") {
            EXPECT_NE(report.fields.at("resultCode"), "0") << name << " installed";
        }
    }
    for (const char* never : {"X", "C", "B"}) {
        EXPECT_EQ(installedFile(never), "") << never << " was installed";
    }
}

}  // namespace quillmar::e2e
