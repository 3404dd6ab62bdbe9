// The report manager's detail lists: the report table filtered on a run or
// the project, the engine names, and the list pages in the order asked for.
#include "ReportPages.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "DataNuva.h"
#include "HptMod.h"
#include "NuvaMethods.h"
#include "ReportNameOrder.h"
#include "TdbTable.h"

namespace {

// Status scores of the lists (StatusSetToMask of one element).
constexpr int kScoreSuccess = 131072;
constexpr int kScoreTimeout = 526336;
constexpr int kScoreManual = 1048576;
constexpr int kScoreWrongCode = 2097152;
constexpr int kFailureFrom = 262143;  // exclusive
constexpr int kFailureTo = 524288;    // exclusive

// Percent-encodes a name for a pseudo address; "~" and "#", which part the
// address, are encoded too.
QString addressPart(const QString& name) {
  return QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), "~"));
}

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

// The text of a script's string literal ('...' or "..."), its escapes
// resolved.
QString jsUnescape(QStringView literal) {
  QString out;
  out.reserve(literal.size());
  for (qsizetype i = 0; i < literal.size(); ++i) {
    const QChar c = literal[i];
    if (c != u'\\' || i + 1 >= literal.size()) {
      out += c;
      continue;
    }
    const QChar e = literal[++i];
    auto hex = [&](int digits) {
      bool ok = false;
      const int code = i + digits < literal.size() ? literal.mid(i + 1, digits).toInt(&ok, 16) : 0;
      if (!ok) return false;
      out += QChar(char16_t(code));
      i += digits;
      return true;
    };
    if (e == u'u' && hex(4)) continue;
    if (e == u'x' && hex(2)) continue;
    if (e == u'n')
      out += u'\n';
    else if (e == u'r')
      out += u'\r';
    else if (e == u't')
      out += u'\t';
    else
      out += e;
  }
  return out;
}

// The run select box's lines ("document.write ('<option ...>');", as the
// language table words them) as the markup they write: the report's pages
// run no script of a template, so the program writes the options itself.
QString menuMarkup(const QString& menu) {
  static const QRegularExpression write(QStringLiteral(
      "document\\.write\\s*\\(\\s*(?:'((?:[^'\\\\]|\\\\.)*)'|\"((?:[^\"\\\\]|\\\\.)*)\")\\s*\\)"));
  QString out;
  QRegularExpressionMatchIterator it = write.globalMatch(menu);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += jsUnescape(m.capturedView(m.lastCapturedIndex()));
    out += u'\n';
  }
  return out;
}

// Puts the run select box's options in place of "<#MENU>" in a header; a
// script element around the tag (the built-in header's) goes with it.
void placeMenu(QString& header, const QString& menu) {
  const qsizetype tag = header.indexOf(QLatin1String("<#MENU>"));
  if (tag < 0) return;
  qsizetype from = tag;
  qsizetype to = tag + 7;
  const qsizetype open = header.lastIndexOf(QLatin1String("<script"), tag, Qt::CaseInsensitive);
  if (open >= 0) {
    const qsizetype closedBefore = header.indexOf(QLatin1String("</script"), open, Qt::CaseInsensitive);
    const qsizetype close = header.indexOf(QLatin1String("</script"), tag, Qt::CaseInsensitive);
    const qsizetype closeEnd = close >= 0 ? header.indexOf(u'>', close) : -1;
    if (closedBefore >= tag && close >= 0 && closeEnd >= 0) {
      from = open;
      to = closeEnd + 1;
    }
  }
  header.replace(from, to - from, menuMarkup(menu));
}

}  // namespace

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
  QVector<int> sorted(ids.cbegin(), ids.cend());
  std::sort(sorted.begin(), sorted.end());
  loadEngineNames(sorted);
}

const QString* TReportPages::knownName(int engineId) const {
  if (const auto it = m_names.constFind(engineId); it != m_names.constEnd()) return &*it;
  const auto at = std::lower_bound(m_listIds.cbegin(), m_listIds.cend(), engineId);
  if (at != m_listIds.cend() && *at == engineId) return &m_listNames[at - m_listIds.cbegin()];
  return nullptr;
}

