#pragma once

#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "DataNuva.h"
#include "HptMod.h"
#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"

// A program folder with an empty engine database in "DB" and, in the
// per-project layout, an empty project table in "Projects"; the two data
// modules started on it; dialogs answered from a script.
class DataFixture {
 public:
  enum class Layout { PerProject, Older };
  explicit DataFixture(Layout layout = Layout::PerProject);
  ~DataFixture();

  // Creates THptDM and TData; opens the tables unless told not to.
  bool start(bool openTables = true);
  // Frees TData (which closes every table) and THptDM.
  void stop();

  QString dbFolder() const { return dir.file("DB/"); }
  QString projectFolder() const { return dir.file("Projects/"); }

  // Rows through cursors of their own (the data module's stay where they are).
  static void addRow(const QString& folder, const QString& table, const QVariantMap& values);
  static QList<QVariantMap> rows(const QString& folder, const QString& table, const QString& index = {});
  static int count(const QString& folder, const QString& table);
  // Creates a table of the system's format in the folder.
  static void createTable(const QString& folder, const QString& table);
  static void createReportTable(const QString& folder, int projectId);
  // PRAGMA integrity_check of a table file, without the table layer.
  static QString integrity(const QString& file);

  void addEngine(int id, const QString& name, const QVariantMap& more = {});
  void addProject(int id, const QString& name, const QVariantMap& more = {});
  void addCategory(int id, const QString& typ, int level, int parent, const QString& name,
                   const QVariantMap& more = {}, int language = 1);

  TempProgramFolder dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<THptDM> hpt;
  std::unique_ptr<TData> data;
};

// While one lives, the fixture's addRow keeps its cursors open, so that the
// rows of a test go into one transaction instead of one commit each.
class RowBatch {
 public:
  RowBatch();
  ~RowBatch();
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;
};

// The entry page and main window as the data module sees them: records the
// calls, copies its field values into the record when asked to save.
class FakePage final : public TProjectPageLink {
 public:
  explicit FakePage(TData* data) : m_data(data) { data->SetPageLink(this); }
  ~FakePage() override {
    if (m_data && m_data->PageLink() == this) m_data->SetPageLink(nullptr);
  }
  void SaveEditChanges() override;
  void LoadPrjSelections() override { calls << "LoadPrjSelections"; }
  void SetPrjFields() override { calls << "SetPrjFields"; }
  QSet<int> CheckEntryData() override {
    calls << "CheckEntryData";
    return missing;
  }
  void menSaveAsClick() override { calls << "menSaveAsClick"; }

  QStringList calls;
  QVariantMap fields;  // what the page's controls hold
  QSet<int> missing;

 private:
  TData* m_data;
};
