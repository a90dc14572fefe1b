// The config fuzzer's second qdrl-host, a program of its own that the fuzzer
// starts once: starting a sanitized process for each save cost ten times the
// rest of an input. For each request it reads on standard input, one line
// "SETTINGS_FILE<TAB>NAME<TAB>VALUE", it starts a host with the module, sets
// NAME to VALUE, saves the file and unloads, as a second qdrl-host would,
// while the fuzzer's own run saves the same file. It then writes on standard
// output "saved" or "failed", each setting it set and its value at the end (a
// restored recording switch makes its module set the limits too), a line
// each, and "end".
//
// Usage: config_second_saver MODULE
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "../devhost/script/ScriptRunner.h"
#include "../devhost/sdk/CvarRegistry.h"
#include "ModuleCommands.h"

namespace {

std::string setAndSave(const std::string& module, const std::string& path, const std::string& name,
                       const std::string& value)
{
    devhost::SessionOptions options;
    options.modulePath = module;
    options.configPath = path;
    std::ostringstream out;
    std::ostringstream err;
    devhost::ScriptRunner runner(options, out, err);
    std::map<std::string, bool> set{{name, true}};
    ModuleCommands commands(set);
    runner.host().addPlayWatcher(&commands);
    const bool started = runner.start();
    if (started) {
        runner.runLine(name + " \"" + value + "\"");
        runner.finish();
    }
    // A refused value of the config file fails the run but not the save.
    std::string reply = started && err.str().find("cannot write") == std::string::npos ? "saved\n" : "failed\n";
    for (const auto& [setName, yes] : set) {
        if (const devhost::Setting* setting = runner.host().settings().find(setName); setting != nullptr && yes) {
            reply += setName + " " + setting->value + "\n";
        }
    }
    return reply + "end\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: config_second_saver MODULE\n");
        return 2;
    }
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            std::fprintf(stderr, "config_second_saver: a request is FILE<TAB>NAME<TAB>VALUE\n");
            _exit(2);
        }
        std::cout << setAndSave(argv[1], line.substr(0, first), line.substr(first + 1, second - first - 1),
                                line.substr(second + 1))
                  << std::flush;
    }
    // No exit handlers: the leak check's time buys nothing here.
    _exit(0);
}
