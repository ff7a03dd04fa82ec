// hdiutil for this Linux build: "attach" and "detach" of read-only disk images, which here are
// squashfs images. Messages and exit statuses follow hdiutil's: 0 on success, 1 on failure with
// "hdiutil: <verb> failed - <reason>" on standard error.
#include <cstdio>
#include <cstring>
#include <string>

#include "testbed/macos/hdiutil/ImageAttachment.h"
#include "testbed/macos/hdiutil/SquashfsImage.h"

namespace {

// Printed on every argument error in either verb; attach cannot proceed without both an image and
// -mountpoint.
const char kUsage[] =
    "Usage: hdiutil <verb> <options>\n"
    "  attach IMAGE [-readonly] [-verbose|-quiet] [-verify|-noverify] [-nobrowse]"
    " -mountpoint DIR\n"
    "  detach DIR|DEVICE [-force] [-quiet]\n";

// Every failure goes through here, so standard error gets exactly one "hdiutil: <verb> failed -
// <reason>" line and the exit status is 1.
int fail(const char* verb, const std::string& reason) {
    fprintf(stderr, "hdiutil: %s failed - %s\n", verb, reason.c_str());
    return 1;
}

int usage() {
    fputs(kUsage, stderr);
    return 1;
}

int attach(int argc, char** argv) {
    std::string image;
    std::string mountPoint;
    bool verbose = false;
    bool quiet = false;
    bool verify = false;
    // argv starts after the verb here. A second bare argument, an unknown option, or "-mountpoint"
    // given last with no value after it all end in usage. For "-verify -noverify" the later flag
    // wins, so verify stays false.
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-mountpoint" && i + 1 < argc) {
            mountPoint = argv[++i];
        } else if (arg == "-verbose") {
            verbose = true;
        } else if (arg == "-quiet") {
            quiet = true;
        } else if (arg == "-verify") {
            verify = true;
        } else if (arg == "-noverify") {
            verify = false;
        } else if (arg == "-readonly" || arg == "-nobrowse") {
            // Images are always read-only here, and there is no Finder to hide them from.
        } else if (!arg.empty() && arg[0] != '-' && image.empty()) {
            image = arg;
        } else {
            return usage();
        }
    }
    if (image.empty() || mountPoint.empty()) return usage();
    if (verbose) printf("Initializing...\n");

    // With -verify the whole file system is walked before attaching; without it only the
    // superblock is read, so damage past the superblock is not found here.
    if (verify) {
        if (verbose) printf("Calculating checksum of entire disk (squashfs : 0)...\n");
        hdiutil::ImageCheck check = hdiutil::verifySquashfsImage(image);
        if (!check.recognized) return fail("attach", "image not recognized");
        if (!check.intact) return fail("attach", "corrupt image");
        // %08X pads to eight uppercase hex digits: a checksum of 0x1A2B prints as $00001A2B.
        if (!quiet) printf("verified   CRC32 $%08X\n", check.crc32);
    } else if (!hdiutil::isSquashfsImage(image)) {
        return fail("attach", "image not recognized");
    }

    if (verbose) printf("Attaching...\n");
    hdiutil::Attachment attachment;
    std::string error;
    if (!hdiutil::attachImage(image, mountPoint, &attachment, &error)) {
        return fail("attach", error);
    }
    // -quiet hides only output on standard output; failures still reach standard error.
    if (!quiet) {
        // One tab-separated line: device, type, then the mount point as given.
        printf("%s\t%s\t%s\n", attachment.device.c_str(), attachment.type.c_str(),
               mountPoint.c_str());
    }
    return 0;
}

int detach(int argc, char** argv) {
    std::string mountPoint;
    bool quiet = false;
    // Only one bare argument is taken; -force is accepted but changes nothing.
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-quiet") {
            quiet = true;
        } else if (arg == "-force") {
            // Nothing here holds an image open on purpose; a busy one stays attached.
        } else if (!arg.empty() && arg[0] != '-' && mountPoint.empty()) {
            mountPoint = arg;
        } else {
            return usage();
        }
    }
    if (mountPoint.empty()) return usage();
    std::string error;
    if (!hdiutil::detachImage(mountPoint, &error)) return fail("detach", error);
    if (!quiet) printf("\"%s\" ejected.\n", mountPoint.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string verb = argv[1];
    if (verb == "attach") return attach(argc - 2, argv + 2);
    // "eject" is taken as another name for detach, with the same options.
    if (verb == "detach" || verb == "eject") return detach(argc - 2, argv + 2);
    return usage();
}
