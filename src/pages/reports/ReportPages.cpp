#include "ReportPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "Cp1252.h"
#include "DataNuva.h"
#include "HptMod.h"
#include "IniFile.h"
#include "NuvaMethods.h"
#include "ProgramFolder.h"
#include "TdbTable.h"

// Q_INIT_RESOURCE declares its function where it is used: outside any namespace.
static void registerReportResources() {
  Q_INIT_RESOURCE(report);
}

void InitReportResources() {
  static const bool done = (registerReportResources(), true);
  (void)done;
}

namespace {

const QString kOwner = QStringLiteral("frmReport1");
const QString kTitle = QString::fromUtf8("Nuvasto®2.1");

// Status scores of the lists (StatusSetToMask of one element).
constexpr int kScoreSuccess = 131072;
constexpr int kScoreTimeout = 526336;
constexpr int kScoreManual = 1048576;
constexpr int kScoreWrongCode = 2097152;
constexpr int kFailureFrom = 262143;  // exclusive
constexpr int kFailureTo = 524288;    // exclusive
constexpr int kRowsPerPage = 100;

QString text(const QString& key, const QString& kind, const QString& def) {
  return THptDM::runtimeText(kOwner, key, kind, def);
}

QString info(const char* key, const QString& def) {
  return text(QString::fromLatin1(key), QStringLiteral("RTInfo"), def);
}

QString builtIn(const QString& name) {
  InitReportResources();
  QFile f(QStringLiteral(":/report/") + name + QStringLiteral(".html"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// A template file: UTF-8 (with or without its mark) where it is valid
// UTF-8, else code page 1252.
QString readTemplateFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = f.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = utf8.decode(bytes);
  if (!utf8.hasError()) return s;
  return Cp1252::toUnicode(bytes);
}

// The figure of a summary: "--" when below 0.
QString figure(int value) {
  return value < 0 ? QStringLiteral("--") : QString::number(value);
}

// A project address as a page shows and links it: only web addresses keep
// their own scheme, so that a stored "javascript:" address adds no script.
QString safeAddress(const QString& url) {
  static const QRegularExpression scheme(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.\\-]*):"));
  const QRegularExpressionMatch m = scheme.match(url);
  if (m.hasMatch()) {
    const QString s = m.captured(1).toLower();
    if (s != QLatin1String("http") && s != QLatin1String("https"))
      return QStringLiteral("http://") + url.trimmed();
  }
  return url;
}

// Percent-encodes a name for a pseudo address; "~" and "#", which part the
// address, are encoded too.
QString addressPart(const QString& name) {
  return QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), "~"));
}

bool isCountry(int id) {
  return id >= 3100 && id <= 4098;
}

}  // namespace

// ---------------------------------------------------------------- addresses

