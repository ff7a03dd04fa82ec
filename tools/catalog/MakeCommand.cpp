// "make FOLDER": a catalogue written from a folder of packages. Each package is opened as data
// (libarchive for the tar package, unsquashfs for the disk image around one), its bundle's
// Info.plist gives the MIME type, name and version, and its bytes the digests and size; what a
// package cannot say comes from the operator's settings file and the previous catalogue. Any
// doubt refuses the whole catalogue with one line: a catalogue with a wrong entry installs the
// wrong module, or never finds the right one installed.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <system_error>

#include "common/PrivateTemp.h"
#include "common/Uri.h"
#include "manager/COpensslHelper.h"
#include "tools/catalog/BundleInfo.h"
#include "tools/catalog/CatalogCommand.h"
#include "tools/catalog/CatalogueWriter.h"
#include "tools/catalog/ImagePackage.h"
#include "tools/catalog/PackageContents.h"
#include "tools/catalog/PackageSettings.h"
#include "tools/catalog/PreviousCatalogue.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/Refusal.h"

namespace quillmar::catalog {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = "quillmar-catalog";
// Looked for in the package folder itself, and only when no settings path is given.
constexpr const char* kDefaultSettingsName = "modules.json";

// One refusal: the file it is about and why, as one line.
struct Refusal {
    std::string subject;
    std::string reason;
};

// A private folder for the packages copied out of disk images, removed with what it holds.
class ScratchFolder {
public:
    // Removes the folder and every package copied into it when the maker goes out of scope, on any
    // return from runMakeCommand. Errors during removal are ignored.
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    // The folder, made on first use; "" when it cannot be made.
    const std::string& path() {
        // The folder is made only on the first request, so a folder with no disk images never
        // creates one. A failed attempt leaves m_path empty, and the next call tries again.
        if (m_path.empty())
            m_path = privatetemp::makeFolder("quillmar-catalog-", privatetemp::kTmp);
        return m_path;
    }

private:
    std::string m_path;
};

// Plain byte comparison, so "A.PKG" does not end with ".pkg".
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// [a, b] gives "a, b"; an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// A file name as one path segment of an address.
std::string urlSegment(const std::string& name) {
    // "My Plugin.pkg" becomes "My%20Plugin.pkg". Each byte outside letters, digits and "-._~" is
    // written as %XX in upper-case hex, including each byte of a multi-byte UTF-8 character.
    static const char* kHex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

std::string packageUrl(const std::string& base, const std::string& file, const std::string& inner) {
    std::string url = base;
    if (url.empty() || url.back() != '/') url += '/';
    url += urlSegment(file);
    // The plug-in takes what follows "#" as the package to install from the disk image.
    if (!inner.empty()) url += "#" + inner;
    return url;
}

// The host of an absolute http(s) address ("" for any other text), read as the plug-in reads
// the page's own address, so the default allowed domain is the one it will compare.
std::string hostOf(const std::string& url) {
    const Uri uri = Uri::parse(url);
    if (uri.m_protocol != "http" && uri.m_protocol != "https") return "";
    return uri.m_host;
}

// The default createDate, as YYYY-MM-DD in UTC, so the date does not depend on the machine's time
// zone.
std::string todayUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// What is known of one package once it is read.
struct PackageFacts {
    std::string file;   // the package file's name in the folder
    std::string inner;  // the package inside a disk image; "" for a package
    // The bundle's path inside the package, as readPackageContents found it.
    std::string bundleFolder;
    BundleInfo bundle;
    std::string mimeType, mimeDescription;
    std::string version;  // comma form
    // Digests of the file in the folder: for a .dmg, that is the disk image itself, not the
    // package copied out of it.
    std::string sha1, sha256;
    // Byte size of that same file, written as objectSize.
    long long size = 0;
};

// Turns each package file into facts with read, then into one catalogue object with objectFor. It
// holds references to the arguments, settings and previous entries, which must outlive it. It also
// owns the scratch folder that receives each disk image's copied package.
class CatalogueMaker {
public:
    CatalogueMaker(const MakeArguments& arguments, const SettingsFile& settings,
                   const PreviousEntries& previous)
        : m_arguments(arguments), m_settings(settings), m_previous(previous) {}

    // Reads one package of the folder into its facts; false with the refusal.
    bool read(const std::string& file, PackageFacts& facts, Refusal& refusal);
    MadeObject objectFor(const PackageFacts& facts) const;

private:
    std::string folderPath(const std::string& file) const {
        return (fs::path(m_arguments.folder) / file).string();
    }
    // A file with no entry in the settings file gets an empty settings object, so callers test
    // each optional field without a null check.
    const PackageSettings& settingsOf(const std::string& file) const {
        static const PackageSettings kNone;
        const auto found = m_settings.find(file);
        return found != m_settings.end() ? found->second : kNone;
    }
    // nullptr when the previous catalogue has no entry for this file name, and also when no
    // previous catalogue was given.
    const PreviousEntry* previousOf(const std::string& file) const {
        const auto found = m_previous.find(file);
        return found != m_previous.end() ? &found->second : nullptr;
    }
    bool unpackImage(const std::string& file, PackageFacts& facts, std::string& packagePath,
                     Refusal& refusal);
    bool chooseMimeType(const std::string& subject, PackageFacts& facts, Refusal& refusal) const;

    const MakeArguments& m_arguments;
    const SettingsFile& m_settings;
    const PreviousEntries& m_previous;
    ScratchFolder m_scratch;
    // Numbers the copies in the scratch folder (1.pkg, 2.pkg, ...) so each disk image's copy gets
    // a name not used before. copyImagePackage refuses an existing target.
    int m_copies = 0;
};

// Chooses the package inside the disk image `file`, sets facts.inner, and copies that package to a
// new scratch file named in packagePath. A "package" setting wins; without one, the image must
// hold exactly one .pkg at its root.
bool CatalogueMaker::unpackImage(const std::string& file, PackageFacts& facts,
                                 std::string& packagePath, Refusal& refusal) {
    const std::string image = folderPath(file);
    refusal.subject = image;
    std::vector<std::string> names;
    if (!listImagePackages(image, names, refusal.reason)) return false;
    // The setting is matched against the listed names. A name with a slash, or one not ending in
    // ".pkg", can therefore never be chosen.
    const std::optional<std::string>& wanted = settingsOf(file).package;
    if (wanted) {
        if (std::find(names.begin(), names.end(), *wanted) == names.end()) {
            refusal.reason = "has no package \"" + *wanted +
                             "\" at its root (it has: " + (names.empty() ? "none" : joined(names)) +
                             ")";
            return false;
        }
        facts.inner = *wanted;
    } else if (names.size() == 1) {
        facts.inner = names.front();
    } else if (names.empty()) {
        refusal.reason = "holds no package (.pkg) at its root";
        return false;
    } else {
        refusal.reason = "holds " + std::to_string(names.size()) + " packages (" + joined(names) +
                         "): name one with \"package\" in the settings file";
        return false;
    }
    // The scratch folder is made only here, when the first disk image needs a copy.
    const std::string& scratch = m_scratch.path();
    if (scratch.empty()) {
        refusal.reason = "cannot be read: no private temporary folder can be made";
        return false;
    }
    packagePath = scratch + "/" + std::to_string(++m_copies) + ".pkg";
    if (!copyImagePackage(image, facts.inner, packagePath, refusal.reason)) return false;
    return true;
}

// The MIME type comes first from the settings file. Only when the bundle declares more than one
// type does the previous catalogue's objectMIMEType come next. With one declared type and no
// setting, that type is taken. Example: with types [a, b], no setting and a previous entry naming
// b, b is chosen; with no previous entry the package is refused.
bool CatalogueMaker::chooseMimeType(const std::string& subject, PackageFacts& facts,
                                    Refusal& refusal) const {
    const std::vector<MimeTypeEntry>& types = facts.bundle.mimeTypes;
    refusal.subject = subject;
    if (types.empty()) {
        refusal.reason =
            "declares no MIME type (WebPluginMIMETypes): the plug-in could never "
            "find it installed";
        return false;
    }
    std::optional<std::string> wanted = settingsOf(facts.file).mimeType;
    if (!wanted && types.size() > 1) {
        if (const PreviousEntry* previous = previousOf(facts.file)) {
            const auto found = previous->elements.find("objectMIMEType");
            if (found != previous->elements.end()) wanted = found->second;
        }
    }
    std::vector<std::string> names;
    for (const MimeTypeEntry& type : types) names.push_back(type.type);
    if (!wanted && types.size() > 1) {
        refusal.reason = "declares " + std::to_string(types.size()) + " MIME types (" +
                         joined(names) + "): name one with \"mimeType\" in the settings file";
        return false;
    }
    // With no wanted type at this point, the bundle declares exactly one type, and it is taken.
    // Otherwise the first declared type equal to the wanted one is taken, together with its
    // description.
    for (const MimeTypeEntry& type : types) {
        if (!wanted || type.type == *wanted) {
            facts.mimeType = type.type;
            facts.mimeDescription = type.description;
            return true;
        }
    }
    // Reached only when the wanted type matches no declared one. This includes a type from the
    // previous catalogue that the bundle no longer declares.
    refusal.reason =
        "declares no MIME type \"" + *wanted + "\" (it declares: " + joined(names) + ")";
    return false;
}

// The checks stop at the first failure and run in this order: package contents, exactly one
// bundle, its Info.plist, the named executable, a module name, a MIME type, a version, then the
// digests. refusal.subject is moved along the way so each message names the file, or the plist, it
// is about.
bool CatalogueMaker::read(const std::string& file, PackageFacts& facts, Refusal& refusal) {
    // Reset first, so nothing from an earlier package survives a failure part-way through.
    facts = PackageFacts();
    facts.file = file;
    const std::string path = folderPath(file);
    std::string packagePath = path;
    std::string shown = path;
    // For a .dmg, packagePath becomes the scratch copy and the shown name gains "#inner", as in
    // "folder/a.dmg#x.pkg". A .pkg is read where it lies.
    if (endsWith(file, ".dmg")) {
        if (!unpackImage(file, facts, packagePath, refusal)) return false;
        shown = path + "#" + facts.inner;
    } else if (settingsOf(file).package) {
        refusal = {path, "is a package, not a disk image: \"package\" does not apply to it"};
        return false;
    }

    refusal.subject = shown;
    PackageContents contents;
    if (!readPackageContents(packagePath, contents, refusal.reason)) return false;
    if (contents.bundles.empty()) {
        refusal.reason = "holds no plug-in bundle (NAME.plugin/Contents/Info.plist)";
        return false;
    }
    if (contents.bundles.size() > 1) {
        std::vector<std::string> folders;
        for (const BundleMember& bundle : contents.bundles) folders.push_back(bundle.folder);
        refusal.reason = "holds " + std::to_string(folders.size()) + " plug-in bundles (" +
                         joined(folders) + "): a catalogue entry is one module in one package";
        return false;
    }
    facts.bundleFolder = contents.bundles.front().folder;
    // Later refusals name the plist by the shown package plus the bundle path, so a message about
    // a disk image says which package inside it failed.
    const std::string plistName = shown + ": " + facts.bundleFolder + "/Contents/Info.plist";
    refusal.subject = plistName;
    if (!readBundleInfo(contents.bundles.front().infoPlist, facts.bundle, refusal.reason))
        return false;
    if (facts.bundle.executable.empty()) {
        refusal.reason = "names no CFBundleExecutable";
        return false;
    }
    const std::string executable =
        facts.bundleFolder + "/Contents/MacOS/" + facts.bundle.executable;
    // Member paths are stored without "./" or a trailing "/", which is why the executable path is
    // built without them.
    if (contents.members.count(executable) == 0) {
        refusal = {shown, "has no " + executable + ", the executable its Info.plist names"};
        return false;
    }
    if (facts.bundle.name.empty()) {
        refusal.reason = "names the module nowhere (WebPluginName or CFBundleName)";
        return false;
    }
    if (!chooseMimeType(plistName, facts, refusal)) return false;
    // facts.version receives the comma form. A refusal here still names the plist as its subject.
    if (!catalogueVersion(facts.bundle.version, facts.version, refusal.reason)) return false;

    // The digests and size of what the browser downloads: the file in the folder.
    struct stat status;
    // stat and hashing use `path`, the file in the folder, and not packagePath: for a disk image,
    // the browser downloads the whole image.
    if (::stat(path.c_str(), &status) != 0) {
        refusal = {path, "cannot be read"};
        return false;
    }
    // The SHA-1 digest goes only into the catalogue's hash list. The SHA-256 digest goes there
    // too, and also becomes objectHash.
    const std::vector<std::string> digests =
        COpensslHelper().HashFileDigests({"SHA1", "SHA256"}, path);
    if (digests.size() != 2 || digests[0].empty() || digests[1].empty()) {
        refusal = {path, "cannot be read to compute its digests"};
        return false;
    }
    facts.sha1 = digests[0];
    facts.sha256 = digests[1];
    facts.size = static_cast<long long>(status.st_size);
    return true;
}

// Values read from the package always come from it: MIME type, name, version, digest, size and
// addresses. The operator's fields fall back in turn to the settings, then the previous
// catalogue's element of the same name, then a default.
MadeObject CatalogueMaker::objectFor(const PackageFacts& facts) const {
    const PackageSettings& settings = settingsOf(facts.file);
    const PreviousEntry* previous = previousOf(facts.file);
    // The operator's settings first, then what the previous catalogue said, then the default.
    const auto pick = [&](const std::optional<std::string>& set, const char* element,
                          const std::string& fallback) {
        if (set) return *set;
        if (previous != nullptr) {
            const auto found = previous->elements.find(element);
            if (found != previous->elements.end()) return found->second;
        }
        return fallback;
    };
    // A number setting is turned into text, so 5 gives "5". With no setting and no previous
    // element, the result is "-1".
    const auto pickNumber = [&](const std::optional<int>& set, const char* element) {
        return pick(set ? std::optional<std::string>(std::to_string(*set)) : std::nullopt, element,
                    "-1");
    };
    // The chosen MIME type's own description comes before the bundle's general description.
    const std::string description =
        !facts.mimeDescription.empty() ? facts.mimeDescription : facts.bundle.description;

    MadeObject object;
    // An unset optional copies the previous entry's flag. It is false when there is no previous
    // entry.
    object.optional = settings.optional.value_or(previous != nullptr && previous->optional);
    // backupURL is "" when no backup address was given. Both the download and backup addresses
    // carry the same "#inner" for a disk image.
    object.elements = {
        {"objectMIMEType", facts.mimeType},
        {"objectName", facts.bundle.name},
        {"displayName", pick(settings.displayName, "displayName", facts.bundle.name)},
        {"description", pick(settings.description, "description", description)},
        {"downloadURL", packageUrl(m_arguments.baseUrl, facts.file, facts.inner)},
        {"backupURL",
         m_arguments.backupUrl ? packageUrl(*m_arguments.backupUrl, facts.file, facts.inner) : ""},
        {"objectVersion", facts.version},
        {"platformMajor", pickNumber(settings.platformMajor, "platformMajor")},
        {"platformMinor", pickNumber(settings.platformMinor, "platformMinor")},
        {"systemType", pick(settings.systemType, "systemType", "-1")},
        {"browserType", pick(settings.browserType, "browserType", "-1")},
        {"browserVersion", pick(settings.browserVersion, "browserVersion", "-1")},
        {"uninstallKey", pick(settings.uninstallKey, "uninstallKey", "none")},
        {"hashCheck", pick(settings.hashCheck, "hashCheck", "must")},
        {"signVerify", pick(settings.signVerify, "signVerify", "must")},
        {"objectHash", facts.sha256},
        {"objectSize", std::to_string(facts.size)},
    };
    // policyInfo is added only when it is non-empty, so a catalogue without one has no such
    // element.
    const std::string policyInfo = pick(settings.policyInfo, "policyInfo", "");
    if (!policyInfo.empty()) object.elements.push_back({"policyInfo", policyInfo});
    return object;
}

// The package files of the folder, sorted by name.
bool packageFiles(const std::string& folder, std::vector<std::string>& files, Refusal& refusal) {
    refusal.subject = folder;
    refusal.reason = cli::unreadableFolderReason(folder);
    if (!refusal.reason.empty()) return false;
    std::error_code error;
    // An error from opening or advancing the iterator ends the loop and is reported below.
    // is_regular_file follows symbolic links, so a link to a regular .pkg file is listed, while
    // folders are skipped.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if ((endsWith(name, ".pkg") || endsWith(name, ".dmg")) && it->is_regular_file(error))
            files.push_back(name);
    }
    if (error) {
        refusal.reason = "cannot be listed: " + error.message();
        return false;
    }
    // Sorted so packages are read and refused in the same order on every run, whatever order the
    // directory gives.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        refusal.reason = "holds no package (.pkg) or disk image (.dmg)";
        return false;
    }
    return true;
}

