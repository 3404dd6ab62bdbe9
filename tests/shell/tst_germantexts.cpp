#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include "HptMod.h"
#include "Main.h"
#include "MainFixture.h"
#include "NuvaMethods.h"
#include "Preferences.h"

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
    MainFixture::onWindow("frmPreferences", [&texts](QWidget* w) {
      texts += textsOf(w);
      static_cast<TfrmPreferences*>(w)->btnCancel->click();
    });
    f.main->btnPreferencesClick();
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
               "%s\r\nBenutzername/Passwort: %s  %s\r\nStraße: %s\r\nPLZ/Ort: %s %s\r\nRegion: "
               "%s\r\nSprache: %s\r\nTelefon: %s\r\nBeschreibung: %s\r\nSchlüsselwörter: %s\r\nFortfahren?");
    QTest::newRow("http error") << "frmMain"
                                << "mssFinishSocketError"
                                << "RTInfo"
                                << "HTTP-Fehler ";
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
