// Authorization Services on Linux. Administrator rights are root's:
//  - as root the rights are granted, except that when SUDO_ASKPASS names a program it is run
//    first as the question to the user and its exit status answers (0 allows, anything else is
//    the user's cancel);
//  - not as root, sudo validates the user (through SUDO_ASKPASS when set, else on the
//    terminal) and AuthorizationExecuteWithPrivileges runs the tool through "sudo -n --".
// Freeing an authorization forgets the validation. SUDO_ASKPASS can only ask, never grant.
#include "platform/services/Authorization.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/ChildProcess.h"
#include "platform/posix/UniqueFd.h"

// liveRef accepts a ref only while magic equals kRefMagic; AuthorizationFree clears magic before
// deleting.
struct AuthorizationOpaqueRef {
    uint32_t magic;
    bool granted;        // the administrator right is held
    bool sudoValidated;  // sudo holds a validation that freeing must forget
};

namespace {

constexpr uint32_t kRefMagic = 0x51414d52;  // marks a live authorization
// Any flag bit outside this set makes the public calls return errAuthorizationInvalidFlags.
constexpr AuthorizationFlags kKnownFlags =
    kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
    kAuthorizationFlagPartialRights | kAuthorizationFlagDestroyRights |
    kAuthorizationFlagPreAuthorize;
// Caps the bytes kept from the askpass output; reading goes on past the cap, so the child is not
// left blocked writing to a full pipe.
constexpr size_t kMaxPasswordBytes = 4096;
// Passed to the askpass program as its only argument.
const char kPrompt[] = "Quillmar wants to make changes. Type your password to allow this.";

// Null for a null ref or one whose magic differs; the cast drops const so callers can update the
// ref's flags.
AuthorizationOpaqueRef* liveRef(AuthorizationRef ref) {
    auto* live = const_cast<AuthorizationOpaqueRef*>(ref);
    return live != nullptr && live->magic == kRefMagic ? live : nullptr;
}

// The password is wiped from memory as soon as it is no longer needed.
class Secret {
public:
    ~Secret() { wipe(); }
    std::string& text() { return m_text; }
    void wipe() {
        // explicit_bzero is not removed as a dead store, so the bytes are really overwritten
        // before the string is cleared.
        if (!m_text.empty()) explicit_bzero(&m_text[0], m_text.size());
        m_text.clear();
    }

private:
    std::string m_text;
};

// Asks the user through the SUDO_ASKPASS program: its exit status answers, and the first line
// of its standard output is the password. False when it refused or could not be run.
bool askThroughAskpass(const std::string& askpass, Secret& password) {
    // O_CLOEXEC keeps both ends out of programs started later; the child's stdout is set up
    // through the request instead.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix::UniqueFd readEnd(out[0]);
    posix::UniqueFd writeEnd(out[1]);
    posix::ChildRequest request;
    request.argv = {posix::absolutePath(askpass), kPrompt};
    request.stdoutFd = writeEnd.get();
    pid_t pid = posix::startChild(request);
    // The parent's copy of the write end is closed at once, so read sees end-of-file when the
    // child exits; otherwise the loop below would never end.
    writeEnd.reset();
    if (pid < 0) return false;

    char buf[512];
    for (;;) {
        ssize_t got = read(readEnd.get(), buf, sizeof buf);
        // An interrupted read is retried; end-of-file or any other error ends reading.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // A whole chunk is kept while the text is under the cap, so the text can end up to 511
        // bytes over it.
        if (password.text().size() < kMaxPasswordBytes) password.text().append(buf, got);
    }
    explicit_bzero(buf, sizeof buf);
    int status = posix::waitChild(pid);
    // Only the first line counts: output "secret\nmore" leaves "secret"; output with no newline is
    // kept whole.
    size_t lineEnd = password.text().find('\n');
    if (lineEnd != std::string::npos) password.text().resize(lineEnd);
    // The exit status alone decides; text read from a refusing program is left for the caller's
    // Secret to wipe.
    return status == 0;
}

// -1 when no sudo program is found, otherwise runChild's result, which callers compare with 0.
int runSudo(const std::vector<std::string>& args, int stdinFd = -1) {
    std::string sudo = posix::systemProgramPath("sudo");
    if (sudo.empty()) return -1;
    posix::ChildRequest request;
    request.argv.push_back(sudo);
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.stdinFd = stdinFd;
    return posix::runChild(request);
}

// sudo reads the password from a pipe; it fits the pipe's buffer, so it is written first.
OSStatus validateWithSudoPassword(Secret& password) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return errAuthorizationInternal;
    posix::UniqueFd readEnd(in[0]);
    posix::UniqueFd writeEnd(in[1]);
    // The newline ends the line that sudo -S reads.
    password.text() += '\n';
    // The whole password goes into the pipe before sudo starts; with the cap it is a few KiB at
    // most, well under a Linux pipe's buffer, so this write does not block.
    ssize_t written = write(writeEnd.get(), password.text().data(), password.text().size());
    password.wipe();
    // Closing the write end lets sudo see end-of-file after the single line.
    writeEnd.reset();
    if (written < 0) return errAuthorizationInternal;
    // -S reads the password from stdin, -p "" prints no prompt, and -v only validates and
    // refreshes the cached credentials without running a command.
    int status = runSudo({"-S", "-p", "", "-v"}, readEnd.get());
    return status == 0 ? errAuthorizationSuccess : errAuthorizationDenied;
}

