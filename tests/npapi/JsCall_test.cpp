// Calls into page script through a fake window object: arguments as the page sees them, results
// handed back or released, and the named callbacks' answers to missing or odd page functions.
#include "npapi/JsCall.h"

#include <gtest/gtest.h>

#include "npapi/NPNFuncs.h"
#include "tests/support/FakeBrowser.h"

namespace {

// Points the plug-in's browser table at the fake browser and gives the page the callbacks JsCall
// names; any function not registered here behaves as missing from the page.
class JsCallTest : public ::testing::Test {
protected:
    JsCallTest() {
        // Copies the fake's table into NPNFuncs, so every NPN_ wrapper that JsCall uses reaches
        // this browser.
        copyBrowserFunctions(browser.table);
        // Records each call; answers true and returns nothing.
        for (const char* name : {"QM_setInstallList", "QM_setInstallMessage", "QM_setInstallStage",
                                 "QM_setInstallProgress", "QM_complete", "QM_updated", "two"}) {
            browser.pageFunctions[name] = [](const std::vector<NPVariant>&, NPVariant*) {
                return true;
            };
        }
    }
    // Every variant the fake allocated for a result must be released by the end of each test, by
    // JsCall or, where a test keeps a result, by the test itself.
    ~JsCallTest() override { EXPECT_EQ(browser.liveAllocations(), 0); }

    // Replaces the named page function with one that builds a fresh value from makeResult on each
    // call, so a test can change the answer between calls.
    void pageReturns(const std::string& name, std::function<NPVariant()> makeResult) {
        browser.pageFunctions[name] = [makeResult](const std::vector<NPVariant>&,
                                                   NPVariant* result) {
            *result = makeResult();
            return true;
        };
    }
    // The string's storage comes from the fake's allocator, so it counts in liveAllocations until
    // someone releases it.
    NPVariant pageString(const std::string& text) { return browser.allocatedString(text); }

    FakeBrowser browser;
    NPP_t instance{};
};

TEST_F(JsCallTest, TypedOverloadsPassTheirArgumentsAsScriptValues) {
    JsCall js(&instance);
    // The expected text is built with an explicit length of 10 (seven for the prefix, three for a,
    // NUL, b), so the byte after the NUL must reach the page too.
    const std::string withNul("a\0b", 3);
    EXPECT_TRUE(js.callJS("QM_setInstallMessage", withNul));
    EXPECT_TRUE(js.callJS("QM_setInstallProgress", 42));
    EXPECT_TRUE(js.callJS("QM_complete"));
    NPVariant first, second;
    INT32_TO_NPVARIANT(1, first);
    BOOLEAN_TO_NPVARIANT(true, second);
    // With no result variant, JsCall still takes the page's answer and releases it, as the
    // releasevariantvalue after each invoke shows.
    EXPECT_TRUE(js.callJS("two", nullptr, &first, &second));
    // A missing first argument does not leave a hole: the second goes alone.
    EXPECT_TRUE(js.callJS("two", nullptr, nullptr, &second));

    // Drops the first recorded call, the one js made while it was constructed, so only the invokes
    // and their releases are compared.
    const std::vector<std::string> invokes(browser.calls.begin() + 1, browser.calls.end());
    EXPECT_EQ(invokes, (std::vector<std::string>{
                           "invoke QM_setInstallMessage " + std::string("string:a\0b", 10),
                           "releasevariantvalue void",
                           "invoke QM_setInstallProgress int:42",
                           "releasevariantvalue void",
                           "invoke QM_complete",
                           "releasevariantvalue void",
                           "invoke two int:1 true",
                           "releasevariantvalue void",
                           "invoke two true",
                           "releasevariantvalue void",
                       }));
}

TEST_F(JsCallTest, ResultIsHandedToTheCallerOnlyOnSuccess) {
    JsCall js(&instance);
    pageReturns("answer", [this] { return pageString("forty-two"); });
    NPVariant result;
    INT32_TO_NPVARIANT(7, result);
    // undefinedFunction has no page function, so invoke fails and result must keep the 7 written
    // before.
    EXPECT_FALSE(js.callJS("undefinedFunction", &result, nullptr, nullptr));
    EXPECT_EQ(FakeBrowser::describe(result), "int:7");
    // On success the page's allocated string moves into result untouched, which is why one
    // allocation stays live until the test releases it.
    ASSERT_TRUE(js.callJS("answer", &result, nullptr, nullptr));
    EXPECT_EQ(FakeBrowser::describe(result), "string:forty-two");
    EXPECT_EQ(browser.liveAllocations(), 1);  // the caller's to release
    NPN_ReleaseVariantValue(&result);
}

TEST_F(JsCallTest, NamedCallbacksCallThePageFunctionOfTheirName) {
    JsCall js(&instance);
    // Non-ASCII text plus a lone 0xff byte, which must reach the page byte for byte.
    const std::string korean = "설치성공 \xff";
    js.QM_setInstallList(korean);
    js.QM_setInstallMessage("Completed...");
    js.QM_setInstallStage("1/3");
    js.QM_setInstallProgress(100);
    js.QM_complete();
    js.QM_updated();
    const std::vector<std::string> expected = {"invoke QM_setInstallList string:" + korean,
                                               "invoke QM_setInstallMessage string:Completed...",
                                               "invoke QM_setInstallStage string:1/3",
                                               "invoke QM_setInstallProgress int:100",
                                               "invoke QM_complete",
                                               "invoke QM_updated"};
    // Each line is looked for on its own, so neither the order nor the releases in between are
    // pinned here.
    for (const std::string& line : expected) {
        EXPECT_TRUE(browser.called(line)) << line;
    }
}

TEST_F(JsCallTest, MissingPageFunctionFailsQuietly) {
    browser.pageFunctions.erase("QM_setInstallProgress");
    JsCall js(&instance);
    EXPECT_FALSE(js.callJS("QM_setInstallProgress", 10));
    js.QM_setInstallProgress(20);
    // confirm and pluginInfo2JSON are not among the fixture's page functions either, so they show
    // the failure answers: false and an empty string.
    EXPECT_EQ(js.confirm("go on?"), false);
    EXPECT_EQ(js.pluginInfo2JSON(), "");
}

TEST_F(JsCallTest, ConfirmIsTrueOnlyForTheBoolTrue) {
    struct Case {
        const char* what;
        std::function<NPVariant()> answer;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"true",
         [] {
             NPVariant v;
             BOOLEAN_TO_NPVARIANT(true, v);
             return v;
         },
         true},
        {"false",
         [] {
             NPVariant v;
             BOOLEAN_TO_NPVARIANT(false, v);
             return v;
         },
         false},
        {"number 1",
         [] {
             NPVariant v;
             INT32_TO_NPVARIANT(1, v);
             return v;
         },
         false},
        {"string", [this] { return pageString("true"); }, false},
    };
    // Each case installs its answer before a fresh JsCall is built; only a boolean true counts, so
    // the number 1 and the string "true" both give false.
    for (const Case& c : cases) {
        pageReturns("confirm", c.answer);
        JsCall js(&instance);
        EXPECT_EQ(js.confirm("설치하시겠습니까?"), c.expected) << c.what;
        EXPECT_TRUE(browser.called("invoke confirm string:설치하시겠습니까?"));
    }
}

