// The tabs "Allgemein" and "Sonstiges": every property read back, Clear,
// ResetModified, OnChanged raised by what the user does and never by the
// tool window's writes, the type outside "SCLMD", and the texts in the
// language table.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "DataFixture.h"
#include "EditorWidgets.h"
#include "EnginePictures.h"
#include "FrameEditorCommon.h"
#include "FrameEditorOther.h"
#include "TdbTypes.h"

namespace {

// Qt Test suite for the two editor tabs, TFrameTabEditorCommon and TFrameTabEditorOther. Each test
// builds a tab and points its OnChanged callback at a counter or a list of senders. It then either
// calls the setters, which must raise nothing and leave Modified false, or drives the widgets with
// QTest key and mouse events, which must raise OnChanged and set Modified. The three helpers here
// read widget state: a type radio button by index, the type picture compared with EnginePictures,
// and the grey base colour of a spin box. The last test starts a DataFixture so that GetAllLngText
// can write its texts into Lng.dat, then reads those rows back.
QRadioButton* typeItem(TFrameTabEditorCommon& tab, int index) {
  return tab.GroupBoxMachineType->findChildren<QRadioButton*>().value(index);
}

// QPixmap has no equality operator, so both pictures are compared as QImage. If either one is
// null, it matches only when the other is null too, which is the case the rows with item -1 depend
// on.
bool samePicture(const QLabel* label, int index) {
  const QPixmap shown = label->pixmap();
  const QPixmap expected = EnginePictures::MachineType(index);
  if (shown.isNull() || expected.isNull()) return shown.isNull() && expected.isNull();
  return shown.toImage() == expected.toImage();
}

// A base colour of c0c0c0 is the grey the tests expect while a limit spin holds 0, and it must go
// away once the limit is above 0.
bool isGrey(const QSpinBox* spin) {
  return spin->palette().color(QPalette::Base) == QColor(0xc0, 0xc0, 0xc0);
}

}  // namespace

// QTEST_MAIN runs each private slot as one test case. Each slot builds its own tab, so no state
// carries over from one test to the next.
class TestEditorTabs : public QObject {
  Q_OBJECT

 private slots:
  void commonClearAndWritesRaiseNothing();
  void commonUserChanges();
  void commonTypeAndFilters_data();
  void commonTypeAndFilters();
  void commonSiteCountAndDates();
  void otherClearAndProperties();
  void otherRulePairsAndLimits();
  void textsGoToTheLanguageTable();
};

