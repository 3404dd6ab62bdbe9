#pragma once

// Operations on table files as files: whether one is in use or present, copying, deleting and renaming them.

#include <QString>

// File-level helpers of the table layer.
namespace TdbFiles {
// Whether a cursor has the table file open.
bool inUse(const QString& filePath);
// Whether "Ca2Ind.ind" or "Lng.mmo" of the original file set is present in a
// folder: an index name is present when a table file of the folder holds
// that index; a memo name when its table file exists; any other name when
// the file exists.
bool present(const QString& folder, const QString& fileName);
// Copies a file: pending writes of the source are committed first, the
// bytes go to a temporary file beside the target, are checked against the
// source, and the temporary file then replaces the target. Refuses a target
// that is open and a source and target that are the same file (through
// links or another spelling) before anything is touched.
void copy(const QString& from, const QString& to);
// Deletes a table file (with a journal SQLite may have left); refuses one
// that is open.
void remove(const QString& filePath);
void rename(const QString& from, const QString& to);
// Whether the file is a whole table file: not empty, of the table format,
// as long as its own header says, and with the fields of a table. An empty
// file or one whose copy broke off is not.
bool whole(const QString& filePath);
}  // namespace TdbFiles
