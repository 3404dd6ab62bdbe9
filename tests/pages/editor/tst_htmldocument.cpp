// The form model of the loaded page: structure and numbering read in one
// round trip, the raw action, the best form, the colours and their
// restoring, values written through the property, and submits and resets
// held by the page's script until C++ releases them.

#include <QJsonArray>
#include <QTest>

#include "PageBridge.h"
#include "ScriptedDialogs.h"
#include "support/BrowserHarness.h"

namespace {

// Joins each entry as "Caption=Value" in entry order, so a QCOMPARE shows the whole list when it
// differs; an element with no entries gives an empty list.
QStringList entries(const TNuvaHtmlElement* e) {
  QStringList list;
  for (int i = 0; i < e->EntryCount(); ++i) list << e->Entries(i)->Caption + u'=' + e->Entries(i)->Value;
  return list;
}

QString attr(BrowserHarness& h, const QString& selector, const QString& name) {
  const QVariant v =
      h.eval(QStringLiteral("(function(){ var e = document.querySelector(\"%1\");"
                            " return e.hasAttribute('%2') ? e.getAttribute('%2') : '<none>'; })()")
                 .arg(selector, name));
  return v.toString();
}

// Reads the element's inline style, not its computed style, so a property never set inline comes
// back empty, as the checks on "#add" after ClearForms expect.
QString style(BrowserHarness& h, const QString& selector, const QString& property) {
  return h.eval(QStringLiteral("document.querySelector(\"%1\").style.%2").arg(selector, property)).toString();
}

}  // namespace

// Each test slot builds its own BrowserHarness and loads its own page, so nothing carries over
// from one test to the next.
class TestHtmlDocument : public QObject {
  Q_OBJECT

 private slots:
  void analysisReadsTheFormsAndNumbersTheFields();
  void bestFormSharesTheAnalysersRule_data();
  void bestFormSharesTheAnalysersRule();
  void coloursArePaintedAndRestored();
  void valuesAndLinksAreWrittenThroughTheBridge();
  void formIndexOfFindsTheOwnerForm();
  void heldSubmitGoesOutWithItsButton();
  void refusedSubmitAndResetKeepThePage();
  void submitsOfThePagesScriptAreNotHeld_data();
  void submitsOfThePagesScriptAreNotHeld();
  void aRealClickIsHeldToo();
  void reanalysisDropsReferencesFirst();
};

