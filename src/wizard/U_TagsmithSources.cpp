// The wizard's sources: project files, local and web pages, the project store.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QGroupBox>
#include <QToolButton>

#include "BzNavigatorGauge.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "HttpCli.h"
#include "Inv_Wait.h"
#include "NuvaError.h"
#include "PageHead.h"
#include "PrjAuswahl.h"
#include "U_Tagsmith.h"
#include "U_WwwDde.h"
#include "WizardPictures.h"

namespace Tagsmith {

namespace {

// A file read whole; the error box of an unreadable file is the caller's.
QByteArray readWhole(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw NuvaError(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(fileName, f.errorString()));
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw NuvaError(QStringLiteral("Fehler beim Lesen von %1. %2").arg(fileName, f.errorString()));
  return bytes;
}

}  // namespace

void TWizard::fillCategories() {
  const QString text = cbCategory->currentText();
  cbCategory->clear();
  cbCategory->addItems(CategoryItems());
  cbCategory->setCurrentIndex(-1);
  cbCategory->setEditText(text);
}

void TWizard::EingabeButtonClick() {
  // The file dialogs and the store's picker below wait for their answer in
  // an event loop of their own. Nothing there starts this work again: they
  // are modal, so the wizard takes no click meanwhile, and no web request
  // runs (the input and this button are disabled while one does).
  guarded([this] {
    fillCategories();
    FileRequest request;
    switch (Source()) {
      case srcProject: {
        const bool older = m_mode == TStartMode::Nuvasto;
        request.title = older ? QStringLiteral("Nuvasto-Projektdatei auswählen")
                              : QStringLiteral("Scorvel-Projektdatei auswählen");
        request.filter = older ? QStringLiteral("Nuvasto Projekt (*.veltro)|*.veltro|Alle Dateien (*.*)|*.*")
                               : QStringLiteral("Scorvel Projekt (*.prj)|*.prj|Alle Dateien (*.*)|*.*");
        QString chosen;
        if (!DialogService::instance().execFile(request, chosen) || chosen.isEmpty()) return;
        Eingabe->setText(chosen);
        if (older ? ReadVeltroFile(chosen) : ReadScorvelFile(chosen)) Weiter->setEnabled(true);
        m_readFile = chosen;
        break;
      }
      case srcLocal: {
        request.title = QStringLiteral("Meta-Tag Quelle auswählen (HTML-Datei)");
        request.filter = QStringLiteral("HTML Seiten (*.htm;*.html)|*.htm;*.html|Alle Dateien (*.*)|*.*");
        request.defaultExt = QStringLiteral("html");
        QString chosen;
        if (!DialogService::instance().execFile(request, chosen) || chosen.isEmpty()) return;
        Eingabe->setText(chosen);
        ReadLocalPage(chosen);
        m_readFile = chosen;
        break;
      }
      case srcWeb:
        WwwDde->OpenUrl(Eingabe->text());
        break;
      case srcStore: {
        m_data->SetDataPath(m_programPath);
        TfrmProjektAuswahl picker(*m_data, this);
        picker.FormCreate();
        // No store (its folder not chosen): there is nothing to pick from.
        if (!QFileInfo(m_data->CategoryFileName()).isFile()) return;
        if (picker.exec() != QDialog::Accepted) return;
        const QString name = picker.ChosenName();
        Eingabe->setText(name);
        m_projectId = -1;
        for (const TStoreEntry& e : picker.Projects()) {
          if (e.name == name) {
            m_projectId = e.id;
            break;
          }
        }
        if (ReadStoreProject(m_projectId) && m_projectId >= 0) Weiter->setEnabled(true);
        break;
      }
      default:
        break;
    }
  });
}

bool TWizard::ReadTypedFile() {
  const TSource source = Source();
  const QString file = Eingabe->text();
  if ((source != srcProject && source != srcLocal) || file == m_readFile) return true;
  bool proceed = false;
  guarded([&] {
    fillCategories();
    if (source == srcLocal) {
      // Without META information the box tells so; the next click goes on.
      // A file that cannot be read is tried again.
      proceed = ReadLocalPage(file);
      m_readFile = file;
    } else {
      if (m_mode == TStartMode::Nuvasto)
        ReadVeltroFile(file);
      else
        ReadScorvelFile(file);  // another version is silently not read
      m_readFile = file;
      proceed = true;
    }
  });
  return proceed;
}

bool TWizard::ReadScorvelFile(const QString& fileName) {
  TWizardFields fields = Fields();
  if (!ReadScorvelProject(readWhole(fileName), fields)) return false;
  SetFields(fields);
  return true;
}

bool TWizard::ReadVeltroFile(const QString& fileName) {
  TWizardFields fields = Fields();
  if (!ReadVeltroProject(readWhole(fileName), fields)) return false;
  SetFields(fields);
  return true;
}

bool TWizard::parseDocument(const QString& text) {
  Parser.SetContentText(text);
  TWizardFields fields = Fields();
  m_metaSeen = ParseMetaTags(Parser, fields);
  SetFields(fields);
  Parser.ClearContent();
  return m_metaSeen;
}

bool TWizard::ReadLocalPage(const QString& fileName) {
  if (parseDocument(DecodePageBytes(readWhole(fileName)))) return true;
  DialogService::instance().messageDlg(QStringLiteral("In der Datei\r\n\"%1\"\r\nkonnten keine Meta-Informationen "
                                                      "gefunden werden!")
                                           .arg(fileName),
                                       MsgType::Warning, MsgButton::OK);
  return false;
}

bool TWizard::ReadStoreProject(int id) {
  try {
    const int r = m_data->TableProject.LocateInteger(m_data->TableProject.FieldByName(QStringLiteral("projectid")), id);
    if (r >= 0) {
      TMemTable& t = m_data->TableProject;
      // The keywords are the fields at positions 23 to 38.
      if (t.FieldCount() < 23 + 16)
        throw ETableDataError(QStringLiteral("Project.dat enthält die Schlüsselwort-Felder nicht"));
      TWizardFields fields = Fields();
      for (int i = 0; i < 16; ++i) fields.edits[i] = t.AsString(r, 23 + i);
      fields.edits[16] = t.AsString(r, t.FieldByName(QStringLiteral("addkeywords")));
      fields.description = t.AsString(r, t.FieldByName(QStringLiteral("description")));
      const QString language = t.AsString(r, t.FieldByName(QStringLiteral("language")));
      fields.language = -1;
      for (int i = 0; i < LanguageItems().size(); ++i)
        if (LanguageItems()[i].compare(language, Qt::CaseInsensitive) == 0) fields.language = i;
      const int category = t.AsInteger(r, t.FieldByName(QStringLiteral("category")));
      fields.category = -1;
      SetFields(fields);
      cbCategory->setEditText(QString());
      TStoreList main;
      m_data->LoadStoreCategories(main);
      if (!main.isEmpty()) {
        cbCategory->clear();
        for (const TStoreEntry& e : main) cbCategory->addItem(e.name, e.id);
        cbCategory->setCurrentIndex(-1);
        cbCategory->setEditText(m_data->StoreCategoryPath(category));
      }
      m_data->TableCategory.Close();
    }
  } catch (const std::exception&) {
    // A store that cannot be read gives no message.
    m_data->TableCategory.Close();
    return false;
  }
  return true;
}

// ---- The web source

void TWizard::StartWebRequest() {
  Weiter->setEnabled(false);
  Zurueck->setEnabled(true);
  HttpCli->setUrl(Eingabe->text());
  Gauge->SetActive(true);
  lblStatus->setText(QStringLiteral("Status: warte.."));
  rbQuelle->setEnabled(true);
  setEingabeEnabled(false);
  m_document.clear();
  m_requestRunning = true;
  m_timedOut = false;
  m_pageStopped = false;
  m_pageCut = false;

  HttpCli->setProxy(m_settings.proxy);
  HttpCli->setProxyPort(m_settings.proxyPort);
  HttpCli->setProxyUsername(m_settings.proxy.isEmpty() ? QString() : m_settings.proxyUser);
  HttpCli->setProxyPassword(m_settings.proxy.isEmpty() ? QString() : m_settings.proxyPassword);

  Wait->SetStartValue(m_settings.timeout);
  Wait->Start();
  HttpCli->setAgent(QStringLiteral("Mozilla/3.0 (compatible)"));
  HttpCli->setAccept(QString::fromLatin1(THttpCli::DefaultAccept));
  HttpCli->getAsync();
}

void TWizard::httpHeader() {
  if (m_requestRunning) lblStatus->setText(QStringLiteral("Status: Header-Daten"));
}

void TWizard::httpData(const QByteArray& block) {
  if (!m_requestRunning || m_pageStopped) return;
  lblStatus->setText(QStringLiteral("Status: %1/%2").arg(block.size()).arg(m_document.size()));
  // The blocks are joined as they came: a block may end inside a line. The
  // META tags stand in the head: the page is read to its end, and no
  // further than PageHead::MaxBytes in any case.
  if (block.isEmpty()) return;
  const PageHead::Gathered gathered = PageHead::Append(m_document, block);
  if (gathered == PageHead::Gathered::More) return;
  m_pageStopped = true;
  m_pageCut = gathered == PageHead::Gathered::Cut;
  HttpCli->abort();
}

void TWizard::httpDone(int, int error) {
  if (!m_requestRunning) return;
  m_requestRunning = false;
  Wait->Stop();
  // The wizard itself stopped the reading: what came is the page's head.
  if (m_pageStopped && error == THttpCli::ErrAborted && !m_timedOut) error = THttpCli::NoError;
  const int status = HttpCli->statusCode();
  QString reason = HttpCli->reasonPhrase();
  if (reason.isEmpty() && error != THttpCli::NoError) reason = ClientErrorText(error);
  lblStatus->setText(QStringLiteral("Status: %1 (%2)").arg(reason).arg(status));
  Gauge->SetActive(false);
  rbQuelle->setEnabled(true);
  setEingabeEnabled(true);
  Weiter->setEnabled(true);
  Zurueck->setEnabled(false);
  const QByteArray document = std::exchange(m_document, QByteArray());
  if (m_timedOut) lblStatus->setText(QStringLiteral("Status: Zeitüberschreitung"));
  if (m_pageCut && !m_timedOut)
    lblStatus->setText(QStringLiteral("Status: %1 (%2), nach %3 MB abgeschnitten")
                           .arg(reason)
                           .arg(status)
                           .arg(PageHead::MaxBytes / (1024 * 1024)));
  const bool ok = (error == THttpCli::NoError && status == 200) ||
                  (status == 0 && reason.trimmed().toLower() == QLatin1String("ok"));
  if (!ok) return;  // "&Start" stays for another try
  Weiter->setText(QStringLiteral("&Weiter"));
  setGlyph(Weiter, 1);
  Zurueck->setText(QString::fromUtf8("&Zurück"));
  setGlyph(Zurueck, 0);
  // The warning's own event loop cannot bring this end again: the request
  // has ended (m_requestRunning is false), and the wizard takes no click
  // that could start another while the box is open.
  if (!parseDocument(DecodePageBytes(document, HttpCli->responseHeader("Content-Type"))))
    DialogService::instance().messageDlg(QStringLiteral("Im Dokument\r\n\"%1\"\r\nkonnten keine Meta-Informationen "
                                                        "gefunden werden!")
                                             .arg(Eingabe->text()),
                                         MsgType::Warning, MsgButton::OK);
}

QString TWizard::ClientErrorText(int error) {
  switch (error) {
    case THttpCli::ErrAborted:
      return QStringLiteral("Anfrage abgebrochen");
    case THttpCli::ErrUrlNotAllowed:
      return QStringLiteral("Keine gültige Web-Adresse");
    case THttpCli::ErrRelocationNotAllowed:
      return QStringLiteral("Weiterleitung auf eine ungültige Adresse");
    case THttpCli::ErrTooManyRelocations:
      return QStringLiteral("Zu viele Weiterleitungen");
    case THttpCli::ErrReceiveStream:
      return QStringLiteral("Empfangene Daten konnten nicht gespeichert werden");
    case THttpCli::ErrBadContent:
      return QStringLiteral("Inhalt der Antwort nicht lesbar");
    case THttpCli::ErrBadHeader:
      return QStringLiteral("Ungültige Antwort des Servers");
    case THttpCli::ErrConnectionRefused:
      return QStringLiteral("Verbindung abgelehnt");
    case THttpCli::ErrHostNotFound:
      return QStringLiteral("Server nicht gefunden");
    case THttpCli::ErrConnectionClosed:
      return QStringLiteral("Verbindung vorzeitig getrennt");
    case THttpCli::ErrTimedOut:
      return QStringLiteral("Zeitüberschreitung der Verbindung");
    case THttpCli::ErrSsl:
      return QStringLiteral("Fehler der sicheren Verbindung");
    case THttpCli::ErrProxy:
      return QStringLiteral("Fehler des Proxy-Servers");
    default:
      return QStringLiteral("Netzwerkfehler");
  }
}

void TWizard::WaitTimeout() {
  if (m_requestRunning && !HttpCli->isReady()) {
    m_timedOut = true;
    HttpCli->abort();
  }
  lblStatus->setText(QStringLiteral("Status: Zeitüberschreitung"));
}

}  // namespace Tagsmith