TReportAddress ParseReportAddress(const QString& url, bool namesTargetFrame, const QString& documentBase) {
  TReportAddress a;
  a.Url = url;
  QString s = url.toLower();
  if (!documentBase.isEmpty() && s.startsWith(documentBase.toLower()))
    s = QStringLiteral("about:") + s.mid(documentBase.size());
  a.Cancel = s.contains(QLatin1String(".rpt")) || s.contains(u'#') || s.contains(u'~');
  const qsizetype about = s.indexOf(QLatin1String("about:"));
  const QString e = about >= 0 ? s.mid(about + 6) : s;

  // The host of the examined text: after "scheme://", else from the start,
  // up to the first "/", "?" or "#".
  auto host = [&e]() {
    QString h = e;
    const qsizetype sep = h.indexOf(QLatin1String("://"));
    if (sep >= 0) h = h.mid(sep + 3);
    const qsizetype end = h.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    return end >= 0 ? h.left(end) : h;
  };
  // The engine part: after the first "#", else after the first "~",
  // decoded in full.
  auto engine = [&s]() {
    qsizetype at = s.indexOf(u'#');
    if (at < 0) at = s.indexOf(u'~');
    const QString part = at >= 0 ? s.mid(at + 1) : QString();
    return QUrl::fromPercentEncoding(part.toUtf8()).toLower();
  };
  static const QRegularExpression runHost(QStringLiteral("^submission(\\d+)\\.rpt$"));

  struct ListName {
    const char* name;
    TReportType type;
  };
  static const ListName lists[] = {{"all.rpt", TReportType::rtDetailAll},
                                   {"success.rpt", TReportType::rtDetailOK},
                                   {"failed.rpt", TReportType::rtDetailFail},
                                   {"timeout.rpt", TReportType::rtDetailTimeout},
                                   {"manual.rpt", TReportType::rtManual}};

  if (e.contains(QLatin1String("summary.rpt"))) {
    a.Command = TReportCommand::Summary;
  } else if (e.contains(QLatin1String("gesamt.rpt"))) {
    a.Command = TReportCommand::AllRuns;
  } else if (const QRegularExpressionMatch m = runHost.match(host()); m.hasMatch()) {
    a.Command = TReportCommand::Run;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    a.Number = ok ? n : -1;
  } else if (auto it = std::find_if(std::begin(lists), std::end(lists),
                                    [&e](const ListName& l) { return e.contains(QLatin1String(l.name)); });
             it != std::end(lists)) {
    a.Command = TReportCommand::List;
    a.List = it->type;
  } else if (e.contains(QLatin1String("reseller.rpt"))) {
    a.Command = TReportCommand::Reseller;
  } else if (e.contains(QLatin1String("menu.rpt"))) {
    a.Command = TReportCommand::Menu;
  } else if (e.contains(QLatin1String("back.rpt"))) {
    a.Command = TReportCommand::Back;
  } else if (e.contains(QLatin1String("stt.rpt"))) {
    a.Command = TReportCommand::Stay;
  } else if (e.contains(QLatin1String("forward.rpt"))) {
    a.Command = TReportCommand::Forward;
  } else if (const qsizetype at = e.indexOf(QLatin1String("sort.rpt")); at >= 0) {
    a.Command = TReportCommand::Sort;
    const QChar c = at + 8 < e.size() ? e.at(at + 8) : QChar();
    a.Number = c.isDigit() && c.unicode() < 128 ? c.unicode() - u'0' : 0;
  } else if (e.contains(QLatin1String("print.rpt"))) {
    a.Command = TReportCommand::Print;
  } else if (e.contains(QLatin1String("extern.rpt"))) {
    a.Command = TReportCommand::Result;
    a.Engine = engine();
  } else if (e.contains(QLatin1String("repair.rpt"))) {
    a.Command = TReportCommand::Repair;
    a.Engine = engine();
  } else if (!namesTargetFrame && !e.contains(QLatin1String(".rpt")) &&
             (e.contains(QLatin1String("http://")) || s.startsWith(QLatin1String("https://")) ||
              s.startsWith(QLatin1String("mailto:")))) {
    // Today's web links are "https://" ones; they and mail addresses go to
    // the desktop as ordinary web links do.
    a.Command = TReportCommand::OpenOutside;
    a.Cancel = true;
  }
  if (a.Command == TReportCommand::None && a.Cancel) a.Command = TReportCommand::Cancel;
  return a;
}

// ---------------------------------------------------------------- pages

TReportPages::TReportPages()
    : m_detail(std::make_unique<TdbTable>()),
      m_engines(std::make_unique<TdbTable>()),
      m_calcEngines(std::make_unique<TdbTable>()) {
  m_detail->setObjectName(QStringLiteral("rptDetailTbl"));
  ResultReportPath = ExeDir() + QStringLiteral("Html/Resultreport.html");
  if (QFileInfo::exists(ExeDir() + QStringLiteral("Reseller.html")))
    ResellerFile = ExeDir() + QStringLiteral("Reseller.html");

  rptMenu.HTMLDoc = builtIn(QStringLiteral("rptMenu"));
  rptSummary.HTMLDoc = builtIn(QStringLiteral("rptSummary"));
  rptReseller.HTMLDoc = builtIn(QStringLiteral("rptReseller"));
  rptResult.HTMLDoc = builtIn(QStringLiteral("rptResult"));
  DetailHeaderTemplate = builtIn(QStringLiteral("rptDetail2"));
  DetailFooterTemplate = builtIn(QStringLiteral("rptDetail1"));
  const THTMLTagEvent tag = [this](const QString& name, const QString&) { return rptSummaryHTMLTag(name); };
  rptMenu.OnHTMLTag = tag;
  rptSummary.OnHTMLTag = tag;
  rptReseller.OnHTMLTag = tag;
  rptResult.OnHTMLTag = tag;

  rptDetail.MaxRows = kRowsPerPage;
  rptDetail.BgColor = QStringLiteral("#EFC917");
  rptDetail.TableAttributes = QStringLiteral("width=545");
  rptDetail.Columns = {
      {QStringLiteral("Suchmaschine:"), QStringLiteral("left"), QStringLiteral("top"),
       QStringLiteral("border=1")},
      {QStringLiteral("Status:"), QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("nowrap")},
      {QStringLiteral("Datum/Uhrzeit:"), QStringLiteral("left"), QStringLiteral("top"), QString()}};
  rptDetail.OnCreateContent = [this] { rptDetailCreateContent(); };
  rptDetail.OnGetTableCaption = [this] { return rptDetailGetTableCaption(); };
  rptDetail.OnFormatCell = [this](int row, int column, TTableCell& cell) {
    rptDetailFormatCell(row, column, cell);
  };
}

