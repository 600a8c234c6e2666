#pragma once

// Why a file could not be made, in the words every refusal of the program uses: a Save As, an
// export, a report, the information window's "Save into a file" and every writer of the stored files
// tell the user the same reason for the same cause, after their own "cannot create" message:
//   the folder may not be written by this user      " The folder "<folder>" may not be written by this user."
//   the folder is not there (gone, never made)       " The folder "<folder>" does not exist."
//   a file stands where the folder should be         " "<folder>" is a file, not a folder."
//   the disk is full, read-only, the file is locked  the sentences of DescribeWriteError
//   the name is too long                             " The name is too long."
//   the name cannot be a file's                      " The name "<name>" is not allowed."
// The folder named is the one at fault: for a refusal to write, the nearest folder on the way that
// exists (the one in which the next folder or the file could not be made); for a missing folder, the
// first one on the way that is missing.

#include <string>

namespace orv {

// The sentence for the errno of a failed creation of `path` (a file, or a folder being made), after
// the caller's message: it starts with a space. Empty when the error says nothing the user can act
// on. A path ending in '/' stands for something to be made inside that folder.
std::string DescribeCreationError(int error, const std::string& path);

// The errno a creation of a file at `path` would meet for its name alone, 0 for a name that may be
// given: EINVAL for an empty name, "." or "..", a name ending in '/' or holding a NUL (which would make
// another file than the one named); ENAMETOOLONG for a name longer than its folder's file system takes
// or a path beyond the system's limit.
int CheckNewFileName(const std::string& path);

// CheckNewFileName, then whether the folder the file goes into is there (ENOENT, ENOTDIR when not): a
// file the user placed in a chosen folder must not land in a folder made anew where the chosen one was
// (a drive that is gone leaves its mount point behind, on another disk).
int CheckNewFilePath(const std::string& path);

// Why files may not be made or removed in `folder` by this process (ENOENT, ENOTDIR, EACCES, EROFS),
// 0 when they may: for an operation that failed without an errno of its own.
int FolderWriteError(const std::string& folder);

// Makes `folder` and the folders above it that are missing; 0 when it is there (made or found), else
// the errno of the first one that could not be made (the reason then describes where it stopped).
int MakeFolders(const std::string& folder);

} // namespace orv