// Before any write, the spin box already shows 1 while SiteCount() reads 0. Both dates show today,
// and the last-submission label shows "--".
void TestEditorTabs::commonClearAndWritesRaiseNothing() {
  TFrameTabEditorCommon tab;
  int changes = 0;
  tab.OnChanged = [&](QObject*) { ++changes; };
  QCOMPARE(tab.MachineName(), QStringLiteral("<Unbenannt>"));
  QCOMPARE(tab.LabelCreateDate->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  QCOMPARE(tab.LabelUpdateDate->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  QCOMPARE(tab.LabelLastDate->text(), QStringLiteral("--"));
  QCOMPARE(tab.MachineType(), QStringLiteral("S"));
  QCOMPARE(tab.MachineFilters(), QString());
  QCOMPARE(tab.SiteCount(), 0);
  QCOMPARE(tab.SpinEditSiteCount->value(), 1);

  tab.SetMachineName(QStringLiteral("Alpha?"));  // the tool window's write keeps what it writes
  tab.SetCreateDate(QDateTime(QDate(2001, 2, 3), QTime(4, 5)));
  tab.SetUpdateDate(QDateTime(QDate(2024, 12, 31), QTime()));
  tab.SetLastSubmissionDate(QDateTime(QDate(2023, 7, 1), QTime(12, 0)));
  tab.SetMachineType(QStringLiteral("C"));
  tab.SetMachineFilters(QStringLiteral("TGUF"));
  tab.SetHomepageUrl(QStringLiteral("http://home.example/"));
  tab.SetSubmissionUrl(QStringLiteral("http://home.example/add?x=1,2"));
  tab.SetSiteCount(3);
  // Ten setter calls, and none of them reaches OnChanged or sets Modified.
  QCOMPARE(changes, 0);
  QVERIFY(!tab.Modified());
  QCOMPARE(tab.MachineName(), QStringLiteral("Alpha?"));
  QCOMPARE(tab.LabelCreateDate->text(), QStringLiteral("03.02.2001"));
  QCOMPARE(tab.LabelUpdateDate->text(), QStringLiteral("31.12.2024"));
  QCOMPARE(tab.LabelLastDate->text(), QStringLiteral("01.07.2023"));
  QCOMPARE(tab.LastSubmissionDate(), QDateTime(QDate(2023, 7, 1), QTime(12, 0)));
  QCOMPARE(tab.MachineType(), QStringLiteral("C"));
  QCOMPARE(tab.MachineFilters(), QStringLiteral("TG"));  // "U" has no control
  QCOMPARE(tab.HomepageUrl(), QStringLiteral("http://home.example/"));
  QCOMPARE(tab.SubmissionUrl(), QStringLiteral("http://home.example/add?x=1,2"));
  QCOMPARE(tab.SiteCount(), 3);

  // Clear returns every value to its default without raising OnChanged.
  tab.Clear();
  QCOMPARE(changes, 0);
  QCOMPARE(tab.MachineName(), QStringLiteral("<Unbenannt>"));
  QCOMPARE(tab.MachineFilters(), QString());
  QCOMPARE(tab.SubmissionUrl(), QString());
  QCOMPARE(tab.LabelLastDate->text(), QStringLiteral("--"));
  QCOMPARE(tab.SiteCount(), 0);
}

// Key and mouse events only take effect once the tab is shown, so it is shown first.
void TestEditorTabs::commonUserChanges() {
  TFrameTabEditorCommon tab;
  tab.show();
  QList<QObject*> senders;
  tab.OnChanged = [&](QObject* sender) { senders << sender; };
  tab.EditMachineName->clear();
  QTest::keyClicks(tab.EditMachineName, QStringLiteral("My?Engine"));
  QCOMPARE(tab.MachineName(), QStringLiteral("MyEngine"));  // the "?" vanishes at once
  QVERIFY(tab.Modified());
  // Nine entries, one for each of the nine typed characters, the dropped "?" included. Each sender
  // is the tab itself, not the line edit.
  QCOMPARE(senders.size(), 9);
  QCOMPARE(senders.at(0), &tab);
  // A pasted name loses every question mark; the cursor stays after the paste.
  tab.EditMachineName->selectAll();
  tab.EditMachineName->insert(QStringLiteral("W?e?b ?"));
  QCOMPARE(tab.MachineName(), QStringLiteral("Web "));
  // The cursor is at 4, which is the length of "Web " once the three question marks are removed.
  QCOMPARE(tab.EditMachineName->cursorPosition(), 4);
  // ResetModified clears the flag and leaves the text as it is.
  tab.ResetModified();
  QVERIFY(!tab.Modified());

  senders.clear();
  QTest::keyClicks(tab.EditHomepage, QStringLiteral("h"));
  QTest::keyClicks(tab.EditSubmission, QStringLiteral("s"));
  QTest::mouseClick(tab.CheckBoxGerman, Qt::LeftButton);
  // One keystroke in each URL edit plus one checkbox click gives three calls. The German box alone
  // yields the filter "G".
  QCOMPARE(senders.size(), 3);
  QCOMPARE(tab.MachineFilters(), QStringLiteral("G"));

  // The button of the add-URL edit takes the address from the browser's box.
  tab.OriginSubmissionUrl = QStringLiteral("http://typed.example/add");
  senders.clear();
  // Triggering the button copies OriginSubmissionUrl into the edit, and that raises exactly one
  // change.
  tab.ButtonSubmission->trigger();
  QCOMPARE(tab.SubmissionUrl(), QStringLiteral("http://typed.example/add"));
  QCOMPARE(senders.size(), 1);
}

void TestEditorTabs::commonTypeAndFilters_data() {
  QTest::addColumn<QString>("letter");
  QTest::addColumn<int>("item");
  QTest::addColumn<QString>("readBack");
  QTest::addColumn<QString>("filters");
  // The letters S, C, L, M and D map to radio items 0 to 4. Only L brings a filter with it, "F".
  QTest::newRow("S") << "S" << 0 << "S"
                     << "";
  QTest::newRow("C") << "C" << 1 << "C"
                     << "";
  QTest::newRow("L") << "L" << 2 << "L"
                     << "F";
  QTest::newRow("M") << "M" << 3 << "M"
                     << "";
  QTest::newRow("D") << "D" << 4 << "D"
                     << "";
  // Outside "SCLMD": no item, no picture, and the letter is kept as it was.
  QTest::newRow("X") << "X" << -1 << "X"
                     << "";
  // Like "X", an empty string checks no item and reads back unchanged, so MachineType() returns
  // the written string rather than a default.
  QTest::newRow("empty") << "" << -1 << ""
                         << "";
  QTest::newRow("lower case") << "s" << -1 << "s"
                              << "";
  QTest::newRow("two letters") << "SC" << -1 << "SC"
                               << "";
}

void TestEditorTabs::commonTypeAndFilters() {
  QFETCH(QString, letter);
  QFETCH(int, item);
  QFETCH(QString, readBack);
  QFETCH(QString, filters);
  TFrameTabEditorCommon tab;
  tab.show();
  int changes = 0;
  tab.OnChanged = [&](QObject*) { ++changes; };
  tab.SetMachineType(letter);
  QCOMPARE(tab.GroupBoxMachineType->itemIndex(), item);
  // With item -1, none of the five radio buttons may be checked.
  for (int i = 0; i < 5; ++i) QCOMPARE(typeItem(tab, i)->isChecked(), i == item);
  QVERIFY(samePicture(tab.ImageMachineType, item));
  QCOMPARE(tab.MachineType(), readBack);
  QCOMPARE(tab.MachineFilters(), filters);
  // SetMachineType raises nothing, even when the letter is outside the known set.
  QCOMPARE(changes, 0);

  // Ticking "TOP Suchmaschine" makes it a search engine.
  QTest::mouseClick(tab.CheckBoxTop, Qt::LeftButton);
  // Whatever type the row set, ticking Top forces "S" with the filter "T" and raises one change.
  QCOMPARE(tab.MachineType(), QStringLiteral("S"));
  QCOMPARE(tab.MachineFilters(), QStringLiteral("T"));
  QVERIFY(samePicture(tab.ImageMachineType, 0));
  QCOMPARE(changes, 1);
  // Choosing the type by hand.
  QTest::mouseClick(typeItem(tab, 2), Qt::LeftButton, Qt::NoModifier,
                    QPoint(6, typeItem(tab, 2)->height() / 2));
  // The click lands 6 pixels from the left edge at half the button's height. Picking L adds its
  // "F" after the "T" already set, which gives "TF".
  QCOMPARE(tab.MachineType(), QStringLiteral("L"));
  QCOMPARE(tab.MachineFilters(), QStringLiteral("TF"));
  QVERIFY(samePicture(tab.ImageMachineType, 2));
  QCOMPARE(changes, 2);
  // Unticking "TOP" leaves the type.
  QTest::mouseClick(tab.CheckBoxTop, Qt::LeftButton);
  // The uncheck click counts as a third change, and the type stays "L".
  QCOMPARE(tab.MachineType(), QStringLiteral("L"));
  QCOMPARE(changes, 3);
}

void TestEditorTabs::commonSiteCountAndDates() {
  TFrameTabEditorCommon tab;
  tab.show();
  int changes = 0;
  tab.OnChanged = [&](QObject*) { ++changes; };
  // The setter shows 0 and 1 alike as 1 in the spin, and SiteCount() reads back 1 after
  // SetSiteCount(1).
  tab.SetSiteCount(0);
  QCOMPARE(tab.SpinEditSiteCount->value(), 1);
  tab.SetSiteCount(1);
  QCOMPARE(tab.SpinEditSiteCount->value(), 1);
  QCOMPARE(tab.SiteCount(), 1);
  QCOMPARE(changes, 0);
  tab.SpinEditSiteCount->setFocus();
  QTest::keyClick(tab.SpinEditSiteCount, Qt::Key_Up);
  QTest::keyClick(tab.SpinEditSiteCount, Qt::Key_Up);
  // Two steps up from 1 give 3.
  QCOMPARE(tab.SiteCount(), 3);
  QTest::keyClick(tab.SpinEditSiteCount, Qt::Key_Down);
  QTest::keyClick(tab.SpinEditSiteCount, Qt::Key_Down);
  QCOMPARE(tab.SiteCount(), 0);  // choosing 1 stores 0
  // Four key presses give four changes. The last step down, which stores 0, still counts as one.
  QCOMPARE(changes, 4);
  QVERIFY(tab.Modified());

  // Both a zero value and a null QDateTime show "--". The value 45000.5 must show as 15.03.2023,
  // so the fraction never appears in the label.
  tab.SetLastSubmissionDate(tdbFromDateTimeValue(0));
  QCOMPARE(tab.LabelLastDate->text(), QStringLiteral("--"));
  tab.SetLastSubmissionDate(QDateTime());
  QCOMPARE(tab.LabelLastDate->text(), QStringLiteral("--"));
  tab.SetLastSubmissionDate(tdbFromDateTimeValue(45000.5));
  QCOMPARE(tab.LabelLastDate->text(), QStringLiteral("15.03.2023"));
}

// The defaults are "Y" for both flags, "-" for both rule pairs and 0 for each limit.
void TestEditorTabs::otherClearAndProperties() {
  TFrameTabEditorOther tab;
  int changes = 0;
  tab.OnChanged = [&](QObject*) { ++changes; };
  QCOMPARE(tab.Remark(), QString());
  QCOMPARE(tab.Domain(), QString());
  QCOMPARE(tab.MultiEntry(), QStringLiteral("Y"));
  QCOMPARE(tab.SexType(), QStringLiteral("-"));
  QCOMPARE(tab.ComType(), QStringLiteral("-"));
  QCOMPARE(tab.MaxDesChars() + tab.MaxDesWords() + tab.MaxKeyChars() + tab.MaxKeyWords(), 0);
  QCOMPARE(tab.KeywordsCommaSep(), QStringLiteral("Y"));

  // Umlauts and Polish letters must come back exactly as they were written.
  tab.SetRemark(QStringLiteral("Nur für Firmen; Łódź"));
  tab.SetDomain(QStringLiteral(".de,.at,.ch"));
  tab.SetMultiEntry(QStringLiteral("N"));
  tab.SetSexType(QStringLiteral("S"));
  tab.SetComType(QStringLiteral("N"));
  tab.SetMaxDesChars(200);
  tab.SetMaxDesWords(30);
  tab.SetMaxKeyChars(255);
  tab.SetMaxKeyWords(10);
  tab.SetKeywordsCommaSep(QStringLiteral("N"));
  QCOMPARE(changes, 0);
  QVERIFY(!tab.Modified());
  QCOMPARE(tab.Remark(), QStringLiteral("Nur für Firmen; Łódź"));
  QCOMPARE(tab.Domain(), QStringLiteral(".de,.at,.ch"));
  QCOMPARE(tab.MultiEntry(), QStringLiteral("N"));
  QCOMPARE(tab.SexType(), QStringLiteral("S"));
  QCOMPARE(tab.ComType(), QStringLiteral("N"));
  QCOMPARE(tab.MaxDesChars(), 200);
  QCOMPARE(tab.MaxDesWords(), 30);
  QCOMPARE(tab.MaxKeyChars(), 255);
  QCOMPARE(tab.MaxKeyWords(), 10);
  QCOMPARE(tab.KeywordsCommaSep(), QStringLiteral("N"));
  // Values the rules do not know tick nothing.
  tab.SetSexType(QStringLiteral("x"));
  tab.SetComType(QString());
  tab.SetMultiEntry(QStringLiteral("y"));
  QCOMPARE(tab.SexType(), QStringLiteral("-"));
  QCOMPARE(tab.ComType(), QStringLiteral("-"));
  // Only "Y" ticks the multi-entry box, so lower-case "y" reads back as "N".
  QCOMPARE(tab.MultiEntry(), QStringLiteral("N"));
  tab.Clear();
  QCOMPARE(changes, 0);
  QCOMPARE(tab.MultiEntry(), QStringLiteral("Y"));
  QCOMPARE(tab.KeywordsCommaSep(), QStringLiteral("Y"));
  QCOMPARE(tab.MaxKeyChars(), 0);
}

void TestEditorTabs::otherRulePairsAndLimits() {
  TFrameTabEditorOther tab;
  tab.show();
  int changes = 0;
  tab.OnChanged = [&](QObject*) { ++changes; };
  tab.SetSexType(QStringLiteral("S"));
  // The two boxes of a pair exclude each other: ticking "no" clears "only" and switches the value
  // from "S" to "N".
  QTest::mouseClick(tab.CheckBoxNoSex, Qt::LeftButton);
  QVERIFY(!tab.CheckBoxOnlySex->isChecked());
  QVERIFY(tab.CheckBoxNoSex->isChecked());
  QCOMPARE(tab.SexType(), QStringLiteral("N"));
  QTest::mouseClick(tab.CheckBoxNoSex, Qt::LeftButton);
  QCOMPARE(tab.SexType(), QStringLiteral("-"));  // both clear: no rule
  QTest::mouseClick(tab.CheckBoxOnlyCom, Qt::LeftButton);
  QCOMPARE(tab.ComType(), QStringLiteral("C"));
  QTest::mouseClick(tab.CheckBoxNoCom, Qt::LeftButton);
  QCOMPARE(tab.ComType(), QStringLiteral("N"));
  QVERIFY(!tab.CheckBoxOnlyCom->isChecked());
  QCOMPARE(tab.SexType(), QStringLiteral("-"));  // the pairs are separate
  // Four clicks give four changes. The earlier SetSexType call counted none.
  QCOMPARE(changes, 4);

  QVERIFY(isGrey(tab.SpinEditDesChars));
  // Setting a limit through the setter turns off the grey but raises no change.
  tab.SetMaxDesChars(5);
  QVERIFY(!isGrey(tab.SpinEditDesChars));
  QCOMPARE(changes, 4);
  tab.SpinEditKeyWords->setFocus();
  QTest::keyClick(tab.SpinEditKeyWords, Qt::Key_Up);
  QCOMPARE(tab.MaxKeyWords(), 1);
  QVERIFY(!isGrey(tab.SpinEditKeyWords));
  QTest::keyClick(tab.SpinEditKeyWords, Qt::Key_Down);
  QVERIFY(isGrey(tab.SpinEditKeyWords));
  // One step up and one step down give two changes. Back at 0, the grey returns.
  QCOMPARE(changes, 6);
  tab.SpinEditKeyWords->setValue(300);  // the spin takes 0 to 255
  // setValue(300) is clamped to 255 and raises the seventh change. Then come two checkbox clicks
  // and four typed characters ("r" and ".de"), which gives 7 + 2 + 4.
  QCOMPARE(tab.MaxKeyWords(), 255);
  QTest::mouseClick(tab.CheckBoxKeywordsComma, Qt::LeftButton);
  QTest::mouseClick(tab.CheckBoxMultiEntry, Qt::LeftButton);
  QCOMPARE(tab.KeywordsCommaSep(), QStringLiteral("N"));
  QCOMPARE(tab.MultiEntry(), QStringLiteral("N"));
  QTest::keyClicks(tab.EditRemark, QStringLiteral("r"));
  QTest::keyClicks(tab.EditDomain, QStringLiteral(".de"));
  QCOMPARE(changes, 7 + 2 + 4);
  QVERIFY(tab.Modified());
  tab.ResetModified();
  QVERIFY(!tab.Modified());
}

void TestEditorTabs::textsGoToTheLanguageTable() {
  DataFixture fixture;
  // The language table lives in the fixture's database folder, so it must start before any
  // GetAllLngText call.
  QVERIFY(fixture.start());
  TFrameTabEditorCommon common;
  TFrameTabEditorOther other;
  // Both tabs write their texts to the same Lng.dat, each under its own owner name.
  common.GetAllLngText();
  other.GetAllLngText();
  // A missing text is added under the tab's name with the built-in German text.
  const QList<QVariantMap> rows = DataFixture::rows(fixture.dbFolder(), QStringLiteral("Lng.dat"));
  // A row counts only when all four fields match: owner, control name, property kind and text.
  auto has = [&](const QString& owner, const QString& name, const QString& kind, const QString& text) {
    for (const QVariantMap& r : rows)
      if (r.value(QStringLiteral("LngFrm")).toString() == owner &&
          r.value(QStringLiteral("LngObj")).toString() == name &&
          r.value(QStringLiteral("LngPro")).toString() == kind &&
          r.value(QStringLiteral("LngTxt")).toString() == text)
        return true;
    return false;
  };
  QVERIFY(has(QStringLiteral("TabEditorCommon"), QStringLiteral("CheckBoxTop"), QStringLiteral("Caption"),
              QStringLiteral("TOP Suchmaschine")));
  QVERIFY(has(QStringLiteral("TabEditorCommon"), QStringLiteral("GroupBoxMachineType"),
              QStringLiteral("Hint"), QStringLiteral("Typ der Suchmaschine")));
  QVERIFY(has(QStringLiteral("TabEditorOther"), QStringLiteral("CheckBoxKeywordsComma"),
              QStringLiteral("Caption"), QStringLiteral("Schlüsselworte mit Komma getrennt")));
  // Translating changes nothing the user sees as a change.
  QVERIFY(!common.Modified());
  QVERIFY(!other.Modified());
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestEditorTabs)
#include "tst_editortabs.moc"