void TReportPages::loadEngineNames(const QVector<int>& ids, QVector<QString>* names) {
  if (names) names->resize(ids.size());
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
  // The ids without a name yet, in their order, and their places in ids.
  QVector<int> wanted;
  QVector<qsizetype> wantedAt;
  for (qsizetype k = 0; k < ids.size(); ++k) {
    if (const QString* name = knownName(ids[k])) {
      if (names) (*names)[k] = *name;
    } else {
      wanted.append(ids[k]);
      wantedAt.append(k);
    }
  }
  if (wanted.isEmpty()) return;
  // A name found: the caller's list takes it, else the names looked up.
  auto take = [&](qsizetype k, const QString& name) {
    if (names)
      (*names)[wantedAt[k]] = name;
    else
      m_names.insert(wanted[k], name);
  };
  // A page of a list (100 names) is looked up name by name; only many
  // names (a sort by name, a name table) read the engine tables whole.
  if (wanted.size() > 400) {
    if (!names) m_names.reserve(m_names.size() + wanted.size());
    // Many names: the engine tables are read once instead of one search a
    // name. An engine is found in "Mch.dat" first, then among the removed.
    QVector<bool> found(wanted.size());
    qsizetype missing = wanted.size();
    for (TdbTable* t : {engines ? m_engines.get() : nullptr, calc ? m_calcEngines.get() : nullptr}) {
      if (!t || missing == 0) continue;
      // Only the engines from the lowest to the highest id asked for, when
      // that is a small part of the table (a run over some of many
      // engines): through the index of the ids. Else the whole table in the
      // order of storage, which spares going through the index.
      qint64 low = 0;
      qint64 high = -1;
      for (qsizetype k = 0; k < wanted.size(); ++k) {
        if (found[k]) continue;
        if (high < low) low = wanted[k];
        high = wanted[k];
      }
      const bool range = high - low + 1 < t->recordCount() / 2;
      struct Restore {
        TdbTable* t;
        QString index;
        ~Restore() {
          t->setFiltered(false);
          t->setFilter(QString());
          t->setIndexName(index);
        }
      } restore{t, t->indexName()};
      if (range) {
        t->setFilter(QStringLiteral("(MchInd > %1) And (MchInd < %2)").arg(low - 1).arg(high + 1));
        t->setFiltered(true);
      } else {
        t->setIndexName(QString());
      }
      // Each row's id and name as they come, without a list a row: on
      // 20,000 engines that matters.
      t->scanColumns(QStringLiteral("MchInd;MchNam"), [&](const TdbColumnRow& row) {
        const qint64 id = row.asInteger(0);
        const auto at = std::lower_bound(wanted.cbegin(), wanted.cend(), id);
        if (at == wanted.cend() || *at != id) return;
        const qsizetype k = at - wanted.cbegin();
        if (found[k]) return;
        found[k] = true;
        --missing;
        take(k, row.asString(1));
      });
    }
    for (qsizetype k = 0; k < wanted.size(); ++k)
      if (!found[k]) take(k, deleted);
    return;
  }
  for (qsizetype k = 0; k < wanted.size(); ++k) {
    const int id = wanted[k];
    QString name = deleted;
    if (engines && m_engines->findKey({id}))
      name = m_engines->fieldByName(QStringLiteral("MchNam"))->asString();
    else if (calc && m_calcEngines->findKey({id}))
      name = m_calcEngines->fieldByName(QStringLiteral("MchNam"))->asString();
    m_names.insert(id, name);
    if (names) (*names)[wantedAt[k]] = name;
  }
}

QString TReportPages::engineName(int engineId) {
  if (const QString* name = knownName(engineId)) return *name;
  loadEngineNames(QVector<int>{engineId});
  return m_names.value(engineId);
}

// ---------------------------------------------------------------- lists

QString TReportPages::ShortName(const QString& safeName) {
  if (safeName.size() <= 45) return safeName;
  const qsizetype blank = safeName.left(44).lastIndexOf(u' ');
  if (blank < 0) return safeName.left(44);
  if (blank > 0 && safeName.at(blank - 1) == u',') return safeName.left(blank);
  return safeName.left(blank + 1);
}

QString TReportPages::listStamp(int projectId) const {
  // What a list's rows and names come from: the report table and the engine
  // tables, by their last change.
  QString stamp;
  for (const QString& file : {TData::ProjectFolder() + QStringLiteral("Detail_%1.dat").arg(projectId),
                              TData::DatabaseFolder() + QStringLiteral("Mch.dat"),
                              TData::DatabaseFolder() + QStringLiteral("CalcMch.dat")}) {
    const QFileInfo info(file);
    stamp += QStringLiteral("%1:%2:%3|")
                 .arg(file)
                 .arg(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1)
                 .arg(info.size());
  }
  return stamp;
}

void TReportPages::refreshNames(const QString& stamp) {
  // Names last read stay while the engine tables are unchanged.
  if (stamp.section(u'|', 1) != m_namesStamp.section(u'|', 1)) {
    m_names.clear();
    m_listIds.clear();
    m_listNames.clear();
  }
  m_namesStamp = stamp;
}

