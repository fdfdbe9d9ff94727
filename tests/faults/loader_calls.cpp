#include "loader_calls.h"

#include <cctype>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "child_process.h"
#include "platform.h"

namespace kestav::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* Unmap = "munmap";

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// The number at the start of `text`, and what follows it.
std::pair<unsigned, std::string> leadingNumber(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0)
        ++digits;
    return {static_cast<unsigned>(std::stoul(text.substr(0, digits))), text.substr(digits)};
}

// "when=N", "when=N+", "when=N+S" and "when=N..M" counted `by` calls
// later; no "when" (every call) becomes every call from the one after `by`.
std::vector<std::string> countedLater(std::vector<std::string> options, unsigned by) {
    if (by == 0) return options;
    for (std::string& option : options) {
        if (option.rfind("when=", 0) != 0) continue;
        const auto [first, rest] = leadingNumber(option.substr(5));
        option = "when=" + std::to_string(first + by);
        if (rest.rfind("..", 0) == 0) {
            const auto [last, after] = leadingNumber(rest.substr(2));
            option += ".." + std::to_string(last + by) + after;
        } else {
            option += rest;
        }
        return options;
    }
    options.push_back("when=" + std::to_string(by + 1) + "+");
    return options;
}

// One injection rule, "inject=SET:OPTIONS", as rules that count past the
// loader: one for each count of the loader's calls among the set.
std::vector<std::string> injectionsPastTheLoader(const std::string& rule,
                                                 const std::map<std::string, unsigned>& loader) {
    const std::size_t colon = rule.find(':');
    const std::string set = rule.substr(7, colon - 7);
    const std::vector<std::string> options = colon == std::string::npos
                                                 ? std::vector<std::string>{}
                                                 : splitAt(rule.substr(colon + 1), ':');
    std::map<unsigned, std::vector<std::string>> callsByCount;
    for (const std::string& call : splitAt(set, ',')) {
        const auto found = loader.find(call);
        callsByCount[found == loader.end() ? 0 : found->second].push_back(call);
    }
    std::vector<std::string> rules;
    for (const auto& [count, calls] : callsByCount) {
        std::string moved = "inject=" + joined(calls, ',');
        for (const std::string& option : countedLater(options, count)) moved += ":" + option;
        rules.push_back(moved);
    }
    return rules;
}

}  // namespace

std::string callNameOf(const std::string& line) {
    std::size_t at = 0;
    if (line.rfind("[pid", 0) == 0) {
        at = line.find(']');
        if (at == std::string::npos) return {};
        ++at;
    } else {
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) != 0) ++at;
    }
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = at;
    while (end < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '_'))
        ++end;
    if (end == at || end >= line.size() || line[end] != '(') return {};
    return line.substr(at, end - at);
}

std::optional<std::map<std::string, unsigned>> loaderCalls(const fs::path& strace,
                                                           const fs::path& program) {
    static std::mutex lock;
    static std::map<fs::path, std::optional<std::map<std::string, unsigned>>> found;
    const std::lock_guard<std::mutex> held(lock);
    if (const auto known = found.find(program); known != found.end()) return known->second;

    const TemporaryDirectory scratch;
    const fs::path log = scratch.path() / "trace";
    ChildOptions options;
    options.program = strace;
    options.arguments = {"-qq", "-o", log.string(), program.string(), "--version"};
    options.workingDirectory = scratch.path();
    Child(options).finish();

    std::optional<std::map<std::string, unsigned>> counts;
    std::ifstream calls(log);
    std::map<std::string, unsigned> before;
    for (std::string line; std::getline(calls, line);) {
        const std::string name = callNameOf(line);
        if (name == Unmap) {
            counts = before;
            break;
        }
        if (!name.empty()) ++before[name];
    }
    found[program] = counts;
    return counts;
}

PastTheLoader pastTheLoader(std::vector<std::string> straceArguments,
                            const std::map<std::string, unsigned>& loader) {
    bool pathFiltered = false;
    for (const std::string& argument : straceArguments) pathFiltered |= argument == "-P";
    PastTheLoader moved;
    bool tracing = false;
    for (std::size_t i = 0; i < straceArguments.size(); ++i) {
        const std::string& argument = straceArguments[i];
        const bool hasValue = i + 1 < straceArguments.size();
        if (argument == "-o" && hasValue && straceArguments[i + 1] != "/dev/null") {
            moved.log = straceArguments[i + 1];
        }
        if (argument != "-e" || !hasValue) {
            moved.arguments.push_back(argument);
            continue;
        }
        const std::string& rule = straceArguments[++i];
        if (rule.rfind("inject=", 0) == 0 && !pathFiltered) {
            for (const std::string& injection : injectionsPastTheLoader(rule, loader)) {
                moved.arguments.push_back("-e");
                moved.arguments.push_back(injection);
            }
        } else if (rule.rfind("trace=", 0) == 0) {
            tracing = true;
            moved.tracesUnmapsToo = true;
            for (const std::string& call : splitAt(rule.substr(6), ','))
                moved.tracesUnmapsToo &= call != Unmap;
            moved.arguments.push_back("-e");
            moved.arguments.push_back(moved.tracesUnmapsToo ? rule + "," + Unmap : rule);
        } else {
            moved.arguments.push_back("-e");
            moved.arguments.push_back(rule);
        }
    }
    if (!tracing) moved.log.reset();
    return moved;
}

void dropLoaderCalls(const PastTheLoader& traced) {
    if (!traced.log) return;
    std::ifstream in(*traced.log);
    std::ostringstream kept;
    bool first = true;
    bool loading = true;
    for (std::string line; std::getline(in, line);) {
        const std::string name = callNameOf(line);
        if (first && !name.empty()) {
            first = false;
            kept << line << '\n';
            continue;
        }
        if (loading) {
            loading = name != Unmap;  // the loader's last call ends it
            continue;
        }
        if (name == Unmap && traced.tracesUnmapsToo) continue;
        kept << line << '\n';
    }
    in.close();
    std::ofstream(*traced.log, std::ios::trunc) << kept.str();
}

}  // namespace kestav::testing
