// quillmar-host: a browser for tests and demos that loads NPAPI plug-ins the way a Mac browser
// does and runs one page script against them.
#include <curl/curl.h>

#include "testbed/host/Browser.h"
#include "testbed/host/HostOptions.h"
#include "tools/cli/CommandLine.h"

int main(int argc, char** argv) {
    quillmar::host::HostOptions options;
    const auto commandLine = quillmar::host::hostCommandLine(options);
    if (const auto status = quillmar::cli::parseCommandLine(*commandLine, argc, argv))
        return *status;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 0;
    {
        quillmar::host::Browser browser(options);
        status = browser.run();
    }
    curl_global_cleanup();
    return status;
}
