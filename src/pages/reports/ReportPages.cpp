// The report pages' producers with their templates, the current project's
// fields as the views read them, and the names and print texts of the views.
#include "ReportPages.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "DataNuva.h"
#include "HptMod.h"
#include "NuvaMethods.h"
#include "TdbTable.h"

// Q_INIT_RESOURCE declares its function where it is used: outside any namespace.
static void registerReportResources() {
  // Only the first call of InitReportResources reaches this registration; every later call finds
  // its static already set.
  Q_INIT_RESOURCE(report);
}

void InitReportResources() {
  // The comma expression runs the registration while the function-local static is initialised,
  // which C++ does once even across threads, so calling this from every template read costs only a
  // check.
  static const bool done = (registerReportResources(), true);
  (void)done;
}

namespace {

// The owner name under which THptDM::runtimeText finds this class's language texts; every text()
// and info() lookup passes it.
const QString kOwner = QStringLiteral("frmReport1");
const QString kTitle = QString::fromUtf8("Nuvasto®2.1");

// The templates are compiled-in resources named ":/report/<name>.html", so their registration must
// come first; a missing resource gives an empty template, not an error.
QString builtIn(const QString& name) {
  InitReportResources();
  QFile f(QStringLiteral(":/report/") + name + QStringLiteral(".html"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

// ---------------------------------------------------------------- texts

QString TReportPages::text(const QString& key, const QString& kind, const QString& def) {
  // The same kOwner for every key, so "RTInfo" and "RTHTMLDoc" texts differ only by kind.
  return THptDM::runtimeText(kOwner, key, kind, def);
}

QString TReportPages::info(const char* key, const QString& def) {
  return text(QString::fromLatin1(key), QStringLiteral("RTInfo"), def);
}

// ---------------------------------------------------------------- pages

TReportPages::TReportPages()
    : m_detail(std::make_unique<TdbTable>()),
      m_engines(std::make_unique<TdbTable>()),
      m_calcEngines(std::make_unique<TdbTable>()) {
  m_detail->setObjectName(QStringLiteral("rptDetailTbl"));
  ResultReportPath = ExeDir() + QStringLiteral("Html/Resultreport.html");
  // Checked only here: a Reseller.html that appears later is not used, and ResellerFile stays
  // empty so the built-in rptReseller template serves.
  if (QFileInfo::exists(ExeDir() + QStringLiteral("Reseller.html")))
    ResellerFile = ExeDir() + QStringLiteral("Reseller.html");

  // The built-in German templates must be in place before GetAllLngText, which passes each one as
  // the default of its language lookup.
  rptMenu.HTMLDoc = builtIn(QStringLiteral("rptMenu"));
  rptSummary.HTMLDoc = builtIn(QStringLiteral("rptSummary"));
  rptReseller.HTMLDoc = builtIn(QStringLiteral("rptReseller"));
  rptResult.HTMLDoc = builtIn(QStringLiteral("rptResult"));
  DetailHeaderTemplate = builtIn(QStringLiteral("rptDetail2"));
  DetailFooterTemplate = builtIn(QStringLiteral("rptDetail1"));
  // One handler serves all four page producers, so every template can use the same tags; the
  // second argument is ignored and the tag name alone picks the text.
  const THTMLTagEvent tag = [this](const QString& name, const QString&) { return rptSummaryHTMLTag(name); };
  rptMenu.OnHTMLTag = tag;
  rptSummary.OnHTMLTag = tag;
  rptReseller.OnHTMLTag = tag;
  rptResult.OnHTMLTag = tag;

  rptDetail.MaxRows = RowsPerPage;
  rptDetail.BgColor = QStringLiteral("#EFC917");
  rptDetail.TableAttributes = QStringLiteral("width=545");
  // Three columns, in the order SortIndexName maps to "DetMch.ind", "DetSco.ind" and "DetDat.ind"
  // for columns 0 to 2.
  rptDetail.Columns = {
      {QStringLiteral("Suchmaschine:"), QStringLiteral("left"), QStringLiteral("top"),
       QStringLiteral("border=1")},
      {QStringLiteral("Status:"), QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("nowrap")},
      {QStringLiteral("Datum/Uhrzeit:"), QStringLiteral("left"), QStringLiteral("top"), QString()}};
  // The producer calls back into these members for its rows, its caption and the format of each
  // cell.
  rptDetail.OnCreateContent = [this] { rptDetailCreateContent(); };
  rptDetail.OnGetTableCaption = [this] { return rptDetailGetTableCaption(); };
  rptDetail.OnFormatCell = [this](int row, int column, TTableCell& cell) {
    rptDetailFormatCell(row, column, cell);
  };
}

// The report table is closed before the generated Resultreport.html is deleted.
TReportPages::~TReportPages() {
  closeDetail();
  if (!ResultReportPath.isEmpty() && QFileInfo::exists(ResultReportPath)) QFile::remove(ResultReportPath);
}

// A key without a translation returns the template it was given, so the built-in or earlier text
// stays; the keys match the resource names used in the constructor.
void TReportPages::GetAllLngText() {
  const QString kind = QStringLiteral("RTHTMLDoc");
  rptMenu.HTMLDoc = text(QStringLiteral("rptMenu"), kind, rptMenu.HTMLDoc);
  rptSummary.HTMLDoc = text(QStringLiteral("rptSummary"), kind, rptSummary.HTMLDoc);
  rptResult.HTMLDoc = text(QStringLiteral("rptResult"), kind, rptResult.HTMLDoc);
  rptReseller.HTMLDoc = text(QStringLiteral("rptReseller"), kind, rptReseller.HTMLDoc);
  DetailHeaderTemplate = text(QStringLiteral("rptDetail2"), kind, DetailHeaderTemplate);
  DetailFooterTemplate = text(QStringLiteral("rptDetail1"), kind, DetailFooterTemplate);
  // Resets the detail list's colour to the constructor's value.
  rptDetail.BgColor = QStringLiteral("#EFC917");
}

// ---------------------------------------------------------------- project

QString TReportPages::projectText(const char* field) const {
  // With no data module, no project table, a closed table or no row, the text is empty; an unknown
  // field name also gives an empty text.
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return {};
  const TdbField* f = Data->PrjTbl->findField(QString::fromLatin1(field));
  return f ? f->asString() : QString();
}

int TReportPages::projectInt(const char* field) const {
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return 0;
  const TdbField* f = Data->PrjTbl->findField(QString::fromLatin1(field));
  return f ? f->asInteger() : 0;
}

double TReportPages::projectDate() const {
  // 0 stands for no project row; the views show "--" or leave out the date when they get it.
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return 0;
  return Data->PrjTbl->fieldByName(QStringLiteral("PrjDat"))->asFloat();
}

int TReportPages::ProjectId() const {
  return projectInt("PrjInd");
}

int TReportPages::ProjectRuns() const {
  return projectInt("PrjCou");
}

QString TReportPages::runSection() const {
  // For project 3 and run 2 this gives "detail3_2", the section of Projekte.ini that holds that
  // run's figures and start time.
  return QStringLiteral("detail%1_%2").arg(LastProjectId).arg(LastSubmissionId);
}

QString TReportPages::imgBase() const {
  return QStringLiteral("res://") + QString::fromLatin1(QUrl::toPercentEncoding(ProgramFile, "/"));
}

// ---------------------------------------------------------------- names and print texts of the views

QString TReportPages::ListName(TReportType type) {
  // Only the five detail list types have a name; the menu, summary, reseller and result views get
  // an empty text.
  switch (type) {
    case TReportType::rtDetailAll:
      return info("ShowDetailReport1", QStringLiteral("Alle Suchmaschinen"));
    case TReportType::rtDetailOK:
      return info("ShowDetailReport2", QStringLiteral("Erfolgreiche Suchmaschinen"));
    case TReportType::rtDetailFail:
      return info("ShowDetailReport3", QStringLiteral("Fehlerhafte Suchmaschinen"));
    case TReportType::rtDetailTimeout:
      return info("ShowDetailReport4", QStringLiteral("Zeitfehler Suchmaschinen"));
    case TReportType::rtManual:
      return info("ShowDetailReport5", QStringLiteral("Manuell eingetragene Suchmaschinen"));
    default:
      return {};
  }
}

// "&p" and "&P" stay in the text for the printing to fill in; each detail list shares one header
// whose "%s" FormatLngText fills with listName.
QString TReportPages::PrintHeader(TReportType view, const QString& listName) {
  switch (view) {
    case TReportType::rtMenu:
      return kTitle + info("ShowHTMLMenu1", QStringLiteral(" Hauptmenu"));
    case TReportType::rtSummary:
      return kTitle +
             info("ShowSubmissionSummary1", QStringLiteral(" Eintragszusammenfassung Seite &p von &P"));
    case TReportType::rtReseller:
      return kTitle + info("ShowResellerReport1", QStringLiteral(" Reseller-Bericht Seite &p von &P"));
    case TReportType::rtResult:
      return kTitle + text(QStringLiteral("ShowResultPage1"), QStringLiteral("RTTitle"),
                           QStringLiteral(" Suchmaschinen-Detailbericht Seite &p von &P"));
    default:
      return kTitle +
             FormatLngText(info("ShowDetailReport6", QStringLiteral(" Detailbericht (%s) Seite &p von &P")),
                           {listName});
  }
}

QString TReportPages::PrintFooter(TReportType view) {
  // Every view has the same default footer but its own key, so each can be translated apart.
  const QString def = QStringLiteral("Bericht gedruckt am &d, &T");
  switch (view) {
    case TReportType::rtMenu:
      return info("ShowHTMLMenu2", def);
    case TReportType::rtSummary:
      return info("ShowSubmissionSummary2", def);
    case TReportType::rtReseller:
      return info("ShowResellerReport2", def);
    case TReportType::rtResult:
      return info("ShowResultPage2", def);
    default:
      return info("ShowDetailReport7", def);
  }
}
