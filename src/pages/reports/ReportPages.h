#pragma once

// ReportPages: the report manager's views (menu, run summary, detail lists,
// reseller report, answer page) produced as HTML, without a window.

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

#include "NuvaTypes.h"
#include "PageProducer.h"
// The addresses the pages' links use; whoever shows the pages reads them.
#include "ReportAddress.h"

class TdbTable;

// The report manager's views as HTML: the state of the report view, its
// templates and the producers that fill them from the current project, its
// report table and "Projekte.ini". No window: the report view writes what
// these produce into its browser.
//
// The methods are grouped by view: ReportPages.cpp makes the producers and
// reads the project, ReportSummaryPages.cpp fills the menu and the run
// summary, ReportDetailLists.cpp the detail lists from the report table,
// ReportResellerAnswer.cpp the reseller report and an engine's answer page.
class TReportPages {
 public:
  TReportPages();
  ~TReportPages();
  TReportPages(const TReportPages&) = delete;
  TReportPages& operator=(const TReportPages&) = delete;

  // ---- state of the report view
  TReportType CurrentReport = TReportType::rtNone;
  int CurrentSite = 0;  // 0-based page of a detail list
  int SiteCount = 0;    // highest page index of the list shown
  int LastProjectId = -1;
  int LastSubmissionId = -1;
  int SortColumn = 0;
  // The index the detail list shown is ordered by ("": the order of
  // writing); its column's title shows the arrow up.
  QString ListIndex;
  bool AllRuns = false;
  QString ResultEngine;
  // The run whose answer page of ResultEngine is shown; -1: the run of the
  // list (LastSubmissionId).
  int ResultRun = -1;
  // The id of the engine whose page is shown (-1: found by its name alone,
  // as pages of older runs are).
  int ResultEngineId = -1;
  int CntSuccess = -1;
  int CntFailure = -1;
  int CntTimeouts = -1;
  int CntManual = -1;
  int CntSkipped = -1;
  int CntStarted = -1;
  QString DetailHeaderTemplate;
  QString DetailFooterTemplate;

  TPageProducer rptMenu;
  TPageProducer rptSummary;
  TPageProducer rptReseller;
  TPageProducer rptResult;
  TTableProducer rptDetail;

  // "Resultreport.html" in the folder "Html" of the program folder.
  QString ResultReportPath;
  // "Reseller.html" of the program folder, when it was there at creation.
  QString ResellerFile;
  // The program file whose pictures "<#IMG>" names.
  QString ProgramFile;
  // The address under which the browser shows a kept answer page (its full
  // path given); empty: none.
  std::function<QString(const QString& file)> AnswerPageAddress;

  // The built-in German templates, replaced from the language table.
  void GetAllLngText();

  // ---- the views (each gives the whole page; the report view writes it)
  // The start menu; takes the current project and its latest run.
  QString MenuPage();
  // The run summary of LastSubmissionId, with its figures.
  QString SummaryPage();
  QString ResellerPage();
  // The answer page of ResultEngine.
  QString ResultPage();
  // A detail list of the current run (or every run with AllRuns) in the
  // order of an index ("" the order of writing; "DetMch.ind" the engine
  // names); sets SiteCount. The report table is closed afterwards.
  QString DetailPage(TReportType type, const QString& indexName);

  // The list's name ("Alle Suchmaschinen" ...), empty for other views.
  static QString ListName(TReportType type);
  // The print header and footer texts of a view (before "&p" and the
  // others are filled in).
  static QString PrintHeader(TReportType view, const QString& listName = {});
  static QString PrintFooter(TReportType view);