TReportPages::~TReportPages() {
  closeDetail();
  if (!ResultReportPath.isEmpty() && QFileInfo::exists(ResultReportPath)) QFile::remove(ResultReportPath);
}

void TReportPages::GetAllLngText() {
  const QString kind = QStringLiteral("RTHTMLDoc");
  rptMenu.HTMLDoc = text(QStringLiteral("rptMenu"), kind, rptMenu.HTMLDoc);
  rptSummary.HTMLDoc = text(QStringLiteral("rptSummary"), kind, rptSummary.HTMLDoc);
  rptResult.HTMLDoc = text(QStringLiteral("rptResult"), kind, rptResult.HTMLDoc);
  rptReseller.HTMLDoc = text(QStringLiteral("rptReseller"), kind, rptReseller.HTMLDoc);
  DetailHeaderTemplate = text(QStringLiteral("rptDetail2"), kind, DetailHeaderTemplate);
  DetailFooterTemplate = text(QStringLiteral("rptDetail1"), kind, DetailFooterTemplate);
  rptDetail.BgColor = QStringLiteral("#EFC917");
}

// ---------------------------------------------------------------- project

QString TReportPages::projectText(const char* field) const {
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
  return QStringLiteral("detail%1_%2").arg(LastProjectId).arg(LastSubmissionId);
}

QString TReportPages::imgBase() const {
  return QStringLiteral("res://") + QString::fromLatin1(QUrl::toPercentEncoding(ProgramFile, "/"));
}

QString TReportPages::answerFolder() const {
  return ExeDir() + QStringLiteral("Html/");
}

// ---------------------------------------------------------------- views

