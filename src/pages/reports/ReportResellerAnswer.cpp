// The report manager's reseller report, from the reseller's own template
// where there is one, and an engine's answer page as the run kept it.
#include "ReportPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "AnswerPages.h"
#include "Cp1252.h"
#include "DataNuva.h"
#include "NuvaMethods.h"
#include "TdbTable.h"

namespace {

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

}  // namespace

// ---------------------------------------------------------------- reseller report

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

// ---------------------------------------------------------------- answer page

QString TReportPages::ResultPage() {
  return rptResult.Content();
}

QString TReportPages::answerFolder(int run) const {
  return AnswerFolder(ProjectId(), run);
}

QString TReportPages::AnswerPageFile(const QString& safeName, int run) {
  return AnswerPageFile(-1, safeName, run);
}

QString TReportPages::AnswerPageFile(int engineId, const QString& engineName, int run, bool* byId) {
  if (byId) *byId = false;
  if (engineName.isEmpty() && engineId < 1) return {};
  moveOlderPages();
  // Without a run named: the run of the list, else the project's latest.
  if (run < 1) run = LastSubmissionId >= 1 ? LastSubmissionId : m_run >= 1 ? m_run : ProjectRuns();
  if (ProjectId() < 0 || run < 1) return {};
  return AnswerPages::Find(answerFolder(run), engineId, engineName, byId);
}

void TReportPages::moveOlderPages() {
  // Once for each program folder (tests start several).
  static QString done;
  if (!Data || done == ExeDir()) return;
  done = ExeDir();
  AnswerPages::MoveOlderPages([this](int project, int run) { return runEngineNames(project, run); });
}

QSet<QString> TReportPages::runEngineNames(int projectId, int run) {
  QSet<QString> names;
  if (!Data || !QFileInfo(TData::ProjectFolder() + QStringLiteral("Detail_%1.dat").arg(projectId)).isFile())
    return names;
  QSet<int> ids;
  try {
    TdbTable t;
    t.setDatabaseName(Data->DetTbl->databaseName());
    Data->OpenDetailTable(&t, projectId);
    t.open();
    t.setFilter(QStringLiteral("(DetPrc=%1)").arg(run));
    t.setFiltered(true);
    for (const QVector<QVariant>& row : t.readColumns(QStringLiteral("DetMch"))) ids.insert(row[0].toInt());
    t.close();
  } catch (const std::exception&) {
    return names;
  }
  loadEngineNames(ids);
  for (int id : std::as_const(ids)) names.insert(SafeFileName(engineName(id)).toLower());
  return names;
}
