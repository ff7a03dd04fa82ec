// A catalogue of ten thousand records (a thousand objects in ten variants each, half of them
// for any system and half for 10.x, all applicable on 10.8):
// how long the loader takes to turn the file into records, and the judge to pick the best.
// The goal is "well under a second" for each.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "objectinfo/CLocalObjectInfoLoader.h"
#include "objectinfo/Judge.h"
#include "tools/catalog/TraceSilencer.h"

using namespace ObjectInfo;

namespace {

constexpr int kObjects = 10000;

std::string largeCatalogue() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MacPluginInstallInfo>\n"
        "<version>2.2</version><allowDomains>www.example.com</allowDomains>\n";
    for (int i = 0; i < kObjects; ++i) {
        const std::string name = "object" + std::to_string(i / 10);
        text += "<object><objectName>" + name + "</objectName><displayName>표시 " + name +
                "</displayName><objectMIMEType>application/x-" + name +
                "</objectMIMEType><objectVersion>1,0,0," + std::to_string(i % 10) +
                "</objectVersion><downloadURL>/p/" + name + ".dmg</downloadURL><platformMajor>" +
                (i % 2 ? "10" : "-1") +
                "</platformMajor><platformMinor>-1</platformMinor><systemType>-1</"
                "systemType><browserType>safari|chrome"
                "</browserType><browserVersion>-1</browserVersion><objectHash>"
                "3f786850e387550fdab836ed7e6dc881de23001b</objectHash></object>\n";
    }
    return text + "</MacPluginInstallInfo>\n";
}

// The catalogue in a temporary file for the length of the run.
class CatalogueFile {
public:
    CatalogueFile() {
        const char* dir = getenv("TMPDIR");
        m_path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bench-XXXXXX";
        int fd = mkstemp(&m_path[0]);
        if (fd >= 0) close(fd);
        std::ofstream(m_path, std::ios::binary) << largeCatalogue();
    }
    ~CatalogueFile() { unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const CatalogueFile& catalogueFile() {
    static CatalogueFile file;
    return file;
}

void BM_LoadTenThousandObjects(benchmark::State& state) {
    CDistributeInfo header;
    std::vector<CObjectInfo*> objects;
    for (auto _ : state) {
        CLocalObjectInfoLoader loader(catalogueFile().path());
        benchmark::DoNotOptimize(loader.Load(header, objects, ""));
    }
    if (objects.size() != kObjects) state.SkipWithError("wrong number of records");
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
    CObjectInfo::Release(objects);
}
BENCHMARK(BM_LoadTenThousandObjects)->Unit(benchmark::kMillisecond);

void BM_JudgeTenThousandObjects(benchmark::State& state) {
    CDistributeInfo header;
    std::vector<CObjectInfo*> objects;
    CLocalObjectInfoLoader(catalogueFile().path()).Load(header, objects, "");
    size_t best = 0;
    {
        // The judge's trace lines go to standard output; keep them out of the report.
        quillmar::catalog::TraceSilencer silence;
        Judge judge("Mac OS X", "10.8.5", "safari", "6.0", [] { return std::string("64"); });
        for (auto _ : state) best = judge.getBestAvailableObjects(objects).size();
    }
    if (best != kObjects / 2) state.SkipWithError("wrong number of best records");
    CObjectInfo::Release(objects);
}
BENCHMARK(BM_JudgeTenThousandObjects)->Unit(benchmark::kMillisecond);

}  // namespace
