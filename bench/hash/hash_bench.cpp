// HashFile against the plainest way to hash a file with OpenSSL (read(2) in 64 KiB blocks
// into EVP_DigestUpdate), on the same 256 MiB file in the same run. Prints the throughput
// ratio of CPU times at the end; the goal is at least 0.9.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "manager/COpensslHelper.h"

namespace {

const size_t kFileSize = 256u << 20;
const size_t kPeerBlock = 64u << 10;

// The benchmark file, made once and removed at exit.
class BenchFile {
public:
    BenchFile() {
        const char* base = std::getenv("TMPDIR");
        m_path = std::string(base != nullptr && *base ? base : "/tmp") + "/quillmar-hash-XXXXXX";
        int fd = mkstemp(m_path.data());
        if (fd < 0) std::abort();
        std::vector<unsigned char> block(1u << 20);
        unsigned state = 12345;
        for (size_t written = 0; written < kFileSize; written += block.size()) {
            for (unsigned char& b : block)
                b = static_cast<unsigned char>((state = state * 1103515245 + 12345) >> 16);
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                std::abort();
            }
        }
        close(fd);
    }
    ~BenchFile() { unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const BenchFile& benchFile() {
    static BenchFile file;
    return file;
}

std::string plainEvpSha1(const std::string& path) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    int fd = open(path.c_str(), O_RDONLY);
    std::vector<unsigned char> block(kPeerBlock);
    ssize_t n;
    while ((n = read(fd, block.data(), block.size())) > 0) EVP_DigestUpdate(ctx, block.data(), n);
    close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    return COpensslHelper().HexEncode(digest, static_cast<int>(length));
}

void BM_HashFile(benchmark::State& state) {
    const std::string& path = benchFile().path();
    for (auto _ : state) benchmark::DoNotOptimize(COpensslHelper().HashFile("SHA1", path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_HashFile)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_PlainEvpSha1_64KiB(benchmark::State& state) {
    const std::string& path = benchFile().path();
    for (auto _ : state) benchmark::DoNotOptimize(plainEvpSha1(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PlainEvpSha1_64KiB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Keeps each benchmark's CPU time per iteration (reads from the page cache included) for the
// ratio: on a shared machine wall-clock time mostly measures the neighbours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_seconds[run.run_name.function_name] =
                    run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double secondsOf(const std::string& name) const {
        auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (COpensslHelper().HashFile("SHA1", benchFile().path()) != plainEvpSha1(benchFile().path())) {
        std::fprintf(stderr, "HashFile and the plain loop disagree\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = reporter.secondsOf("BM_HashFile");
    double peer = reporter.secondsOf("BM_PlainEvpSha1_64KiB");
    if (ours > 0 && peer > 0) {
        std::printf("HashFile throughput / plain EVP SHA-1 over 64 KiB reads: %.3f (goal >= 0.9)\n",
                    peer / ours);
    }
    benchmark::Shutdown();
    return 0;
}
