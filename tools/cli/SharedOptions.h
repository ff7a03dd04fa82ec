#pragma once
// Options and arguments that several tools take, declared once so they read, check and show
// alike.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace quillmar::cli {

// A file the command cannot go without: a positional argument ("FILE", shown by its name
// alone) or an option ("--key" with `valueName` "KEY.pem").
CLI::Option* addRequiredPath(CLI::App& app, const std::string& name, std::string& path,
                             const std::string& description, const std::string& valueName = "");

// "--confirm yes|no": the answer to every confirmation the page asks for. Unset when not given,
// so each browser keeps its own way of asking.
CLI::Option* addConfirmOption(CLI::App& app, std::optional<bool>& answer,
                              const std::string& description);

// "--timeout SECONDS": a time limit from 0 (none) to `max` seconds, fractions allowed.
CLI::Option* addTimeoutOption(CLI::App& app, double& seconds, double max,
                              const std::string& description);

}  // namespace quillmar::cli
