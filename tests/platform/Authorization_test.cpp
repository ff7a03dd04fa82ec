/*
 * Exercises the authorization service: creating and freeing refs, copying the execute right, and
 * running a tool with privileges through it. Prompts go to the program named in SUDO_ASKPASS. The
 * askpass helper counts its calls in its own directory, so each test can tell how often the user
 * was asked. The fixture clears SUDO_ASKPASS and creates a fresh ref before each test, then frees
 * it after. Tests that need root skip otherwise, and the last test runs its steps as an ordinary
 * user through asOrdinaryUser.
 */
#include "platform/services/Authorization.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/RunAs.h"
#include "tests/support/TempDir.h"

using quillmar::testing::TempDir;

namespace {

// An askpass program that counts its calls in a file beside it, prints a password and answers
// with the exit status given.
std::string makeAskpass(const TempDir& dir, int answer) {
    // The script reads the counter, or 0 when the file is missing, writes n+1 back, and prints a
    // fixed line as the password. Its exit status is the given answer: 0 accepts, and anything
    // else refuses.
    return dir.script("askpass", "n=$(cat '" + dir.file("count") + "' 2>/dev/null || echo 0)\n" +
                                     "echo $((n + 1)) > '" + dir.file("count") + "'\n" +
                                     "echo not-the-password\nexit " + std::to_string(answer) +
                                     "\n");
}

// Empty text means no call yet. std::stoi stops at the newline echo wrote.
int askpassCalls(const TempDir& dir) {
    std::string count = quillmar::testing::readFile(dir.file("count"));
    return count.empty() ? 0 : std::stoi(count);
}

// The default flags ask interactively for the single execute right, with no environment and no
// copy of the granted rights.
OSStatus copyAdminRight(AuthorizationRef ref,
                        AuthorizationFlags flags = kAuthorizationFlagInteractionAllowed |
                                                   kAuthorizationFlagExtendRights |
                                                   kAuthorizationFlagPreAuthorize) {
    AuthorizationItem right = {kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights = {1, &right};
    return AuthorizationCopyRights(ref, &rights, nullptr, flags, nullptr);
}

// Reads to end of stream in 4096-byte chunks. fread returns 0 at end or on error, which ends the
// loop.
std::string readAll(FILE* stream) {
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, stream)) > 0) text.append(buf, got);
    return text;
}

class AuthorizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An inherited SUDO_ASKPASS would answer prompts, and the call counts would no longer be
        // the test's own.
        unsetenv("SUDO_ASKPASS");
        ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &m_ref), 0);
    }
    void TearDown() override {
        // SetUp can fail before m_ref is set. Freeing null would give errAuthorizationInvalidRef
        // instead.
        if (m_ref != nullptr) AuthorizationFree(m_ref, kAuthorizationFlagDefaults);
    }
    AuthorizationRef m_ref = nullptr;
};

TEST_F(AuthorizationTest, AskpassIsAskedOnceAndItsRefusalIsTheUsersCancel) {
    if (geteuid() != 0) GTEST_SKIP() << "rights as root; the ordinary user's path is below";
    TempDir dir;
    setenv("SUDO_ASKPASS", makeAskpass(dir, 0).c_str(), 1);
    // The second request is met by the right already held, so askpass is asked only once.
    EXPECT_EQ(copyAdminRight(m_ref), errAuthorizationSuccess);
    EXPECT_EQ(copyAdminRight(m_ref), errAuthorizationSuccess);
    EXPECT_EQ(askpassCalls(dir), 1);

    TempDir refusing;
    setenv("SUDO_ASKPASS", makeAskpass(refusing, 1).c_str(), 1);
    AuthorizationRef fresh = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &fresh), 0);
    // A fresh ref holds no right, so askpass is asked again and its exit status 1 becomes a
    // cancel.
    EXPECT_EQ(copyAdminRight(fresh), errAuthorizationCanceled);
    // Without interaction nobody can be asked, so nothing is granted.
    EXPECT_EQ(copyAdminRight(fresh, kAuthorizationFlagExtendRights),
              errAuthorizationInteractionNotAllowed);
    // The non-interactive attempt asked nobody, so the count stays at 1.
    EXPECT_EQ(askpassCalls(refusing), 1);
    EXPECT_EQ(AuthorizationFree(fresh, kAuthorizationFlagDefaults), 0);

    // An askpass program that does not exist is also reported as the user's cancel.
    setenv("SUDO_ASKPASS", (dir.file("missing-program")).c_str(), 1);
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &fresh), 0);
    EXPECT_EQ(copyAdminRight(fresh), errAuthorizationCanceled);
    EXPECT_EQ(AuthorizationFree(fresh, kAuthorizationFlagDefaults), 0);
}