  // ---- pieces of the views
  QString rptSummaryHTMLTag(const QString& tag);
  // The engines of every run with a success (and a manual submission with
  // withManual) as a table of four names a row; empty when none.
  QString NameTable(bool withManual);
  // The lines of the run select box.
  QString GetMenu();
  // Filters the report table on one run or every run; false when the
  // filter had to be switched off.
  bool SetRunFilter(int projectId, int run, TReportType type);
  bool SetProjectFilter(int projectId, TReportType type, bool withManual);
  // "DetMch.ind", "DetSco.ind", "DetDat.ind" for the columns 0 to 2; "" else.
  static QString SortIndexName(int column);
  // The kept answer page of an engine name made file-safe in a run of the
  // report's project (run < 1: the run of the list), found without regard to
  // letter case; empty when there is none. Another project's pages are
  // never found.
  QString AnswerPageFile(const QString& safeName, int run = -1);
  // The same for an engine by its id and name: its own page, else one named
  // the older way after the engine. `byId`: its own page was found.
  QString AnswerPageFile(int engineId, const QString& engineName, int run = -1, bool* byId = nullptr);
  // The text column 0 shows for an engine name already made file-safe.
  static QString ShortName(const QString& safeName);

  // The report table's cursor (open only while a view is produced).
  TdbTable* DetailTable() const { return m_detail.get(); }

  // The project's fields, as the views read them.
  int ProjectId() const;
  int ProjectRuns() const;

 private:
  // The rows a page of a detail list shows.
  static constexpr int RowsPerPage = 100;
  // A run-time text of the report manager in the current language, or the
  // default; info() one of the kind "RTInfo".
  static QString text(const QString& key, const QString& kind, const QString& def);
  static QString info(const char* key, const QString& def);

  QString projectText(const char* field) const;
  int projectInt(const char* field) const;
  double projectDate() const;
  QString runSection() const;
  // Opens the project's report table (made when missing).
  void openDetail(int projectId);
  void closeDetail();
  QString engineName(int engineId);
  void loadEngineNames(const QSet<int>& ids);
  // The same for ids in ascending order, each once; with `names`, these get
  // the name of each id (in its place) and many names read at once stay
  // out of m_names.
  void loadEngineNames(const QVector<int>& ids, QVector<QString>* names = nullptr);
  // The name of an engine already read; nullptr when it was not.
  const QString* knownName(int engineId) const;
  void rptDetailCreateContent();
  QString rptDetailGetTableCaption();
  void rptDetailFormatCell(int row, int column, TTableCell& cell);
  QString imgBase() const;
  QString answerFolder(int run) const;
  // The last change of the tables a detail list is read from.
  QString listStamp(int projectId) const;
  // Forgets the names read when the engine tables changed since.
  void refreshNames(const QString& stamp);
  // Pages an older version kept in the folder "Html" itself move, once,
  // into the folder of their run (see AnswerPages::MoveOlderPages).
  void moveOlderPages();
  // The engines of a project's run, file-safe and lower-cased.
  QSet<QString> runEngineNames(int projectId, int run);

  std::unique_ptr<TdbTable> m_detail;
  std::unique_ptr<TdbTable> m_engines;
  std::unique_ptr<TdbTable> m_calcEngines;
  QHash<int, QString> m_names;
  // The names of the engines of the list last sorted by name, by their ids
  // in ascending order: many names, kept without a lookup table.
  QVector<int> m_listIds;
  QVector<QString> m_listNames;
  // The engine tables' state the names were read in.
  QString m_namesStamp;
  // What the rows read last show (project, run, list, index, tables'
  // state); rows of the same key are not read again.
  QString m_listKey;
  // What the rows read last are (project, run, list, tables' state): a
  // list in another order keeps them.
  QString m_rowsKey;
  // The rows of the list being produced (engine, score, HTTP code, time)
  // and their places in the list's order.
  QVector<QVector<QVariant>> m_rows;
  QVector<int> m_order;
  // The run the list shows.
  int m_run = 0;
  int m_rowCount = 0;
  int m_rowsFrom = 0;
  // The list being produced: the current row's fields.
  int m_rowEngine = 0;
  int m_rowScore = 0;
  int m_rowHttp = 0;
  double m_rowDate = 0;
  int m_rowRun = 0;
};

// The report's built-in templates are compiled in; this makes them
// reachable (once is enough).
void InitReportResources();
