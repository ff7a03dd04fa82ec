// The script object: method names, argument checks, conversions, and a detached manager.
#include <gtest/gtest.h>

#include <cstring>

#include "npapi/NPNFuncs.h"
#include "plugin/QuillmarPlugin.h"
#include "plugin/ScriptableObject.h"
#include "tests/manager/ManagerHarness.h"

namespace {

using Access = QuillmarObjectTestAccess;

// The variant points at text's bytes with an explicit length, so embedded NULs are kept. It is
// only valid while text lives, which for a temporary argument is until the end of the call
// expression.
NPVariant str(const std::string& text) {
    NPVariant v;
    STRINGN_TO_NPVARIANT(text.data(), static_cast<uint32_t>(text.size()), v);
    return v;
}
NPVariant num(double d) {
    NPVariant v;
    DOUBLE_TO_NPVARIANT(d, v);
    return v;
}
NPVariant int32(int i) {
    NPVariant v;
    INT32_TO_NPVARIANT(i, v);
    return v;
}

// The scripting class's own allocate is used, and _class and referenceCount are filled in by hand,
// as a browser's object creation would. The object is then attached to the harness's manager.
class ScriptableObjectTest : public ::testing::Test {
protected:
    ManagerHarness h;
    NPObject* object = nullptr;

    void SetUp() override {
        object = sScriptableObject_NPClass.allocate(&h.instance, &sScriptableObject_NPClass);
        object->_class = &sScriptableObject_NPClass;
        object->referenceCount = 1;
        static_cast<ScriptableObject*>(object)->setQuillmarObject(h.manager.get());
    }
    // Frees the object directly, ignoring its reference count.
    void TearDown() override { sScriptableObject_NPClass.deallocate(object); }

    NPIdentifier id(const char* name) { return NPN_GetStringIdentifier(name); }