void TestHtmlDocument::analysisReadsTheFormsAndNumbersTheFields() {
  BrowserHarness h;
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  // Before any analysis the model has no forms, and the active form is -1.
  QCOMPARE(h.doc->ActiveForm(), -1);
  QVERIFY(h.analyse());
  QCOMPARE(h.doc->Url, h.farm.url("/add/forms.html"));
  QCOMPARE(h.doc->FormCount(), 3);
  // Out-of-range indexes, one past the last and -1, give null rather than failing.
  QVERIFY(!h.doc->Forms(3));
  QVERIFY(!h.doc->Forms(-1));

  TNuvaHtmlForm* search = h.doc->Forms(0);
  QCOMPARE(search->Action, QStringLiteral("search.php"));  // as written, not resolved
  QVERIFY(!search->IsPost);
  QCOMPARE(search->FormNumber, 1);
  QCOMPARE(search->SubmitCaption, QStringLiteral("Suchen"));
  QCOMPARE(search->ElementCount(), 1);  // the hidden field takes no number
  QCOMPARE(search->Elements(0)->Name, QStringLiteral("q"));
  QCOMPARE(search->Elements(0)->MaxLength, 80);

  TNuvaHtmlForm* add = h.doc->Forms(1);
  QCOMPARE(add->Action, QStringLiteral("/cgi/addurl.cgi"));
  QVERIFY(add->IsPost);
  QCOMPARE(add->SubmitCaption, QStringLiteral("Add URL"));  // the last submit button
  // One expected field in page order; its position in the list plus one is also its expected field
  // number.
  struct Field {
    const char* name;
    TFormParamType kind;
    int maxLength;
    const char* value;
  };
  const QList<Field> expected = {
      {"url", TFormParamType::fptText, 200, "http://"}, {"title", TFormParamType::fptText, 0, ""},
      {"mail", TFormParamType::fptText, 0, ""},         {"pass", TFormParamType::fptText, 0, ""},
      {"desc", TFormParamType::fptText, 0, "Schön"},    {"a", TFormParamType::fptEnum, 0, " 1 "},
      {"cat", TFormParamType::fptEnum, 3, ""},          {"lang", TFormParamType::fptEnum, 0, ""},
      {"agree", TFormParamType::fptEnum, 0, "on"},
  };
  // Nine fields, because the option buttons "a" and "A" count once as one group.
  QCOMPARE(add->ElementCount(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    const TNuvaHtmlElement* e = add->Elements(i);
    QCOMPARE(e->Name, QString::fromUtf8(expected[i].name));
    QCOMPARE(e->Kind, expected[i].kind);
    QCOMPARE(e->MaxLength, expected[i].maxLength);
    QCOMPARE(e->DefaultValue, QString::fromUtf8(expected[i].value));
    // Form and field numbers are one-based: every field here is in form 2, and index i carries
    // field number i + 1.
    QCOMPARE(e->FormNumber(), 2);
    QCOMPARE(e->FieldNumber(), i + 1);
    QVERIFY(!e->IsLinked());
  }
  // Two option buttons "a" and "A" are one group; captions carry the text
  // of the button's cell.
  QCOMPARE(entries(add->Elements(5)), (QStringList{QStringLiteral("1(Ja)=1"), QStringLiteral("2(Nein)=2")}));
  QCOMPARE(entries(add->Elements(6)),
           (QStringList{QStringLiteral("(x)=x"), QStringLiteral("Computer (Hardware)=c"),
                        QStringLiteral("Reisen=Reisen")}));
  QVERIFY(add->Elements(7)->Multiple);
  QCOMPARE(entries(add->Elements(8)), QStringList{QStringLiteral("on(Ich stimme zu)=on")});
  // FindElement ignores case in the name ("CAT" finds "cat") but needs the same kind, so the text
  // kind finds nothing for "cat".
  QCOMPARE(add->FindElement(TFormParamType::fptEnum, QStringLiteral("CAT")), add->Elements(6));
  QVERIFY(!add->FindElement(TFormParamType::fptText, QStringLiteral("cat")));
  // One past the last field gives null.
  QVERIFY(!add->Elements(9));

  TNuvaHtmlForm* login = h.doc->Forms(2);
  // A form without an action attribute has an empty Action.
  QCOMPARE(login->Action, QString());
  QCOMPARE(login->SubmitCaption, QString());  // a BUTTON element is no submit input
  QCOMPARE(login->ElementCount(), 1);

  // The numbers are in the page; only the group's first button carries them.
  QCOMPARE(attr(h, "[name=desc]", "veltroform"), QStringLiteral("2"));
  // The page attribute holds the field number as text: "desc" is field 5 of form 2.
  QCOMPARE(attr(h, "[name=desc]", "veltroindex"), QStringLiteral("5"));
  QCOMPARE(attr(h, "[name=a]", "veltroindex"), QStringLiteral("6"));
  // The group's second button gets no number, and neither do the hidden field and the field
  // outside any form.
  QCOMPARE(attr(h, "[name=A]", "veltroindex"), QStringLiteral("<none>"));
  QCOMPARE(attr(h, "[name=token]", "veltroindex"), QStringLiteral("<none>"));
  QCOMPARE(attr(h, "#orphan", "veltroindex"), QStringLiteral("<none>"));
  // Colours set by attributes are gone, so the highlighting shows.
  QCOMPARE(attr(h, "body", "bgcolor"), QStringLiteral("<none>"));
  QCOMPARE(attr(h, "body", "text"), QStringLiteral("<none>"));
  // A required field no longer stops a submit before the program sees it.
  QCOMPARE(h.eval("document.getElementById('add').noValidate").toBool(), true);

  // ElementAt takes the one-based numbers the page attributes hold, so (2, 5) is
  // Forms(1)->Elements(4).
  QCOMPARE(h.doc->ElementAt(2, 5), add->Elements(4));
  // Field 10 of form 2 and any field of form 4 lie beyond what was analysed and give null.
  QVERIFY(!h.doc->ElementAt(2, 10));
  QVERIFY(!h.doc->ElementAt(4, 1));
  // A field's handle leads back to the same element; handle 0 leads to none.
  QCOMPARE(h.doc->ElementByHandle(add->Elements(4)->Handle()), add->Elements(4));
  QVERIFY(!h.doc->ElementByHandle(0));
}

// Each row gives a page body and the index BestForm() should return, -1 when there is no form.
void TestHtmlDocument::bestFormSharesTheAnalysersRule_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<int>("best");
  QTest::newRow("no form") << QByteArray("<p>nothing</p>") << -1;
  QTest::newRow("one form") << QByteArray("<form action=search><input name=q></form>") << 0;
  // Only the second form has an action, and it is the expected best, index 1.
  QTest::newRow("only the second has an action")
      << QByteArray(
             "<form><input name=a></form><form action='http://x.invalid/cgi/addurl.cgi'><input name=b>"
             "</form><form><input name=c></form>")
      << 1;
  // Both actions are alike, so the submit captions decide, and form 0 is expected.
  QTest::newRow("caption decides") << QByteArray(
                                          "<form action=go.php><input type=submit value='Eintragen'></form>"
                                          "<form action=go.php><input type=submit value='Suchen'></form>")
                                   << 0;
  // Both actions count as positive, and the later form, index 1, wins.
  QTest::newRow("last positive wins")
      << QByteArray("<form action=add.php><input name=a></form><form action=new.php><input name=b></form>")
      << 1;
  // Neither form counts as positive, so the first form, index 0, is taken.
  QTest::newRow("nothing positive: first")
      << QByteArray("<form action=search.php><input name=a></form><form><input name=b></form>") << 0;
  // The action's last path segment: a trailing "/" is dropped first.
  QTest::newRow("trailing slash")
      << QByteArray(
             "<form action='/search/'><input name=a></form><form action='/add/'><input name=b></form>"
             "<form action='/add/list'><input name=c></form>")
      << 1;
  // Neither the action nor the caption is trimmed: " add" still holds "add".
  QTest::newRow("untrimmed caption")
      << QByteArray("<form><input name=a></form><form><input type=submit value=' add '></form>") << 1;
}

