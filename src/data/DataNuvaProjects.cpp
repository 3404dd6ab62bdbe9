// Project operations of the data module: new, open, confirm, discard, save
// under a name, delete, the history and the project list.

#include <QFileInfo>
#include <QPair>
#include <algorithm>

#include "DataNuva.h"
#include "DataNuvaPrivate.h"
#include "DialogService.h"
#include "HptMod.h"
#include "IniFile.h"
#include "NuvaError.h"
#include "SaveSettings.h"

using namespace DataNuvaDetail;

namespace {

const int kHistoryMax = 5;

// Deletes the current row and stands on the row that came before it (the new
// first row when it was the first).
void deleteAndStepBack(TdbTable* t) {
  const int pos = t->recNo();
  t->deleteRecord();
  if (!t->isEmpty()) t->setRecNo(std::max(pos - 1, 1));
}

}  // namespace

QString TData::DefaultProjectName() {
  if (!PrjTbl->active()) return QStringLiteral("Projekt1");
  for (int n = 1;; ++n) {
    if (!PrjTbl->locate(QStringLiteral("PrjNam"), {QStringLiteral("projekt%1").arg(n)}, caseBlind()))
      return QStringLiteral("Projekt%1").arg(n);
  }
}

void TData::NewProject() {
  DiscardNewProject();
  const QString name = DefaultProjectName();
  int id = 1;
  PrjHlpTbl->open();
  try {
    PrjHlpTbl->last();
    if (!PrjHlpTbl->isEmpty()) id = PrjHlpTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger() + 1;
  } catch (...) {
    PrjHlpTbl->close();
    throw;
  }
  PrjHlpTbl->close();
  FNewProjectId = id;
  PrjTbl->append();
  PrjTbl->fieldByName(QStringLiteral("PrjInd"))->setAsInteger(id);
  PrjTbl->fieldByName(QStringLiteral("PrjNam"))->setAsString(name);
  PrjTbl->post();
  m_startupProject = false;
}

bool TData::OpenProject(int id) {
  DiscardNewProject();
  PrjTbl->close();
  PrjTbl->setIndexName(QStringLiteral("PrjInd.ind"));
  PrjTbl->open();
  const bool found = PrjTbl->findKey({id});
  FNewProjectId = -1;
  m_startupProject = false;
  // The project opened is the latest one of the history.
  if (found) PutCurrentFirstInHistory();
  return found;
}

void TData::saveEditChanges() {
  if (m_link) {
    m_link->SaveEditChanges();
    return;
  }
  // Without an entry page the record is stored as it stands.
  if (PrjTbl->state() == TdbState::Browse) {
    if (PrjTbl->isEmpty()) return;
    PrjTbl->edit();
  }
  PrjTbl->post();
  ProjectAfterPost();
}

void TData::ConfirmProject() {
  FNewProjectId = -1;
  saveEditChanges();
}

void TData::DiscardNewProject() {
  if (FNewProjectId == -1) return;
  if (!PrjTbl->active()) {
    FNewProjectId = -1;
    return;
  }
  if (PrjTbl->state() == TdbState::Edit || PrjTbl->state() == TdbState::Insert) PrjTbl->cancel();
  if (PrjTbl->locate(QStringLiteral("PrjInd"), {FNewProjectId})) deleteAndStepBack(PrjTbl);
  FNewProjectId = -1;
  ProgramSettings.LastProject = PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
}

void TData::ProjectAfterPost() {
  if (FNewProjectId != -1) return;
  PutCurrentFirstInHistory();
}

void TData::PutCurrentFirstInHistory() {
  if (!PrjTbl->active() || PrjTbl->isEmpty() || FNewProjectId != -1) return;
  const QString name = PrjTbl->fieldByName(QStringLiteral("PrjNam"))->asString();
  const int id = PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
  History.removeIf([&](const QString& entry) { return IsHistoryEntryOf(entry, id, name); });
  if (name.trimmed().isEmpty()) return;
  History.prepend(name + u'=' + QString::number(id));
  while (History.size() > kHistoryMax) History.removeLast();
}