int refuse(std::ostream& err, const Refusal& refusal) {
    return cli::refuseInput(err, kTool, refusal.subject, refusal.reason);
}

}  // namespace

// Works in this order: allowed domains and date, the folder's package list, the settings file, the
// previous catalogue, then each package. The catalogue is written only after every package has
// been read, so any refusal leaves standard output empty.
int runMakeCommand(const MakeArguments& arguments, std::ostream& out, std::ostream& err) {
    MadeCatalogue catalogue;
    // Without --allow-domains, the host of the base URL becomes the allowed domain.
    catalogue.allowDomains = arguments.allowDomains.value_or(hostOf(arguments.baseUrl));
    // Empty when --allow-domains was given as "", or when the base URL is not an http(s) address.
    if (catalogue.allowDomains.empty()) {
        // Relative addresses are made whole with the allowed domains: without one they lead
        // nowhere.
        err << "quillmar-catalog: --base-url " << arguments.baseUrl
            << " is not an http(s) address: give --allow-domains; run 'quillmar-catalog make "
               "--help' for the usage\n";
        return cli::kExitUsage;
    }
    catalogue.createDate = arguments.createDate.value_or(todayUtc());

    Refusal refusal;
    std::vector<std::string> files;
    if (!packageFiles(arguments.folder, files, refusal)) return refuse(err, refusal);

    SettingsFile settings;
    // An explicit --settings path is always used, and reading it is left to readInputFile.
    // Otherwise modules.json in the folder is read only if it exists.
    std::string settingsPath = arguments.settings.value_or("");
    const std::string defaultSettings =
        (fs::path(arguments.folder) / kDefaultSettingsName).string();
    std::error_code ignored;
    if (!arguments.settings && fs::exists(defaultSettings, ignored)) settingsPath = defaultSettings;
    if (!settingsPath.empty()) {
        std::string text;
        refusal.subject = settingsPath;
        if (!cli::readInputFile(settingsPath, text, refusal.reason) ||
            !parsePackageSettings(text, settings, refusal.reason))
            return refuse(err, refusal);
        // Every settings entry must name a file that packageFiles found, so a misspelt name is
        // refused rather than silently ignored.
        for (const auto& entry : settings) {
            if (std::find(files.begin(), files.end(), entry.first) == files.end())
                return refuse(
                    err, {settingsPath,
                          "entry \"" + entry.first + "\" names no package in " + arguments.folder});
        }
    }

    PreviousEntries previous;
    if (arguments.previous) {
        std::string text;
        refusal.subject = *arguments.previous;
        if (!cli::readInputFile(*arguments.previous, text, refusal.reason) ||
            !readPreviousCatalogue(text, previous, refusal.reason))
            return refuse(err, refusal);
    }

    CatalogueMaker maker(arguments, settings, previous);
    // Maps each (MIME type, version) pair to the first file that had it, so a second package
    // repeating the pair can be refused with both file names.
    std::map<std::pair<std::string, std::string>, std::string> seen;  // (MIME type, version)
    for (const std::string& file : files) {
        PackageFacts facts;
        // The first package that cannot be read refuses the whole catalogue.
        if (!maker.read(file, facts, refusal)) return refuse(err, refusal);
        const auto [where, isNew] =
            seen.emplace(std::make_pair(facts.mimeType, facts.version), file);
        if (!isNew) {
            return refuse(err, {arguments.folder, where->second + " and " + file + " are both " +
                                                      facts.mimeType + " version " + facts.version +
                                                      ": keep one of them"});
        }
        // Each package adds two hashes to the list, SHA-1 then SHA-256, in the sorted file order.
        catalogue.hashes.push_back(facts.sha1);
        catalogue.hashes.push_back(facts.sha256);
        catalogue.objects.push_back(maker.objectFor(facts));
    }
    // Previous entries whose package is gone are only noted on standard error; they do not stop
    // the catalogue.
    for (const auto& entry : previous) {
        if (std::find(files.begin(), files.end(), entry.first) == files.end())
            err << kTool << ": note: the previous entry for " << entry.first
                << " is left out: its package is no longer in " << arguments.folder << "\n";
    }

    // The catalogue is built in a string and then written to out as one piece. The flush and the
    // stream check below catch a failed write, such as a closed standard output.
    std::ostringstream text;
    writeCatalogue(catalogue, text);
    out << text.str();
    out.flush();
    if (!out) {
        err << kTool << ": cannot write the catalogue to standard output\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace quillmar::catalog
