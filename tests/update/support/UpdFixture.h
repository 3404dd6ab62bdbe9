#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

// Helpers of the update centre's tests.
namespace UpdFixture {

// Every file below a folder (hidden ones too) by its relative path, with the
// SHA-256 of its bytes: "nothing changed" is an equal map. The language
// table, which learns the texts of the windows it translates, is left out.
QMap<QString, QByteArray> Digest(const QString& folder);
// The first rows that differ, for a failure message.
QString DigestDifference(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after);

// The engine names of "Mch.dat" in the folder, read from disk in row order.
QStringList EngineNames(const QString& dbFolder);
// What an update may leave behind in the database folder: its staging
// folder, the record of its move-in, delivered tables, the archive, files
// set aside or prepared (also in "Backup").
QStringList Leftovers(const QString& dbFolder);

// Rows of a table file read straight from disk by SQLite, without the table
// layer and its caches, in row order.
QList<QVariantMap> RawRows(const QString& file);

// A local engine database in folder (with a trailing '/'): every table of
// the engine database (made when missing), with the engines given as (id, name) and a field link and an option
// equivalent for each.
void MakeLocalDatabase(const QString& folder, const QList<QPair<int, QString>>& engines);

// The disk as the update sees it: roomy (1 TB, half of it free), whatever
// the machine's own disk holds, so that the reserve an extraction keeps
// judges the test's figures, never the build machine. A test of the space
// checks puts its own figures in and calls this again afterwards.
void RoomyDisk();

}  // namespace UpdFixture