QString TReportPages::ListName(TReportType type) {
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

QString TReportPages::MenuPage() {
  LastProjectId = ProjectId();
  LastSubmissionId = ProjectRuns();
  return rptMenu.Content();
}

QString TReportPages::SummaryPage() {
  if (ProjectRuns() == LastSubmissionId) {
    CntSuccess = projectInt("PrjSuc");
    CntFailure = projectInt("PrjFai");
    CntTimeouts = projectInt("PrjTio");
    CntManual = projectInt("PrjMan");
    CntSkipped = projectInt("PrjSki");
    CntStarted = CntSuccess + CntFailure + CntTimeouts;
  } else {
    const IniFile ini(TData::ProjectIniName());
    const QString section = runSection();
    if (ini.sectionExists(section)) {
      CntSuccess = ini.readInteger(section, QStringLiteral("cntsuccess"), -1);
      CntFailure = ini.readInteger(section, QStringLiteral("cntfailure"), -1);
      CntManual = ini.readInteger(section, QStringLiteral("cntmanual"), -1);
      CntTimeouts = ini.readInteger(section, QStringLiteral("cnttimeouts"), -1);
      CntSkipped = ini.readInteger(section, QStringLiteral("cntskipped"), -1);
      CntStarted = CntSuccess + CntFailure + CntTimeouts;
    }
  }
  return rptSummary.Content();
}

QString TReportPages::ResellerPage() {
  struct Closer {
    TReportPages* p;
    ~Closer() { p->closeDetail(); }
  } closer{this};
  openDetail(ProjectId());
  if (!ResellerFile.isEmpty()) {
    // The reseller's own template is read anew at every display.
    const QString own = readTemplateFile(ResellerFile);
    if (!own.isEmpty() || QFileInfo::exists(ResellerFile)) rptReseller.HTMLDoc = own;
  }
  return rptReseller.Content();
}

QString TReportPages::ResultPage() {
  return rptResult.Content();
}

// ---------------------------------------------------------------- tags

QString TReportPages::rptSummaryHTMLTag(const QString& tag) {
  const QString t = tag.toUpper();
  auto plain = [this](const char* field) { return HtmlEscape(projectText(field)); };
  if (t == QLatin1String("PROJECT")) return plain("PrjNam");
  if (t == QLatin1String("COUNT")) return QString::number(LastSubmissionId);
  if (t == QLatin1String("LASTDATE")) {
    const double d = projectDate();
    return d == 0 ? QStringLiteral("--") : tdbDateTimeToString(d);
  }
  if (t == QLatin1String("DATE")) {
    const double d = projectDate();
    if (LastSubmissionId == 1 && d != 0) return tdbDateTimeToString(d);
    const IniFile ini(TData::ProjectIniName());
    const QString section = runSection();
    if (!ini.sectionExists(section)) return QStringLiteral("--");
    return HtmlEscape(ini.readString(section, QStringLiteral("startdate"), QString()) + u' ' +
                      ini.readString(section, QStringLiteral("starttime"), QString()));
  }
  if (t == QLatin1String("TIME")) {
    // The start time of the run shown, as the run's section keeps it.
    const IniFile ini(TData::ProjectIniName());
    const QString time = ini.readString(runSection(), QStringLiteral("starttime"), QString()).trimmed();
    return time.isEmpty() ? QStringLiteral("--") : HtmlEscape(time);
  }
  if (t == QLatin1String("IMG")) return imgBase();
  if (t == QLatin1String("NAME")) return Data ? HtmlEscape(Data->ContactName()) : QString();
  if (t == QLatin1String("COMPANY")) return plain("ComTxt");
  if (t == QLatin1String("STREET")) return plain("StrTxt");
  if (t == QLatin1String("PLZ")) return plain("PrjPlz") + u' ';
  if (t == QLatin1String("CITY")) return plain("CtyTxt");
  if (t == QLatin1String("STATE")) return plain("BldTxt");
  if (t == QLatin1String("LAND"))
    return isCountry(projectInt("PrjCtr")) ? plain("CtrBez") : QStringLiteral(" ");
  if (t == QLatin1String("TELEFON")) return plain("TelTxt");
  if (t == QLatin1String("FAX")) return plain("FaxTxt");
  if (t == QLatin1String("HANDY")) return plain("HdyTxt");
  if (t == QLatin1String("TITLE")) return plain("TitTxt");
  if (t == QLatin1String("URL")) return HtmlEscape(safeAddress(projectText("UrlTxt")));
  if (t == QLatin1String("DESCRIPTION")) return plain("DesTxt");
  if (t == QLatin1String("EMAIL")) return plain("EmaTxt");
  if (t == QLatin1String("USERNAME")) return plain("UnaTxt");
  if (t == QLatin1String("USERPASSWD")) return plain("UpaTxt");
  if (t == QLatin1String("TYPE")) {
    switch (projectInt("PrjTyp")) {
      case -1:
        return QStringLiteral(" ");
      case 0:
        return info("Privat", QStringLiteral("Privat"));
      case 1:
        return info("Kommerziell", QStringLiteral("Kommerziell"));
      default:
        return {};
    }
  }
  if (t == QLatin1String("CATEGORY"))
    return Data ? HtmlEscape(Data->CategoryPath(projectInt("PrjCat"))) : QString();
  if (t == QLatin1String("KEYWORDS"))
    return Data ? HtmlEscape(Data->KeywordsText(QStringLiteral(", "))) : QString();
  if (t == QLatin1String("CNTSTARTED")) return figure(CntStarted);
  if (t == QLatin1String("CNTSUCCESS")) return figure(CntSuccess);
  if (t == QLatin1String("CNTFAILURE")) return figure(CntFailure);
  if (t == QLatin1String("CNTMANUAL")) return figure(CntManual);
  if (t == QLatin1String("CNTTIMEOUTS")) return figure(CntTimeouts);
  if (t == QLatin1String("CNTSKIPPED")) return figure(CntSkipped);
  if (t == QLatin1String("DETAIL") || t == QLatin1String("MANUAL")) {
    if (LastProjectId == -1 || LastSubmissionId == -1)
      return info("rptSummaryHTMLTag1", QString::fromUtf8("-nicht verfügbar-"));
    return NameTable(t == QLatin1String("DETAIL"));
  }
  if (t == QLatin1String("RESULTPAGE")) {
    const QString file = AnswerPageFile(SafeFileName(ResultEngine));
    const QString address = file.isEmpty() || !AnswerPageAddress ? QString() : AnswerPageAddress(file);
    return address.isEmpty() ? QStringLiteral("about:blank") : HtmlEscape(address);
  }
  if (t == QLatin1String("MACHINENAME")) {
    const qsizetype hash = ResultEngine.indexOf(u'#');
    return HtmlEscape(hash >= 0 ? ResultEngine.mid(hash + 1) : ResultEngine);
  }
  return QStringLiteral("FEHLER: nicht ersetzt wurde:") + HtmlEscape(tag);
}

// ---------------------------------------------------------------- report table

void TReportPages::closeDetail() {
  TdbTable* t = m_detail.get();
  try {
    if (t->active()) {
      t->setFiltered(false);
      t->setFilter(QString());
      t->enableControls();
      // Report tables have no indexes between uses: one left by an
      // interrupted operation goes now.
      if (Data && !t->tableIndexes().isEmpty()) Data->DropDetailIndexes(t);
    }
  } catch (...) {
    // Closing never raises into a view that already failed.
  }
  try {
    t->close();
    if (m_engines->active()) m_engines->close();
    if (m_calcEngines->active()) m_calcEngines->close();
  } catch (...) {
  }
}

namespace {

// The condition of a list's status scores; empty for other views.
QString scoreCondition(TReportType type, bool withManual) {
  switch (type) {
    case TReportType::rtDetailOK:
      return withManual
                 ? QStringLiteral("((DetSco = %1) OR (DetSco = %2))").arg(kScoreSuccess).arg(kScoreManual)
                 : QStringLiteral("(DetSco = %1)").arg(kScoreSuccess);
    case TReportType::rtDetailFail:
      return QStringLiteral("(((DetSco > %1) And (DetSco <%2)) Or (DetSco = %3))")
          .arg(kFailureFrom)
          .arg(kFailureTo)
          .arg(kScoreWrongCode);
    case TReportType::rtDetailTimeout:
      return QStringLiteral("(DetSco = %1)").arg(kScoreTimeout);
    case TReportType::rtManual:
      return QStringLiteral("(DetSco = %1)").arg(kScoreManual);
    default:
      return {};
  }
}

}  // namespace

void TReportPages::openDetail(int projectId) {
  if (!Data) return;
  TdbTable* t = m_detail.get();
  // A view that has the table open already (the reseller report with its
  // name table) gets it anew, without the filter of before.
  if (t->active()) closeDetail();
  t->setDatabaseName(Data->DetTbl->databaseName());
  Data->OpenDetailTable(t, projectId);
  t->open();
}

// The lists are ordered when they are read (see DetailPage), so the report
// table needs no index while it is filtered.
bool TReportPages::SetRunFilter(int projectId, int run, TReportType type) {
  if (!Data) return false;
  TdbTable* t = m_detail.get();
  openDetail(projectId);
  const QString c = scoreCondition(type, false);
  const QString filter = c.isEmpty() ? QStringLiteral("(DetPrc=%1)").arg(run)
                                     : QStringLiteral("(DetPrc=%1) and %2").arg(run).arg(c);
  try {
    t->setFilter(filter);
    t->setFiltered(true);
    return true;
  } catch (const std::exception&) {
    t->setFiltered(false);
    return false;
  }
}

bool TReportPages::SetProjectFilter(int projectId, TReportType type, bool withManual) {
  if (!Data) return false;
  TdbTable* t = m_detail.get();
  openDetail(projectId);
  const QString c = scoreCondition(type, withManual);
  if (c.isEmpty()) return true;
  try {
    t->setFilter(c);
    t->setFiltered(true);
    return true;
  } catch (const std::exception&) {
    t->setFiltered(false);
    return false;
  }
}

QString TReportPages::SortIndexName(int column) {
  switch (column) {
    case 0:
      return QStringLiteral("DetMch.ind");
    case 1:
      return QStringLiteral("DetSco.ind");
    case 2:
      return QStringLiteral("DetDat.ind");
    default:
      return {};
  }
}

// ---------------------------------------------------------------- engine names

void TReportPages::loadEngineNames(const QSet<int>& ids) {
  if (!Data) return;
  auto openCursor = [](TdbTable* t, const QString& alias, const QString& table, const QString& index) {
    if (t->active()) return true;
    t->setDatabaseName(alias);
    t->setTableName(table);
    if (!t->exists()) return false;
    t->setIndexName(index);
    t->open();
    return true;
  };
  const QString alias = Data->MchTbl->databaseName();
  const bool engines =
      openCursor(m_engines.get(), alias, QStringLiteral("Mch.dat"), QStringLiteral("MchInd.ind"));
  const bool calc =
      openCursor(m_calcEngines.get(), alias, QStringLiteral("CalcMch.dat"), QStringLiteral("CalcMchInd.ind"));
  const QString deleted = THptDM::runtimeText(QStringLiteral("frmMain"), QStringLiteral("DetTblCalcFields"),
                                              QStringLiteral("RTInfo"), QStringLiteral("geloescht"));
  QSet<int> wanted;
  for (int id : ids)
    if (!m_names.contains(id)) wanted.insert(id);
  if (wanted.isEmpty()) return;
  if (wanted.size() > 64) {
    // Many names: the engine tables are read once instead of one search a
    // name. An engine is found in "Mch.dat" first, then among the removed.
    for (TdbTable* t : {engines ? m_engines.get() : nullptr, calc ? m_calcEngines.get() : nullptr}) {
      if (!t) continue;
      for (const QVector<QVariant>& row : t->readColumns(QStringLiteral("MchInd;MchNam"))) {
        const int id = row[0].toInt();
        if (wanted.remove(id)) m_names.insert(id, row[1].toString());
      }
    }
    for (int id : wanted) m_names.insert(id, deleted);
    return;
  }
  for (int id : wanted) {
    QString name = deleted;
    if (engines && m_engines->findKey({id}))
      name = m_engines->fieldByName(QStringLiteral("MchNam"))->asString();
    else if (calc && m_calcEngines->findKey({id}))
      name = m_calcEngines->fieldByName(QStringLiteral("MchNam"))->asString();
    m_names.insert(id, name);
  }
}

QString TReportPages::engineName(int engineId) {
  if (!m_names.contains(engineId)) loadEngineNames({engineId});
  return m_names.value(engineId);
}

QString TReportPages::NameTable(bool withManual) {
  struct Closer {
    TReportPages* p;
    ~Closer() { p->closeDetail(); }
  } closer{this};
  const TReportType type = withManual ? TReportType::rtDetailOK : TReportType::rtManual;
  SetProjectFilter(ProjectId(), type, withManual);
  TdbTable* t = m_detail.get();
  if (!t->active()) return {};
  // In the order of the score index: the highest score first, then the
  // order of writing.
  QVector<QVector<QVariant>> rows = t->readColumns(QStringLiteral("DetMch;DetSco"));
  std::stable_sort(rows.begin(), rows.end(), [](const QVector<QVariant>& a, const QVector<QVariant>& b) {
    return a[1].toInt() > b[1].toInt();
  });
  if (rows.isEmpty()) return {};
  m_names.clear();
  QSet<int> ids;
  for (const auto& row : rows) ids.insert(row[0].toInt());
  loadEngineNames(ids);
  QString out = QStringLiteral("<table border=\"0\">");
  const QString cell = QStringLiteral("<td><font face=\"Arial\" size=2>%1</font></td>");
  const int n = static_cast<int>(rows.size());
  for (int i = 0; i < n; i += 4) {
    out += QStringLiteral("<tr>");
    for (int k = i; k < i + 4; ++k)
      out += cell.arg(k < n ? QString::number(k + 1) + QStringLiteral(".&nbsp;") +
                                  HtmlEscape(m_names.value(rows[k][0].toInt()))
                            : QStringLiteral("&nbsp;"));
    out += QStringLiteral("</tr>");
  }
  out += QStringLiteral("</table>");
  return out;
}

// ---------------------------------------------------------------- run menu

QString TReportPages::GetMenu() {
  const double date = projectDate();
  const QString d = date != 0 ? u'(' + tdbDateToString(date) + u')' : QString();
  const QString dash = QStringLiteral("document.write ('<option value=#>----------------------');\r\n");
  const int n = ProjectRuns();
  if (n == 0)
    return dash + text(QStringLiteral("GetMenu1"), QStringLiteral("RTInfo"),
                       QString::fromUtf8("document.write ('<option value=#>&#187;Kein Einträge!');"));
  QString out =
      dash + text(QStringLiteral("GetMenu2"), QStringLiteral("RTInfo"),
                  QStringLiteral("document.write ('<option value=http://gesamt.rpt>&#187;Gesamt');"));
  out += QStringLiteral("document.write ('<option value=#>----------------------');\r\n");
  out += QStringLiteral("document.write ('<option value=http://submission%1").arg(n) +
         text(QStringLiteral("GetMenu3"), QStringLiteral("RTInfo"),
              QStringLiteral(".rpt>&#187;Letzter Eintrag ")) +
         d + QStringLiteral("');");
  const IniFile ini(TData::ProjectIniName());
  for (int k = n - 1; k >= 1; --k) {
    const QString section = QStringLiteral("detail%1_%2").arg(LastProjectId).arg(k);
    if (!ini.sectionExists(section)) continue;
    QString s = ini.readString(section, QStringLiteral("startdate"), QString());
    if (!s.trimmed().isEmpty()) s = u'(' + s + u')';
    out += QStringLiteral("\r\ndocument.write ('<option value=http://submission%1.rpt>&#187;%1").arg(k) +
           text(QStringLiteral("GetMenu4"), QStringLiteral("RTInfo"), QStringLiteral(". Eintrag ")) +
           JsStringEscape(HtmlEscape(s)) + QStringLiteral("');");
  }
  return out;
}

// ---------------------------------------------------------------- lists

QString TReportPages::AnswerPageFile(const QString& safeName) {
  if (safeName.isEmpty()) return {};
  const QString folder = answerFolder();
  const QString wanted = safeName + QStringLiteral(".html");
  if (wanted.contains(u'/') || wanted == QLatin1String("..")) return {};
  if (QFileInfo(folder + wanted).isFile()) return folder + wanted;
  // Names differing only in letter case count as the same file, as they
  // did where the pages were first kept.
  const QFileInfo dir(folder);
  if (!dir.isDir()) return {};
  const QDateTime stamp = dir.lastModified();
  if (m_answerFolder != folder || m_answerStamp != stamp) {
    m_answerFiles.clear();
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& n : names) m_answerFiles.insert(n.toLower(), n);
    m_answerFolder = folder;
    m_answerStamp = stamp;
  }
  const QString found = m_answerFiles.value(wanted.toLower());
  return found.isEmpty() ? QString() : folder + found;
}

