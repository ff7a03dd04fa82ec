// HashFile against the plainest way to hash a file with OpenSSL (read(2) in 64 KiB blocks
// into EVP_DigestUpdate), for SHA-1 and SHA-256, on the same 256 MiB file in the same run; and
// both digests from one read (HashFileDigests, what a hash list of both algorithms costs)
// against two HashFile passes. Ends with the rows of the summary table: throughput ratios of
// CPU times, whose goal is at least 0.95 against the plain loop and at least 1 against two
// passes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/support/MedianReporter.h"
#include "bench/support/TableRow.h"
#include "common/PrivateTemp.h"
#include "manager/COpensslHelper.h"

namespace {

// 256 MiB (268,435,456 bytes) is both the size of the file written and the byte count credited to
// every benchmark iteration, so the reported rates mean one full file per pass.
const size_t kFileSize = 256u << 20;
// Block size of the plain OpenSSL loop only; HashFile picks its own reads.
const size_t kPeerBlock = 64u << 10;

// The benchmark file, made once and removed at exit.
class BenchFile {
public:
    // Fills the file with 256 blocks of 1 MiB from a linear congruential generator, aborting if
    // the file can't be made or a write comes up short, so every hash runs over exactly kFileSize
    // bytes.
    BenchFile() {
        int fd = privatetemp::makeFile("quillmar-hash-", privatetemp::kTmp, m_path);
        if (fd < 0) std::abort();
        std::vector<unsigned char> block(1u << 20);
        unsigned state = 12345;
        // kFileSize is a whole number of 1 MiB blocks, so the loop writes exactly 256 blocks and
        // never a partial one.
        for (size_t written = 0; written < kFileSize; written += block.size()) {
            // The generator state carries across blocks, so no two blocks repeat; each byte is the
            // low 8 bits of the state shifted right by 16.
            for (unsigned char& b : block)
                b = static_cast<unsigned char>((state = state * 1103515245 + 12345) >> 16);
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                std::abort();
            }
        }
        close(fd);
    }
    // The object is a function-local static, so this unlink runs when statics are destroyed at
    // normal exit.
    ~BenchFile() { unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The file is made on the first call only; main calls this before any benchmark runs, so writing
// 256 MiB is never timed.
const BenchFile& benchFile() {
    static BenchFile file;
    return file;
}

// The baseline: one EVP context fed 64 KiB read(2) blocks until read stops returning data. The
// digest is hex-encoded by the same helper as HashFile, so main can compare the strings directly.
std::string plainEvp(const EVP_MD* md, const std::string& path) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    int fd = open(path.c_str(), O_RDONLY);
    std::vector<unsigned char> block(kPeerBlock);
    ssize_t n;
    while ((n = read(fd, block.data(), block.size())) > 0) EVP_DigestUpdate(ctx, block.data(), n);
    close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // length comes back as the digest size, 20 bytes for SHA-1 and 32 for SHA-256, which bounds
    // what HexEncode reads from digest.
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    return COpensslHelper().HexEncode(digest, static_cast<int>(length));
}

void BM_HashFile(benchmark::State& state) {
    const std::string& path = benchFile().path();
    // A new COpensslHelper each iteration, so its construction is part of the timed cost.
    for (auto _ : state) benchmark::DoNotOptimize(COpensslHelper().HashFile("SHA1", path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
// MinTime(1.0) keeps the library iterating for at least one second before it settles on an
// iteration count.
BENCHMARK(BM_HashFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainEvpSha1_64KiB(benchmark::State& state) {
    const std::string& path = benchFile().path();
    for (auto _ : state) benchmark::DoNotOptimize(plainEvp(EVP_sha1(), path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PlainEvpSha1_64KiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HashFileSha256(benchmark::State& state) {
    const std::string& path = benchFile().path();
    for (auto _ : state) benchmark::DoNotOptimize(COpensslHelper().HashFile("SHA256", path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_HashFileSha256)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainEvpSha256_64KiB(benchmark::State& state) {
    const std::string& path = benchFile().path();
    for (auto _ : state) benchmark::DoNotOptimize(plainEvp(EVP_sha256(), path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PlainEvpSha256_64KiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Credits kFileSize per iteration, as the two-pass benchmark below does, although that one reads
// the file twice; the two rates therefore compare the cost of getting both digests for one file.
void BM_BothDigestsOnePass(benchmark::State& state) {
    const std::string& path = benchFile().path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(COpensslHelper().HashFileDigests({"SHA1", "SHA256"}, path));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_BothDigestsOnePass)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_BothDigestsTwoPasses(benchmark::State& state) {
    const std::string& path = benchFile().path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(COpensslHelper().HashFile("SHA1", path));
        benchmark::DoNotOptimize(COpensslHelper().HashFile("SHA256", path));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_BothDigestsTwoPasses)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Creates the benchmark file here, outside the timed runs.
    const std::string& path = benchFile().path();
    const std::string sha1 = plainEvp(EVP_sha1(), path);
    const std::string sha256 = plainEvp(EVP_sha256(), path);
    // HashFileDigests must return the digests in the order the algorithms were asked for. Any
    // disagreement ends the program with status 1 before timing, so no rates are shown for wrong
    // digests.
    if (COpensslHelper().HashFile("SHA1", path) != sha1 ||
        COpensslHelper().HashFile("SHA256", path) != sha256 ||
        COpensslHelper().HashFileDigests({"SHA1", "SHA256"}, path) !=
            std::vector<std::string>{sha1, sha256}) {
        std::fprintf(stderr, "HashFile, HashFileDigests and the plain loop disagree\n");
        return 1;
    }
    // CPU time per pass (reads from the page cache included): on a shared machine wall-clock
    // time mostly measures the neighbours.
    quillmar_bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bytes = static_cast<double>(kFileSize);
    // Rate is bytes over CPU seconds, and the ratio is peer time over ours, so above 1 means ours
    // is faster. For example, ours 0.50 s and peer 0.55 s gives 536,870,912 B/s and 1.1. A zero
    // time gives 0 instead of dividing by it.
    auto throughputRow = [&](const char* label, const char* oursName, const char* peerName,
                             const char* goal) {
        const double ours = reporter.cpuSeconds(oursName);
        const double peer = reporter.cpuSeconds(peerName);
        quillmar_bench::printRow({label, quillmar_bench::formatRate(ours > 0 ? bytes / ours : 0),
                                  quillmar_bench::formatRate(peer > 0 ? bytes / peer : 0),
                                  ours > 0 ? peer / ours : 0, goal});
    };
    throughputRow("HashFile SHA-1, 256 MiB, vs plain EVP over 64 KiB reads", "BM_HashFile",
                  "BM_PlainEvpSha1_64KiB", ">= 0.95");
    throughputRow("HashFile SHA-256, 256 MiB, vs plain EVP over 64 KiB reads", "BM_HashFileSha256",
                  "BM_PlainEvpSha256_64KiB", ">= 0.95");
    throughputRow("SHA-1 and SHA-256 of 256 MiB in one pass vs two HashFile passes",
                  "BM_BothDigestsOnePass", "BM_BothDigestsTwoPasses", ">= 1");
    benchmark::Shutdown();
    return 0;
}
