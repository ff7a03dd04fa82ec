// The page's view of a catalogue of 1,000 applicable objects, as the manager gives it:
//  - generateInstallListJSON (the text QM_setInstallList receives) against jsoncpp's
//    FastWriter writing the same members of the same records: at least as fast;
//  - GetAxInfo (a jsoncpp array rendered by StyledWriter, as the page sees it) against one
//    frame of the page, 16 ms.
// The manager processes the document once through processAxInfos with a page stand-in whose
// "pluginInfo2JSON" gives a browser's 40 plug-ins; trace lines go to /dev/null.
#include <json/json.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PageStandIn.h"
#include "bench/support/MedianReporter.h"
#include "bench/support/NullDeviceTrace.h"
#include "bench/support/TableRow.h"
#include "manager/QuillmarObject.h"
#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/judge/Judge.h"

using ObjectInfo::CObjectInfo;

namespace {

const size_t kObjects = 1000;

// The browser's plug-ins: 16 of its own, a dozen of the catalogue's objects current and a
// dozen older (as in the catalogue benchmark).
std::string pluginListJson() {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < 16; ++i) {
        Json::Value plugin;
        plugin["name"] = "Browser Plug-In " + std::to_string(i);
        plugin["filename"] = "browser" + std::to_string(i) + ".plugin";
        plugin["description"] = "A plug-in of the browser's own";
        plugin["version"] = "2.1.0";
        plugin["mimetypes"].append("application/x-browser-" + std::to_string(i));
        list.append(plugin);
    }
    for (int object = 0; object < 24; ++object) {
        char mimeType[64];
        std::snprintf(mimeType, sizeof mimeType, "application/x-quillmarmodule%06d", object);
        Json::Value plugin;
        plugin["name"] = "QuillmarModule" + std::to_string(object);
        plugin["filename"] = "QuillmarModule" + std::to_string(object) + ".plugin";
        plugin["description"] = "A module of the catalogue";
        plugin["version"] = object < 12 ? "9.0.0.0" : "0.1";
        plugin["mimetypes"].append(mimeType);
        list.append(plugin);
    }
    return Json::FastWriter().write(list);
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The peer's input: the same document's kept records, loaded and judged apart from the
// manager, with the status word the install list shows for them.
struct PeerRecords {
    std::vector<CObjectInfo*> all;
    std::vector<CObjectInfo*> kept;
    ~PeerRecords() { CObjectInfo::Release(all); }
};

std::string peerInstallList(const std::vector<CObjectInfo*>& records) {
    Json::Value list(Json::arrayValue);
    for (CObjectInfo* record : records) {
        Json::Value item(Json::objectValue);
        item["name"] = record->GetDisplayName();
        item["objectName"] = record->GetObjectName();
        item["displayName"] = record->GetDisplayName();
        item["description"] = record->GetDescription();
        item["status"] = "ready";
        list.append(item);
    }
    return Json::FastWriter().write(list);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const quillmar_bench::NullDeviceTrace quietTrace;
    if (!quietTrace.ok()) {
        std::perror("pageview_bench");
        return 1;
    }

    quillmar_bench::installPageStandIn(pluginListJson());
    QuillmarObject manager(quillmar_bench::pageInstance());
    manager.SetConfigure("browser", "safari/7.1");
    manager.SetConfigure("selectobject", "all");
    manager.processAxInfos(PAGEVIEW_DOCUMENT);

    PeerRecords peer;
    {
        ObjectInfo::CDistributeInfo header;
        ObjectInfo::CLocalObjectInfoLoader(PAGEVIEW_DOCUMENT).Load(header, peer.all, "");
        Judge judge("Mac OS X", "10.9.5", "safari", "7.1");
        peer.kept = judge.getBestAvailableObjects(peer.all);
    }

    // Both sides must see the 1,000 objects (11 of them installed, so not in the list).
    const std::string axInfo = manager.GetAxInfo();
    const std::string installList = manager.generateInstallListJSON();
    if (occurrences(axInfo, "\"objectname\"") != kObjects ||
        occurrences(installList, "\"objectName\"") != kObjects - 11 ||
        peer.kept.size() != kObjects) {
        std::fprintf(stderr,
                     "pageview_bench: %zu objects in GetAxInfo, %zu in the list, %zu kept\n",
                     occurrences(axInfo, "\"objectname\""),
                     occurrences(installList, "\"objectName\""), peer.kept.size());
        return 1;
    }
    // The installed ones are objects 0 to 11 (but 7), the first kept records.
    const std::vector<CObjectInfo*> peerList(peer.kept.begin() + 11, peer.kept.end());

    benchmark::RegisterBenchmark("generateInstallListJSON", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(manager.generateInstallListJSON());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("jsoncpp FastWriter", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(peerInstallList(peerList));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GetAxInfo", [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(manager.GetAxInfo());
    })->Unit(benchmark::kMillisecond);

    quillmar_bench::MedianReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using quillmar_bench::formatSeconds;
    const double list = reporter.cpuSeconds("generateInstallListJSON");
    const double writer = reporter.cpuSeconds("jsoncpp FastWriter");
    const double axInfoSeconds = reporter.cpuSeconds("GetAxInfo");
    quillmar_bench::printRow({"generateInstallListJSON, 1,000 objects, vs jsoncpp FastWriter",
                              formatSeconds(list), formatSeconds(writer),
                              list > 0 ? writer / list : 0, ">= 1"});
    quillmar_bench::printRow({"GetAxInfo, 1,000 objects, vs one frame of the page",
                              formatSeconds(axInfoSeconds), "limit 16 ms", axInfoSeconds / 0.016,
                              "<= 1"});
    return 0;
}
