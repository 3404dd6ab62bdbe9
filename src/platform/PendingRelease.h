#pragma once

// PendingRelease: the stamp of a program release that the update centre put
// in the database folder for the updater, kept in the settings file until
// the updater has put the release in place.

#include <QString>

// The update centre records the stamp ("yyyymmdd") of the program release
// it leaves for the updater; once the updater has replaced the program file,
// that stamp becomes the installed program's stamp ([Setup] Prog), so that
// the same release is not offered again. A release that was never put in
// place leaves [Setup] Prog as it was.
namespace PendingRelease {

// Records the stamp of the release that waits for the updater in the
// settings file. False when the stamp is no stamp or the file cannot be
// written.
bool Record(const QString& settingsFile, const QString& stamp);
// The stamp waiting, empty when none is.
QString Waiting(const QString& settingsFile);
// After the release was put in place: the waiting stamp becomes [Setup]
// Prog and is no longer waiting. Returns it; empty when none waited.
QString Installed(const QString& settingsFile);
// The release was not put in place after all (the new program did not come
// up): it no longer waits, and [Setup] Prog stays as it was, so that the
// release is offered again.
void Abandon(const QString& settingsFile);

}  // namespace PendingRelease
