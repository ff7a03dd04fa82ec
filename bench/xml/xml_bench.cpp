// The XML reader against pugixml, tinyxml2 and libxml2: each parses the same in-memory
// catalogue into its tree and frees it. Throughput comes from Google Benchmark; peak heap
// per reader is measured once per document. The rows of the summary table end the output.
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
#include "bench/support/MedianReporter.h"
#include "bench/support/TableRow.h"
#include "xmlparser/xmlParser.h"

namespace {

// An unreadable file yields an empty string, which main rejects.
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

// Built once as a static, so the Reader addresses handed to findReader callers and to the
// benchmark lambdas stay valid for the whole run. Each entry builds its tree and destroys it
// inside the lambda, so timing includes freeing.
const std::vector<Reader>& readers() {
    static const std::vector<Reader> list = {
        {"quillmar",
         [](const std::string& text) {
             XMLResults results;
             XMLNode root = XMLNode::parseString(text.c_str(), nullptr, &results);
             // Accepted only when parsing reports no error and the returned root has exactly one
             // child node.
             return results.error == eXMLErrorNone && root.nChildNode() == 1;
         }},
        {"pugixml",
         [](const std::string& text) {
             pugi::xml_document document;
             // The parse result converts to true only on success.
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

const Reader* findReader(const std::string& name) {
    for (const Reader& reader : readers())
        if (name == reader.name) return &reader;
    return nullptr;
}

}  // namespace

// One parse and nothing else, for callgrind: scripts/bench.sh collects only inside this
// function (--toggle-collect) to count the reader's instructions per byte of document.
extern "C" __attribute__((noinline)) bool xml_bench_parse_once(const Reader* reader,
                                                               const std::string* text) {
    return reader->parse(*text);
}

namespace {

// "--parse-once=DOCUMENT/READER": parses once and prints the document's size in bytes.
int parseOnce(const std::string& which, const std::vector<Document>& documents) {
    // For "large/pugixml" slash is 5, the reader is "pugixml" and the document is "large". Without
    // a slash the loop skips every document and exit code 2 follows.
    const size_t slash = which.find('/');
    const Reader* reader = findReader(which.substr(slash + 1));
    for (const Document& document : documents) {
        if (slash == std::string::npos || which.substr(0, slash) != document.name || !reader)
            continue;
        // A refusal returns 1, which keeps it apart from 2 for an unknown name.
        if (!xml_bench_parse_once(reader, &document.text)) return 1;
        std::printf("%zu\n", document.text.size());
        return 0;
    }
    std::fprintf(stderr, "xml_bench: no document/reader %s\n", which.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Initialised before any libxml2 parse, and paired with xmlCleanupParser at the end.
    xmlInitParser();
    std::vector<Document> documents = {{"small", readWhole(XML_BENCH_SMALL)},
                                       {"large", readWhole(XML_BENCH_LARGE)}};
    for (const Document& document : documents) {
        // An empty text means the file could not be read, so nothing is measured.
        if (document.text.empty()) {
            std::fprintf(stderr, "xml_bench: cannot read the %s document\n", document.name);
            return 1;
        }
    }
    const std::string parseOnceOption = "--parse-once=";
    // Handled before benchmark::Initialize, so the option never reaches Google Benchmark's
    // argument check.
    if (argc == 2 && std::string(argv[1]).rfind(parseOnceOption, 0) == 0)
        return parseOnce(argv[1] + parseOnceOption.size(), documents);

    std::map<std::string, double> peakRatio;
    for (const Document& document : documents) {
        for (const Reader& reader : readers()) {
            // The peak is measured once per document and reader, outside the timed loop. A 3 MB
            // rise while parsing a 1 MB document records 3.00.
            xml_bench::resetPeak();
            // Any refusal aborts the whole program with 1 before timing starts.
            if (!reader.parse(document.text)) {
                std::fprintf(stderr, "xml_bench: %s refused the %s document\n", reader.name,
                             document.name);
                return 1;
            }
            peakRatio[std::string(document.name) + "/" + reader.name] =
                static_cast<double>(xml_bench::peakSinceReset()) / document.text.size();
            // Both point into containers that are not resized afterwards, the static reader list
            // and documents, so the lambda can use them while the benchmarks run.
            const Reader* r = &reader;
            const Document* d = &document;
            // The name, such as "large/quillmar", is the key the reporter's lookups use below.
            benchmark::RegisterBenchmark(
                (std::string(document.name) + "/" + reader.name).c_str(),
                [r, d](benchmark::State& state) {
                    // DoNotOptimize keeps each parse's result alive so the call cannot be dropped.
                    for (auto _ : state) benchmark::DoNotOptimize(r->parse(d->text));
                    // Setting the bytes processed makes Google Benchmark show a bytes-per-second
                    // column.
                    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                            static_cast<int64_t>(d->text.size()));
                })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, and any argument left over stops the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quillmar_bench::MedianReporter reporter;
    // The reporter stores each benchmark's figures while printing them.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nPeak heap while parsing, as a multiple of the document size:\n");
    // std::map prints the rows in name order, so each document's readers appear together.
    for (const auto& [name, ratio] : peakRatio) std::printf("  %-18s %6.2f\n", name.c_str(), ratio);

    // Throughput from CPU time: on a shared machine wall time mostly measures the neighbours.
    const struct {
        const char* peer;
        const char* goal;
    } goals[] = {{"libxml2", ">= 1"}, {"tinyxml2", ">= 1"}, {"pugixml", ">= 0.5"}};
    for (const Document& document : documents) {
        const std::string prefix = std::string(document.name) + "/";
        // Only the document named "large" gets the 20 MB label, and every other document gets the
        // small one.
        const char* shape =
            document.name == std::string("large") ? "20 MB catalogue" : "20-object catalogue";
        const double bytes = static_cast<double>(document.text.size());
        const double ours = reporter.cpuSeconds(prefix + "quillmar");
        for (const auto& goal : goals) {
            const double theirs = reporter.cpuSeconds(prefix + goal.peer);
            // The rate is bytes over CPU seconds: 20,000,000 bytes in 0.05 s gives "20 MB/s"...
            // rather 400 MB/s. The ratio is theirs over ours, so 0.06 s against 0.05 s gives 1.2
            // and meets ">= 1". A missing figure of our own gives ratio 0, and the row fails.
            quillmar_bench::printRow({std::string("XML reader, ") + shape + ", vs " + goal.peer,
                                      quillmar_bench::formatRate(ours > 0 ? bytes / ours : 0),
                                      quillmar_bench::formatRate(theirs > 0 ? bytes / theirs : 0),
                                      ours > 0 ? theirs / ours : 0, goal.goal});
        }
        // The peak-heap row compares our multiple of the document size with the fixed limit of 6.
        quillmar_bench::printRow(
            {std::string("XML reader peak heap, ") + shape,
             quillmar_bench::formatNumber(peakRatio[prefix + "quillmar"], "x document"), "limit 6x",
             peakRatio[prefix + "quillmar"], "<= 6"});
    }
    xmlCleanupParser();
    return 0;
}
