// output_file.h - files written for the viewer (screenshots, videos, frames) are either whole
// or not there.
//
// An output is written under a hidden temporary name in its own directory, then renamed over
// its final name only once complete. A failure, a full disk or an interruption therefore never
// leaves a half-written file under the name the viewer asked for, and never replaces a good file
// that was there before. Reserving the temporary name up front also proves, before any work, that
// the output can be written at all.
//
// Threads: any; reserveOutput() is safe to call from several threads.
#pragma once

#include <string>

namespace quillox {

// Creates an empty temporary file beside path (same directory, so the final rename is atomic)
// with the permissions a new file at path would get. False with error (naming path and why)
// when path's directory does not exist, cannot be written, or path is a directory.
bool reserveOutput(const std::string& path, std::string* temporary, std::string* error);

// Renames temporary over path. False with error when it cannot (temporary is then removed).
bool commitOutput(const std::string& temporary, const std::string& path, std::string* error);

// Removes temporary; nothing when it is empty.
void discardOutput(const std::string& temporary);

// The size in bytes of the file at path; -1 when it does not exist or is not a regular file.
long long regularFileSize(const std::string& path);

} // namespace quillox
