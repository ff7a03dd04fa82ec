// Catalogue scaling: what the install manager does with a distribution document, on documents
// of 100, 1,000 and 10,000 records: load it from its file, let the judge keep the applicable
// and best records for Mac OS X 10.9 with Safari, and classify each kept record against the
// browser's plug-in list. The cost must grow linearly (at most 11 times from 1,000 to 10,000
// records) and 10,000 records must take less than a second.
//
// The plug-in list is a browser's: 40 plug-ins, a dozen of them the catalogue's objects in the
// current version, a dozen in an older one, the rest unrelated. It does not grow with the
// catalogue. The trace lines the catalogue writes go to /dev/null while measuring.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/MedianReporter.h"
#include "bench/support/NullDeviceTrace.h"
#include "bench/support/TableRow.h"
#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "objectinfo/judge/Judge.h"

using ObjectInfo::CObjectInfo;

namespace {

const int kSizes[] = {100, 1000, 10000};

std::string documentPath(int records) {
    return std::string(CATALOGUE_BENCH_DIR) + "/catalogue-" + std::to_string(records) + ".xml";
}

std::string moduleMimeType(int object) {
    char text[64];
    std::snprintf(text, sizeof text, "application/x-quillmarmodule%06d", object);
    return text;
}

std::vector<pluginInfo> browserPlugins() {
    std::vector<pluginInfo> plugins;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "Browser Plug-In " + std::to_string(i);
        plugins.push_back({name,
                           name + ".plugin",
                           "A plug-in of the browser's own",
                           "2.1.0",
                           {"application/x-browser-" + std::to_string(i),
                            "application/x-browser-" + std::to_string(i) + "-data",
                            "video/x-browser-" + std::to_string(i)}});
    }
    // Objects 0..11 current, 12..23 older than the catalogue's record.
    for (int object = 0; object < 24; ++object) {
        const std::string name = "QuillmarModule" + std::to_string(object);
        plugins.push_back({name,
                           name + ".plugin",
                           "A module of the catalogue",
                           object < 12 ? "9.0.0.0" : "0.1",
                           {moduleMimeType(object)}});
    }
    return plugins;
}

struct Outcome {
    size_t records = 0;
    size_t kept = 0;
    size_t installed = 0;
};

// One pass as the manager makes it when the page hands it a document.
Outcome loadJudgeClassify(const std::string& path, std::vector<pluginInfo>& plugins) {
    Outcome outcome;
    ObjectInfo::CDistributeInfo header;
    std::vector<CObjectInfo*> records;
    ObjectInfo::CLocalObjectInfoLoader loader(path);
    loader.Load(header, records, "");
    outcome.records = records.size();

    Judge judge("Mac OS X", "10.9.5", "safari", "7.1");
    const std::vector<CObjectInfo*> kept = judge.getBestAvailableObjects(records);
    outcome.kept = kept.size();
    for (CObjectInfo* record : kept)
        if (judge.checkInstalled(record, plugins) == Judge::INSTALLED) ++outcome.installed;

    CObjectInfo::Release(records);
    return outcome;
}

}  // namespace

// One pass and nothing else, for callgrind: scripts/bench.sh counts only the instructions inside
// this function (--toggle-collect), a figure of the work that the neighbours cannot disturb.
extern "C" __attribute__((noinline)) size_t catalogue_bench_pass_once(const std::string* path) {
    std::vector<pluginInfo> plugins = browserPlugins();
    return loadJudgeClassify(*path, plugins).kept;
}

namespace {

std::string benchmarkName(int records) {
    return "catalogue/" + std::to_string(records);
}

}  // namespace

int main(int argc, char** argv) {
    // "--pass-once=RECORDS": one pass over that document, for callgrind.
    const std::string passOnceOption = "--pass-once=";
    if (argc == 2 && std::string(argv[1]).rfind(passOnceOption, 0) == 0) {
        const std::string path = documentPath(std::atoi(argv[1] + passOnceOption.size()));
        return catalogue_bench_pass_once(&path) > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const quillmar_bench::NullDeviceTrace quietTrace;
    if (!quietTrace.ok()) {
        std::perror("catalogue_bench");
        return 1;
    }

    std::vector<pluginInfo> plugins = browserPlugins();
    for (int records : kSizes) {
        const std::string path = documentPath(records);
        // The documents must really go through: every record read, 7 in 8 objects kept (one
        // record each), the current dozen installed but for object 7, which is for Firefox only.
        const Outcome outcome = loadJudgeClassify(path, plugins);
        const size_t expectedKept = static_cast<size_t>(records / 2) - records / 16;
        if (outcome.records != static_cast<size_t>(records) || outcome.kept != expectedKept ||
            outcome.installed != 11) {
            std::fprintf(stderr, "catalogue_bench: %s gave %zu records, %zu kept, %zu installed\n",
                         path.c_str(), outcome.records, outcome.kept, outcome.installed);
            return 1;
        }
        benchmark::RegisterBenchmark(benchmarkName(records).c_str(), [path, &plugins](
                                                                         benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(loadJudgeClassify(path, plugins));
        })->Unit(benchmark::kMillisecond);
    }

    quillmar_bench::MedianReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using quillmar_bench::formatSeconds;
    const double middle = reporter.cpuSeconds(benchmarkName(1000));
    const double large = reporter.cpuSeconds(benchmarkName(10000));
    quillmar_bench::printRow({"catalogue 10,000 records: load, judge, classify",
                              formatSeconds(large), "limit 1 s", large, "<= 1"});
    quillmar_bench::printRow({"catalogue growth 1,000 -> 10,000 records", formatSeconds(large),
                              formatSeconds(middle), middle > 0 ? large / middle : 0, "<= 11"});
    return 0;
}