// Loads the row's body as its own page and compares BestForm() after one analysis.
void TestHtmlDocument::bestFormSharesTheAnalysersRule() {
  QFETCH(QByteArray, body);
  QFETCH(int, best);
  BrowserHarness h;
  QVERIFY(h.load("/best.html", EngineFarm::page("Best", body)));
  QVERIFY(h.analyse());
  QCOMPARE(h.doc->BestForm(), best);
}

// Analysis paints every form silver with grey text, and SavedColor keeps a form's own background
// for when it is restored: the first form had rgb(255, 255, 0), the second none.
void TestHtmlDocument::coloursArePaintedAndRestored() {
  BrowserHarness h;
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  const QString silver = QStringLiteral("rgb(192, 192, 192)");
  const QString grey = QStringLiteral("rgb(128, 128, 128)");
  const QString darkGreen = QStringLiteral("rgb(0, 128, 0)");
  for (const char* form : {"#search", "#add", "#login"}) {
    QCOMPARE(style(h, form, "backgroundColor"), silver);
    QCOMPARE(style(h, form, "color"), grey);
  }
  QCOMPARE(h.doc->Forms(0)->SavedColor, QStringLiteral("rgb(255, 255, 0)"));
  QCOMPARE(h.doc->Forms(1)->SavedColor, QString());

  // Only the last call counts: 2 then 0 leaves form 0 active. After the sync the login form is
  // silver again and the search form dark green with black text.
  h.doc->SetActiveForm(2);
  h.doc->SetActiveForm(0);
  QCOMPARE(h.doc->ActiveForm(), 0);
  QVERIFY(h.sync());
  QCOMPARE(style(h, "#login", "backgroundColor"), silver);
  QCOMPARE(style(h, "#search", "backgroundColor"), darkGreen);
  QCOMPARE(style(h, "#search", "color"), QStringLiteral("rgb(0, 0, 0)"));
  QVERIFY(h.doc->Forms(0)->Selected());
  QVERIFY(!h.doc->Forms(2)->Selected());
  // Outside the forms: no active form, nothing repainted.
  h.doc->SetActiveForm(7);
  QCOMPARE(h.doc->ActiveForm(), -1);
  QVERIFY(h.sync());
  QCOMPARE(style(h, "#search", "backgroundColor"), darkGreen);

  // Freeing the forms gives the page its own colours and takes the numbers back.
  h.doc->ClearForms();
  QCOMPARE(h.doc->FormCount(), 0);
  QVERIFY(h.sync());
  QCOMPARE(style(h, "#search", "backgroundColor"), QStringLiteral("rgb(255, 255, 0)"));
  QCOMPARE(style(h, "#add", "backgroundColor"), QString());
  QCOMPARE(style(h, "#add", "color"), QString());
  QCOMPARE(attr(h, "[name=desc]", "veltroform"), QStringLiteral("<none>"));
  QCOMPARE(attr(h, "[name=desc]", "veltroindex"), QStringLiteral("<none>"));

  // The active form survives an analysis.
  h.doc->SetActiveForm(0);
  QVERIFY(h.analyse());
  QCOMPARE(h.doc->ActiveForm(), -1);  // set while there were no forms: none
  // With forms present, index 1 survives a new analysis.
  h.doc->SetActiveForm(1);
  QVERIFY(h.analyse());
  QCOMPARE(h.doc->ActiveForm(), 1);
}

