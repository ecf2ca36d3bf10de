#include "CommandLine.h"

#include <algorithm>
#include <charconv>

#include <CLI/CLI.hpp>

namespace klt::cli {

std::string Invocation::Value(std::string_view option) const {
    const auto it = options.find(option);
    return it == options.end() ? std::string() : it->second;
}

namespace {

// The words CLI11 left over, in the order given: the command, its arguments, options no
// command knows, and "--" where the options end.
struct Leftovers {
    const CommandEntry* entry = nullptr;
    std::vector<std::string> arguments;
    std::string error;
};

// "--name" or "--name=value" before "--": an option. A lone dash, "-5" or "-x" is a value
// (set OffsetReg -5).
bool IsOptionWord(std::string_view word) {
    return word.size() > 2 && word.starts_with("--");
}

std::string OptionName(std::string_view word) {
    return std::string(word.substr(0, word.find('=')));
}

Leftovers SortLeftovers(const std::vector<std::string>& words) {
    Leftovers result;
    bool optionsEnded = false;
    for (const std::string& word : words) {
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && IsOptionWord(word)) {
            result.error = "unknown option " + OptionName(word);
            return result;
        } else if (result.entry) {
            result.arguments.push_back(word);
        } else if (!(result.entry = FindCommand(word))) {
            result.error = "unknown command " + Quoted(word);
            return result;
        }
    }
    return result;
}

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    Invocation& invocation = result.invocation;

    // The options are those of every command, wherever they stand on the line; which command
    // takes which is checked against the table of commands afterwards, so that the message
    // can say so. The commands themselves are plain words, not CLI11 subcommands: CLI11 2.1
    // ends a subcommand at "--" and reads what follows as options again.
    CLI::App app{std::string(), std::string(kProgramName)};
    app.set_help_flag(); // the help texts are this program's own
    app.allow_extras();
    CLI::Option* help = app.add_flag("-h,--help");
    CLI::Option* version = app.add_flag("--version");
    std::vector<std::pair<const OptionEntry*, CLI::Option*>> bound;
    for (const OptionEntry& entry : Options()) {
        if (entry.name == "--help")
            continue;
        const std::string name(entry.name);
        CLI::Option* option = entry.value.empty() ? app.add_flag(name) : app.add_option(name);
        // Every occurrence is kept, so that one given twice is told, not silently overridden.
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        bound.emplace_back(&entry, option);
    }

    // CLI11 reads "--comment=" as "--comment" without a value and takes the next word instead;
    // what was meant is the empty text.
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (const std::string& word : arguments) {
        optionsEnded = optionsEnded || word == "--";
        const OptionEntry* option = optionsEnded ? nullptr : FindOption(OptionName(word));
        if (option && !option->value.empty() && word.size() == option->name.size() + 1) {
            words.emplace_back(option->name);
            words.emplace_back();
        } else {
            words.push_back(word);
        }
    }
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app.parse(std::move(reversed));
    } catch (const CLI::ParseError& error) {
        // CLI11 takes an option's value whatever it looks like, so a value can only be missing
        // at the end of the line.
        const std::string name = arguments.empty() ? std::string() : OptionName(arguments.back());
        const OptionEntry* option = FindOption(name);
        result.error = option && !option->value.empty()
                           ? name + " needs a value (" + std::string(option->value) + ")"
                           : std::string("the command line cannot be read: ") + error.what();
        invocation.entry = SortLeftovers(app.remaining()).entry;
        return result;
    }

    Leftovers leftovers = SortLeftovers(app.remaining());
    invocation.entry = leftovers.entry;
    invocation.arguments = std::move(leftovers.arguments);
    if (!leftovers.error.empty()) {
        result.error = leftovers.error;
        return result;
    }
    invocation.help = help->count() > 0;
    invocation.version = version->count() > 0 && version->results().front() == "true";
    if (version->count() > 0 && !invocation.version) {
        result.error = "--version takes no value";
        return result;
    }
    for (const auto& [entry, option] : bound) {
        if (option->count() == 0)
            continue;
        const std::string name(entry->name);
        const bool flag = entry->value.empty();
        const std::vector<std::string>& values = option->results();
        if (flag &&
            std::any_of(values.begin(), values.end(), [](const std::string& v) { return v != "true"; })) {
            // A flag given a value ("--store=0") would otherwise count as given.
            result.error = name + " takes no value";
            return result;
        }
        const bool severalPorts =
            name == "--port" && invocation.entry && invocation.entry->command == Command::Station;
        if (option->count() > 1 && !severalPorts) {
            result.error = name + " is given twice";
            return result;
        }
        if (name == "--port") {
            invocation.port = values.front();
            invocation.ports = values;
        } else if (name == "--verbose") {
            invocation.verbose = true;
        } else {
            invocation.options[name] = flag ? std::string() : values.front();
        }
    }

    const CommandEntry* entry = invocation.entry;
    if (!entry) {
        if (!invocation.help && !invocation.version)
            result.error = "no command given";
        return result;
    }
    if (invocation.help)
        return result;
    for (const auto& [name, value] : invocation.options) {
        if (std::find(entry->options.begin(), entry->options.end(), name) == entry->options.end()) {
            result.error = std::string(entry->name) + " does not take " + name;
            return result;
        }
    }
    const int count = static_cast<int>(invocation.arguments.size());
    if (count < entry->minArguments) {
        result.error = std::string(entry->name) + " needs " + std::string(entry->arguments);
        return result;
    }
    if (entry->maxArguments >= 0 && count > entry->maxArguments) {
        result.error = "too many arguments for " + std::string(entry->name) + ": \"" +
                       invocation.arguments[static_cast<std::size_t>(entry->maxArguments)] + "\"";
        return result;
    }
    if (entry->needsPort && !invocation.port) {
        result.error = std::string(entry->name) + " needs --port PORT (\"" + std::string(kProgramName) +
                       " ports\" lists them)";
        return result;
    }
    if (invocation.port && invocation.port->empty()) {
        result.error = "--port needs a value (PORT)";
        return result;
    }
    return result;
}

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

std::optional<long> ParseCount(std::string_view text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace klt::cli
