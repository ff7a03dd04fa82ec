// "digest FILE": both digests of a package, as a site's build scripts write them into a
// catalogue's objectHash or hash list, with its length for objectSize.
#include <sys/stat.h>

#include <ostream>

#include "manager/COpensslHelper.h"
#include "tools/catalog/CatalogCommand.h"

namespace quillmar::catalog {

int runDigestCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    if (arguments.size() != 1 || (arguments[0].size() > 1 && arguments[0][0] == '-')) {
        err << "usage: quillmar-catalog digest FILE\n";
        return kExitUsage;
    }
    const std::string& path = arguments[0];
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // HashFile reads a missing file as empty: a script must not sign that digest.
        err << "quillmar-catalog: cannot read " << path << "\n";
        return kExitFailed;
    }
    const std::vector<std::string> digests =
        COpensslHelper().HashFileDigests({"SHA1", "SHA256"}, path);
    if (digests[0].empty() || digests[1].empty()) {
        err << "quillmar-catalog: cannot hash " << path << "\n";
        return kExitFailed;
    }
    out << "SHA-1    " << digests[0] << "\n"
        << "SHA-256  " << digests[1] << "\n"
        << "size     " << static_cast<long long>(status.st_size) << "\n";
    return kExitOk;
}

}  // namespace quillmar::catalog