QString TReportPages::ShortName(const QString& safeName) {
  if (safeName.size() <= 45) return safeName;
  const qsizetype blank = safeName.left(44).lastIndexOf(u' ');
  if (blank < 0) return safeName.left(44);
  if (blank > 0 && safeName.at(blank - 1) == u',') return safeName.left(blank);
  return safeName.left(blank + 1);
}

QString TReportPages::DetailPage(TReportType type, const QString& indexName) {
  CurrentReport = type;
  struct Closer {
    TReportPages* p;
    ~Closer() {
      p->closeDetail();
      p->m_rows.clear();
      p->m_order.clear();
    }
  } closer{this};
  m_names.clear();
  const int runs = ProjectRuns();
  m_run = LastSubmissionId < 1 || LastSubmissionId > runs ? runs : LastSubmissionId;
  if (AllRuns)
    SetProjectFilter(ProjectId(), type, false);
  else
    SetRunFilter(ProjectId(), m_run, type);
  TdbTable* t = m_detail.get();
  if (!t->active()) return {};

  // The rows are read once in the order of writing and put into the order
  // of the index asked for: the engine names ("DetMch.ind"; they are not in
  // the report table), the score or the time, highest first, as the
  // indexes order them ("DetSco.ind", "DetDat.ind"); ties keep the order of
  // writing.
  m_rows = t->readColumns(QStringLiteral("DetMch;DetSco;DetHco;DetDat"));
  m_rowCount = static_cast<int>(m_rows.size());
  m_order.resize(m_rowCount);
  for (int i = 0; i < m_rowCount; ++i) m_order[i] = i;
  const QString index = tdbIndexBaseName(indexName).toLower();
  auto byField = [this](int field) {
    std::stable_sort(m_order.begin(), m_order.end(), [this, field](int a, int b) {
      return m_rows[a][field].toDouble() > m_rows[b][field].toDouble();
    });
  };
  if (index == QLatin1String("detmch")) {
    QSet<int> ids;
    for (const auto& row : std::as_const(m_rows)) ids.insert(row[0].toInt());
    loadEngineNames(ids);
    QHash<int, QString> folded;
    for (int id : std::as_const(ids)) folded.insert(id, m_names.value(id).toCaseFolded());
    std::stable_sort(m_order.begin(), m_order.end(), [this, &folded](int a, int b) {
      const int ea = m_rows[a][0].toInt(), eb = m_rows[b][0].toInt();
      const int c = QString::compare(folded.value(ea), folded.value(eb));
      return c != 0 ? c < 0 : ea < eb;
    });
  } else if (index == QLatin1String("detsco")) {
    byField(1);
  } else if (index == QLatin1String("detdat")) {
    byField(3);
  }

  SiteCount = m_rowCount > kRowsPerPage ? (m_rowCount - 1) / kRowsPerPage : 0;
  CurrentSite = std::clamp(CurrentSite, 0, SiteCount);
  m_rowsFrom = CurrentSite * kRowsPerPage;
  QSet<int> shown;
  for (int i = m_rowsFrom; i < std::min(m_rowCount, m_rowsFrom + kRowsPerPage); ++i)
    shown.insert(m_rows[m_order[i]][0].toInt());
  loadEngineNames(shown);

  rptDetail.Row = [this](int index, QStringList& cells) {
    const int at = m_rowsFrom + index;
    if (at >= m_rowCount) return false;
    const QVector<QVariant>& row = m_rows[m_order[at]];
    m_rowEngine = row[0].toInt();
    m_rowScore = row[1].toInt();
    m_rowHttp = row[2].toInt();
    m_rowDate = row[3].toDouble();
    cells = {QString(), QString(), QString()};
    return true;
  };
  const QString page = rptDetail.Content();
  rptDetail.Row = nullptr;
  return page;
}