TEST_F(JsCallTest, BoolOverloadLeavesTheAnswerAloneUnlessThePageReturnsABool) {
    pageReturns("ask", [] {
        NPVariant v;
        DOUBLE_TO_NPVARIANT(1.0, v);
        return v;
    });
    JsCall js(&instance);
    // Starts at true so that any write of false would show; neither the double answer nor the
    // missing function touches it.
    bool answer = true;
    js.callJS("ask", answer, "q");
    EXPECT_TRUE(answer);
    js.callJS("nothere", answer, "q");
    EXPECT_TRUE(answer);
}

TEST_F(JsCallTest, PluginListIsTheStringResultOrEmpty) {
    JsCall js(&instance);
    // The string keeps its embedded NUL and the byte after it, so its length must come from the
    // variant, not from a terminator.
    pageReturns("pluginInfo2JSON", [this] { return pageString(std::string("[]\0x", 4)); });
    EXPECT_EQ(js.pluginInfo2JSON(), std::string("[]\0x", 4));
    // A non-string answer, int here and void below, gives an empty string rather than a failure.
    pageReturns("pluginInfo2JSON", [] {
        NPVariant v;
        INT32_TO_NPVARIANT(3, v);
        return v;
    });
    EXPECT_EQ(js.pluginInfo2JSON(), "");
    pageReturns("pluginInfo2JSON", [] {
        NPVariant v;
        VOID_TO_NPVARIANT(v);
        return v;
    });
    EXPECT_EQ(js.pluginInfo2JSON(), "");
}

TEST_F(JsCallTest, WindowReferenceIsReturnedAtDestruction) {
    {
        JsCall js(&instance);
        // JsCall holds one reference to the window object from construction and gives it back when
        // destroyed.
        EXPECT_EQ(browser.window.referenceCount, 1u);
    }
    EXPECT_EQ(browser.window.referenceCount, 0u);
}

// A browser that gives no window object: every call fails without reaching the browser.
TEST_F(JsCallTest, WithoutAWindowEveryCallFails) {
    browser.hasWindow = false;
    // The only recorded call is the getvalue made while constructing; callJS and confirm stop
    // before asking the browser for anything else.
    JsCall js(&instance);
    EXPECT_FALSE(js.callJS("QM_complete"));
    EXPECT_FALSE(js.confirm("?"));
    EXPECT_EQ(browser.calls, std::vector<std::string>{"getvalue 15"});
}

}  // namespace

namespace {

// The page destroys the instance inside the call: its answer is given back, the caller unwinds
// instead of going on, and a going instance never calls its page again. isCallingPage tells a
// page's nested call from one of its own.
TEST_F(JsCallTest, InstanceDestroyedInsideTheCallUnwindsTheCaller) {
    // life is shared with js, so the page function can mark the instance as going while JsCall is
    // inside the invoke.
    InstanceLife life;
    JsCall js(&instance, &life);
    bool nestedInsideACall = false;
    // Runs inside js's invoke: it records whether js sees itself mid-call, then marks the instance
    // going and still answers with an allocated string, whose release the fixture destructor
    // checks.
    browser.pageFunctions["pluginInfo2JSON"] = [&](const std::vector<NPVariant>&,
                                                   NPVariant* result) {
        nestedInsideACall = js.isCallingPage();
        life.markGoing();
        *result = browser.allocatedString("[]");
        return true;
    };
    EXPECT_FALSE(js.isCallingPage());
    // The answer is released and InstanceGone thrown instead of parsing it; isCallingPage must be
    // false afterwards, so the flag is cleared on the throwing path as well.
    EXPECT_THROW(js.pluginInfo2JSON(), InstanceGone);
    EXPECT_TRUE(nestedInsideACall);
    EXPECT_FALSE(js.isCallingPage());
    // Once the instance is going, each call throws before any browser function runs, so the
    // recorded call count stays the same.
    const size_t calls = browser.calls.size();
    EXPECT_THROW(js.QM_complete(), InstanceGone);
    EXPECT_EQ(browser.calls.size(), calls);  // not even an identifier asked for
}

}  // namespace
