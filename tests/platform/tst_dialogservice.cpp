#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "DialogService.h"
#include "ModalWatch.h"

// The dialog service's own boxes show every text they are given as written:
// a name with markup in it is data.
class TestDialogService : public QObject {
  Q_OBJECT

  struct Seen {
    bool found = false;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
  };

  // Reads the label of the next modal box and closes the box.
  static void inspectNextBox(Seen& seen, bool accept) {
    // Not checked here: each caller checks what the box showed.
    ModalWatch::forModal([&seen, accept](QWidget* modal) {
      QLabel* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      if (!label) {
        for (QLabel* l : modal->findChildren<QLabel*>())
          if (!l->text().isEmpty()) label = l;
      }
      seen.found = label != nullptr;
      if (label) {
        seen.format = label->textFormat();
        seen.text = label->text();
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->defaultButton()->click();
      } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        if (accept)
          input->accept();
        else
          input->reject();
      }
    });
  }

 private slots:
  // A box that never showed fails its test; its watch reaches no later one.
  void cleanup() { ModalWatch::endAll(); }

  void plainTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("engine named like a picture") << "Suchmaschine <img src=x> meldet einen Fehler";
    QTest::newRow("project with markup") << "Projekt Shop & <b>Co</b> speichern?";
    QTest::newRow("whole text is markup") << "<html><body><h1>Groß</h1></body></html>";
    QTest::newRow("umlauts and two lines") << QString::fromUtf8("Änderungen an »Bücher & Co«\r\nspeichern?");
  }
  void plainTexts() {
    QFETCH(QString, text);
    DialogService::instance().setBackend(nullptr);
    Seen seen;
    inspectNextBox(seen, true);
    MessageDlg(text, MsgType::Confirmation, MsgButton::Yes | MsgButton::No);
    QVERIFY(seen.found);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.text, text);

    Seen prompt;
    inspectNextBox(prompt, false);
    InputRequest request;
    request.caption = QStringLiteral("Eingabe");
    request.prompt = text;
    QString value;
    DialogService::instance().backend()->input(request, value);
    QVERIFY(prompt.found);
    QCOMPARE(prompt.format, Qt::PlainText);
    QCOMPARE(prompt.text, text);
  }

  // Enter presses the box's default button: the first one, or the one the
  // question names (a question whose "Ja" loses data defaults to "Nein").
  void defaultButton_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("expected");
    QTest::newRow("first") << false << int(ModalResult::Yes);
    QTest::newRow("named No") << true << int(ModalResult::No);
  }
  void defaultButton() {
    QFETCH(bool, named);
    QFETCH(int, expected);
    DialogService::instance().setBackend(nullptr);
    Seen seen;
    inspectNextBox(seen, true);
    const ModalResult answer = named ? MessageDlg(QStringLiteral("Projekt löschen?"), MsgType::Warning,
                                                  MsgButton::Yes | MsgButton::No, MsgButton::No)
                                     : MessageDlg(QStringLiteral("Projekt löschen?"), MsgType::Warning,
                                                  MsgButton::Yes | MsgButton::No);
    QVERIFY(seen.found);
    QCOMPARE(int(answer), expected);
  }

  // A box waits in an event loop of its own; what runs there may delete the
  // window the box stands over, and the box with it. The box counts as
  // cancelled, and the next box has no parent instead of a deleted one.
  void parentWindowGoesWhileABoxIsOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("message box") << "message";
    QTest::newRow("input box") << "input";
    QTest::newRow("file dialog") << "file";
  }
  void parentWindowGoesWhileABoxIsOpen() {
    QFETCH(QString, kind);
    DialogService::instance().setBackend(nullptr);
    QPointer<QWidget> window = new QWidget;
    window->show();
    DialogService::instance().setParentWindow(window);
    bool deleted = false;
    const ModalWatch box = ModalWatch::forModal([window, &deleted](QWidget*) {
      delete window.data();
      deleted = true;
    });
    if (kind == "message") {
      QCOMPARE(
          int(MessageDlg(QStringLiteral("Weiter?"), MsgType::Confirmation, MsgButton::Yes | MsgButton::No)),
          int(ModalResult::Cancel));
    } else if (kind == "input") {
      QString value = QStringLiteral("alt");
      QVERIFY(
          !DialogService::instance().inputQuery(QStringLiteral("Eingabe"), QStringLiteral("Name:"), value));
      QCOMPARE(value, QStringLiteral("alt"));
    } else {
      FileRequest request;
      request.title = QStringLiteral("Datei");
      QString chosen;
      QVERIFY(!DialogService::instance().execFile(request, chosen));
    }
    QVERIFY2(box.ran(), box.missing());
    QVERIFY(deleted);
    QVERIFY(window.isNull());
    QCOMPARE(DialogService::instance().parentWindow(), nullptr);

    // The next box stands over no window and answers as usual.
    Seen seen;
    inspectNextBox(seen, true);
    QCOMPARE(int(MessageDlg(QStringLiteral("Noch da?"), MsgType::Information, MsgButton::OK)),
             int(ModalResult::OK));
    QVERIFY(seen.found);
  }
};

QTEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"