void TReportPages::rptDetailCreateContent() {
  const QString img = imgBase();
  QString header = DetailHeaderTemplate;
  header.replace(QStringLiteral("<#IMG>"), img, Qt::CaseSensitive);
  const qsizetype menu = header.indexOf(QLatin1String("<#MENU>"));
  if (menu >= 0) header.replace(menu, 7, GetMenu());
  rptDetail.Header = header;

  QString footer = DetailFooterTemplate;
  const qsizetype imgAt = footer.indexOf(QLatin1String("<#IMG>"));
  if (imgAt >= 0) footer.replace(imgAt, 6, img);
  const qsizetype pageAt = footer.indexOf(QLatin1String("<#PAGE>"));
  if (pageAt >= 0) {
    QString page = FormatLngText(info("rptDetailCreateContent2", QStringLiteral("Seite %s von %s")),
                                 {QString::number(CurrentSite + 1), QString::number(SiteCount + 1)});
    page += CurrentSite != 0 && SiteCount != 0
                ? info("rptDetailCreateContent36",
                       QStringLiteral("&nbsp;&nbsp[ <a href=\"http://back.rpt/\">zur&uuml;ck</a> ]&nbsp"))
                : info("rptDetailCreateContent35", QStringLiteral("&nbsp;&nbsp[ zur&uuml;ck ]&nbsp;"));
    page += CurrentSite < SiteCount && SiteCount != 0
                ? info("rptDetailCreateContent6",
                       QStringLiteral("[ <a href=\"http://forward.rpt/\">weiter</a> ]"))
                : info("rptDetailCreateContent4", QStringLiteral("[ weiter ]"));
    footer.replace(pageAt, 7, page);
  }
  rptDetail.Footer = footer;
}

