/*
 * Builds the main program with the real entry page on the shipped database, plus test categories
 * written straight into Cat.dat and Ca2.dat. The constructor writes the program's ini so that no
 * start dialog or browser lookup runs. It then adds the categories and replaces the entry factory
 * so the page's link and form stay reachable. After create, addFullProject fills a project that
 * passes the completeness check, openProject shows it as the Open command does, and storedRow
 * reads it back from disk.
 */
#include "EntryFixture.h"

#include <QtTest>

#include "DataFixture.h"
#include "DataNuva.h"
#include "Main.h"
#include "EntryLink.h"
#include "PrjData.h"

namespace {

// Adds one Cat.dat row and a name row in Ca2.dat for languages 1 and 2. The name row's Ca2Ind is
// id*10+language, so TuerTor 2101 gives 21011 and 21012.
void category(const QString& db, int id, const QString& typ, int level, int parent, const QString& name,
              const QString& domain = {}) {
  DataFixture::addRow(db, "Cat.dat",
                      {{"CatInd", id},
                       {"CatTyp", typ},
                       {"CatLev", level},
                       {"CatPar", parent},
                       {"CatVal", 0},
                       {"CatDom", domain}});
  for (int language : {1, 2})
    DataFixture::addRow(
        db, "Ca2.dat",
        {{"Ca2Ind", id * 10 + language}, {"Ca2Spr", language}, {"Ca2Cat", id}, {"Ca2Bez", name}});
}

}  // namespace

EntryFixture::EntryFixture() {
  // No start dialog (the tests open their projects themselves), and no
  // question to the desktop for its browser, which costs process starts.
  dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\nBrowserpath=\r\n");
  const QString db = dir.file("DB/");
  {
    RowBatch batch;
    category(db, HausGarten, "K", 0, -1, QStringLiteral("Haus & Garten"));
    category(db, TuerTor, "K", 1, HausGarten, QString::fromUtf8("Tür & Tor"));
    category(db, Beete, "K", 1, HausGarten, QStringLiteral("Beete"));
    category(db, Leer, "K", 0, -1, QStringLiteral("Leer & Ohne"));
    category(db, ComLand, "C", 0, -1, QStringLiteral("Comland"), QStringLiteral("com"));
  }
  // The base constructor has already installed the fake entry page, so this factory replaces it.
  // It records link and page when the main window builds page 0.
  MainPageFactory().entry = [this](QWidget* parent) {
    link = new TEntryDataPage(parent);
    page = link->form();
    return link;
  };
}

void EntryFixture::create(const QStringList& commandLine) {
  MainFixture::create(commandLine);
}

int EntryFixture::addFullProject(const QString& name, const QVariantMap& more) {
  // addProject only sets id and name; this call adds the fields the completeness check needs.
  const int id = addProject(name);
  TdbTable* p = Data->PrjHlpTbl;
  if (!p->active()) p->open();
  // A missing row stops the whole test program, since nothing after it could work.
  if (!p->locate("PrjInd", {id})) qFatal("project %d was not added", id);
  QVariantMap v{{"PrjUrl", "http://www.beispiel.de/"},
                {"PrjDom", 4000},
                {"PrjTit", "Beispiel"},
                {"PrjEma", "info@beispiel.de"},
                {"PrjAdr", 1},
                {"PrjFna", "Anna"},
                {"PrjLna", "Muster"},
                {"PrjCom", "Muster GmbH"},
                {"PrjStr", "Weg 1"},
                {"PrjPlz", "12345"},
                {"PrjCty", "Berlin"},
                {"PrjBld", "Berlin"},
                {"PrjCtr", 4000},
                {"PrjLng", 5000},
                {"PrjTel", "030 1"},
                {"PrjFax", "030 2"},
                {"PrjHdy", "0170 3"},
                {"PrjUna", "anna"},
                {"PrjUpa", "geheim"},
                {"PrjDes", "Eine Beschreibung"},
                {"PrjShd", "Kurz"},
                {"PrjK01", "eins"},
                {"PrjK02", "zwei"},
                {"PrjK03", "drei"},
                {"PrjK04", "vier"},
                {"PrjKad", ""},
                {"PrjTyp", 1},
                {"PrjCat", TuerTor},
                {"PrjMet", "N"},
                {"PrjSpm", "N"}};
  // Keys in `more` override the defaults or add fields; all values are then written in one edit
  // and post.
  for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
  p->edit();
  for (auto it = v.cbegin(); it != v.cend(); ++it) p->fieldByName(it.key())->setValue(it.value());
  p->post();
  // PrjTbl is refreshed so that the main cursor sees the row written through the helper table.
  Data->PrjTbl->refresh();
  return id;
}

void EntryFixture::openProject(int id) {
  // The order mirrors the Open command: open the data, show the page area and page 0, load the
  // selection lists, then fill the fields from them.
  QVERIFY(Data->OpenProject(id));
  main->SetPageAreaVisible(true);
  main->ShowPageDirect(0);
  link->LoadPrjSelections();
  link->SetPrjFields();
}

QVariantMap EntryFixture::storedRow(int id) const {
  // Reads Projects/Prj.dat from disk, so only posted changes show up.
  for (const QVariantMap& row : DataFixture::rows(dir.file("Projects/"), "Prj.dat"))
    if (row.value("PrjInd").toInt() == id) return row;
  return {};
}
