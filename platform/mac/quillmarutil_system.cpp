// The system queries of quillmarutil: each is the platform's answer, nothing more.
#include "platform/mac/macquillmarutil.h"
#include "platform/mac/quillmarutil.h"

namespace quillmarutil {

std::string getMACAddress() {
    return macquillmarutil::getMACAddress();
}
std::string getIPAddress() {
    return macquillmarutil::getIPAddress();
}
std::string getOSVersion() {
    return macquillmarutil::getOSVersion();
}
std::string getOSName() {
    return macquillmarutil::getOSName();
}
std::string getSystemType() {
    return macquillmarutil::getSystemType();
}
std::string getOSInfo() {
    return macquillmarutil::getOSInfo();
}

}  // namespace quillmarutil
