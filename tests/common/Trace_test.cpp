// The trace home: standard output by default, another stream or nowhere on request, and back.
#include "common/Trace.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/ScopedTraceRedirect.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string contentOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char piece[256];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, got);
    return text;
}

// Every test leaves the trace where a process starts with it.
class TraceTest : public ::testing::Test {
protected:
    void TearDown() override { Trace::redirect(stdout); }
};

TEST_F(TraceTest, GoesToStandardOutputFormattedAsPrintfDoes) {
    EXPECT_EQ(Trace::destination(), stdout);
    testing::internal::CaptureStdout();
    trace("URLNotify:%d\n", 0);
    Trace::write("a\0b\n", 4);
    Trace::flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("URLNotify:0\na\0b\n", 16));
}

TEST_F(TraceTest, RedirectDiscardAndRestore) {
    File elsewhere(std::tmpfile());
    ASSERT_TRUE(elsewhere);
    testing::internal::CaptureStdout();

    Trace::redirect(elsewhere.get());
    trace("to the file %s\n", "only");
    Trace::write("bytes\n", 6);
    Trace::discard();
    EXPECT_EQ(Trace::destination(), nullptr);
    trace("to nowhere\n");
    Trace::write("nor this\n", 9);
    Trace::flush();
    Trace::redirect(stdout);
    trace("back\n");
    Trace::flush();

    EXPECT_EQ(testing::internal::GetCapturedStdout(), "back\n");
    EXPECT_EQ(contentOf(elsewhere.get()), "to the file only\nbytes\n");
}

// A guard puts back whatever was in force before it, nested guards included, and flushes on
// both sides so that no line crosses the switch inside a buffer.
TEST_F(TraceTest, ScopedRedirectRestoresThePreviousDestination) {
    File outer(std::tmpfile());
    File inner(std::tmpfile());
    ASSERT_TRUE(outer && inner);
    Trace::redirect(outer.get());
    {
        ScopedTraceRedirect toInner(inner.get());
        trace("inner\n");
        {
            ScopedTraceRedirect quiet(nullptr);
            EXPECT_EQ(Trace::destination(), nullptr);
            trace("dropped\n");
        }
        EXPECT_EQ(Trace::destination(), inner.get());
        EXPECT_EQ(contentOf(inner.get()), "inner\n");
    }
    EXPECT_EQ(Trace::destination(), outer.get());
    trace("outer\n");
    EXPECT_EQ(contentOf(outer.get()), "outer\n");
}

}  // namespace