QString TReportPages::DetailPage(TReportType type, const QString& indexName) {
  CurrentReport = type;
  struct Closer {
    TReportPages* p;
    ~Closer() { p->closeDetail(); }
  } closer{this};
  const int runs = ProjectRuns();
  m_run = LastSubmissionId < 1 || LastSubmissionId > runs ? runs : LastSubmissionId;
  const QString index = tdbIndexBaseName(indexName).toLower();
  ListIndex = indexName;
  // A page step, a step back or the same list again reads and orders the
  // rows only when the tables changed meanwhile: on a run of 20,000 engines
  // that is most of a list's work.
  // Another order of the same list (a sort) orders the rows read before.
  const QString stamp = listStamp(ProjectId());
  const QString rowsKey =
      QStringLiteral("%1|%2|%3|").arg(ProjectId()).arg(AllRuns ? -1 : m_run).arg(int(type)) + stamp;
  const QString key = rowsKey + index;
  if (key != m_listKey) {
    m_listKey.clear();
    m_order.clear();
    if (rowsKey != m_rowsKey) {
      m_rowsKey.clear();
      m_rows.clear();
      m_rowCount = 0;
      refreshNames(stamp);
      if (AllRuns)
        SetProjectFilter(ProjectId(), type, false);
      else
        SetRunFilter(ProjectId(), m_run, type);
      TdbTable* t = m_detail.get();
      if (!t->active()) return {};
      // The rows are read once in the order of writing.
      m_rows = t->readColumns(QStringLiteral("DetMch;DetSco;DetHco;DetDat;DetPrc"));
      m_rowCount = static_cast<int>(m_rows.size());
      m_rowsKey = rowsKey;
    }

    // The rows in the order of the index asked for: the engine names
    // ("DetMch.ind"; they are not in the report table), the score or the
    // time, highest first, as the indexes order them ("DetSco.ind",
    // "DetDat.ind"); ties keep the order of writing.
    m_order.resize(m_rowCount);
    for (int i = 0; i < m_rowCount; ++i) m_order[i] = i;
    auto byField = [this](int field) {
      std::stable_sort(m_order.begin(), m_order.end(), [this, field](int a, int b) {
        return m_rows[a][field].toDouble() > m_rows[b][field].toDouble();
      });
    };
    if (index == QLatin1String("detmch")) {
      // The rows' engines, each once, in the order of their ids.
      QVector<int> engineOf(m_rowCount);
      for (int i = 0; i < m_rowCount; ++i) engineOf[i] = m_rows[i][0].toInt();
      QVector<int> ids = engineOf;
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      // Their names stay with the list for its pages.
      QVector<QString> names;
      loadEngineNames(ids, &names);
      m_listIds = ids;
      m_listNames = names;
      // As a German reader looks a name up; equal names in the order of
      // writing: the rows counted out by the places of their names.
      const QVector<int> ranks = GermanNameRanks(names);
      QVector<int> rank(m_rowCount);
      QVector<int> from(ids.size() + 1);
      for (int i = 0; i < m_rowCount; ++i) {
        rank[i] = ranks[std::lower_bound(ids.cbegin(), ids.cend(), engineOf[i]) - ids.cbegin()];
        ++from[rank[i] + 1];
      }
      for (qsizetype r = 1; r < from.size(); ++r) from[r] += from[r - 1];
      for (int i = 0; i < m_rowCount; ++i) m_order[from[rank[i]]++] = i;
    } else if (index == QLatin1String("detsco")) {
      byField(1);
    } else if (index == QLatin1String("detdat")) {
      byField(3);
    }
    m_listKey = key;
  }

  SiteCount = m_rowCount > RowsPerPage ? (m_rowCount - 1) / RowsPerPage : 0;
  CurrentSite = std::clamp(CurrentSite, 0, SiteCount);
  m_rowsFrom = CurrentSite * RowsPerPage;
  QSet<int> shown;
  for (int i = m_rowsFrom; i < std::min(m_rowCount, m_rowsFrom + RowsPerPage); ++i)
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
    m_rowRun = row[4].toInt();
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
  if (header.contains(QLatin1String("<#MENU>"))) placeMenu(header, GetMenu());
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
    // Up only on the column the rows are ordered by: none while they are
    // in the order of writing.
    const bool sorted = !ListIndex.isEmpty() && tdbIndexBaseName(SortIndexName(column)).toLower() ==
                                                    tdbIndexBaseName(ListIndex).toLower();
    const QString arrow = sorted ? QStringLiteral("/UP") : QStringLiteral("/DOWN");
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
    // The row's own run: a list of every run links each row to its page;
    // a page of the engine's own (by its id) is named by the id too.
    bool byId = false;
    if (!AnswerPageFile(m_rowEngine, name, m_rowRun, &byId).isEmpty()) {
      const QString host = byId ? QStringLiteral("extern.rpt%1-%2").arg(m_rowRun).arg(m_rowEngine)
                                : QStringLiteral("extern.rpt%1").arg(m_rowRun);
      const QString link =
          QStringLiteral("http://") + host + u'/' + addressPart(name) + u'~' + addressPart(safe);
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
