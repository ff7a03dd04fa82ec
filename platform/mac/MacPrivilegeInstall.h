#pragma once
// Privileged installation through Authorization Services, "hdiutil" and "/usr/sbin/installer",
// or through the installer helper program carried in the plug-in bundle.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/services/Authorization.h"
#include "platform/mac/PrivilegeInstall.h"

class MacPrivilegeInstall : public PrivilegeInstall {
public:
    MacPrivilegeInstall() = default;
    ~MacPrivilegeInstall() override;
    MacPrivilegeInstall(const MacPrivilegeInstall&) = delete;
    MacPrivilegeInstall& operator=(const MacPrivilegeInstall&) = delete;

    int acquirePrivilege() override;
    int installWithPrivilege(const std::string& file, const std::string& options) override;
    int dropPrivilege() override;
    int installWithPrivilegeDaemon(const std::string& file, const std::string& options) override;

    // Where the helper program is: Contents/MacOS/ of the installed bundle under the system
    // root, wherever this code was loaded from.
    static std::string helperPath();

private:
    int installFromFile(const std::string& file, const std::string& options);
    // A trace line when this code was loaded from another bundle than the installed one.
    static void traceLoadedCopy();
    OSStatus startPrivileged(const std::string& tool, const std::vector<std::string>& args,
                             FILE** output);
    OSStatus startBundleExecutable(const std::string& bundlePath, FILE** output);
    bool readBack(OSStatus started, FILE* output, bool isApplication, const std::string& pkgPath);

    AuthorizationRef m_authRef = nullptr;
    bool m_acquired = false;
    // The answer of the authorization, repeated while it is kept: a refused authorization must
    // not read as granted on the next call.
    OSStatus m_acquireStatus = errAuthorizationSuccess;
};
