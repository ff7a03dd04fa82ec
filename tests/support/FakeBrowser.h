#pragma once
// A recording stand-in for the browser side of NPAPI: a complete browser function table whose
// entries write one line per call into `calls` and answer from the settings below. One fake is
// active at a time (the table's entries are plain functions).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "npapi/npfunctions.h"

class FakeBrowser {
public:
    using PageFunction = std::function<bool(const std::vector<NPVariant>& args, NPVariant* result)>;

    FakeBrowser();
    ~FakeBrowser();
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    NPNetscapeFuncs table{};
    std::vector<std::string> calls;

    // Browser capabilities as NPN_GetValue reports them.
    NPError coreGraphicsQueryResult = NPERR_NO_ERROR;
    bool supportsCoreGraphics = true;
    NPError cocoaQueryResult = NPERR_NO_ERROR;
    bool supportsCocoa = true;
    bool hasWindow = true;

    // The page's global functions, by name, as invoked on the window object.
    std::map<std::string, PageFunction> pageFunctions;

    NPObject window{};

    // Browser memory still allocated (NPN_MemAlloc and strings of results not yet released).
    int liveAllocations() const { return m_liveAllocations; }
    bool called(const std::string& line) const;
    // A string variant whose characters are browser memory, as a page result would be.
    NPVariant allocatedString(const std::string& text);

    static std::string describe(const NPVariant& variant);

private:
    static FakeBrowser* active();
    static NPError getValue(NPP, NPNVariable, void*);
    static NPError setValue(NPP, NPPVariable, void*);
    static NPError getURLNotify(NPP, const char*, const char*, void*);
    static NPError newStream(NPP, NPMIMEType, const char*, NPStream**);
    static int32_t write(NPP, NPStream*, int32_t, void*);
    static void* memAlloc(uint32_t);
    static void memFree(void*);
    static const char* userAgent(NPP);
    static NPIdentifier getStringIdentifier(const NPUTF8*);
    static NPObject* retainObject(NPObject*);
    static void releaseObject(NPObject*);
    static bool invoke(NPP, NPObject*, NPIdentifier, const NPVariant*, uint32_t, NPVariant*);
    static void releaseVariantValue(NPVariant*);

    std::map<std::string, std::unique_ptr<std::string>> m_identifiers;
    int m_liveAllocations = 0;
    static FakeBrowser* s_active;
};
