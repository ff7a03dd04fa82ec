#include "tools/cli/CommandLine.h"

#include "quillmar_plugin_identity.h"

namespace quillmar::cli {

namespace {

// CLI11 words a few complaints over several lines; ours are one line each, so a script or a
// person reading a log sees the whole complaint together.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// The tool and the subcommands chosen on its command line: "quillmar-sign", "sign" when the
// sign subcommand was being read, so the usage pointed at is the one that helps.
std::vector<const CLI::App*> chosenCommands(const CLI::App& app) {
    std::vector<const CLI::App*> chain{&app};
    for (auto chosen = app.get_subcommands(); !chosen.empty();
         chosen = chain.back()->get_subcommands()) {
        chain.push_back(chosen.front());
    }
    return chain;
}

std::string commandPath(const CLI::App& app) {
    std::string path;
    for (const CLI::App* command : chosenCommands(app))
        path += (path.empty() ? "" : " ") + command->get_name();
    return path;
}

// "sign, verify": the subcommands `command` offers.
std::string commandNames(const CLI::App& command) {
    std::string names;
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    return names;
}

// A word nobody expected explains a failure better than what it then left missing, yet CLI11
// reports the missing option first (and lists unexpected words backwards): those words are
// named first, in the order given, and a stray word where a command belongs is called so.
std::string complaintAbout(const CLI::App& app, const CLI::Error& error) {
    const bool aboutWords = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
                            dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
    if (!aboutWords) return oneLine(error.what());
    const std::vector<std::string> extras = app.remaining(true);
    const CLI::App& command = *chosenCommands(app).back();
    const std::string commands = commandNames(command);
    const bool commandMissing = !commands.empty() && command.get_subcommands().empty();
    if (commandMissing && (extras.empty() || extras.front().rfind('-', 0) != 0)) {
        const std::string what =
            extras.empty() ? "no command given" : "unknown command \"" + extras.front() + "\"";
        return what + " (one of: " + commands + ")";
    }
    if (extras.empty()) return oneLine(error.what());
    std::string words;
    for (const std::string& extra : extras) words += (words.empty() ? "" : " ") + extra;
    return (extras.size() > 1 ? "unexpected arguments: " : "unexpected argument: ") +
           oneLine(words);
}

}  // namespace

std::string versionText(const std::string& tool) {
    return tool + " " + QM_PLUGIN_VERSION;
}

std::unique_ptr<CLI::App> makeCommandLine(const std::string& tool, const std::string& description) {
    auto app = std::make_unique<CLI::App>(description, tool);
    app->set_help_flag("-h,--help", "print this help and exit");
    app->set_version_flag("--version", versionText(tool), "print the version and exit");
    app->get_formatter()->column_width(34);
    // A repeated option takes its last value, as with most Unix tools: a script can append an
    // override to a command line it was handed.
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    return app;
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::Error& error) {
        err << app.get_name() << ": " << complaintAbout(app, error) << "; run '" << commandPath(app)
            << " --help' for the usage\n";
        return kExitUsage;
    }
}

}  // namespace quillmar::cli