OSStatus obtainAdminRight(AuthorizationOpaqueRef& ref, bool interactionAllowed) {
    const char* askpassEnv = getenv("SUDO_ASKPASS");
    std::string askpass = askpassEnv != nullptr ? askpassEnv : "";
    // As root the right is already held; an askpass program, if set, is only a yes or no question
    // and its output is thrown away.
    if (geteuid() == 0) {
        if (askpass.empty()) return errAuthorizationSuccess;
        if (!interactionAllowed) return errAuthorizationInteractionNotAllowed;
        Secret ignored;
        return askThroughAskpass(askpass, ignored) ? errAuthorizationSuccess
                                                   : errAuthorizationCanceled;
    }
    if (!interactionAllowed) {
        // sudo -n -v succeeds only when no password is needed or credentials are already cached;
        // it never prompts.
        if (runSudo({"-n", "-v"}) != 0) return errAuthorizationInteractionNotAllowed;
        // Recorded so that AuthorizationFree runs sudo -k for this ref.
        ref.sudoValidated = true;
        return errAuthorizationSuccess;
    }
    OSStatus status;
    if (!askpass.empty()) {
        Secret password;
        if (!askThroughAskpass(askpass, password)) return errAuthorizationCanceled;
        status = validateWithSudoPassword(password);
    } else {
        // Without askpass, sudo asks on the terminal.
        status = runSudo({"-v"}) == 0 ? errAuthorizationSuccess : errAuthorizationDenied;
    }
    if (status == errAuthorizationSuccess) ref.sudoValidated = true;
    return status;
}

// An empty set (count 0) is valid; a null set or a null item array with a non-zero count gives
// errAuthorizationInvalidSet, and an item without a name gives errAuthorizationInvalidTag.
OSStatus checkRightsSet(const AuthorizationRights* rights) {
    if (rights == nullptr) return errAuthorizationInvalidSet;
    if (rights->count > 0 && rights->items == nullptr) return errAuthorizationInvalidSet;
    for (uint32_t i = 0; i < rights->count; ++i) {
        if (rights->items[i].name == nullptr) return errAuthorizationInvalidTag;
    }
    return errAuthorizationSuccess;
}

bool isAdminRight(const AuthorizationItem& item) {
    return std::strcmp(item.name, kAuthorizationRightExecute) == 0;
}

