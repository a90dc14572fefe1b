// qdrl-host's exit codes: the manual's table lists the codes the program
// declares, in the same order, and no other.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../devhost/script/ExitCodes.h"

namespace {

using Codes = std::vector<int>;

// The codes of each row of the manual's exit-code table: "| 130, 143 | ..." is {130, 143}.
std::vector<Codes> manualExitCodes(const std::string& manual)
{
    const std::string heading = "| Code | When |\n|---|---|\n";
    std::vector<Codes> rows;
    std::size_t at = manual.find(heading);
    if (at == std::string::npos) {
        return rows;
    }
    at += heading.size();
    while (at < manual.size() && manual.compare(at, 2, "| ") == 0) {
        const std::size_t end = manual.find('\n', at);
        std::istringstream cell(manual.substr(at + 2, manual.find(" |", at + 2) - (at + 2)));
        Codes codes;
        for (std::string word; std::getline(cell, word, ',');) {
            codes.push_back(std::stoi(word));
        }
        rows.push_back(codes);
        at = end == std::string::npos ? manual.size() : end + 1;
    }
    return rows;
}

std::string text(const std::vector<Codes>& rows)
{
    std::string out;
    for (const Codes& row : rows) {
        out += "|";
        for (int code : row) {
            out += " " + std::to_string(code);
        }
        out += " |\n";
    }
    return out;
}

TEST(ExitCodes, TheManualsTableListsTheCodesTheProgramDeclares)
{
    std::ifstream file(QDRL_MANUAL_PATH, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << QDRL_MANUAL_PATH;
    std::stringstream manual;
    manual << file.rdbuf();
    std::vector<Codes> listed = manualExitCodes(manual.str());
    ASSERT_FALSE(listed.empty()) << QDRL_MANUAL_PATH << " has no table \"| Code | When |\"";

    Codes stopped;
    for (int signal : devhost::exitCode::stopSignals) {
        stopped.push_back(devhost::exitCode::stoppedBy(signal));
    }
    const std::vector<Codes> declared = {
        {devhost::exitCode::allWell}, {devhost::exitCode::failed}, {devhost::exitCode::cannotStart}, stopped};
#if defined(_WIN32)
    // Windows has no SIGHUP or SIGPIPE: the manual's codes for them are the POSIX builds'.
    if (listed.size() == declared.size() && listed.back().size() > stopped.size()) {
        listed.back().resize(stopped.size());
    }
#endif
    EXPECT_EQ(text(listed), text(declared)) << "the manual's exit codes (first), ExitCodes.h's (second)";
}

} // namespace
