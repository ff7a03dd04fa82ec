// The XML reader against pugixml, tinyxml2 and libxml2: each parses the same in-memory
// catalogue into its tree and frees it. Throughput comes from Google Benchmark; peak heap
// per reader is measured once per document. The ratios against the peers end the output.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "xmlparser/xmlParser.h"

namespace {

std::string readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Reader {
    const char* name;
    // Parses and frees; false when the reader refused the document.
    std::function<bool(const std::string&)> parse;
};

const std::vector<Reader>& readers() {
    static const std::vector<Reader> list = {
        {"quillmar",
         [](const std::string& text) {
             XMLResults results;
             XMLNode root = XMLNode::parseString(text.c_str(), nullptr, &results);
             return results.error == eXMLErrorNone && root.nChildNode() == 1;
         }},
        {"pugixml",
         [](const std::string& text) {
             pugi::xml_document document;
             return static_cast<bool>(document.load_buffer(text.data(), text.size()));
         }},
        {"tinyxml2",
         [](const std::string& text) {
             tinyxml2::XMLDocument document;
             return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
         }},
        {"libxml2",
         [](const std::string& text) {
             xmlDocPtr document =
                 xmlReadMemory(text.data(), static_cast<int>(text.size()), "catalogue.xml", nullptr,
                               XML_PARSE_NONET | XML_PARSE_HUGE);
             if (!document) return false;
             xmlFreeDoc(document);
             return true;
         }},
    };
    return list;
}

struct Document {
    const char* name;
    std::string text;
};

// Throughput (bytes per second of CPU time, steadier than wall time on a shared machine)
// per "document/reader", kept as the runs are reported.
std::map<std::string, double> g_throughput;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            auto bytes = run.counters.find("document_bytes");
            if (bytes == run.counters.end() || run.cpu_accumulated_time <= 0) continue;
            g_throughput[run.benchmark_name()] = bytes->second.value *
                                                 static_cast<double>(run.iterations) /
                                                 run.cpu_accumulated_time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    xmlInitParser();
    std::vector<Document> documents = {{"small", readWhole(XML_BENCH_SMALL)},
                                       {"large", readWhole(XML_BENCH_LARGE)}};
    std::map<std::string, double> peakRatio;
    for (const Document& document : documents) {
        if (document.text.empty()) {
            std::fprintf(stderr, "xml_bench: cannot read the %s document\n", document.name);
            return 1;
        }
        for (const Reader& reader : readers()) {
            xml_bench::resetPeak();
            if (!reader.parse(document.text)) {
                std::fprintf(stderr, "xml_bench: %s refused the %s document\n", reader.name,
                             document.name);
                return 1;
            }
            peakRatio[std::string(document.name) + "/" + reader.name] =
                static_cast<double>(xml_bench::peakSinceReset()) / document.text.size();
            const Reader* r = &reader;
            const Document* d = &document;
            benchmark::RegisterBenchmark(
                (std::string(document.name) + "/" + reader.name).c_str(),
                [r, d](benchmark::State& state) {
                    for (auto _ : state) benchmark::DoNotOptimize(r->parse(d->text));
                    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                            static_cast<int64_t>(d->text.size()));
                    state.counters["document_bytes"] = static_cast<double>(d->text.size());
                })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nPeak heap while parsing, as a multiple of the document size:\n");
    for (const auto& [name, ratio] : peakRatio) std::printf("  %-18s %6.2f\n", name.c_str(), ratio);
    std::printf("\nThroughput of quillmar relative to each peer (above 1 is faster):\n");
    for (const Document& document : documents) {
        auto ours = g_throughput.find(std::string(document.name) + "/quillmar");
        if (ours == g_throughput.end()) continue;
        for (const char* peer : {"pugixml", "tinyxml2", "libxml2"}) {
            auto theirs = g_throughput.find(std::string(document.name) + "/" + peer);
            if (theirs == g_throughput.end()) continue;
            std::printf("  %-6s vs %-9s %6.2f  (%.0f MB/s against %.0f MB/s)\n", document.name,
                        peer, ours->second / theirs->second, ours->second / 1e6,
                        theirs->second / 1e6);
        }
    }
    auto large = [](const char* reader) {
        auto found = g_throughput.find(std::string("large/") + reader);
        return found == g_throughput.end() ? 0.0 : found->second;
    };
    if (large("quillmar") > 0) {
        std::printf("\nGoals on the large document:\n");
        std::printf("  at least libxml2:        %s\n",
                    large("quillmar") >= large("libxml2") ? "met" : "MISSED");
        std::printf("  at least tinyxml2:       %s\n",
                    large("quillmar") >= large("tinyxml2") ? "met" : "MISSED");
        std::printf("  at least half pugixml:   %s\n",
                    large("quillmar") >= 0.5 * large("pugixml") ? "met" : "MISSED");
        std::printf("  peak heap at most 6x:    %s\n",
                    peakRatio["large/quillmar"] <= 6.0 ? "met" : "MISSED");
    }
    xmlCleanupParser();
    return 0;
}
