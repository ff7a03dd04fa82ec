// A download's pieces reach its file in blocks: how much is held, when it is written, and
// that nothing is lost, reordered or written after a failure.
#include "plugin/BlockWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/TempDir.h"

namespace {

using quillmar::testing::TempDir;

constexpr size_t kBlock = BlockWriter::kBlockSize;

// Bytes that show where each one belongs, so a lost or reordered piece cannot go unseen.
std::string pattern(size_t from, size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((from + i) * 131 + (from + i) / 251);
    return bytes;
}

class BlockWriterTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string path = tmp.file("download");
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string sent;

    ~BlockWriterTest() override { ::close(descriptor); }

    off_t sizeOnDisk() const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }
    bool send(BlockWriter& writer, size_t length) {
        const std::string piece = pattern(sent.size(), length);
        sent += piece;
        return writer.append(piece.data(), piece.size());
    }
};

// QtWebKit's way: thousands of small pieces. Nothing reaches the file until a whole block is
// gathered, then exactly one block at a time; the flush writes the rest.
TEST_F(BlockWriterTest, SmallPiecesAreWrittenOneBlockAtATime) {
    ASSERT_GE(descriptor, 0);
    BlockWriter writer(descriptor);
    while (sent.size() + 1000 < kBlock) {
        ASSERT_TRUE(send(writer, 1000));
        ASSERT_EQ(sizeOnDisk(), 0) << "after " << sent.size() << " bytes";
    }
    ASSERT_TRUE(send(writer, 2000));  // completes the first block and starts the second
    EXPECT_EQ(sizeOnDisk(), static_cast<off_t>(kBlock));
    EXPECT_EQ(writer.held(), sent.size() - kBlock);
    while (sent.size() < 2 * kBlock + 5) ASSERT_TRUE(send(writer, 1));
    EXPECT_EQ(sizeOnDisk(), static_cast<off_t>(2 * kBlock));
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(writer.held(), 0u);
    EXPECT_TRUE(quillmar::testing::readFile(path) == sent);
    EXPECT_TRUE(writer.flush()) << "nothing held is nothing to write";
}

// Large pieces (quillmar-host hands over 512 KiB) are written as they come, after what is held,
// never copied into the block; one byte shorter is still gathered.
TEST_F(BlockWriterTest, LargePiecesAreWrittenAtOnceAfterWhatIsHeld) {
    ASSERT_GE(descriptor, 0);
    constexpr size_t kDirect = BlockWriter::kDirectPiece;
    BlockWriter writer(descriptor);
    ASSERT_TRUE(send(writer, 10));
    EXPECT_EQ(sizeOnDisk(), 0);
    ASSERT_TRUE(send(writer, kDirect));
    EXPECT_EQ(sizeOnDisk(), static_cast<off_t>(10 + kDirect));
    EXPECT_EQ(writer.held(), 0u);
    ASSERT_TRUE(send(writer, kDirect - 1));
    EXPECT_EQ(writer.held(), kDirect - 1);
    ASSERT_TRUE(send(writer, 3 * kBlock + 7));
    EXPECT_EQ(sizeOnDisk(), static_cast<off_t>(sent.size()));
    EXPECT_EQ(writer.held(), 0u);
    ASSERT_TRUE(writer.flush());
    EXPECT_TRUE(quillmar::testing::readFile(path) == sent);
}

// A file that takes no more (a full disk): the write that fails says so, and so does every
// later call; the caller removes the file.
TEST(BlockWriter, AFailedWriteIsReportedAndNothingMoreIsWritten) {
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        BlockWriter writer(full);
        const std::string piece(4096, 'x');
        bool accepted = true;
        size_t given = 0;
        while (accepted && given <= kBlock) {
            accepted = writer.append(piece.data(), piece.size());
            given += piece.size();
        }
        EXPECT_FALSE(accepted) << "the block's write fails when the block is full";
        EXPECT_EQ(given, kBlock);
        EXPECT_TRUE(writer.failed());
        EXPECT_FALSE(writer.append("y", 1));
        EXPECT_FALSE(writer.flush());
    }
    {
        BlockWriter writer(full);
        ASSERT_TRUE(writer.append("tail", 4)) << "held, not yet written";
        EXPECT_FALSE(writer.flush());
    }
    ::close(full);
}

}  // namespace