void TestHtmlDocument::valuesAndLinksAreWrittenThroughTheBridge() {
  BrowserHarness h;
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  TNuvaHtmlForm* add = h.doc->Forms(1);
  // The ampersand and plus sign must reach the field as typed, with no encoding on the way.
  add->Elements(0)->SetValue(QStringLiteral("https://www.example.org/?a=1&b=2+3"));
  // A newline, non-ASCII letters and angle brackets are written as plain text, not as markup.
  add->Elements(4)->SetValue(QStringLiteral("Zeile 1\nŁódź <b>"));
  TCategoryTree tree;
  // The node is made with the tree as its parent and then added as its child.
  auto* node = new TCategoryTreeNode(&tree);
  tree.AddChild(node);
  // Linking marks the field at once; after the sync the page shows the linked field with a green
  // background.
  add->Elements(1)->SetLinkedNode(node);
  QVERIFY(add->Elements(1)->IsLinked());
  QVERIFY(h.sync());
  QCOMPARE(h.eval("document.querySelector('[name=url]').value").toString(),
           QStringLiteral("https://www.example.org/?a=1&b=2+3"));
  QCOMPARE(h.eval("document.querySelector('[name=desc]').value").toString(),
           QStringLiteral("Zeile 1\nŁódź <b>"));
  QCOMPARE(style(h, "[name=title]", "backgroundColor"), QStringLiteral("rgb(0, 255, 0)"));
  // The value attribute (the page's default) is left alone.
  QCOMPARE(attr(h, "[name=url]", "value"), QStringLiteral("http://"));
  // Link marks are cleared by the next analysis, which paints the field white.
  QVERIFY(h.analyse());
  QCOMPARE(style(h, "[name=title]", "backgroundColor"), QStringLiteral("rgb(255, 255, 255)"));
  // A node that goes away unlinks the field.
  h.doc->Forms(1)->Elements(1)->SetLinkedNode(node);
  tree.FreeChildren();
  QVERIFY(!h.doc->Forms(1)->Elements(1)->IsLinked());
}

