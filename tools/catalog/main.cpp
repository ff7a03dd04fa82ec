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
using quillmar::catalog::ShowArguments;
using quillmar::catalog::XmlArguments;
using quillmar::cli::addRequiredPath;

CLI::App* addXmlCommand(CLI::App& app, XmlArguments& xml) {
    CLI::App* command = app.add_subcommand(
        "xml", "Shows the XML tree of a file as the plug-in's reader builds it.");
    addRequiredPath(*command, "FILE", xml.file, "the XML file");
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
    for (const auto& option : judgeOptions) {
        command->add_option(option.name, option.value, option.description)
            ->type_name(option.valueName)
            ->option_text(option.valueName)
            ->needs(browser)
            ->group("With --browser");
    }
    command->get_option("--system-type")->check(CLI::IsMember({"32", "64"}).description(""));
    command->footer(
        "A signed catalogue (base64 PKCS#7) is checked first and the code of the check shown.\n"
        "The system is this computer's where a value is not given.");
    return command;
}

CLI::App* addDigestCommand(CLI::App& app, DigestArguments& digest) {
    CLI::App* command = app.add_subcommand(
        "digest", "Shows the SHA-1 and SHA-256 digests and the size of a package.");
    addRequiredPath(*command, "FILE", digest.file, "the package");
    command->footer(
        "The values to write into a catalogue's objectHash or hash list, and objectSize.\n"
        "Exit status: 0 when the file was read, 1 when it could not be, 2 for a bad command\n"
        "line.");
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    XmlArguments xml;
    ShowArguments show;
    DigestArguments digest;
    auto app = quillmar::cli::makeCommandLine("quillmar-catalog",
                                              "Shows what the plug-in sees in a catalogue.");
    app->require_subcommand(1);
    const CLI::App* xmlCommand = addXmlCommand(*app, xml);
    const CLI::App* showCommand = addShowCommand(*app, show);
    addDigestCommand(*app, digest);
    if (const auto status = quillmar::cli::parseCommandLine(*app, argc, argv)) return *status;
    if (xmlCommand->parsed()) return quillmar::catalog::runXmlCommand(xml, std::cout, std::cerr);
    if (showCommand->parsed()) return quillmar::catalog::runShowCommand(show, std::cout, std::cerr);
    return quillmar::catalog::runDigestCommand(digest, std::cout, std::cerr);
}