void TData::ListProjects(QList<TProjectItem>& list) {
  list.clear();
  const int current = PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
  ControlsDetached detached(PrjTbl);
  auto back = [&] { PrjTbl->locate(QStringLiteral("PrjInd"), {current}); };
  try {
    PrjTbl->setFiltered(false);
    TdbField* name = PrjTbl->fieldByName(QStringLiteral("PrjNam"));
    TdbField* id = PrjTbl->fieldByName(QStringLiteral("PrjInd"));
    PrjTbl->first();
    while (!PrjTbl->eof()) {
      const QString n = name->asString().trimmed();
      if (!n.isEmpty() && (m_startupProject || id->asInteger() != current)) list.append({n, id->asInteger()});
      PrjTbl->next();
    }
  } catch (...) {
    back();
    throw;
  }
  back();
}

bool TData::ValidateProject() {
  if (PrjTbl->state() == TdbState::Insert) return true;
  const QSet<int> missing = m_link ? m_link->CheckEntryData() : QSet<int>();
  if (missing.isEmpty()) return true;
  struct Item {
    int number;
    const char* key;
    const char* text;
  };
  static const Item items[] = {
      {0, nullptr, "URL"},
      {1, "ValidDomain", "Domainendung"},
      {2, "ValidTitel", "Titel"},
      {3, "ValidEmail", "E-Mail-Adresse"},
      {4, "ValidAnrede", "Anrede"},
      {5, "ValidVorname", "Vorname"},
      {6, "ValidName", "Name"},
      {7, "ValidFirma", "Firma"},
      {8, "ValidStrasse", "Strasse"},
      {9, "ValidPLZ", "Postleitzahl"},
      {10, "ValidStadt", "Stadt"},
      {11, "ValidBundesland", "Bundesland"},
      {12, "ValidLand", "Land"},
      {13, "ValidSprache", "Sprache"},
      {14, "ValidTelefon", "Telefon"},
      {15, "ValidFAX", "FAX"},
      {16, "ValidHandy", "Handy"},
      {17, "ValidBenName", "Benutzername"},
      {18, "ValidPswrd", "Passwort"},
      {19, "ValidBeschreib", "Beschreibung"},
      {20, "ValidKurzBeschreib", "Kurzbeschreibung"},
      {21, "ValidSchlüsselworte", "Mindestens %s Schlüsselworte"},
      {22, "ValidStichworte", "Zusätzliche Stichworte"},
      {23, "ValidTyp", "Typ der Seite"},
      {24, "ValidKategorie", "Kategorie der Seite"},
  };
  QString lines;
  for (const Item& item : items) {
    if (!missing.contains(item.number)) continue;
    QString text = QString::fromUtf8(item.text);
    if (item.key) text = lngText(QString::fromUtf8(item.key), QStringLiteral("RTField"), text);
    if (item.number == 21) text = FormatLngText(text, {QStringLiteral("4")});
    lines += QStringLiteral("- ") + text + QStringLiteral("\r\n");
  }
  const QString head = lngText(QStringLiteral("ValidMsgDlg"), QStringLiteral("RTMsgDlg"),
                               QStringLiteral("Fehlende Projektfelder!"));
  MessageDlg(head + QStringLiteral("\r\n") + lines, MsgType::Error, MsgButton::Cancel);
  return false;
}

namespace {

// The names of every project (id, name) through a cursor of its own, so
// that the shared project cursor keeps its row.
QList<QPair<int, QString>> projectNames(TdbTable* prj, int* nameSize) {
  TdbTable t;
  t.setDatabaseName(prj->databaseName());
  t.setTableName(prj->tableName());
  t.open();
  TdbField* nam = t.fieldByName(QStringLiteral("PrjNam"));
  TdbField* id = t.fieldByName(QStringLiteral("PrjInd"));
  *nameSize = nam->size();
  QList<QPair<int, QString>> names;
  for (t.first(); !t.eof(); t.next()) names.append({id->asInteger(), nam->asString()});
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return names;
}

int findName(const QList<QPair<int, QString>>& names, int nameSize, const QString& name, int exceptId) {
  // Compared as the name field would store the name. Of two projects whose
  // names differ only in case, the one written as given is the one meant.
  const QString stored = tdbFitText(name, nameSize);
  for (const auto& [id, n] : names)
    if (id != exceptId && SameProjectNameAsWritten(n, stored)) return id;
  for (const auto& [id, n] : names)
    if (id != exceptId && SameProjectName(n, stored)) return id;
  return -1;
}

}  // namespace

