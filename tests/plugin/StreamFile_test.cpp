// The instance's side of URL streams: where responses are saved and that every request
// completes exactly once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "plugin/StreamFile.h"
#include "quillmar_config.h"
#include "tests/manager/ManagerHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using Access = QuillmarObjectTestAccess;
using quillmar::testing::TempDir;

std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

class StreamFileTest : public ::testing::Test {
protected:
    TempDir tmp;
    ManagerHarness h;
    std::string savedTmpdir;
    bool hadTmpdir = false;

    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) {
            hadTmpdir = true;
            savedTmpdir = t;
        }
        setenv("TMPDIR", tmp.path().c_str(), 1);
        // A run waiting for the client-information reply: each completion of that request
        // sends exactly one "download requested" report, a success also progress 100.
        CatalogueEntry a{"A", "application/x-a"};
        a.downloadUrl = "http://127.0.0.1/a.pkg";
        h.prepareRun({a});
        h.manager->sendClientInfo();
        h.clearEvents();
    }
    void TearDown() override {
        if (hadTmpdir) {
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    NPStream stream(const char* url, uint32_t end = 0) {
        NPStream s{};
        s.url = url;
        s.end = end;
        s.headers = "HTTP/1.1 200 OK\n";
        return s;
    }
    int32_t write(NPStream& s, std::string data) {
        return streamWrite(h.manager.get(), &s, static_cast<int32_t>(data.size()), data.data());
    }
};

TEST_F(StreamFileTest, ResponseIsSavedUnderItsLastPathSegmentAndCompletesOnce) {
    const char* url = "http://127.0.0.1/d/reply.txt?x=1#frag";
    NPStream s = stream(url, 24);
    ASSERT_EQ(streamNew(h.manager.get(), &s), NPERR_NO_ERROR);
    EXPECT_EQ(write(s, "result=true&"), 12);
    EXPECT_EQ(write(s, "clientSeq=42"), 12);
    EXPECT_EQ(streamDestroy(h.manager.get(), &s, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(s.pdata, nullptr);
    streamURLNotify(h.manager.get(), url, NPRES_DONE);

    // The manager read the saved file as the reply.
    EXPECT_EQ(Access::clientSeq(*h.manager), "42");
    EXPECT_EQ(h.events(),
              (std::vector<std::string>{"QM_setInstallProgress 100", "report 2:다운로드 요청"}));
    const std::vector<std::string> dirs = entries(tmp.path());
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].rfind("QM.", 0), 0u);
    EXPECT_EQ(dirs[0].size(), 9u);
    EXPECT_EQ(entries(tmp.file(dirs[0])), std::vector<std::string>{"reply.txt"});
}

TEST_F(StreamFileTest, TwoDownloadsOfOneUrlLandInTwoDirectories) {
    for (int i = 0; i < 2; ++i) {
        NPStream s = stream("http://127.0.0.1/same.pkg");
        streamNew(nullptr, &s);
        write(s, "x");
        streamDestroy(nullptr, &s, NPRES_DONE);
    }
    EXPECT_EQ(entries(tmp.path()).size(), 2u);
}

// Pieces are gathered into blocks, never more than one block held, and every byte is in the
// file, in order, when the stream ends: the install manager reads or hashes it only then. Small
// pieces as QtWebKit gives them, pieces far larger than a block, and an unannounced length.
TEST_F(StreamFileTest, PiecesReachTheFileInBlocksAndWholeWhenTheStreamEnds) {
    NPStream s = stream("http://127.0.0.1/pieces.bin");
    ASSERT_EQ(streamNew(nullptr, &s), NPERR_NO_ERROR);
    const std::string path = *static_cast<StreamFile*>(s.pdata)->path;
    std::string expected;
    auto send = [&](size_t size) {
        std::string piece(size, '\0');
        for (size_t i = 0; i < size; ++i) piece[i] = static_cast<char>((expected.size() + i) * 31);
        expected += piece;
        return write(s, piece);
    };
    for (size_t size :
         {size_t{1}, size_t{4095}, size_t{4096}, size_t{524288 + 3}, size_t{7}, size_t{3u << 20}}) {
        ASSERT_EQ(send(size), static_cast<int32_t>(size));
        const size_t onDisk = quillmar::testing::readFile(path).size();
        EXPECT_LE(expected.size() - onDisk, BlockWriter::kBlockSize) << "after " << size;
        EXPECT_TRUE(quillmar::testing::readFile(path) == expected.substr(0, onDisk));
    }
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(send(1000), 1000);
    streamDestroy(nullptr, &s, NPRES_DONE);
    EXPECT_TRUE(quillmar::testing::readFile(path) == expected);
}

// A transfer broken mid-body keeps its partial file as before, with every byte received,
// those still held included.
TEST_F(StreamFileTest, ABrokenTransferKeepsEveryByteItReceived) {
    NPStream s = stream("http://127.0.0.1/partial.bin", 1u << 22);
    ASSERT_EQ(streamNew(nullptr, &s), NPERR_NO_ERROR);
    const std::string path = *static_cast<StreamFile*>(s.pdata)->path;
    const std::string piece(1500, 'p');
    for (int i = 0; i < 1000; ++i) write(s, piece);
    streamDestroy(nullptr, &s, NPRES_NETWORK_ERR);
    EXPECT_EQ(quillmar::testing::readFile(path).size(), 1500u * 1000u);
}

// A file that cannot take what it is given (here the process's file size limit, as a full disk
// would): the stream is stopped and its file removed, whether the write fails on its way or at
// the end of a transfer that went well; the request completes once, as a failure.
TEST_F(StreamFileTest, AFileThatCannotBeWrittenIsAFailedDownloadAndLeavesNothing) {
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = BlockWriter::kBlockSize + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string piece(1000, 'f');
    const size_t blockAndSome = BlockWriter::kBlockSize + 100;
    for (bool failsOnTheWay : {true, false}) {
        h.manager->sendClientInfo();
        h.clearEvents();
        NPStream s = stream("http://127.0.0.1/reply.txt");
        ASSERT_EQ(streamNew(h.manager.get(), &s), NPERR_NO_ERROR);
        const std::string path = *static_cast<StreamFile*>(s.pdata)->path;
        int32_t last = 0;
        for (size_t sent = 0; sent < (failsOnTheWay ? 3 * blockAndSome : blockAndSome) && last >= 0;
             sent += piece.size()) {
            last = write(s, piece);
        }
        EXPECT_EQ(last < 0, failsOnTheWay);
        streamDestroy(h.manager.get(), &s, failsOnTheWay ? NPRES_NETWORK_ERR : NPRES_DONE);
        streamURLNotify(h.manager.get(), "http://127.0.0.1/reply.txt",
                        failsOnTheWay ? NPRES_NETWORK_ERR : NPRES_DONE);
        EXPECT_EQ(h.events(), std::vector<std::string>{"report 2:다운로드 요청"}) << failsOnTheWay;
        EXPECT_FALSE(quillmar::testing::pathExists(path)) << failsOnTheWay;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);
}

TEST_F(StreamFileTest, BrokenTransferCompletesOnceAsAFailure) {
    for (NPReason reason : {NPRES_USER_BREAK, NPRES_NETWORK_ERR}) {
        h.manager->sendClientInfo();
        h.clearEvents();
        NPStream s = stream("http://127.0.0.1/big.pkg", 1000);
        streamNew(h.manager.get(), &s);
        write(s, "partial");
        streamDestroy(h.manager.get(), &s, reason);
        EXPECT_TRUE(h.events().empty());
        streamURLNotify(h.manager.get(), "http://127.0.0.1/big.pkg", reason);
        EXPECT_EQ(h.events(), std::vector<std::string>{"report 2:다운로드 요청"});
    }
}

TEST_F(StreamFileTest, FailureWithoutAnyStream) {
    streamURLNotify(h.manager.get(), "http://127.0.0.1/refused", NPRES_NETWORK_ERR);
    EXPECT_EQ(h.events(), std::vector<std::string>{"report 2:다운로드 요청"});
}

TEST_F(StreamFileTest, UnwritableTargetsStillConsumeTheStream) {
    const std::string tooLong(1100, 'd');
    struct Case {
        const char* url;
        std::string tmpdir;
    };
    const Case cases[] = {
        {"http://127.0.0.1/dir/", tmp.path()},           // no file name
        {"http://127.0.0.1/dir/..", tmp.path()},         // names the parent, not a new file
        {"http://127.0.0.1/a.pkg", "/nonexistent/dir"},  // no directory
        {"http://127.0.0.1/a.pkg", tooLong},             // TMPDIR too long for the template
    };
    for (const Case& c : cases) {
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        h.manager->sendClientInfo();
        h.clearEvents();
        NPStream s = stream(c.url);
        ASSERT_EQ(streamNew(h.manager.get(), &s), NPERR_NO_ERROR) << c.url;
        EXPECT_EQ(write(s, "data"), 4) << c.url;
        streamDestroy(h.manager.get(), &s, NPRES_DONE);
        // The transfer itself went well; the missing file is the verification's business.
        EXPECT_EQ(h.events(),
                  (std::vector<std::string>{"QM_setInstallProgress 100", "report 2:다운로드 요청"}))
            << c.url;
    }
    setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_EQ(makeStreamDirectory().rfind(tmp.path() + "/QM.", 0), 0u);
}

// A package download is held to its objectSize: an announced length beyond it is refused before
// anything is made, a stream that grows past it is stopped and what it saved removed; either
// way the browser ends the request, which then completes once as a failure. Streams other than
// a package download are held to the build's ceiling.
TEST(StreamLimit, DownloadsAreHeldToTheObjectSize) {
    TempDir tmp;
    quillmar::testing::ScopedEnv tmpdir("TMPDIR", tmp.path());
    ManagerHarness h;
    CatalogueEntry a{"A", "application/x-a"};
    a.downloadUrl = "http://127.0.0.1/a.pkg";
    a.objectSize = "10";
    h.prepareRun({a});
    EXPECT_EQ(h.manager->DownloadLimit(), QUILLMAR_MAX_DOWNLOAD) << "no package in flight";
    Access::setStatus(*h.manager, QuillmarObject::STATUS_DOWNLOAD);
    ASSERT_EQ(h.manager->DownloadLimit(), 10);

    NPStream announced{};
    announced.url = "http://127.0.0.1/a.pkg";
    announced.end = 11;
    EXPECT_NE(streamNew(h.manager.get(), &announced), NPERR_NO_ERROR);
    EXPECT_EQ(announced.pdata, nullptr);
    EXPECT_TRUE(entries(tmp.path()).empty()) << "nothing made for a refused stream";

    for (uint32_t end : {10u, 0u}) {
        NPStream s{};
        s.url = "http://127.0.0.1/a.pkg";
        s.end = end;
        ASSERT_EQ(streamNew(h.manager.get(), &s), NPERR_NO_ERROR) << end;
        const std::string path = *static_cast<StreamFile*>(s.pdata)->path;
        EXPECT_EQ(streamWrite(h.manager.get(), &s, 6, const_cast<char*>("123456")), 6);
        EXPECT_EQ(streamWrite(h.manager.get(), &s, 4, const_cast<char*>("7890")), 4);
        EXPECT_LT(streamWrite(h.manager.get(), &s, 1, const_cast<char*>("!")), 0) << end;
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "the overrun's file is removed";
        streamDestroy(h.manager.get(), &s, NPRES_NETWORK_ERR);
    }
    h.clearEvents();
    streamURLNotify(h.manager.get(), "http://127.0.0.1/a.pkg", NPRES_NETWORK_ERR);
    EXPECT_EQ(h.reports(), std::vector<std::string>{"4:다운로드 실패"});
}

}  // namespace
