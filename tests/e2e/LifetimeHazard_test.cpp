// The lifetime hazard table in quillmar-host, which destroys an instance at once when the page
// takes it away, even inside one of the plug-in's own calls (as WebKit does): the plug-in
// survives its own destruction at every callback and stage, refuses a catalogue or a run
// started inside a callback, and a second instance made there changes nothing of the first.
#include "tests/e2e/HazardScenario.h"

namespace quillmar::e2e {
namespace {

class HostHazards : public HazardScenario, public ::testing::WithParamInterface<HazardAction> {};

TEST_P(HostHazards, EveryCallbackAndStage) {
    const HazardAction& action = GetParam();
    RunOptions options;
    options.hostArguments = {"--confirm", "no"};
    const PageRun& run = runHostPage(hazardHostPage(setup(), action), options);
    expectSafe(run, cellsOf(action));
    EXPECT_TRUE(contains(run.page, "TABLE END")) << run.process.out;
}

INSTANTIATE_TEST_SUITE_P(Table, HostHazards, ::testing::ValuesIn(hostHazardActions()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillmar::e2e