// The result is calloc'd, so count starts at 0 and only admin rights are copied, with strdup'd
// names: asking for three rights of which one is admin gives three slots with count 1.
// AuthorizationFreeItemSet frees it all.
AuthorizationRights* copyGrantedRights(const AuthorizationRights& rights) {
    auto* set = static_cast<AuthorizationRights*>(calloc(1, sizeof(AuthorizationRights)));
    if (set == nullptr) return nullptr;
    if (rights.count == 0) return set;
    set->items = static_cast<AuthorizationItem*>(calloc(rights.count, sizeof(AuthorizationItem)));
    if (set->items == nullptr) {
        free(set);
        return nullptr;
    }
    for (uint32_t i = 0; i < rights.count; ++i) {
        if (!isAdminRight(rights.items[i])) continue;
        AuthorizationItem& item = set->items[set->count++];
        item.name = strdup(rights.items[i].name);
        item.flags = rights.items[i].flags;
    }
    return set;
}

struct ToolStream {
    int fd;
    pid_t pid;
};

// Read function for fopencookie: returns bytes read, 0 at end-of-file and -1 on error, retrying
// interrupted reads.
ssize_t readToolStream(void* cookie, char* buf, size_t size) {
    auto* stream = static_cast<ToolStream*>(cookie);
    ssize_t got;
    do {
        got = read(stream->fd, buf, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Closing the stream also collects the finished tool, so no zombie is left behind.
int closeToolStream(void* cookie) {
    auto* stream = static_cast<ToolStream*>(cookie);
    close(stream->fd);
    posix::waitChild(stream->pid);
    delete stream;
    return 0;
}

// Accepts a regular file with any execute bit set, whoever that bit belongs to.
bool isRunnableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

extern "C" {

OSStatus AuthorizationCreate(const AuthorizationRights* rights,
                             const AuthorizationEnvironment* /*environment*/,
                             AuthorizationFlags flags, AuthorizationRef* authorization) {
    // Flags are checked before anything is allocated.
    if ((flags & ~kKnownFlags) != 0) return errAuthorizationInvalidFlags;
    auto* ref = new (std::nothrow) AuthorizationOpaqueRef{kRefMagic, false, false};
    if (ref == nullptr) return errAuthorizationInternal;
    OSStatus status = errAuthorizationSuccess;
    // The same flags are passed on, so the interaction and extend rules apply to rights asked for
    // at creation.
    if (rights != nullptr && rights->count > 0) {
        status = AuthorizationCopyRights(ref, rights, nullptr, flags, nullptr);
    }
    // On failure, or with nowhere to store the ref, it is freed, which also forgets any sudo
    // validation it made.
    if (status != errAuthorizationSuccess || authorization == nullptr) {
        AuthorizationFree(ref, kAuthorizationFlagDefaults);
        if (authorization != nullptr) *authorization = nullptr;
        return status;
    }
    *authorization = ref;
    return errAuthorizationSuccess;
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags) {
    AuthorizationOpaqueRef* ref = liveRef(authorization);
    if (ref == nullptr) return errAuthorizationInvalidRef;
    if ((flags & ~kKnownFlags) != 0) return errAuthorizationInvalidFlags;
    // sudo -k drops the cached credentials this ref caused.
    if (ref->sudoValidated) runSudo({"-k"});
    ref->magic = 0;
    delete ref;
    return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* /*environment*/,
                                 AuthorizationFlags flags, AuthorizationRights** authorizedRights) {
    AuthorizationOpaqueRef* ref = liveRef(authorization);
    if (ref == nullptr) return errAuthorizationInvalidRef;
    if ((flags & ~kKnownFlags) != 0) return errAuthorizationInvalidFlags;
    OSStatus status = checkRightsSet(rights);
    if (status != errAuthorizationSuccess) return status;

    bool wantsAdmin = false;
    // An admin item sets wantsAdmin; any other item fails the whole call unless PartialRights is
    // set, in which case it is skipped.
    for (uint32_t i = 0; i < rights->count; ++i) {
        if (isAdminRight(rights->items[i])) {
            wantsAdmin = true;
        } else if ((flags & kAuthorizationFlagPartialRights) == 0) {
            return errAuthorizationDenied;  // no other right exists here
        }
    }
    // A right already held is never asked for again; one not held is denied unless ExtendRights is
    // set.
    if (wantsAdmin && !ref->granted) {
        if ((flags & kAuthorizationFlagExtendRights) == 0) return errAuthorizationDenied;
        status = obtainAdminRight(*ref, (flags & kAuthorizationFlagInteractionAllowed) != 0);
        if (status != errAuthorizationSuccess) return status;
        ref->granted = true;
    }
    if (authorizedRights != nullptr) {
        *authorizedRights = copyGrantedRights(*rights);
        if (*authorizedRights == nullptr) return errAuthorizationInternal;
    }
    return errAuthorizationSuccess;
}

OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set) {
    if (set == nullptr) return errAuthorizationInvalidSet;
    // Mirrors copyGrantedRights: strdup'd names, then the calloc'd items and set.
    for (uint32_t i = 0; i < set->count; ++i) free(const_cast<char*>(set->items[i].name));
    free(set->items);
    free(set);
    return errAuthorizationSuccess;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags options, char* const* arguments,
                                            FILE** communicationsPipe) {
    AuthorizationOpaqueRef* ref = liveRef(authorization);
    if (ref == nullptr) return errAuthorizationInvalidRef;
    if (pathToTool == nullptr) return errAuthorizationInvalidPointer;
    if (options != kAuthorizationFlagDefaults) return errAuthorizationInvalidFlags;
    // Cleared first so every failing return leaves the caller's stream null.
    if (communicationsPipe != nullptr) *communicationsPipe = nullptr;
    // Only an absolute path to an executable regular file is run.
    if (pathToTool[0] != '/' || !isRunnableFile(pathToTool)) {
        return errAuthorizationToolExecuteFailure;
    }
    if (!ref->granted) {
        // The rights are obtained here with interaction allowed when the ref does not yet hold
        // them.
        OSStatus status = obtainAdminRight(*ref, true);
        if (status != errAuthorizationSuccess) return status;
        ref->granted = true;
    }

    posix::ChildRequest request;
    // Not as root, the tool runs under sudo -n so it never prompts (validation was done above),
    // and "--" keeps the tool path from being read as a sudo option; as root the tool runs
    // directly.
    if (geteuid() != 0) {
        std::string sudo = posix::systemProgramPath("sudo");
        if (sudo.empty()) return errAuthorizationToolExecuteFailure;
        request.argv = {sudo, "-n", "--"};
    }
    request.argv.push_back(pathToTool);
    // arguments is a null-terminated array; a null pointer means no arguments.
    for (char* const* arg = arguments; arg != nullptr && *arg != nullptr; ++arg) {
        request.argv.push_back(*arg);
    }

    if (communicationsPipe == nullptr) {
        // Without a pipe only a negative runChild result is a failure.
        return posix::runChild(request) < 0 ? errAuthorizationToolExecuteFailure
                                            : errAuthorizationSuccess;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return errAuthorizationInternal;
    posix::UniqueFd readEnd(out[0]);
    posix::UniqueFd writeEnd(out[1]);
    request.stdoutFd = writeEnd.get();
    pid_t pid = posix::startChild(request);
    // The write end is closed here so that reads from the stream reach end-of-file once the tool
    // exits.
    writeEnd.reset();
    if (pid < 0) return errAuthorizationToolExecuteFailure;

    // The cookie keeps the read end and pid so that fclose closes the one and waits for the other.
    auto* cookie = new (std::nothrow) ToolStream{readEnd.get(), pid};
    // Only read and close are supplied, matching the "r" mode.
    cookie_io_functions_t io = {readToolStream, nullptr, nullptr, closeToolStream};
    FILE* stream = cookie != nullptr ? fopencookie(cookie, "r", io) : nullptr;
    // If the stream cannot be made, the read end is closed and the tool is waited for, so no
    // zombie is left.
    if (stream == nullptr) {
        delete cookie;
        readEnd.reset();
        posix::waitChild(pid);
        return errAuthorizationInternal;
    }
    // Ownership of the read end moves to the cookie, so UniqueFd must not close it.
    readEnd.release();  // the stream owns it now
    *communicationsPipe = stream;
    return errAuthorizationSuccess;
}

}  // extern "C"