// FormIndexOf maps an element snapshot, taken at a point of the view, to the index of the form
// that holds it.
void TestHtmlDocument::formIndexOfFindsTheOwnerForm() {
  BrowserHarness h;
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  // Takes the element's box from the page and probes 3 pixels inside its top-left corner, so the
  // point lands on the element and not beside it.
  auto at = [&](const QString& selector) {
    const QStringList xy =
        h.eval(QStringLiteral("(function(){ var r = document.querySelector(\"%1\")"
                              ".getBoundingClientRect(); return (r.left + 3) + ',' + (r.top + 3);"
                              " })()")
                   .arg(selector))
            .toString()
            .split(u',');
    THtmlElementInfo found;
    bool done = false;
    // The view answers through a callback, so the lambda waits until it has run before returning
    // the snapshot.
    h.view->ElementAt(QPoint(qRound(xy.at(0).toDouble()), qRound(xy.at(1).toDouble())), false,
                      [&](const THtmlElementInfo& e) {
                        found = e;
                        done = true;
                      });
    WaitUntil([&] { return done; });
    return found;
  };
  THtmlElementInfo second = at(QStringLiteral("[name=A]"));
  QCOMPARE(second.Tag, QStringLiteral("INPUT"));
  QVERIFY(second.IsOptionButton());
  QVERIFY(!second.HasFormNumber);  // only the group's first button is numbered
  // The unnumbered second button is still traced to form index 1 through its group.
  QCOMPARE(h.doc->FormIndexOf(second), 1);
  // A drop on it is a drop on its group.
  QCOMPARE(h.doc->ElementByHandle(second.Handle),
           h.doc->Forms(1)->FindElement(TFormParamType::fptEnum, QStringLiteral("a")));
  THtmlElementInfo desc = at(QStringLiteral("[name=desc]"));
  QCOMPARE(desc.FieldNumberText, QStringLiteral("5"));
  QCOMPARE(h.doc->ElementByHandle(desc.Handle), h.doc->Forms(1)->Elements(4));
  QCOMPARE(desc.DefaultValue, QStringLiteral("Schön"));
  QCOMPARE(desc.Rows, 4);
  QCOMPARE(desc.Cols, 40);
  // A field outside any form, a field of the first form and a heading give -1, 0 and -1.
  QCOMPARE(h.doc->FormIndexOf(at(QStringLiteral("#orphan"))), -1);
  QCOMPARE(h.doc->FormIndexOf(at(QStringLiteral("[name=q]"))), 0);
  THtmlElementInfo text = at(QStringLiteral("h1"));
  QVERIFY(!IsFormField(text));
  QCOMPARE(h.doc->FormIndexOf(text), -1);
  // A snapshot of another document belongs to no form of this one.
  desc.Generation += 1;
  QCOMPARE(h.doc->FormIndexOf(desc), -1);
}

void TestHtmlDocument::heldSubmitGoesOutWithItsButton() {
  BrowserHarness h;
  h.farm.on("/cgi/addurl.cgi", EngineFarm::successPage());
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  QList<QObject*> senders;
  // The handler leaves perform as it arrives, true, so the held submit is released. The check
  // makes sure it does arrive true.
  h.doc->OnSubmit = [&](QObject* sender, bool& perform) {
    senders << sender;
    // The page does not go on while the program decides.
    QVERIFY(perform);
  };
  h.eval(
      "window.checks = 0; window.pageCheck = function() { window.checks++; return true; };"
      "document.querySelector('[name=url]').value = 'http://site.example/a?b=1&c=2';");
  // The required title is empty: the user's submit still reaches the
  // program.
  h.click(QStringLiteral("[name=go]"));
  // Waits for the answer page from the farm, after the released submit has gone out.
  QVERIFY(h.waitComplete());
  QCOMPARE(senders.size(), 1);
  QCOMPARE(senders.at(0), h.doc->Forms(1));
  const FarmRequest sent = h.farm.lastTo("/cgi/addurl.cgi");
  QCOMPARE(sent.method, QByteArray("POST"));
  // Only the pressed button's name and caption are in the body; the form's other submit button,
  // "preview", is not.
  QCOMPARE(sent.formText("go"), QByteArray("Add URL"));  // the button that was pressed ...
  QVERIFY(!sent.body.contains("preview="));              // ... and no other
  QCOMPARE(sent.formText("url"), QByteArray("http://site.example/a?b=1&c=2"));
  // The hidden field's value is compared as "x+y<z", so its plus sign and angle bracket must
  // survive the form encoding.
  QCOMPARE(sent.formText("token"), QByteArray("x+y<z"));
  // Exactly one request: releasing the held submit does not also let a second copy go out.
  QCOMPARE(h.farm.requestsTo("/cgi/addurl.cgi").size(), 1);
}

