// The reader of the pseudo addresses of the report pages' links.
#include "ReportAddress.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <iterator>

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
  // decoded in full, and named as it is written (the answer page's heading
  // shows it).
  auto engine = [&url]() {
    qsizetype at = url.indexOf(u'#');
    if (at < 0) at = url.indexOf(u'~');
    const QString part = at >= 0 ? url.mid(at + 1) : QString();
    return QUrl::fromPercentEncoding(part.toUtf8());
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
    // "extern.rpt<run>": the run whose page the link shows; "-<id>" after
    // it: the page of that engine.
    static const QRegularExpression resultHost(QStringLiteral("^extern\\.rpt(\\d{1,9})(?:-(\\d{1,9}))?$"));
    if (const QRegularExpressionMatch m = resultHost.match(host()); m.hasMatch()) {
      a.Number = m.captured(1).toInt();
      if (m.hasCaptured(2)) a.EngineId = m.captured(2).toInt();
    }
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
