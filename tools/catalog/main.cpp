// quillmar-catalog: shows what the plug-in sees in a catalogue. The command line is read here;
// each subcommand runs from its own source file.
#include <iostream>
#include <optional>
#include <string>

#include "tools/catalog/CatalogCommand.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/SharedOptions.h"

namespace {

using quillmar::catalog::DigestArguments;
using quillmar::catalog::MakeArguments;
using quillmar::catalog::ShowArguments;
using quillmar::catalog::XmlArguments;
using quillmar::cli::addRequiredPath;

// Each add*Command function registers one subcommand on app and binds its options directly to the
// fields of the arguments struct. It returns the subcommand so main can ask after parsing whether
// it was the one chosen.
CLI::App* addXmlCommand(CLI::App& app, XmlArguments& xml) {
    CLI::App* command = app.add_subcommand(
        "xml", "Shows the XML tree of a file as the plug-in's reader builds it.");
    addRequiredPath(*command, "FILE", xml.file, "the XML file");
    // The flag fills xml.json, which runXmlCommand reads to choose JSON over the indented text.
    command->add_flag("--json", xml.json, "JSON for machines");
    command->footer(
        "Prints every node in document order, then the reader's result code, its text and the\n"
        "line and column of an error. Exit status: 0 when a tree was read (warnings included),\n"
        "1 when the reader gave the empty node, 2 for a bad command line.");
    return command;
}

CLI::App* addShowCommand(CLI::App& app, ShowArguments& show) {
    CLI::App* command = app.add_subcommand(
        "show", "Shows the header and records of a catalogue, and which apply to a browser.");
    addRequiredPath(*command, "FILE", show.file, "the catalogue, plain XML or signed");
    command->add_flag("--json", show.json, "JSON for machines");
    command
        ->add_option("--root", show.root,
                     "check a signed catalogue against this root\n"
                     "(default: the root compiled into the plug-in)")
        ->type_name("ROOT.pem");
    // The option is kept so the system and plug-in options below can require it with needs(). The
    // validator accepts any value containing "/" and otherwise returns the message CLI11 reports;
    // an empty string means the value passed.
    CLI::Option* browser =
        command->add_option("--browser", show.browser, "judge the records for this browser")
            ->type_name("NAME/VERSION")
            ->check(CLI::Validator(
                [](std::string& value) -> std::string {
                    return value.find('/') == std::string::npos ? "takes NAME/VERSION" : "";
                },
                ""));
    // The system and plug-in list only mean something for a browser to judge for.
    const struct {
        const char* name;
        std::optional<std::string>& value;
        const char* valueName;
        const char* description;
    } judgeOptions[] = {
        {"--os-name", show.osName, "NAME", "the system's name"},
        {"--os-version", show.osVersion, "VERSION", "the system's version"},
        {"--system-type", show.systemType, "32|64", "the system's type"},
        {"--plugins", show.plugins, "PLUGINS.json",
         "the browser's plug-in list (JSON), for\ninstall states"},
    };
    // needs(browser) makes CLI11 reject any of these given without --browser as a bad command
    // line, exit status 2. group() lists them under their own heading in the help.
    for (const auto& option : judgeOptions) {
        command->add_option(option.name, option.value, option.description)
            ->type_name(option.valueName)
            ->option_text(option.valueName)
            ->needs(browser)
            ->group("With --browser");
    }
    // Only "32" or "64" pass. The empty description keeps the set from being printed again in the
    // help beside the 32|64 value name.
    command->get_option("--system-type")->check(CLI::IsMember({"32", "64"}).description(""));
    command->footer(
        "A signed catalogue (base64 PKCS#7) is checked first and the code of the check shown.\n"
        "The system is this computer's where a value is not given. Exit status: 0 when the\n"
        "plug-in takes the catalogue, 1 when it would refuse it (one line on standard error\n"
        "says why) or a file cannot be read, 2 for a bad command line.");
    return command;
}

CLI::App* addDigestCommand(CLI::App& app, DigestArguments& digest) {
    CLI::App* command = app.add_subcommand(
        "digest", "Shows the SHA-1 and SHA-256 digests and the size of packages.");
    // A positional list is used rather than addRequiredPath, since digest takes one or more files.
    // required() makes at least one file mandatory, and the empty type name drops the type label
    // from the usage.
    command->add_option("FILE", digest.files, "the packages")->required()->type_name("");
    command->footer(
        "Prints each file's name, then the values to write into a catalogue's objectHash or\n"
        "hash list, and objectSize. Exit status: 0 when every file was read, 1 when one could\n"
        "not be (nothing is printed then), 2 for a bad command line.");
    return command;
}

CLI::App* addMakeCommand(CLI::App& app, MakeArguments& make) {
    CLI::App* command = app.add_subcommand("make", "Writes the catalogue of a folder of packages.");
    addRequiredPath(*command, "FOLDER", make.folder, "the folder of packages (.pkg, .dmg)");
    // --base-url is the only option make requires; the others may be left out.
    command->add_option("--base-url", make.baseUrl, "the address the packages are downloaded from")
        ->required()
        ->type_name("URL");
    command->add_option("--backup-url", make.backupUrl, "a second address holding the same files")
        ->type_name("URL");
    command
        ->add_option("--allow-domains", make.allowDomains,
                     "the catalogue's allowDomains (default: the\nhost of --base-url)")
        ->type_name("HOST;HOST");
    command
        ->add_option("--create-date", make.createDate,
                     "the catalogue's createDate (default: today)")
        ->type_name("DATE");
    command
        ->add_option("--settings", make.settings,
                     "what packages cannot say (default:\nFOLDER/modules.json when there is one)")
        ->type_name("FILE.json");
    command
        ->add_option("--previous", make.previous,
                     "the catalogue made last time: its entries for\npackages still in FOLDER "
                     "keep their settings")
        ->type_name("CATALOGUE.xml");
    command->footer(
        "Reads each package's plug-in bundle (Info.plist: MIME type, name, version) and its\n"
        "digests and size, and prints the catalogue, ready for quillmar-sign sign. Nothing\n"
        "in a package is run. Exit status: 0 when the catalogue was written, 1 when a\n"
        "package or file is refused (one line says which and why; nothing is printed), 2\n"
        "for a bad command line.");
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    XmlArguments xml;
    ShowArguments show;
    DigestArguments digest;
    MakeArguments make;
    auto app = quillmar::cli::makeCommandLine(
        "quillmar-catalog", "Shows what the plug-in sees in a catalogue, and makes one.");
    // Exactly one subcommand must be given, so a bare command line fails parsing with exit status
    // 2.
    app->require_subcommand(1);
    // The returned pointers are kept for the dispatch below. Make's is not needed, because it is
    // the only subcommand left when none of the other three was parsed.
    const CLI::App* xmlCommand = addXmlCommand(*app, xml);
    const CLI::App* showCommand = addShowCommand(*app, show);
    const CLI::App* digestCommand = addDigestCommand(*app, digest);
    addMakeCommand(*app, make);
    // A value here means help or version was printed (0) or the command line was refused (2). main
    // returns it without running any subcommand.
    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;
    if (xmlCommand->parsed()) return quillmar::catalog::runXmlCommand(xml, std::cout, std::cerr);
    if (showCommand->parsed()) return quillmar::catalog::runShowCommand(show, std::cout, std::cerr);
    if (digestCommand->parsed())
        return quillmar::catalog::runDigestCommand(digest, std::cout, std::cerr);
    return quillmar::catalog::runMakeCommand(make, std::cout, std::cerr);
}
