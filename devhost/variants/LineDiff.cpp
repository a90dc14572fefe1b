#include "LineDiff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <vector>

namespace devhost {

namespace {

constexpr std::size_t context = 3;

// Lines with their end: a last line without "\n" differs from the same text with one.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

enum class Op { same, removed, added };

// The shortest edit that turns `a` into `b` (dtl's O(NP) search), each run
// of changes written as diff writes it: its removed lines before its added.
std::vector<Op> shortestEdit(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
    diff.compose();
    std::vector<Op> ops;
    std::size_t added = 0; // the added lines of the run of changes being read
    for (const auto& [line, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_ADD) {
            ++added;
            continue;
        }
        if (info.type == dtl::SES_COMMON) {
            ops.insert(ops.end(), added, Op::added);
            added = 0;
        }
        ops.push_back(info.type == dtl::SES_DELETE ? Op::removed : Op::same);
    }
    ops.insert(ops.end(), added, Op::added);
    return ops;
}

std::string range(std::size_t start, std::size_t count)
{
    // As diff writes it: an empty range names the line before it.
    std::string out = std::to_string(count == 0 ? start : start + 1);
    if (count != 1) {
        out += ',';
        out += std::to_string(count);
    }
    return out;
}

void appendLine(std::string& out, char mark, std::string_view line)
{
    out += mark;
    if (line.ends_with('\n')) {
        out += line;
    } else {
        out += line;
        out += "\n\\ No newline at end of file\n";
    }
}

} // namespace

std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view beforeName,
                        std::string_view afterName)
{
    if (before == after) {
        return {};
    }
    const std::vector<std::string_view> a = splitLines(before), b = splitLines(after);
    const std::vector<Op> ops = shortestEdit(a, b);

    std::string out = "--- " + std::string(beforeName) + "\n+++ " + std::string(afterName) + "\n";
    // Hunks: each run of changes with up to three unchanged lines around it;
    // changes closer than twice that share a hunk.
    std::size_t i = 0;
    std::size_t aLine = 0, bLine = 0; // lines of a and b before ops[counted]
    std::size_t counted = 0;
    while (i < ops.size()) {
        while (i < ops.size() && ops[i] == Op::same) {
            ++i;
        }
        if (i == ops.size()) {
            break;
        }
        // `end`: just past the hunk's last change.
        std::size_t end = i, sameRun = 0;
        for (; end < ops.size() && sameRun <= 2 * context; ++end) {
            sameRun = ops[end] == Op::same ? sameRun + 1 : 0;
        }
        end -= sameRun;
        const std::size_t first = i >= context ? i - context : 0;
        const std::size_t last = std::min(ops.size(), end + context);
        for (; counted < first; ++counted) {
            aLine += ops[counted] != Op::added ? 1 : 0;
            bLine += ops[counted] != Op::removed ? 1 : 0;
        }
        const std::size_t aStart = aLine, bStart = bLine;
        std::size_t aCount = 0, bCount = 0;
        std::string body;
        for (std::size_t k = first, ai = aStart, bi = bStart; k < last; ++k) {
            switch (ops[k]) {
            case Op::same:
                appendLine(body, ' ', a[ai++]);
                ++bi;
                ++aCount;
                ++bCount;
                break;
            case Op::removed:
                appendLine(body, '-', a[ai++]);
                ++aCount;
                break;
            case Op::added:
                appendLine(body, '+', b[bi++]);
                ++bCount;
                break;
            }
        }
        out += "@@ -" + range(aStart, aCount) + " +" + range(bStart, bCount) + " @@\n" + body;
        i = last;
    }
    return out;
}

} // namespace devhost
