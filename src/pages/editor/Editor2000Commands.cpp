#include "Editor2000.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

#include "BrowserPrint.h"
#include "DialogService.h"
#include "Editor2000Private.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EmbeddedWB.h"
#include "FrameEditorCommon.h"
#include "HptMod.h"
#include "SaveSettings.h"
#include "TdbTable.h"

// The editor page's commands: the editor menu with printing, and the save
// bar's save, cancel and delete buttons.

using namespace Editor2000Detail;

// ---------------------------------------------------------------- editor menu

void TFrameEditor::editorMenuPopup() {
  menOffline->setChecked(m_browser && m_browser->Offline());
  const bool document = m_browser && m_browser->HasDocument();
  menViewSource->setEnabled(document);
  menProperties->setEnabled(document);
  menShowPicture->setChecked(ProgramSettings.Pictures);
}

void TFrameEditor::showPictureClick() {
  // The click has toggled the check mark; the setting is the opposite of
  // what the menu showed.
  ProgramSettings.Pictures = menShowPicture->isChecked();
  setPictures();
}

QString TFrameEditor::printText(const QString& text) const {
  // The page's own codes: "&w" the page's title, "&u" its address, "&b" the
  // gap between the parts; the print layer fills in the page numbers and
  // the date.
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const QChar code = i + 1 < text.size() ? text.at(i + 1) : QChar();
    if (c == u'&' && (code == u'w' || code == u'u' || code == u'b')) {
      if (code == u'w')
        out += m_browser->LocationName();
      else if (code == u'u')
        out += m_browser->LocationURL();
      else
        out += QStringLiteral("    ");
      ++i;
    } else if (c == u'&' && code == u'&') {
      out += QStringLiteral("&&");
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

void TFrameEditor::PrintPage() {
  if (!m_browser || !m_browser->HasDocument()) return;
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setPageOrientation(QPageLayout::Portrait);
  bool chosen = false;
  if (ChoosePrinter) {
    chosen = ChoosePrinter(printer.get());
  } else {
    // A menu command, not a page callback: while the modal dialog is open
    // the page's events go on as usual (none of them prints), and no other
    // command can start; the page printed is the one shown when the user
    // confirms.
    QPrintDialog dialog(printer.get(), this);
    chosen = dialog.exec() == QDialog::Accepted;
  }
  if (!chosen) return;
  TPrintDecoration decoration;
  decoration.Header = printText(PrintHeader);
  decoration.Footer = printText(PrintFooter);
  // The printer lives until the print layer is done with it.
  BrowserPrint::PrintPage(m_browser->page(), printer.get(), decoration,
                          [printer, self = QPointer<TFrameEditor>(this)](bool ok, const QString& error) {
                            if (self && self->OnPrinted) self->OnPrinted(ok);
                            if (!ok) DialogService::instance().showError(error);
                          });
}

// ---------------------------------------------------------------- buttons

void TFrameEditor::saveClick() {
  if (!m_toolbox || !m_toolbox->Modified()) return;
  // Nothing saved (the user cancelled at the unlinked fields, or the save
  // failed): the box keeps what it showed. Saved: the box shows the engine
  // saved, by its id (another one may bear its name).
  if (m_toolbox->SaveMachine()) DBLookupComboMachine->ShowEngineId(m_toolbox->EngineId());
  UpdateButtons();
}

bool TFrameEditor::settleChanges() {
  return askAboutChanges(true);
}

bool TFrameEditor::SaveEngineChanges() {
  return askAboutChanges(false);
}

bool TFrameEditor::askAboutChanges(bool reloadWhenDropped) {
  if (!m_toolbox || !m_toolbox->Modified()) return true;
  const QString name = m_toolbox->TabEditorCommon->MachineName().trimmed();
  const ModalResult answer =
      MessageDlg(FormatLngText(lngText(QStringLiteral("MsgDlgKeepChanges"), QStringLiteral("RTMsgDlg"),
                                       QStringLiteral("Die Suchmaschine %s ist geändert.\r\n"
                                                      "Änderungen speichern?")),
                               {name}),
                 MsgType::Confirmation, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
  if (answer == ModalResult::Yes) {
    saveClick();
    // A save the user broke off (or that failed) keeps the changes here.
    return !m_toolbox->Modified();
  }
  if (answer != ModalResult::No) return false;
  if (!reloadWhenDropped) return true;
  // Dropped: the definition as stored (or as the page gives it).
  if (!LocateChosenEngine())
    m_toolbox->NewFromPage();
  else
    m_toolbox->LoadMachine();
  UpdateButtons();
  return true;
}

void TFrameEditor::cancelClick() {
  if (!m_toolbox || !m_toolbox->Modified()) return;
  const QString question = lngText(QStringLiteral("BtnCancelClick"), QStringLiteral("RTMsgDlg"),
                                   QStringLiteral("Änderungen an Suchmaschine %s verwerfen?"))
                               .replace(QLatin1String("%s"), m_toolbox->OriginName);
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) != ModalResult::Yes) return;
  if (!LocateChosenEngine())
    m_toolbox->NewFromPage();
  else
    m_toolbox->LoadMachine();
  ButtonSave->setEnabled(false);
  ButtonCancel->setEnabled(false);
  menSaveEngine->setEnabled(false);
}

void TFrameEditor::deleteClick() {
  // The engine of the tool window is the one deleted, and the question
  // names it; the engine box may show another one meanwhile.
  if (!m_toolbox) return;
  const int id = m_toolbox->EngineId();
  if (id <= 0) {
    // A new engine made from the page is not stored: there is nothing to
    // delete, and its unsaved definition stays.
    MessageDlg(FormatLngText(lngText(QStringLiteral("MsgDlgNothingToDelete"), QStringLiteral("RTMsgDlg"),
                                     QStringLiteral("Die Suchmaschine %s ist nicht gespeichert; es gibt "
                                                    "nichts zu löschen.")),
                             {m_toolbox->TabEditorCommon->MachineName().trimmed()}),
               MsgType::Information, MsgButton::OK);
    return;
  }
  const QString name = m_toolbox->OriginName.trimmed();
  if (name.isEmpty()) return;
  const QString question = lngText(QStringLiteral("BtnDeleteClick"), QStringLiteral("RTMsgDlg"),
                                   QStringLiteral("Möchten Sie die Suchmaschine %s wirklich löschen?"))
                               .replace(QLatin1String("%s"), name);
  if (MessageDlg(question, MsgType::Warning, MsgButton::Yes | MsgButton::No) != ModalResult::Yes) return;
  m_toolbox->DeleteMachine();
  ResetEngineBox();
  {
    const QSignalBlocker block(ComboBoxUrl);
    ComboBoxUrl->setEditText(QString());
  }
  ButtonBrowse->trigger();
  ButtonEdit->setEnabled(false);
  UpdateButtons();
}
