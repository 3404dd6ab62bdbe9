// The report manager's menu and run summary: the tags of the template pages,
// the names of the successful engines and the run select box.
#include "ReportPages.h"

#include <QRegularExpression>
#include <algorithm>

#include "DataNuva.h"
#include "HptMod.h"
#include "IniFile.h"
#include "NuvaMethods.h"
#include "TdbTable.h"

namespace {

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

bool isCountry(int id) {
  return id >= 3100 && id <= 4098;
}

}  // namespace

// ---------------------------------------------------------------- menu and summary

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
    // The date and time of the run shown, both from that run: its section,
    // else (for the latest run only) the project's date.
    const IniFile ini(TData::ProjectIniName());
    const QString section = runSection();
    if (ini.sectionExists(section))
      return HtmlEscape(ini.readString(section, QStringLiteral("startdate"), QString()) + u' ' +
                        ini.readString(section, QStringLiteral("starttime"), QString()));
    const double d = projectDate();
    if (LastSubmissionId == ProjectRuns() && d != 0) return tdbDateTimeToString(d);
    return QStringLiteral("--");
  }
  if (t == QLatin1String("TIME")) {
    // The start time of the run shown, as the run's section keeps it.
    const IniFile ini(TData::ProjectIniName());
    const QString time = ini.readString(runSection(), QStringLiteral("starttime"), QString()).trimmed();
    QString shown = time.isEmpty() ? QStringLiteral("--") : HtmlEscape(time);
    // A run cut off before its end says so.
    if (ini.readBool(runSection(), QStringLiteral("interrupted"), false))
      shown += info("rptSummaryInterrupted", QStringLiteral(" (unterbrochen)"));
    return shown;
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
  if (t == QLatin1String("NOOPTION")) {
    // Engines whose lists had no option for the project's value: the
    // entry went with what their page preselects.
    const IniFile ini(TData::ProjectIniName());
    const QString names = ini.readString(runSection(), QStringLiteral("nooption"), QString()).trimmed();
    if (names.isEmpty()) return {};
    return QStringLiteral("<tr><td valign=\"top\"><font face=\"Arial\" size=\"2\">") +
           info("rptSummaryNoOption", QStringLiteral("Ohne passende Listenauswahl:")) +
           QStringLiteral("</font></td><td><font face=\"Arial\" size=\"2\">") + HtmlEscape(names) +
           QStringLiteral("</font></td></tr>");
  }
  if (t == QLatin1String("DETAIL") || t == QLatin1String("MANUAL")) {
    if (LastProjectId == -1 || LastSubmissionId == -1)
      return info("rptSummaryHTMLTag1", QString::fromUtf8("-nicht verfügbar-"));
    return NameTable(t == QLatin1String("DETAIL"));
  }
  if (t == QLatin1String("RESULTPAGE")) {
    const QString file = AnswerPageFile(ResultEngineId, ResultEngine, ResultRun);
    const QString address = file.isEmpty() || !AnswerPageAddress ? QString() : AnswerPageAddress(file);
    return address.isEmpty() ? QStringLiteral("about:blank") : HtmlEscape(address);
  }
  if (t == QLatin1String("MACHINENAME")) {
    const qsizetype hash = ResultEngine.indexOf(u'#');
    return HtmlEscape(hash >= 0 ? ResultEngine.mid(hash + 1) : ResultEngine);
  }
  return QStringLiteral("FEHLER: nicht ersetzt wurde:") + HtmlEscape(tag);
}

// ---------------------------------------------------------------- engines of every run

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
  refreshNames(listStamp(ProjectId()));
  QSet<int> ids;
  for (const auto& row : rows) ids.insert(row[0].toInt());
  loadEngineNames(ids);
  // Four names to a line, numbered from 1. A run may hold tens of thousands
  // of engines: boxes in one block under one style rule lay out many times
  // faster than a table with a font element in every cell, and break across
  // printed pages like lines of text. The boxes come in blocks of a hundred
  // names (25 whole lines); every block after the first is laid out only
  // when it comes into view, so that a long list shows at once. Until then
  // such a block holds the place of about 25 lines, and once seen it keeps
  // its real height. Printing, selecting and copying still reach every name.
  constexpr int kBlock = 100;
  const int n = static_cast<int>(rows.size());
  QString out;
  out.reserve(qsizetype(n) * 48 + qsizetype(n / kBlock) * 11 + 420);
  out += QStringLiteral(
      "<style>div.nuvanames{font-family:Arial,sans-serif;font-size:small;padding:2px 0}"
      "div.nuvanames>div+div{content-visibility:auto;contain-intrinsic-block-size:auto 55em}"
      "div.nuvanames>div>span{display:inline-block;box-sizing:border-box;width:25%;"
      "padding:1px 3px 1px 1px;vertical-align:top;overflow-wrap:anywhere}</style>"
      "<div class=\"nuvanames\">");
  for (int k = 0; k < n; ++k) {
    if (k % kBlock == 0) out += k == 0 ? QStringLiteral("<div>") : QStringLiteral("</div><div>");
    out += QStringLiteral("<span>");
    out += QString::number(k + 1);
    out += QStringLiteral(".&nbsp;");
    out += HtmlEscape(engineName(rows[k][0].toInt()));
    out += QStringLiteral("</span>");
  }
  out += QStringLiteral("</div></div>");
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
