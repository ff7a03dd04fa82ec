// quillmar-host: a browser for tests and demos that loads NPAPI plug-ins the way a Mac browser
// does and runs one page script against them.
#include <curl/curl.h>

#include <cstdio>

#include "host/Browser.h"
#include "host/HostOptions.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = quillmar::host::parseHostOptions(argc - 1, argv + 1, error);
    if (!options) {
        if (error.empty()) {
            std::fputs(quillmar::host::usageText(), stdout);
            return 0;
        }
        std::fprintf(stderr, "quillmar-host: %s\n%s", error.c_str(), quillmar::host::usageText());
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 0;
    {
        quillmar::host::Browser browser(*options);
        status = browser.run();
    }
    curl_global_cleanup();
    return status;
}
