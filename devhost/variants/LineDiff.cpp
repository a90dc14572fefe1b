#include "LineDiff.h"

#include <algorithm>
#include <vector>

namespace devhost {

namespace {

// Beyond this many differing lines the shortest edit is not searched for:
// its search keeps a table that grows with the square of that number.
constexpr int maxEdits = 2000;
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

// Myers' shortest edit between a[from..aEnd) and b[from..bEnd), appended to
// `ops`; false if it needs more than maxEdits edits.
bool shortestEdit(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, int from,
                  int aEnd, int bEnd, std::vector<Op>& ops)
{
    const int n = aEnd - from, m = bEnd - from;
    const auto same = [&](int x, int y) {
        return a[static_cast<std::size_t>(from + x)] == b[static_cast<std::size_t>(from + y)];
    };
    // trace[d][k + d]: the furthest x reached on diagonal k = x - y with d edits.
    std::vector<std::vector<int>> trace;
    for (int d = 0; d <= std::min(n + m, maxEdits); ++d) {
        std::vector<int> v(static_cast<std::size_t>(2 * d + 1));
        const std::vector<int>* previous = d > 0 ? &trace.back() : nullptr;
        const auto at = [&](int k) { return (*previous)[static_cast<std::size_t>(k + d - 1)]; };
        for (int k = -d; k <= d; k += 2) {
            int x = 0;
            if (d == 0) {
                x = 0;
            } else if (k == -d || (k != d && at(k - 1) < at(k + 1))) {
                x = at(k + 1); // down: a line of b added
            } else {
                x = at(k - 1) + 1; // right: a line of a removed
            }
            int y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[static_cast<std::size_t>(k + d)] = x;
            if (x >= n && y >= m) {
                trace.push_back(std::move(v));
                // Walk back from the end, collecting the edit in reverse.
                std::vector<Op> reversed;
                int cx = n, cy = m;
                for (int step = d; step > 0; --step) {
                    const std::vector<int>& back = trace[static_cast<std::size_t>(step - 1)];
                    const auto was = [&](int kk) { return back[static_cast<std::size_t>(kk + step - 1)]; };
                    const int ck = cx - cy;
                    const bool down = ck == -step || (ck != step && was(ck - 1) < was(ck + 1));
                    const int prevK = down ? ck + 1 : ck - 1;
                    const int prevX = was(prevK);
                    const int prevY = prevX - prevK;
                    const int midX = down ? prevX : prevX + 1;
                    while (cx > midX) {
                        reversed.push_back(Op::same);
                        --cx;
                        --cy;
                    }
                    reversed.push_back(down ? Op::added : Op::removed);
                    cx = prevX;
                    cy = prevY;
                }
                reversed.insert(reversed.end(), static_cast<std::size_t>(cx), Op::same);
                ops.insert(ops.end(), reversed.rbegin(), reversed.rend());
                return true;
            }
        }
        trace.push_back(std::move(v));
    }
    return false;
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
    // The common start and end need no search.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    std::vector<Op> ops(head, Op::same);
    if (!shortestEdit(a, b, static_cast<int>(head), static_cast<int>(a.size() - tail),
                      static_cast<int>(b.size() - tail), ops)) {
        ops.insert(ops.end(), a.size() - tail - head, Op::removed);
        ops.insert(ops.end(), b.size() - tail - head, Op::added);
    }
    ops.insert(ops.end(), tail, Op::same);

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