QString TReportPages::rptDetailGetTableCaption() {
  const QString caption = QStringLiteral("RTCaption");
  QString runPart;
  if (AllRuns)
    runPart = text(QStringLiteral("rptDetailTableCaption1"), caption, QString::fromUtf8(" (Alle Einträge)"));
  else if (ProjectRuns() == m_run)
    runPart = text(QStringLiteral("rptDetailTableCaption2"), caption, QStringLiteral(" (Letzter Eintrag)"));
  else
    runPart = FormatLngText(
        text(QStringLiteral("rptDetailTableCaption3"), caption, QString::fromUtf8(" (%s.&nbsp;Eintrag)")),
        {QString::number(m_run)});
  QString countPart;
  auto count = [&](const char* key, const QString& def) {
    countPart = FormatLngText(text(QString::fromLatin1(key), caption, def), {QString::number(m_rowCount)});
  };
  switch (CurrentReport) {
    case TReportType::rtDetailAll:
      count("rptDetailTableCaption4", QStringLiteral("Alle Suchmaschinen (%s)"));
      break;
    case TReportType::rtDetailOK:
      count("rptDetailTableCaption5", QStringLiteral("Erfolgreiche Suchmaschinen (%s)"));
      break;
    case TReportType::rtDetailFail:
      count("rptDetailTableCaption6", QStringLiteral("Fehlerhafte Suchmaschinen (%s)"));
      break;
    case TReportType::rtDetailTimeout:
      count("rptDetailTableCaption7", QStringLiteral("Zeitfehler Suchmaschinen (%s)"));
      break;
    case TReportType::rtManual:
      count("rptDetailTableCaption8", QStringLiteral("Manuell eingetragene Suchmaschinen (%s)"));
      break;
    default:
      break;
  }
  return QStringLiteral("<font face=\"Arial, Helvetica, sans-serif\" size=\"+1\">") +
         text(QStringLiteral("rptDetailTableCaption0"), caption, QStringLiteral("<b>Projekt: &nbsp;")) +
         HtmlEscape(projectText("PrjNam")) + runPart + QStringLiteral("</b><p>") + countPart +
         QStringLiteral(
             "</font><table border=\"0\" width=\"545\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
             "width=\"545\">&nbsp;</td><td width=\"100\" height=\"100\">&nbsp;</td><td width=\"358\" "
             "valign=\"top\"></td></table>");
}

