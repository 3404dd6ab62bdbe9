#pragma once

#include <QVariantMap>

#include "MainFixture.h"

class TfrmEintragsdaten;
class TEntryDataPage;

// The main program with the real entry page on page 0 (the other pages are
// the fakes of MainFixture), on the shipped database with a few categories
// of the tests' own: a main category whose name holds "&" with details, a
// main category without details, and a country that carries "com".
class EntryFixture : public MainFixture {
 public:
  // Ids of the test categories.
  static constexpr int HausGarten = 21;  // "Haus & Garten"
  static constexpr int TuerTor = 2101;   // "Tür & Tor", detail of 21
  static constexpr int Beete = 2102;     // "Beete", detail of 21
  static constexpr int Leer = 22;        // "Leer & Ohne", no details
  static constexpr int ComLand = 3241;   // a country with CatDom "com"

  EntryFixture();
  void create(const QStringList& commandLine = {});

  // A project that passes the completeness check; fields overridden by more.
  int addFullProject(const QString& name, const QVariantMap& more = {});
  // Opens a project as the Open command does and shows it on the page.
  void openProject(int id);
  // The stored row of a project, read by a cursor of its own.
  QVariantMap storedRow(int id) const;

  TEntryDataPage* link = nullptr;
  TfrmEintragsdaten* page = nullptr;
};
