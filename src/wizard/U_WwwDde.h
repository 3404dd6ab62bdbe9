#pragma once

// U_WwwDde: shows a web address in the desktop's default browser for the
// meta-tag wizard.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace Tagsmith {

// Shows an address in the desktop's default web browser: the browser program
// (ServiceApplication) is started with the address as its one argument,
// never through a shell. Only http and https addresses are handed over.
class TWwwDde : public QObject {
  Q_OBJECT
 public:
  explicit TWwwDde(QObject* parent = nullptr);

  // The browser program; empty: none known.
  QString ServiceApplication;

  // The program of the desktop's default handler for files with that
  // extension ("html" and "htm": the default web browser), or empty.
  static QString FindBrowserCommand(const QString& extension);
  // False (after an error box) when no browser can be started or the address
  // is no web address.
  bool OpenUrl(const QString& url);
  // Whether the browser program can be found; an error box when not.
  bool ActivateBrowser();
  // Gives an address without "http" the scheme "http:" and turns "\" into "/".
  static QString NormalizeUrl(const QString& url);

  // How a program is started (tests record instead).
  using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;
  static void SetStarter(Starter starter);
};

}  // namespace Tagsmith
