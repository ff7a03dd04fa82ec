#pragma once
// A scenario for the lifetime hazard table: a catalogue whose run passes every stage (a "must"
// object A that installs, a "must" object X whose package the catalogue's hash list does not
// name, a "confirm" object C that asks the page), and another catalogue B whose hash list names
// every package, handed over from inside callbacks. Whatever a page does, only A may ever be
// installed, and no report may name B or call X or C installed.
#include <string>
#include <vector>

#include "tests/e2e/HazardTable.h"
#include "tests/e2e/Scenario.h"

namespace quillmar::e2e {

class HazardScenario : public Scenario {
protected:
    void SetUp() override;

    HazardSetup setup() const;
    // The cells of `action` in table order.
    static std::vector<std::string> cellsOf(const HazardAction& action);
    // The run survived every cell of `cells` and nothing went where it must not.
    void expectSafe(const PageRun& run, const std::vector<std::string>& cells) const;

    std::string m_axinfo;
    std::string m_otherAxinfo;
};

}  // namespace quillmar::e2e
