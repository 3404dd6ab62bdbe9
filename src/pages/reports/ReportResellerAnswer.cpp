// The report manager's reseller report, from the reseller's own template
// where there is one, and an engine's answer page as the run kept it.
#include "ReportPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "Cp1252.h"
#include "NuvaMethods.h"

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
  if (safeName.isEmpty()) return {};
  // Without a run named: the run of the list, else the project's latest.
  if (run < 1) run = LastSubmissionId >= 1 ? LastSubmissionId : m_run >= 1 ? m_run : ProjectRuns();
  if (ProjectId() < 0 || run < 1) return {};
  const QString folder = answerFolder(run);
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