int TData::FindProjectByName(const QString& name, int exceptId) {
  // The names first: they give the field size the name is compared at (an
  // argument list would leave the order of the two to the compiler).
  int size = 0;
  const auto names = projectNames(PrjTbl, &size);
  return findName(names, size, name, exceptId);
}

QString TData::FreeCounterName(const QString& base, int k, int exceptId) {
  int size = 0;
  const auto names = projectNames(PrjTbl, &size);
  for (;; ++k) {
    const QString counter = QStringLiteral("(%1)").arg(k);
    // The base is cut so that the whole name fits the field.
    const int room = size > 0 ? std::max(0, size - tdbTextLength(counter)) : 0;
    const QString candidate = (size > 0 ? tdbFitText(base, room) : base) + counter;
    if (findName(names, size, candidate, exceptId) < 0) return candidate;
  }
}

void TData::SavePrjAs(const QString& name) {
  TdbField* nam = PrjTbl->fieldByName(QStringLiteral("PrjNam"));
  if (name == nam->asString()) {
    ConfirmProject();
    return;
  }
  bool takeOver = false;
  int oldId = 0, cou = 0, suc = 0, fai = 0, tio = 0, ski = 0;
  QVariant dat;

  // Asked before anything moves or is written: "Nein" and "Abbrechen"
  // leave every project, the current one with its unsaved edits included,
  // as it was.
  const int foundId = FindProjectByName(name);
  if (foundId >= 0) {
    const QString question = FormatLngText(
        lngText(QStringLiteral("MsgDlgPrjExists"), QStringLiteral("RTMsgDlg"),
                QString::fromUtf8("Projekt %s besteht bereits.\r\n„Ja“: Das aktuelle Projekt wird als neues "
                                  "Projekt unter diesem Namen mit angehängter Nummer gespeichert; das "
                                  "bestehende Projekt bleibt.\r\n„Nein“: Es wird nichts gespeichert; beide "
                                  "Projekte bleiben, wie sie sind.\r\n„Abbrechen“: Sie geben einen anderen "
                                  "Namen ein.")),
        {name});
    const ModalResult answer =
        MessageDlg(question, MsgType::Warning, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
    if (answer == ModalResult::Cancel) {
      if (m_link) m_link->menSaveAsClick();
      return;
    }
    // The page's data never go into the other project: it stays as it is,
    // and the current project stays current, unsaved.
    if (answer != ModalResult::Yes) return;
    const QString confirm =
        lngText(QStringLiteral("SavePrjAs"), QStringLiteral("RTMsgDlg"),
                QStringLiteral("Projekt wird mit gleichem Namen neu angelegt.\r\nMöchten Sie, dass die "
                               "Eintragsberichte des alten Projektes zu dem neuen Projekt übernommen "
                               "werden?"));
    takeOver = MessageDlg(confirm, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes;
  }

  PrjTbl->checkBrowseMode();
  if (takeOver) {
    const TdbBookmark mark = PrjTbl->getBookmark();
    ControlsDetached detached(PrjTbl);
    if (PrjTbl->locate(QStringLiteral("PrjInd"), {foundId})) {
      auto f = [&](const char* n) { return PrjTbl->fieldByName(QString::fromLatin1(n)); };
      oldId = f("PrjInd")->asInteger();
      // Reports that cannot be moved stop the save before anything changed.
      if (reportTableInUse(oldId)) {
        if (mark.isValid()) PrjTbl->gotoBookmark(mark);
        throw NuvaError(reportInUseText(QStringLiteral("Detail_%1.dat").arg(oldId)));
      }
      cou = f("PrjCou")->asInteger();
      dat = f("PrjDat")->value();
      suc = f("PrjSuc")->asInteger();
      fai = f("PrjFai")->asInteger();
      tio = f("PrjTio")->asInteger();
      ski = f("PrjSki")->asInteger();
      // The old project starts afresh; stored when the cursor leaves it.
      PrjTbl->edit();
      f("PrjCou")->setAsInteger(0);
      f("PrjDat")->setAsFloat(0);
      for (const char* n : {"PrjSuc", "PrjFai", "PrjTio", "PrjSki"}) f(n)->setAsInteger(-1);
    } else {
      takeOver = false;
    }
    if (mark.isValid()) PrjTbl->gotoBookmark(mark);
  }

  if (FNewProjectId == -1) NewProject();
  if (PrjTbl->state() != TdbState::Edit && PrjTbl->state() != TdbState::Insert) PrjTbl->edit();
  QString newName = name;
  if (foundId >= 0) {
    // The counter of a name "Shop(3)" goes up, any other name gets "(1)";
    // a counter name that another project already has counts on.
    QString base = name;
    int k = 1;
    if (name.contains(u'(') && name.contains(u')')) {
      int hit = 0;
      for (int i = 1; i <= 10 && !hit; ++i)
        if (name.contains(QStringLiteral("(%1)").arg(i))) hit = i;
      if (hit >= 1 && hit <= 9) {
        base = name.chopped(3);
        k = hit + 1;
      }
    }
    const int self = PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
    newName = FreeCounterName(base, k, self);
  }
  nam->setAsString(newName);
  ConfirmProject();
  if (takeOver) {
    PrjTbl->edit();
    auto f = [&](const char* n) { return PrjTbl->fieldByName(QString::fromLatin1(n)); };
    f("PrjCou")->setAsInteger(cou);
    f("PrjDat")->setValue(dat);
    f("PrjSuc")->setAsInteger(suc);
    f("PrjFai")->setAsInteger(fai);
    f("PrjTio")->setAsInteger(tio);
    f("PrjSki")->setAsInteger(ski);
    PrjTbl->post();
    MoveReports(oldId, f("PrjInd")->asInteger());
  }
}

void TData::DeleteProject() {
  const int id = PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
  const QString name = PrjTbl->fieldByName(QStringLiteral("PrjNam"))->asString();
  // The history entry goes only once the project is gone.
  auto forgetInHistory = [&] {
    History.removeIf([&](const QString& entry) { return IsHistoryEntryOf(entry, id, name); });
  };
  BusyCursor busy;
  PrjTbl->disableControls();
  auto finish = [&] {
    FNewProjectId = -1;
    try {
      PrjTbl->refresh();
    } catch (...) {
      // The error that brought us here is the one to report.
    }
    busy.release();
    PrjTbl->enableControls();
  };
  try {
    const int runs = PrjTbl->fieldByName(QStringLiteral("PrjCou"))->asInteger();
    if (runs > 0) {
      if (QFileInfo(ProjectFolder() + QStringLiteral("Detail_%1.dat").arg(id)).isFile()) {
        OpenDetailTable(DetTbl, id);
        DetTbl->deleteTable();
      }
      IniFile ini(ProjectIniName());
      ini.eraseSection(QStringLiteral("project%1").arg(id));
      for (int k = runs; k >= 1; --k) {
        const QString section = QStringLiteral("detail%1_%2").arg(id).arg(k);
        if (ini.sectionExists(section)) ini.eraseSection(section);
      }
    }
    deleteAndStepBack(PrjTbl);
    forgetInHistory();
    if (PrjTbl->isEmpty()) NewProject();
    if (m_link) {
      m_link->LoadPrjSelections();
      m_link->SetPrjFields();
    }
    ProgramSettings.LastProject = PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}
