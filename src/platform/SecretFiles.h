#pragma once

// SecretFiles: writing and keeping files that hold a user's secrets (engine
// passwords, user names) readable and writable by their owner only.

#include <QByteArray>
#include <QString>

namespace SecretFiles {

// Sets the file's mode to read and write for its owner only; false when the
// file is missing or its mode cannot be changed.
bool KeepOwnerOnly(const QString& filePath);

// Writes bytes to the file in one piece (a new file replaces the old one only
// when complete), owner-only from its first byte on, also when the file
// existed before with a wider mode. False when anything fails; the old file
// then stays as it was.
bool WriteOwnerOnly(const QString& filePath, const QByteArray& bytes);

}  // namespace SecretFiles