// A submit the page's own script starts is not held: the program is not
// asked, the page goes its way.
void TestHtmlDocument::submitsOfThePagesScriptAreNotHeld_data() {
  QTest::addColumn<QString>("script");
  // Three ways the page's script can submit: requestSubmit with and without a submitter, and a
  // scripted click.
  QTest::newRow("requestSubmit") << "document.querySelector('[name=go]').form.requestSubmit()";
  QTest::newRow("requestSubmit with its button")
      << "var b = document.querySelector('[name=go]'); b.form.requestSubmit(b)";
  QTest::newRow("a scripted click on the button") << "document.querySelector('[name=go]').click()";
}

// The handler would refuse every submit; since it is never asked, the count stays 0 and the one
// request still goes out.
void TestHtmlDocument::submitsOfThePagesScriptAreNotHeld() {
  QFETCH(QString, script);
  BrowserHarness h;
  h.farm.on("/cgi/addurl.cgi", EngineFarm::successPage());
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  int submits = 0;
  h.doc->OnSubmit = [&](QObject*, bool& perform) {
    ++submits;
    perform = false;
  };
  h.eval(script + QStringLiteral("; true"));
  QVERIFY(h.waitComplete());
  QCOMPARE(submits, 0);
  QCOMPARE(h.farm.requestsTo("/cgi/addurl.cgi").size(), 1);
}

// A refused submit and a refused reset leave the typed title, and the page's own submit check,
// counted in window.checks, never runs.
void TestHtmlDocument::refusedSubmitAndResetKeepThePage() {
  BrowserHarness h;
  h.farm.on("/cgi/addurl.cgi", EngineFarm::successPage());
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  int submits = 0;
  int resets = 0;
  bool performSubmit = false;
  bool performReset = false;
  h.doc->OnSubmit = [&](QObject*, bool& perform) {
    ++submits;
    perform = performSubmit;
  };
  h.doc->OnReset = [&](QObject*, bool& perform) {
    ++resets;
    perform = performReset;
  };
  h.eval(
      "window.checks = 0; window.pageCheck = function() { window.checks++; return true; };"
      "document.querySelector('[name=title]').value = 'Mein Titel';");
  h.click(QStringLiteral("[name=preview]"));
  // The click is held until the handler decides; WaitUntil's result is checked so a timeout fails
  // the test.
  QVERIFY(WaitUntil([&] { return submits == 1; }));
  QVERIFY(h.sync());
  QCOMPARE(h.eval("document.querySelector('[name=title]').value").toString(), QStringLiteral("Mein Titel"));
  QCOMPARE(h.eval("window.checks").toInt(), 0);  // the page's own handler never saw it
  QCOMPARE(h.farm.requestsTo("/cgi/addurl.cgi").size(), 0);

  // A scripted click on the reset button is held, unlike the scripted submits in
  // submitsOfThePagesScriptAreNotHeld.
  h.eval("document.querySelector('[name=clear]').click()");
  QVERIFY(WaitUntil([&] { return resets == 1; }));
  QVERIFY(h.sync());
  QCOMPARE(h.eval("document.querySelector('[name=title]').value").toString(), QStringLiteral("Mein Titel"));
  // Allowing the reset lets the second click through, and the title becomes empty once the form is
  // reset.
  performReset = true;
  h.eval("document.querySelector('[name=clear]').click()");
  QVERIFY(WaitUntil([&] { return resets == 2; }));
  QVERIFY(
      WaitUntil([&] { return h.eval("document.querySelector('[name=title]').value").toString().isEmpty(); }));
  QCOMPARE(resets, 2);  // a released reset is not held again

  // Released, the page's own handler runs once and the form goes out.
  performSubmit = true;
  h.click(QStringLiteral("[name=preview]"));
  QVERIFY(h.waitComplete());
  QCOMPARE(submits, 2);
  QCOMPARE(h.farm.lastTo("/cgi/addurl.cgi").formText("preview"), QByteArray("Vorschau"));
}