    // Invokes the method; the result is void when the call failed.
    bool call(const char* method, std::vector<NPVariant> args, NPVariant* result) {
        // Voiding first lets a test check that a failed invoke wrote nothing into result.
        VOID_TO_NPVARIANT(*result);
        return sScriptableObject_NPClass.invoke(object, id(method), args.data(),
                                                static_cast<uint32_t>(args.size()), result);
    }
};

// Method names are matched case-sensitively, unknown names and default invocation fail, and none
// of the method names is a readable property.
TEST_F(ScriptableObjectTest, KnowsExactlyTheFiveMethodsAndNoProperty) {
    for (const char* name :
         {"SetConfigure", "Show", "GetUninstalledCnt", "GetOSInfo", "GetAxInfo"}) {
        EXPECT_TRUE(sScriptableObject_NPClass.hasMethod(object, id(name))) << name;
        EXPECT_FALSE(sScriptableObject_NPClass.hasProperty(object, id(name))) << name;
    }
    EXPECT_FALSE(sScriptableObject_NPClass.hasMethod(object, id("setconfigure")));
    NPVariant result;
    EXPECT_FALSE(call("Install", {}, &result));
    EXPECT_FALSE(sScriptableObject_NPClass.invokeDefault(object, nullptr, 0, &result));
    EXPECT_FALSE(sScriptableObject_NPClass.getProperty(object, id("Show"), &result));
}

// Wrong arity or a non-string value fails, and the browser name stays empty. The test expects
// "chrome" alone to be answered -1 and "chrome/30" to be answered 0.
TEST_F(ScriptableObjectTest, SetConfigureNeedsTwoStrings) {
    NPVariant result;
    EXPECT_FALSE(call("SetConfigure", {str("domain")}, &result));
    EXPECT_FALSE(call("SetConfigure", {str("domain"), str("a"), str("b")}, &result));
    EXPECT_FALSE(call("SetConfigure", {str("browser"), num(1)}, &result));
    EXPECT_TRUE(NPVARIANT_IS_VOID(result));
    EXPECT_EQ(Access::browserName(*h.manager), "");

    ASSERT_TRUE(call("SetConfigure", {str("browser"), str("chrome")}, &result));
    EXPECT_EQ(FakeBrowser::describe(result), "int:-1");
    ASSERT_TRUE(call("SetConfigure", {str("browser"), str("chrome/30")}, &result));
    EXPECT_EQ(FakeBrowser::describe(result), "int:0");
}

TEST_F(ScriptableObjectTest, StringArgumentsKeepTheirStatedLength) {
    // The 12 bytes include a NUL at index 5. The expected name "opera\0x" (7 bytes, everything
    // before '/') shows the length is taken from UTF8Length; a strlen would stop at 5.
    const std::string withNul("opera\0x/12.0", 12);
    NPVariant result;
    ASSERT_TRUE(call("SetConfigure", {str("browser"), str(withNul)}, &result));
    EXPECT_EQ(Access::browserName(*h.manager), std::string("opera\0x", 7));
}

TEST_F(ScriptableObjectTest, GetUninstalledCntTakesIntegersAndTruncatedNumbers) {
    CatalogueEntry c{"C", "application/x-c"};
    c.optional = true;
    h.load({{"A", "application/x-a"}, {"B", "application/x-b"}, c});
    struct Case {
        NPVariant arg;
        int expected;
    };
    const Case cases[] = {
        {int32(1), 1}, {num(1.9), 1}, {num(-1.5), 3}, {num(0.5), 2}, {num(2.9), 0}};
    for (const Case& k : cases) {
        NPVariant result;
        ASSERT_TRUE(call("GetUninstalledCnt", {k.arg}, &result));
        EXPECT_EQ(FakeBrowser::describe(result), "int:" + std::to_string(k.expected));
    }
    NPVariant result;
    EXPECT_FALSE(call("GetUninstalledCnt", {str("1")}, &result));
    EXPECT_FALSE(call("GetUninstalledCnt", {}, &result));
    // A double beyond the int range is refused rather than converted.
    EXPECT_FALSE(call("GetUninstalledCnt", {num(1e300)}, &result));
}

TEST_F(ScriptableObjectTest, ShowTakesNoArgument) {
    NPVariant result;
    EXPECT_FALSE(call("Show", {int32(1)}, &result));
    ASSERT_TRUE(call("Show", {}, &result));
    EXPECT_EQ(FakeBrowser::describe(result), "int:-1");  // nothing loaded yet
}

// String results come from browser memory, counted by liveAllocations, so the caller must free
// them with NPN_ReleaseVariantValue.
TEST_F(ScriptableObjectTest, StringResultsAreBrowserMemory) {
    NPVariant result;
    ASSERT_TRUE(call("GetAxInfo", {num(1), num(2), num(3)}, &result));
    EXPECT_EQ(FakeBrowser::describe(result), "string:[]\n");
    EXPECT_EQ(h.browser.liveAllocations(), 1);
    NPN_ReleaseVariantValue(&result);
    EXPECT_EQ(h.browser.liveAllocations(), 0);

    ASSERT_TRUE(call("GetOSInfo", {num(1), num(2), num(3)}, &result));
    EXPECT_TRUE(NPVARIANT_IS_STRING(result));
    NPN_ReleaseVariantValue(&result);

    // The empty string converts to a zero length.
    NPString empty = toNPString("");
    EXPECT_EQ(empty.UTF8Length, 0u);
}

// After setQuillmarObject(nullptr), each invoke fails and leaves result void, even one that would
// otherwise be refused for its argument count.
TEST_F(ScriptableObjectTest, DetachedObjectFailsEveryCall) {
    static_cast<ScriptableObject*>(object)->setQuillmarObject(nullptr);
    NPVariant result;
    EXPECT_FALSE(call("Show", {}, &result));
    EXPECT_FALSE(call("GetAxInfo", {}, &result));
    EXPECT_TRUE(NPVARIANT_IS_VOID(result));
}

// Installed as the browser table's createobject; it allocates through the class and starts the
// count at 1.
NPObject* createObject(NPP npp, NPClass* aClass) {
    NPObject* object = aClass->allocate(npp, aClass);
    object->_class = aClass;
    object->referenceCount = 1;
    return object;
}

TEST(QuillmarPluginScripting, OneScriptObjectPerInstanceDetachedWhenTheInstanceGoes) {
    ManagerHarness h;  // the fake browser and page
    h.browser.table.createobject = createObject;
    // The table is changed before it is copied, so the copied functions include createObject.
    copyBrowserFunctions(h.browser.table);

    auto* plugin = new QuillmarPlugin();
    nsPluginCreateData data{&h.instance, nullptr, 1, 0, nullptr, nullptr, nullptr};
    plugin->Construct(data);

    NPObject* first = plugin->GetScriptableObject();
    ASSERT_NE(first, nullptr);
    // Each GetScriptableObject call hands the caller one more reference to the same object: 2
    // after the first call, 3 after the second.
    EXPECT_EQ(first->referenceCount, 2u);  // the instance's and the browser's
    NPObject* second = plugin->GetScriptableObject();
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->referenceCount, 3u);

    NPVariant result;
    ASSERT_TRUE(first->_class->invoke(first, NPN_GetStringIdentifier("Show"), nullptr, 0, &result));

    plugin->Destroy();
    delete plugin;                         // as NPP_Destroy does
    // Destroying the instance drops one reference and detaches the object, so Show now fails.
    EXPECT_EQ(first->referenceCount, 2u);  // the instance gave its reference back
    // Voided again so the next check shows the failed invoke wrote nothing.
    VOID_TO_NPVARIANT(result);
    EXPECT_FALSE(
        first->_class->invoke(first, NPN_GetStringIdentifier("Show"), nullptr, 0, &result));
    EXPECT_TRUE(NPVARIANT_IS_VOID(result));
    first->_class->deallocate(first);  // the browser's last references go
}

}  // namespace
