#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "../../devhost/script/ScriptRunner.h"

#include "../../devhost/sdk/HostVariant.h"

// Runs a qdrl-host script in this process against the real module file,
// which is built beside the test programs.
struct HostRun {
    std::vector<std::string> out; // console lines
    std::string err;
    bool failed = false;
};

struct HostRunOptions {
    bool trace = true;
    bool deferred = false;
    bool notes = false;
    std::string config;
    std::string module; // empty: the module beside the test program
    devhost::HostVariant variant;
    std::vector<std::string> refused; // commands the host does not carry out
};

HostRun runHost(const std::string& script, const HostRunOptions& options = {});

// The lines without the registration and value-listener lines of onLoad.
std::vector<std::string> withoutRegistration(const std::vector<std::string>& lines);
// The lines that start with the given prefix, in order.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

// The lines after the last line that equals the marker; all of them if none does.
std::vector<std::string> afterLastMarker(const std::vector<std::string>& lines, const std::string& marker = "--");

std::string modulePath();
std::string testProgramDir();

// qdrl-host's interpreter in this process, for tests that drive it line by
// line; the module defaults to the one beside the test program.
struct InProcessHost {
    explicit InProcessHost(devhost::SessionOptions options = {});
    std::ostringstream out;
    std::ostringstream err;
    devhost::ScriptRunner runner;
};
