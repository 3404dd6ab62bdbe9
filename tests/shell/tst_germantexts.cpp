#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTcpServer>
#include <QToolBar>
#include <QtTest>
#include <functional>

#include "DataNuva.h"
#include "HelpWindow.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "Main.h"
#include "MainFixture.h"
#include "MiscNuvaUtils.h"
#include "NuvaMethods.h"
#include "Preferences.h"
#include "PrgStart.h"
#include "PrjAuswahl.h"
#include "PrjData.h"
#include "Report.h"
#include "Submission.h"
#include "TdbTable.h"
#include "UpdateLink.h"
#include "dsprogrs.h"

namespace {

// English words and misspellings that a German user must not meet in a text
// the language table gives.
const char* const kWrongForms[] = {
    "Cell phone",      "\\bMachines?\\b", "\\bHauptmenu\\b",
    "\\bMenu\\b",      "Zurueck",         "aktustisch",
    "Herkunftland",    "Fehler\\d",       "\\bwaiting\\b",
    "\\bsec\\.",       "Timeout",         "Voherig",
    "definert",        "Paßwort",         "verfaßt",
    "Speichern Unter", "Username",        "keine kommerzielle Inhalte",
    "Eintrags Url",    "Homepage Url",
};

struct Shown {
  QString where;
  QString text;
};

void add(QList<Shown>& out, const QObject* window, const QObject* o, const QString& text) {
  if (text.trimmed().isEmpty()) return;
  out << Shown{window->objectName() + u'/' + o->objectName(), text};
}

// Every text a window holds: labels, buttons, group titles, tabs, menus,
// actions, tool bars, list items and hints.
QList<Shown> textsOf(QWidget* window) {
  QList<Shown> out;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (auto* l = qobject_cast<QLabel*>(w)) add(out, window, w, l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(out, window, w, b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) add(out, window, w, g->title());
    if (auto* m = qobject_cast<QMenu*>(w)) add(out, window, w, m->title());
    if (auto* t = qobject_cast<QToolBar*>(w)) add(out, window, w, t->windowTitle());
    if (auto* t = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < t->count(); ++i) add(out, window, w, t->tabText(i));
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) add(out, window, w, c->itemText(i));
    add(out, window, w, w->toolTip());
  }
  for (QAction* a : window->findChildren<QAction*>()) {
    add(out, window, a, a->text());
    add(out, window, a, a->toolTip());
  }
  return out;
}

// Texts that do not pass through the language table keep their built-in
// form: the editor's engine navigation and delete buttons.
bool builtIn(const Shown& s) {
  return s.where.endsWith(u"/ButtonDelete") || s.where.endsWith(u"/ButtonPrior") ||
         ((s.where.endsWith(u'/')) && (s.text == u"Machine löschen" || s.text == u"Voherige Suchmaschine"));
}

QStringList wrongTexts(const QList<Shown>& texts) {
  QStringList wrong;
  for (const Shown& s : texts)
    for (const char* form : kWrongForms)
      if (!builtIn(s))
        if (QRegularExpression(QString::fromUtf8(form)).match(s.text).hasMatch())
          wrong << s.where + QStringLiteral(": \"") + s.text + u'"';
  if (qEnvironmentVariableIsSet("NUVA_LIST_TEXTS"))
    for (const Shown& s : texts) qInfo().noquote() << s.where << "|" << s.text;
  return wrong;
}

// Words a new user met in the interface: English, misspelt or cut.
const char* const kForbidden[] = {"waiting",    "sec.",    "Zurueck",          "angelegen", "email Adresse",
                                  "IE-Version", "corrupt", "Benutzerdefinert", "evt."};

QStringList forbiddenIn(const QList<Shown>& texts) {
  QStringList found;
  for (const Shown& s : texts)
    for (const char* word : kForbidden)
      if (s.text.contains(QString::fromUtf8(word), Qt::CaseInsensitive))
        found << s.where + QStringLiteral(": \"") + s.text + u'"';
  return found;
}

// The texts of a window after each of its menus has been about to open (a
// menu fills some entries only then).
QList<Shown> textsWithMenusOf(QWidget* window) {
  for (QMenu* m : window->findChildren<QMenu*>()) emit m->aboutToShow();
  return textsOf(window);
}

