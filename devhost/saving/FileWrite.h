#pragma once

#include <string>
#include <string_view>

namespace devhost {

// The one careful writer behind every file qdrl-host writes (saved settings,
// the picture of play). Empty on success, otherwise what went wrong, naming
// PATH as given.
//
// - Symbolic links are followed: their target is written, the link stays.
// - A device or FIFO is written to directly, never replaced.
// - A regular file the user may not write (by its mode bits, even for the
//   superuser) is left as it is and refused.
// - A regular file with one link is replaced whole: the text goes to a fresh
//   temporary beside it (created exclusively, never through a link), is
//   flushed to disk, takes the file's owner, group and mode, and is renamed
//   over it. A kill leaves the old text or the new.
// - A file with more hard links (or whose owner the temporary cannot take) is
//   updated in place, so every name sees the new text: the new text is first
//   made whole on disk as PATH.qdrl-host-journal, then copied over the file,
//   then the journal is removed. A kill during the copy leaves the journal,
//   and recoverInterruptedWrite() finishes the copy at the next start.
// - Temporaries of earlier runs of ours that were killed are removed.
std::string writeFileCarefully(const std::string& path, std::string_view text);

// Finishes an in-place update a kill interrupted, from its journal. Empty if
// there was none or it was finished; otherwise what went wrong.
std::string recoverInterruptedWrite(const std::string& path);

// Why a file that exists must not be taken as an output (it holds something
// other than MARKER, it is not a file, it is PROTECTED), or empty if it may.
// A missing file, an empty one, a device and a FIFO may be written.
std::string outputTargetProblem(const std::string& path, std::string_view marker, const std::string& protectedPath);

} // namespace devhost
