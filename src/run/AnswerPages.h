#pragma once

// AnswerPages: the store of the answer pages a run keeps. Where a run keeps
// an engine's page and under which name, the encoding the run read each page
// in (kept beside the pages, so that a page is shown as the run read it), and
// where the pages of older versions are found.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>

namespace AnswerPages {

// The file name of an engine's answer page in a run's folder: the engine's
// id, so that two engines of one name keep a page each ("12.html"); a
// follow-up form page of it "Load<n>_12.html".
QString FileName(int engineId, int followUpPage = -1);
// The name older versions gave the same page: the engine's name made
// file-safe ("Doppelter Katalog.html", "Load<n>_Doppelter Katalog.html").
// A follow-up page number counts from 0; -1: the engine's own page.
QString OlderFileName(const QString& engineName, int followUpPage = -1);
// The path of an engine's answer page in a run's folder (with its trailing
// delimiter): the one place that names an engine's page.
QString PagePath(const QString& folder, int engineId, int followUpPage = -1);

// Notes the encoding the run read a page in (its canonical name), beside the
// pages of the folder. False when it could not be written: the page is then
// shown in the encoding its bytes tell.
bool KeepEncoding(const QString& pagePath, const QByteArray& encoding);
// The encoding noted for a page; empty when none was.
QByteArray KeptEncoding(const QString& pagePath);
// The name of the folder's list of encodings.
QString EncodingListName();

// The kept page of an engine in a run's folder: its own page by id, else a
// page named the older way after the engine (letter case aside); empty when
// there is none. `byId` tells which was found.
QString Find(const QString& folder, int engineId, const QString& engineName, bool* byId = nullptr);

// Older versions kept the pages of the last run in the folder "Html" itself.
// Moves them, once, into the folder of the run they belong to: the run whose
// start (its section in "Projekte.ini") came last before the pages were
// written. `engineNames` gives the names of the engines of a project's run
// (file-safe, lower-cased); only a page of such an engine moves, and a page
// of the same name already in the run's folder is never overwritten. Pages
// that belong to no run stay where they are. Returns the number moved.
int MoveOlderPages(const std::function<QSet<QString>(int project, int run)>& engineNames);

}  // namespace AnswerPages