void TReportPages::rptDetailFormatCell(int row, int column, TTableCell& cell) {
  if (row == 0) {
    const QString arrow = column == SortColumn ? QStringLiteral("/UP") : QStringLiteral("/DOWN");
    cell.Text = QStringLiteral("<a href=\"http://sort.rpt%1\"><img src=\"").arg(column) + imgBase() + arrow +
                QStringLiteral("\" alt=\"") +
                text(QStringLiteral("rptDetailFormatCell"), QStringLiteral("RTFilter"),
                     QStringLiteral("Sortierung")) +
                QStringLiteral(
                    "\" border=\"0\"></a><font face=\"Arial, Helvetica, sans-serif\" size=\"2\" "
                    "color=\"#FFFFFF\">") +
                cell.Text + QStringLiteral("</font>");
    cell.BgColor = QStringLiteral("000000");
  } else if (column == 0) {
    const QString name = engineName(m_rowEngine);
    const QString safe = SafeFileName(name);
    const QString shown = HtmlEscape(ShortName(safe));
    if (!AnswerPageFile(safe).isEmpty()) {
      const QString link =
          QStringLiteral("http://extern.rpt/") + addressPart(name) + u'~' + addressPart(safe);
      cell.Text = QStringLiteral("<a href=\"%1\" onClick=\"location.href='%1';\">%2</a>").arg(link, shown);
    } else {
      cell.Text = shown;
    }
  } else if (column == 1) {
    cell.Text = HtmlEscape(StatusSetText(MaskToStatusSet(m_rowScore), m_rowHttp));
    cell.CustomAttrs = QStringLiteral("nowrap");
  } else if (column == 2) {
    cell.Text = tdbDateTimeToString(m_rowDate);
    cell.CustomAttrs = QStringLiteral("nowrap");
  }
  cell.Text = QStringLiteral("<font face=Arial size=2>") + cell.Text + QStringLiteral("</font>");
}
