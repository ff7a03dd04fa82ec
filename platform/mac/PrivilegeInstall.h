#pragma once
// Installing a downloaded module with administrator rights, and the installer's output as the
// install log. A downloaded file is a disk image (".dmg") holding a package or an application,
// an installer package, or an application bundle (".app") whose executable is run.
#include <string>

class PrivilegeInstall {
public:
    virtual ~PrivilegeInstall() = default;

    // 0 when administrator rights are held, else the platform's status code. Asks the user at
    // most once until dropPrivilege.
    virtual int acquirePrivilege() = 0;
    // Installs in this process (mounting a disk image itself): 0 on success, -1 on failure.
    // For a disk image, options names the package or application inside it.
    virtual int installWithPrivilege(const std::string& file, const std::string& options) = 0;
    // Gives the rights up: the platform's status code of the release.
    virtual int dropPrivilege() = 0;
    // Installs through the installer helper program: 0 on success, -1 on failure.
    virtual int installWithPrivilegeDaemon(const std::string& file, const std::string& options) = 0;

    // The output of the last installer run, as read back from it.
    std::string getInstallLog() const { return m_installLog; }
    // Forgets the last run's output, at the start of an attempt that may fail before any run.
    void clearInstallLog() { m_installLog.clear(); }

    // A new installer for this platform, owned by the caller.
    static PrivilegeInstall* getPrivilegeInstall();

protected:
    std::string m_installLog;
};