void TestHtmlDocument::aRealClickIsHeldToo() {
  BrowserHarness h;
  h.farm.on("/cgi/addurl.cgi", EngineFarm::successPage());
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  int submits = 0;
  h.doc->OnSubmit = [&](QObject*, bool& perform) {
    ++submits;
    perform = false;
  };
  // Scrolls the button into view before measuring, so its centre lies in the viewport where the
  // mouse click lands.
  const QStringList xy = h.eval(
                              "(function(){ var b = document.querySelector('[name=go]'); b.scrollIntoView();"
                              " var r = b.getBoundingClientRect(); return (r.left + r.width / 2) + ',' + "
                              "(r.top + r.height / 2); })()")
                             .toString()
                             .split(u',');
  const QPoint point(qRound(xy.at(0).toDouble()), qRound(xy.at(1).toDouble()));
  // The mouse event goes to the view's focus proxy when it has one, otherwise to the view itself.
  QWidget* target = h.view->focusProxy() ? h.view->focusProxy() : h.view.get();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
  QVERIFY(WaitUntil([&] { return submits == 1; }));
  QVERIFY(h.sync());
  QCOMPARE(h.farm.requestsTo("/cgi/addurl.cgi").size(), 0);

  // Without the form model on the page, a submit goes out at once.
  h.doc.reset();
  h.eval("document.querySelector('[name=go]').click()");
  QVERIFY(h.waitComplete());
  QCOMPARE(h.farm.requestsTo("/cgi/addurl.cgi").size(), 1);
}

// A new analysis emits aboutToClear while the old elements still exist, and deletes them
// afterwards.
void TestHtmlDocument::reanalysisDropsReferencesFirst() {
  BrowserHarness h;
  QVERIFY(h.load("/add/forms.html", BrowserHarness::fixture(QStringLiteral("forms.html"))));
  QVERIFY(h.analyse());
  QPointer<TNuvaHtmlElement> kept = h.doc->Forms(1)->Elements(0);
  int clears = 0;
  bool aliveAtClear = false;
  // Records, at the moment of the signal, whether the old element was still alive.
  QObject::connect(h.doc.get(), &TNuvaHtmlDocument::aboutToClear, [&] {
    ++clears;
    aliveAtClear = !kept.isNull();
  });
  QVERIFY(h.analyse());
  QCOMPARE(clears, 1);
  QVERIFY(aliveAtClear);
  QVERIFY(kept.isNull());
  QCOMPARE(h.doc->FormCount(), 3);
  // A new document: the model keeps nothing of the old one and writes
  // nothing into the new one until it is analysed.
  QVERIFY(h.load("/other.html", EngineFarm::page("Other", "<form><input name=z></form>")));
  QVERIFY(!h.doc->Document());
  TNuvaHtmlElement* old = h.doc->Forms(1)->Elements(0);
  old->SetValue(QStringLiteral("nowhere"));
  QVERIFY(h.sync());
  QCOMPARE(h.eval("document.querySelector('[name=z]').value").toString(), QString());
  bool result = true;
  // The callback runs before Analyse returns, with false, because no document has been taken for
  // the new page yet.
  h.doc->Analyse([&](bool analysed) { result = analysed; });
  QVERIFY(!result);  // no document taken for the new page
  QVERIFY(h.analyse());
  // A full analysis of the new page finds its one form and numbers its field 1.
  QCOMPARE(h.doc->FormCount(), 1);
  QCOMPARE(attr(h, "[name=z]", "veltroindex"), QStringLiteral("1"));
}

NUVA_BROWSER_TEST_MAIN(TestHtmlDocument)
#include "tst_htmldocument.moc"
