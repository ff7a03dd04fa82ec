// The lifetime hazard table in the real browser (QtWebKit through the bridge): the page removes
// the plug-in's element, replaces the body, rewrites the document, navigates, reloads or closes
// the window from inside each callback of the plug-in, or calls it again from there. WebKit
// destroys the instance synchronously in the first of these; the browser must live on and the
// plug-in must neither run on freed memory nor install what the catalogue in force refuses.
#include "tests/e2e/HazardScenario.h"

namespace quillmar::e2e {
namespace {

class BrowserHazards : public HazardScenario, public ::testing::WithParamInterface<HazardAction> {
protected:
    void SetUp() override {
        if (!browserAvailable()) GTEST_SKIP() << "quillmar-browser is not built";
        HazardScenario::SetUp();
    }
};

// Closing the window ends the browser: one process per cell, so only the moments where a
// closing page meets the plug-in in a different state.
const char* const kCloseMoments[] = {"Show: pluginInfo2JSON", "download: QM_setInstallStage",
                                     "install: confirm", "completion: QM_complete"};

TEST_P(BrowserHazards, EveryCallbackAndStage) {
    const HazardAction& action = GetParam();
    RunOptions options;
    options.hostArguments = {"--confirm", "no"};
    const std::string page = hazardBrowserPage(setup(), action);
    if (action.kind != HazardKind::EndsBrowser) {
        const PageRun run = runBrowserPage(page, "", options);
        expectSafe(run, cellsOf(action));
        EXPECT_TRUE(contains(run.page, "TABLE END")) << run.process.out;
        return;
    }
    const auto& moments = hazardMoments();
    for (const char* wanted : kCloseMoments) {
        for (std::size_t i = 0; i < moments.size(); ++i) {
            if (moments[i].name != wanted) continue;
            const PageRun run =
                runBrowserPage(page, "?i=" + std::to_string(i) + "&single=1", options);
            expectSafe(run, {cellName(action, moments[i])});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BrowserHazards, ::testing::ValuesIn(browserHazardActions()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillmar::e2e
