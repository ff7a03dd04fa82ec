#include "platform/mac/MacPrivilegeInstall.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Trace.h"
#include "platform/services/BundlePath.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/ContainedPath.h"
#include "platform/diskimage/DiskImageTool.h"
#include "platform/services/SystemLog.h"
#include "platform/services/macpaths.h"
#include "platform/mac/InstallerOutput.h"

namespace {

// Interaction allowed, extend rights, pre-authorize.
constexpr AuthorizationFlags kAcquireFlags = kAuthorizationFlagInteractionAllowed |
                                             kAuthorizationFlagExtendRights |
                                             kAuthorizationFlagPreAuthorize;

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

PrivilegeInstall* PrivilegeInstall::getPrivilegeInstall() {
    return new MacPrivilegeInstall();
}

MacPrivilegeInstall::~MacPrivilegeInstall() {
    dropPrivilege();
}

std::string MacPrivilegeInstall::helperPath() {
    return QM_PATH_INSTALLED_BUNDLE "/Contents/MacOS/quillmar-installer";
}

int MacPrivilegeInstall::acquirePrivilege() {
    if (m_acquired) return m_acquireStatus;
    OSStatus status = AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &m_authRef);
    if (status != errAuthorizationSuccess) return status;
    m_acquired = true;
    AuthorizationItem right = {kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights = {1, &right};
    m_acquireStatus = AuthorizationCopyRights(m_authRef, &rights, nullptr, kAcquireFlags, nullptr);
    return m_acquireStatus;
}

int MacPrivilegeInstall::dropPrivilege() {
    m_acquired = false;
    m_acquireStatus = errAuthorizationSuccess;
    OSStatus status = errAuthorizationSuccess;
    if (m_authRef != nullptr) {
        status = AuthorizationFree(m_authRef, kAuthorizationFlagDefaults);
        m_authRef = nullptr;
    }
    return status;
}

int MacPrivilegeInstall::installWithPrivilege(const std::string& file, const std::string& options) {
    macos::systemLog("downloadefFile : [%s] ", file.c_str());
    macos::systemLog("options : [%s]\n", options.c_str());
    return installFromFile(file, options);
}

int MacPrivilegeInstall::installFromFile(const std::string& file, const std::string& options) {
    m_installLog.clear();
    diskimage::AttachedDiskImage image;
    std::string pkgPath = file;
    // What the installer is given: inside an image, the package as reached through the image's
    // own root, never through a link or a path that can be swapped after attaching.
    std::string installPath = posix::absolutePath(file);
    if (endsWith(file, ".dmg")) {
        if (!image.attach(file)) {
            // What the helper would have said on this route: the site learns why.
            m_installLog = image.warning();
            return -1;
        }
        pkgPath = image.mountPoint() + "/" + options;
        installPath = image.memberPath(options);
    }
    macos::systemLog("pkgfile : [%s] ", pkgPath.c_str());

    const std::string refused = image.mountPoint().empty()
                                    ? std::string()
                                    : posix::refusedOptionsLine(options, !installPath.empty());
    if (!refused.empty()) {
        // Options that lead out of the image run nothing; the site learns what was refused.
        trace("%s", refused.c_str());
        readBack(errAuthorizationToolExecuteFailure, nullptr, false, pkgPath);
        m_installLog = refused;
        return -1;
    }
    FILE* output = nullptr;
    OSStatus started;
    bool isApplication = endsWith(pkgPath, ".app");
    if (installPath.empty()) {
        // outside the image, a link, or an image that is not where it was attached
        started = errAuthorizationToolExecuteFailure;
    } else if (isApplication) {
        started = startBundleExecutable(installPath, &output);
    } else {
        started =
            startPrivileged(QM_PATH_INSTALLER,
                            {"-verbose", "-dumplog", "-pkg", installPath, "-target", "/"}, &output);
    }
    return readBack(started, output, isApplication, pkgPath) ? 0 : -1;
}

int MacPrivilegeInstall::installWithPrivilegeDaemon(const std::string& file,
                                                    const std::string& options) {
    macos::systemLog("installWithPrivilegeDaemon");
    m_installLog.clear();
    macos::systemLog("downloadefFile : [%s] ", file.c_str());
    macos::systemLog("options : [%s]\n", options.c_str());
    bool isImage = endsWith(file, ".dmg");
    // The helper only runs the system installer; an application inside an image is started
    // here, from the mounted image, rather than from a path that means nothing outside it.
    if (isImage && endsWith(options, ".app")) return installFromFile(file, options);

    std::string pkgPath = isImage ? options : file;
    macos::systemLog("pkgfile : [%s] ", pkgPath.c_str());
    FILE* output = nullptr;
    OSStatus started;
    bool isApplication = endsWith(pkgPath, ".app");
    if (isApplication) {
        started = startBundleExecutable(pkgPath, &output);
    } else {
        macos::systemLog("system");
        traceLoadedCopy();
        started = startPrivileged(helperPath(), {posix::absolutePath(file), options}, &output);
    }
    return readBack(started, output, isApplication, pkgPath) ? 0 : -1;
}

void MacPrivilegeInstall::traceLoadedCopy() {
    const std::string loaded = macos::loadedBundlePath();
    if (loaded.empty()) return;
    char installed[PATH_MAX];
    if (realpath(QM_PATH_INSTALLED_BUNDLE, installed) != nullptr && loaded == installed) return;
    // The helper a loaded copy carries lies in a folder its user may write: it never runs with
    // rights. The installed bundle's helper does the work.
    trace(
        "[A] plug-in loaded from %s, not the installed bundle; running the installed helper "
        "%s\n",
        loaded.c_str(), helperPath().c_str());
}

OSStatus MacPrivilegeInstall::startPrivileged(const std::string& tool,
                                              const std::vector<std::string>& args, FILE** output) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Trace::flush();
    return AuthorizationExecuteWithPrivileges(m_authRef, tool.c_str(), kAuthorizationFlagDefaults,
                                              argv.data(), output);
}

OSStatus MacPrivilegeInstall::startBundleExecutable(const std::string& bundlePath, FILE** output) {
    return startPrivileged(macos::bundleExecutablePath(bundlePath), {}, output);
}

bool MacPrivilegeInstall::readBack(OSStatus started, FILE* output, bool isApplication,
                                   const std::string& pkgPath) {
    bool success = false;
    std::string text;
    if (started == errAuthorizationSuccess && output != nullptr) {
        text = readInstallerOutput(output);
        fclose(output);  // also collects the finished program
        // An application reports nothing: having run is its success.
        success = isApplication || installerOutputReportsSuccess(text);
    }
    trace("installWithPrivilege has %s with %s\n", success ? "succeeded" : "failed",
          pkgPath.c_str());
    Trace::flush();
    m_installLog = text;
    return success;
}
