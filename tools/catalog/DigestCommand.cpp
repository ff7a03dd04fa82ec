// "digest FILE...": both digests of each package, as a site's build scripts write them into a
// catalogue's objectHash or hash list, with its length for objectSize. Each block starts with
// the file's name, so two modules' values cannot be swapped unnoticed.
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "manager/COpensslHelper.h"
#include "tools/catalog/CatalogCommand.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/Refusal.h"

namespace quillmar::catalog {

int runDigestCommand(const DigestArguments& arguments, std::ostream& out, std::ostream& err) {
    // Every file is checked before anything is printed: a script must not take the digests of
    // the files before a bad one for a whole answer.
    for (const std::string& path : arguments.files) {
        // HashFile reads a missing file as empty: that digest must never reach a catalogue.
        const std::string reason = cli::unreadableFileReason(path);
        if (!reason.empty()) return cli::refuseInput(err, "quillmar-catalog", path, reason);
    }
    std::string text;
    for (const std::string& path : arguments.files) {
        struct stat status;
        const std::vector<std::string> digests =
            COpensslHelper().HashFileDigests({"SHA1", "SHA256"}, path);
        if (::stat(path.c_str(), &status) != 0 || digests.size() != 2 || digests[0].empty() ||
            digests[1].empty()) {
            return cli::refuseInput(err, "quillmar-catalog", path, "cannot be read to the end");
        }
        text += (text.empty() ? "" : "\n") + path + "\n" + "  SHA-1    " + digests[0] + "\n" +
                "  SHA-256  " + digests[1] + "\n" + "  size     " +
                std::to_string(static_cast<long long>(status.st_size)) + "\n";
    }
    out << text;
    return kExitOk;
}

}  // namespace quillmar::catalog