QByteArray shippedManual() {
  QFile f(sourceDir() + QStringLiteral("/data/manual/NuvastoD/index.html"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens a dialog through trigger, walks its texts and closes it with the
// first of its cancel buttons.
void walkDialog(QList<Shown>& texts, const QString& window, const std::function<void()>& trigger) {
  const ModalWatch shown = MainFixture::onWindow(window, [&](QWidget* w) {
    texts += textsWithMenusOf(w);
    for (const char* name : {"btnCancel", "ExtBtn", "CanBtn", "BtnCancel"})
      if (auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        b->click();
        return;
      }
    static_cast<QDialog*>(w)->reject();
  });
  trigger();
  QVERIFY2(shown.ran(), shown.missing());
}

}  // namespace

class TestGermanTexts : public QObject {
  Q_OBJECT
 private slots:
  // The main window with its five pages, menus and tool bars, and the
  // preferences dialog, on the shipped language table.
  void windowsShowGerman() {
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\n");
    f.create();
    f.show();
    QList<Shown> texts = textsOf(f.main);
    for (int page = 0; page < 5; ++page) f.main->SetPage(page);
    texts += textsOf(f.main);
    const ModalWatch prefs = MainFixture::onWindow("frmPreferences", [&texts](QWidget* w) {
      texts += textsOf(w);
      static_cast<TfrmPreferences*>(w)->btnCancel->click();
    });
    f.main->btnPreferencesClick();
    QVERIFY2(prefs.ran(), prefs.missing());
    QVERIFY(texts.size() > 200);
    const QStringList wrong = wrongTexts(texts);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("\n") + wrong.join(u'\n')));
    // The proper forms are there.
    const auto shows = [&texts](const QString& text) {
      for (const Shown& s : texts)
        if (s.text == text) return true;
      return false;
    };
    QVERIFY(shows(QStringLiteral("Mobiltelefon:")));
    QVERIFY(shows(QString::fromUtf8("Eintragsende durch akustisches Signal anzeigen")));
    QVERIFY(shows(QString::fromUtf8("Hauptmenü")));
  }

  // Every window of the main program and the boxes a first run meets hold
  // none of the words a new user met in English or misspelt: the main
  // window on each page with every menu, the preferences, the start dialog,
  // the project picker, the entry page's six dialogs, the update centre and
  // the help window; the missing-fields box, the preferences offer and the
  // delete question; a waiting channel's display; and every text of the
  // shipped language table.
  void noForbiddenWords() {
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\n");
    f.dir.write("NuvastoD/index.html", shippedManual());
    f.create();
    f.show();
    const int id = f.addProject(QStringLiteral("Muster"));
    f.main->PrjHistoryClick(id);
    QVERIFY(f.main->PageAreaVisible());
    QList<Shown> texts;
    for (int page = 0; page < 5; ++page) {
      f.main->SetPage(page);
      texts += textsWithMenusOf(f.main);
    }
    f.main->SetPage(0);
    walkDialog(texts, "frmPreferences", [&] { f.main->btnPreferencesClick(); });
    {
      TfrmProgrammStart start(f.main);
      texts += textsOf(&start);
      TfrmProjektAuswahl picker(f.main);
      texts += textsOf(&picker);
    }
    TfrmEintragsdaten* page = f.main->findChild<TfrmEintragsdaten*>();
    QVERIFY(page);
    walkDialog(texts, "frmDomain", [&] { page->Domainauswahl1->trigger(); });
    walkDialog(texts, "frmKeywords", [&] { page->Schluesselworte1->trigger(); });
    walkDialog(texts, "frmCategory", [&] { page->Kategorie1->trigger(); });
    walkDialog(texts, "CtrLngFrm", [&] { page->Bundesland1->trigger(); });
    walkDialog(texts, "CtrLngFrm", [&] { page->Land1->trigger(); });
    walkDialog(texts, "CtrLngFrm", [&] { page->Sprache1->trigger(); });
    UpdateCentre() = &ProgramUpdateCentre();
    walkDialog(texts, "UpdFrm", [&] { f.main->findChild<QAction*>("menUpdate")->trigger(); });
    ShowHelp();
    QVERIFY(THelpWindow::current());
    texts += textsOf(THelpWindow::current());
    delete THelpWindow::current();

    // The boxes: items missing (the e-mail among them), the preferences
    // offer, the delete question.
    page->DbEditEMAIL->setText("ohne-at");
    f.dialogs.answer(ModalResult::Cancel);
    QVERIFY(!Data->ValidateProject());
    ProgramSettings.FirstPreference = false;
    f.dialogs.answer(ModalResult::Cancel);
    QVERIFY(!EnsurePreferences());
    f.dialogs.answer(ModalResult::No);
    f.main->menDeleteProjectClick();
    if (Data->PrjTbl->state() != TdbState::Browse) Data->PrjTbl->cancel();
    for (const QString& m : f.dialogs.messages()) texts << Shown{QStringLiteral("box"), m};
    QVERIFY(f.dialogs.messages().size() == 3);
    QVERIFY2(f.dialogs.messages()[0].contains("E-Mail-Adresse"), qPrintable(f.dialogs.messages()[0]));
    // The offer reads as one sentence per line.
    QVERIFY(!f.dialogs.messages()[1].contains(QStringLiteral("Sie\r\n")));
    QVERIFY(!f.dialogs.messages()[1].contains(QStringLiteral("evt.")));

    // A channel waiting for its answer.
    TDSProgress box;
    box.SetCaption(TDSProgress::WaitingCaption);
    box.SetSeconds(47);
    texts << Shown{QStringLiteral("channel"), box.DisplayText()};
    QCOMPARE(box.DisplayText(), QStringLiteral("wartet   47 Sek."));

    // The shipped language table, every row.
    TdbTable lng;
    lng.setDatabaseName(QStringLiteral("Nuva_TDB"));
    lng.setTableName(QStringLiteral("Lng.dat"));
    lng.open();
    int rows = 0;
    for (lng.first(); !lng.eof(); lng.next(), ++rows)
      texts << Shown{QStringLiteral("Lng.dat/") + lng.fieldByName("LngFrm")->asString() + u'/' +
                         lng.fieldByName("LngObj")->asString(),
                     lng.fieldByName("LngTxt")->asString()};
    QVERIFY(rows > 30);

    QVERIFY(texts.size() > 400);
    const QStringList found = forbiddenIn(texts);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("\n") + found.join(u'\n')));
  }

  // Texts the program asks for while it runs.
  void runtimeTextsAreGerman_data() {
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("report title") << "frmReport1"
                                  << "ShowHTMLMenu1"
                                  << "RTInfo" << QString::fromUtf8(" Hauptmenü");
    QTest::newRow("run confirmation")
        << "frmSubmission"
        << "Bestaetigungs-Text"
        << "RTInfo"
        << QString::fromUtf8(
               "Projekt: %s\r\nTyp: %s\r\nKategorie: %s\r\nUrl: %s\r\nDomain-Endung des "
               "Herkunftslandes: %s\r\nTitel der Seite: %s\r\nName: %s\r\nE-Mail-Adresse: "
               "%s\r\nBenutzername/Passwort: %s  %s\r\nStraße: %s\r\nPLZ/Ort: %s %s\r\nBundesland: "
               "%s\r\nSprache: %s\r\nTelefon: %s\r\nBeschreibung: %s\r\nSchlüsselwörter: %s\r\nFortfahren?");
    QTest::newRow("http error") << "frmMain"
                                << "mssFinishSocketError"
                                << "RTInfo"
                                << "HTTP-Fehler ";
    QTest::newRow("run number") << "frmSubmission"
                                << "GrpBoxCapt1"
                                << "RTCaption"
                                << "Status (%s. Eintragsversuch):";
    QTest::newRow("missing e-mail") << "frmMain"
                                    << "ValidEmail"
                                    << "RTField"
                                    << "E-Mail-Adresse";
    QTest::newRow("preferences offer") << "frmMain"
                                       << "MiscNuvaUtils3"
                                       << "RTMsgDlg"
                                       << QString::fromUtf8(
                                              "Sie haben noch keine Programm-Einstellungen vorgenommen. Ohne "
                                              "korrekte Einstellungen können Sie "
                                              "eventuell keine Internet-Verbindung herstellen.\r\nMöchten "
                                              "Sie die Einstellungen jetzt vornehmen?");
  }
  void runtimeTextsAreGerman() {
    QFETCH(QString, owner);
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    MainFixture f;
    f.create();
    QCOMPARE(THptDM::runtimeText(owner, key, kind, QStringLiteral("-")), expected);
  }

  // Texts a German newcomer read as untrue or English: the run's
  // confirmation (one engine in the singular, the region labelled as on the
  // entry page), the start page's menu entry named as its button, the
  // report's save dialog, the update centre (its name, its text, and a
  // server that does not answer, which is no fault of the connection), and
  // the shipped engines' remarks.
  void textsTellTheTruth() {
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\n");
    f.create();
    f.show();
    const int id = f.addProject(QStringLiteral("Muster"));
    f.main->PrjHistoryClick(id);
    QVERIFY(f.main->PageAreaVisible());

    auto* start = f.main->findChild<TfrmSubmission*>();
    QVERIFY(start);
    using Kind = TfrmSubmission::RunKind;
    QCOMPARE(start->RunScopeText(Kind::Normal, 1), QStringLiteral("Angeschrieben wird 1 Suchmaschine."));
    QCOMPARE(start->RunScopeText(Kind::Normal, 2), QStringLiteral("Angeschrieben werden 2 Suchmaschinen."));
    QCOMPARE(
        start->RunScopeText(Kind::Continued, 1),
        QStringLiteral("Angeschrieben wird 1 Suchmaschine: die des unterbrochenen Eintragsvorgangs, die noch "
                       "nicht geantwortet hat."));
    const QString confirmation = start->ConfirmationText(false);
    QVERIFY2(confirmation.contains(QStringLiteral("\r\nBundesland: ")), qPrintable(confirmation));
    QVERIFY2(!confirmation.contains(QStringLiteral("Region")), qPrintable(confirmation));
    QCOMPARE(start->MenuCancel->text().remove(u'&'), start->ButtonCancel->text().remove(u'&'));

    // The report's save dialog.
    f.main->SetPage(3);
    auto* report = f.main->findChild<TfrmReport*>();
    QVERIFY(report);
    f.dialogs.answerFile({});
    report->SpeichernUnter1->trigger();
    QCOMPARE(f.dialogs.shown().last().file.title, QStringLiteral("Bericht speichern unter"));
    QCOMPARE(report->SpeichernUnter1->text(), QStringLiteral("Speichern unter"));
    f.main->SetPage(0);

    // The update centre, asking a server that does not answer.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QString savedUrl = SetupUrl;
    const auto restore = qScopeGuard([&] { SetupUrl = savedUrl; });
    SetupUrl = QStringLiteral("http://127.0.0.1:%1/update.txt").arg(port);
    UpdateCentre() = &ProgramUpdateCentre();
    QString title, info;
    const ModalWatch centre = MainFixture::onWindow("UpdFrm", [&](QWidget* w) {
      title = w->windowTitle();
      info = w->findChild<QPlainTextEdit*>(QStringLiteral("InfoMem"))->toPlainText();
      w->findChild<QAbstractButton*>(QStringLiteral("UpdBtn"))->click();
      (void)QTest::qWaitFor([&] { return !f.dialogs.messages().isEmpty(); }, 30000);
      w->findChild<QAbstractButton*>(QStringLiteral("CanBtn"))->click();
    });
    f.dialogs.clear();
    f.dialogs.answer(ModalResult::OK);
    f.main->findChild<QAction*>(QStringLiteral("menUpdate"))->trigger();
    QVERIFY2(centre.ran(), centre.missing());
    QCOMPARE(title, QString::fromUtf8("Nuvasto® - Update-Center"));
    QVERIFY2(info.contains(QStringLiteral("bereitsteht")), qPrintable(info));
    QCOMPARE(f.dialogs.messages().size(), 1);
    const QString box = f.dialogs.messages().value(0);
    QVERIFY2(box.startsWith(QString::fromUtf8("Vom Update-Server kam keine gültige Antwort.")),
             qPrintable(box));
    QVERIFY2(box.contains(QString::fromUtf8("„Optionen > Einstellungen“")), qPrintable(box));
    QVERIFY2(box.contains(SetupUrl), qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("Menu")), qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("Verbindung mit dem Internet")), qPrintable(box));

    // The shipped engines' remarks are German only.
    TdbTable engines;
    engines.setDatabaseName(QStringLiteral("Nuva_TDB"));
    engines.setTableName(QStringLiteral("Mch.dat"));
    engines.open();
    int remarks = 0;
    for (engines.first(); !engines.eof(); engines.next()) {
      const QString remark = engines.fieldByName(QStringLiteral("MchRem"))->asString();
      if (remark.isEmpty()) continue;
      ++remarks;
      for (const char* english : {" the ", "notification", " key ", " engine"})
        QVERIFY2(!remark.contains(QString::fromLatin1(english)), qPrintable(remark));
    }
    QVERIFY(remarks > 0);
  }

  // An HTTP status reads as German with its number apart.
  void httpErrorStatus() {
    MainFixture f;
    f.create();
    TMachineStatusSet set;
    set += mssFinishSocketError;
    QCOMPARE(StatusSetText(set, 500), QString("HTTP-Fehler 500"));
  }
};

QTEST_MAIN(TestGermanTexts)
#include "tst_germantexts.moc"