// Checked before anyone is asked, so the same for root and for a user.
TEST_F(AuthorizationTest, BadArgumentsGiveTheirStatus) {
    // Only the execute right is granted. Another right, without interaction, is denied.
    AuthorizationItem other = {"system.preferences", 0, nullptr, 0};
    AuthorizationRights otherRights = {1, &other};
    // A count of 2 with no item array makes an invalid set, as a null set does.
    AuthorizationRights broken = {2, nullptr};
    char* noArgs[] = {nullptr};
    FILE* out = nullptr;
    EXPECT_EQ(AuthorizationCopyRights(m_ref, &otherRights, nullptr, kAuthorizationFlagExtendRights,
                                      nullptr),
              errAuthorizationDenied);
    EXPECT_EQ(AuthorizationCopyRights(m_ref, &broken, nullptr, 0, nullptr),
              errAuthorizationInvalidSet);
    EXPECT_EQ(AuthorizationCopyRights(m_ref, nullptr, nullptr, 0, nullptr),
              errAuthorizationInvalidSet);
    // Bit 7 is not among the flags the service accepts.
    EXPECT_EQ(copyAdminRight(m_ref, 1u << 7), errAuthorizationInvalidFlags);
    EXPECT_EQ(copyAdminRight(nullptr), errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationFree(nullptr, 0), errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(nullptr, "/bin/true", 0, noArgs, &out),
              errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(m_ref, nullptr, 0, noArgs, &out),
              errAuthorizationInvalidPointer);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(m_ref, "/bin/true", 1, noArgs, &out),
              errAuthorizationInvalidFlags);
    // A relative name, a missing path, a directory and a non-executable file each fail to run, and
    // no stream is handed back.
    for (const char* tool : {"true", "/nonexistent/tool", "/tmp", "/etc/hostname"}) {
        EXPECT_EQ(AuthorizationExecuteWithPrivileges(m_ref, tool, 0, noArgs, &out),
                  errAuthorizationToolExecuteFailure)
            << tool;
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(AuthorizationTest, GrantedRightsAreCopiedOut) {
    if (geteuid() != 0) GTEST_SKIP() << "rights as root; the ordinary user's path is below";
    AuthorizationItem right = {kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights = {1, &right};
    AuthorizationRights* granted = nullptr;
    // With SUDO_ASKPASS unset, root gets the right without interaction, and the granted set is
    // copied out.
    ASSERT_EQ(
        AuthorizationCopyRights(m_ref, &rights, nullptr, kAuthorizationFlagExtendRights, &granted),
        0);
    ASSERT_NE(granted, nullptr);
    ASSERT_EQ(granted->count, 1u);
    EXPECT_STREQ(granted->items[0].name, kAuthorizationRightExecute);
    // The copied set belongs to the caller and is freed with AuthorizationFreeItemSet.
    EXPECT_EQ(AuthorizationFreeItemSet(granted), 0);
}

// Arguments reach the tool as they are, without a shell; the whole output arrives, more than a
// pipe holds; closing the stream collects the tool.
TEST_F(AuthorizationTest, ExecuteRunsTheToolWithItsArgumentsAndStreamsItsOutput) {
    if (geteuid() != 0) GTEST_SKIP() << "rights as root; the ordinary user's path is below";
    TempDir dir;
    // The right is acquired first, so running the tool asks no one.
    ASSERT_EQ(copyAdminRight(m_ref), 0);
    // The tool prints each argument in brackets, then 300000 x's, more than a pipe buffer holds.
    std::string tool = dir.script("tool",
                                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                  "head -c 300000 /dev/zero | tr '\\0' x\n");
    // Quotes, a semicolon, command substitution, backticks and a newline. A shell would have run
    // the touches and created ran or ran2.
    std::string hostile =
        "a b'c\"d;$(touch " + dir.file("ran") + ")`touch " + dir.file("ran2") + "`\ne";
    // The empty second argument must arrive as an empty argument, printed as "[]".
    std::vector<char*> args = {const_cast<char*>(hostile.c_str()), const_cast<char*>(""), nullptr};
    FILE* out = nullptr;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(m_ref, tool.c_str(), kAuthorizationFlagDefaults,
                                                 args.data(), &out),
              0);
    ASSERT_NE(out, nullptr);
    std::string text = readAll(out);
    EXPECT_EQ(fclose(out), 0);
    EXPECT_EQ(text, "[" + hostile + "]\n[]\n" + std::string(300000, 'x'));
    EXPECT_FALSE(quillmar::testing::pathExists(dir.file("ran")));
    EXPECT_FALSE(quillmar::testing::pathExists(dir.file("ran2")));
    // With WNOHANG, waitpid returns -1 only when no child is left, so fclose must already have
    // reaped the tool.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the tool was not collected";

    // Without a stream the call waits for the tool.
    std::string marker = dir.file("done");
    std::vector<char*> touchArgs = {const_cast<char*>(marker.c_str()), nullptr};
    ASSERT_EQ(
        AuthorizationExecuteWithPrivileges(m_ref, "/usr/bin/touch", 0, touchArgs.data(), nullptr),
        0);
    // Passing a null stream makes the call wait for touch to finish, so the marker exists as soon
    // as it returns.
    EXPECT_TRUE(quillmar::testing::pathExists(marker));
}

// Not as root: sudo decides. A refusal through askpass is the user's cancel, asked once per
// try. "nobody" (the user chosen when the tests run as root) is in no sudoers file, so there
// the rights are refused outright.
TEST(AuthorizationAsUser, SudoValidatesAndAskpassRefusalIsTheUsersCancel) {
    TempDir allowing;
    TempDir refusing;
    std::string allowingAskpass = makeAskpass(allowing, 0);
    std::string refusingAskpass = makeAskpass(refusing, 1);
    // The directories go to nobody, so the askpass scripts can write their counters when run as
    // that user.
    allowing.giveTo(quillmar::testing::kNobody, quillmar::testing::kNogroup);
    refusing.giveTo(quillmar::testing::kNobody, quillmar::testing::kNogroup);
    // The lambda runs as another user. Each nonzero return names the step that failed.
    int answer = quillmar::testing::asOrdinaryUser([&] {
        AuthorizationRef ref = nullptr;
        if (AuthorizationCreate(nullptr, nullptr, 0, &ref) != 0) return 1;
        setenv("SUDO_ASKPASS", refusingAskpass.c_str(), 1);
        if (copyAdminRight(ref) != errAuthorizationCanceled) return 2;
        char* noArgs[] = {nullptr};
        FILE* out = nullptr;
        // Running a tool asks for the rights it lacks; refused, nothing runs.
        if (AuthorizationExecuteWithPrivileges(ref, "/bin/true", 0, noArgs, &out) !=
                errAuthorizationCanceled ||
            out != nullptr) {
            return 3;
        }
        // Only as nobody: sudo refuses that user even though askpass accepts, and without askpass
        // or interaction nobody can be asked.
        if (getuid() == quillmar::testing::kNobody) {
            setenv("SUDO_ASKPASS", allowingAskpass.c_str(), 1);
            if (copyAdminRight(ref) != errAuthorizationDenied) return 4;
            unsetenv("SUDO_ASKPASS");
            if (copyAdminRight(ref, kAuthorizationFlagExtendRights) !=
                errAuthorizationInteractionNotAllowed) {
                return 5;
            }
        }
        return AuthorizationFree(ref, 0) == 0 ? 0 : 6;
    });
    EXPECT_EQ(answer, 0);
    // The refusing askpass is asked twice: once by the right request and once by the tool run.
    EXPECT_EQ(askpassCalls(refusing), 2);
    // The steps run as nobody when the test starts as root or as nobody. Only then is the allowing
    // askpass asked, once.
    bool ranAsNobody = geteuid() == 0 || geteuid() == quillmar::testing::kNobody;
    EXPECT_EQ(askpassCalls(allowing), ranAsNobody ? 1 : 0);
}

}  // namespace
