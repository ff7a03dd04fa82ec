// Any bytes as a catalogue file: the loader gives a header and records (or none), and the
// judge, the matcher and the list operations work over whatever records came out, without a
// crash, a leak or a double free.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Trace.h"
#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/document/ExpireDate.h"
#include "objectinfo/judge/Judge.h"
#include "objectinfo/operations/CMatchObjectFinder.h"
#include "objectinfo/records/CObjectInfoV21Plugin.h"

using namespace ObjectInfo;

namespace {

// The loader reads files only: every input goes through one in-memory file.
int g_documentFd = -1;
std::string g_documentPath;

bool writeDocument(const uint8_t* data, size_t size) {
    if (ftruncate(g_documentFd, 0) != 0) return false;
    size_t written = 0;
    while (written < size) {
        ssize_t n = pwrite(g_documentFd, data + written, size - written, written);
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

std::vector<pluginInfo> pluginsFor(const std::vector<CObjectInfo*>& objects) {
    std::vector<pluginInfo> plugins(1);
    plugins[0].version = "1.0.0.9";
    for (CObjectInfo* object : objects) plugins[0].mimetypes.push_back(object->GetObjectCLSID());
    return plugins;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The judge's trace lines would only slow the run.
    Trace::discard();
    g_documentFd = memfd_create("catalogue", MFD_CLOEXEC);
    if (g_documentFd < 0) return 1;
    g_documentPath = "/proc/self/fd/" + std::to_string(g_documentFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeDocument(data, size)) return 0;

    CDistributeInfo header;
    std::vector<CObjectInfo*> objects;
    CLocalObjectInfoLoader loader(g_documentPath);
    const int loaded = loader.Load(header, objects, "");
    if ((loaded != 0) != !objects.empty()) __builtin_trap();
    CDistributeInfo::GetStringFromVersion(header.GetVersion());
    // The expiry reads or is refused; it is never taken for absent when the element is there.
    std::time_t expiry = 0;
    const ExpiryState state =
        expiryStateOf(header.HasExpireDate(), header.GetExpireDate(), 1700000000, expiry);
    if ((state == ExpiryState::NONE) == header.HasExpireDate()) __builtin_trap();
    if (state == ExpiryState::VALID || state == ExpiryState::PASSED) isoUtcText(expiry);
    // A kept record's objectSize is absent (0) or a positive byte count.
    for (CObjectInfo* object : objects) {
        auto* plugin = dynamic_cast<CObjectInfoV21Plugin*>(object);
        if (plugin != nullptr && plugin->GetObjectSize() < 0) __builtin_trap();
    }
    CObjectInfo::FillCabDomain("https://fuzz.example", objects);

    std::vector<pluginInfo> plugins = pluginsFor(objects);
    for (const char* osVersion : {"10.8.5", "10", ""}) {
        Judge judge("Mac OS X", osVersion, "safari", "6.0.5", [] { return std::string("64"); });
        for (CObjectInfo* best : judge.getBestAvailableObjects(objects)) {
            if (judge.checkInstalled(best, plugins) == Judge::NOT_INSTALLED) __builtin_trap();
        }
    }
    CMatchObjectFinder::FindMatchObject(objects, 10, 8, -1, SYSTYPE_WIN64);

    std::vector<CObjectInfo*> chosen = CObjectInfo::MakeSelectObjectTypeCopy("all", objects);
    CObjectInfo::SortObject(chosen);
    if (!objects.empty()) {
        // Keeps the first record's name and destroys the records of other names.
        CObjectInfo::MakeSelectObjectType(objects.front()->GetObjectName(), objects);
    }
    CObjectInfo::RemoveTypeObject(objects, CObjectInfo::OTYPE_OPTION);
    // A second load into the same list releases what the first one left.
    loader.Load(header, objects, "");
    CObjectInfo::Release(objects);
    return 0;
}
