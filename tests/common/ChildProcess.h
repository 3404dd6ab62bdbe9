#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

// The test executable started again as a real second process: its main()
// looks for the extra environment variables and plays the part they name
// (hold a file, read values back from disk, ...).
inline std::unique_ptr<QProcess> startSelfAsChild(const QMap<QString, QString>& variables) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (auto it = variables.cbegin(); it != variables.cend(); ++it) env.insert(it.key(), it.value());
  p->setProcessEnvironment(env);
  p->start(QCoreApplication::applicationFilePath(), {});
  if (!p->waitForStarted(10000)) return nullptr;
  return p;
}

// Runs that child to its end; its standard output, or "<failed>" when it did
// not end well within the time.
inline QByteArray runSelfAsChild(const QMap<QString, QString>& variables, int ms = 20000) {
  auto p = startSelfAsChild(variables);
  if (!p || !p->waitForFinished(ms) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
    return "<failed>";
  return p->readAllStandardOutput();
}
