#include "common/urlutil.h"

namespace urlutil {

std::string getLastPath(std::string url) {
    std::string::size_type cut = url.rfind('?');
    if (cut != std::string::npos) url.erase(cut);
    cut = url.rfind('#');
    if (cut != std::string::npos) url.erase(cut);
    std::string::size_type slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string getFragmentIdentifier(std::string url) {
    std::string::size_type hash = url.rfind('#');
    return hash == std::string::npos ? "" : url.substr(hash + 1);
}

}  // namespace urlutil
