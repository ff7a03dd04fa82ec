/*
 * Registers the --confirm, --timeout and required-path arguments on a CLI11 app, binding each to
 * the caller's variable and check so several tools parse them the same way.
 */
#include "tools/cli/SharedOptions.h"

#include "tools/cli/ValueChecks.h"

namespace quillmar::cli {

CLI::Option* addRequiredPath(CLI::App& app, const std::string& name, std::string& path,
                             const std::string& description, const std::string& valueName) {
    // required() makes CLI11 refuse the command line when the argument is absent; a name starting
    // with dashes makes it an option, otherwise a positional.
    return app.add_option(name, path, description)->required()->type_name(valueName);
}

CLI::Option* addConfirmOption(CLI::App& app, std::optional<bool>& answer,
                              const std::string& description) {
    // The callback runs only when --confirm is given, so answer stays unset otherwise. IsMember
    // lets only "yes" or "no" through, so "no" is the only way to set false. The empty description
    // keeps the member list out of the help text.
    return app
        .add_option_function<std::string>(
            "--confirm", [&answer](const std::string& value) { answer = value == "yes"; },
            description)
        ->check(CLI::IsMember({"yes", "no"}).description(""))
        ->type_name("yes|no");
}

CLI::Option* addTimeoutOption(CLI::App& app, double& seconds, double max,
                              const std::string& description) {
    // capture_default_str shows in help whatever `seconds` holds at registration, so callers set
    // their default before this call.
    return app.add_option("--timeout", seconds, description)
        ->check(secondsUpTo(max))
        ->type_name("SECONDS")
        ->capture_default_str();
}

}  // namespace quillmar::cli
