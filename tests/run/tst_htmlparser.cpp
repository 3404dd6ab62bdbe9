/*
 * Tests the HTML form parser against small inline pages and fixture files, checking the submit
 * strings it builds and the choices it makes. The `FakeLinks` source maps field names to
 * placeholder kinds, so the tests can check which fields become placeholders. `build()` and
 * `fixture()` feed Cp1252-encoded or file bytes into `ParseForms`. Most tests then compare
 * `BuildSubmitString`, `ChooseForm` or the recorded `Forms()` with expected values. The expected
 * strings show the format: address, then `!POST!` and the data for a POST form, or `?` and the
 * data for a GET form, with an enctype marker between them when it is not URL-encoded.
 */
#include <QStringEncoder>
#include <QtTest>

#include "Cp1252.h"
#include "FieldLinkSource.h"
#include "HtmlParser.h"
#include "NuvaConst.h"
#include "ScriptedDialogs.h"

namespace {

// Field links as the data module keeps them: an engine's own links first,
// then the generic links of a field name; names compared without case.
class FakeLinks : public TFieldLinkSource {
 public:
  // Keys must already be lower case, because the lookup lower-cases the whole "engine|field"
  // string before searching.
  QMap<QString, int> engine;   // "engine|field" (lower case) -> value kind
  // Fallback table, consulted only when the engine table has no entry for the field.
  QMap<QString, int> generic;  // "field" (lower case) -> value kind
  // Records every lookup in its original letter case, so a test can check which names the parser
  // asked for and in what order.
  QStringList asked;

  // Returns "!KEY!" for a linked field, or an empty string when neither table knows the field or
  // the kind lies outside `0..PlaceholderCount-1`. For engine "Testkatalog" and field "EMail", the
  // key "testkatalog|email" is tried first.
  QString FieldPlaceholder(const QString& engineName, const QString& field) override {
    asked << engineName + "|" + field;
    // -1 marks "not found" in both tables, so a stored kind of 0 stays a valid link.
    int kind = engine.value((engineName + "|" + field).toLower(), -1);
    if (kind < 0) kind = generic.value(field.toLower(), -1);
    // An out-of-range kind is treated like no link, which also keeps the `PlaceholderKeys` index
    // in bounds.
    if (kind < 0 || kind >= NuvaConst::PlaceholderCount) return {};
    return "!" + NuvaConst::PlaceholderKeys[kind] + "!";
  }
};

// Turns test HTML into the code-page-1252 bytes that `ParseForms` takes, so non-ASCII characters
// such as "ä" reach the parser as single bytes.
QByteArray latin(const QString& s) {
  return Cp1252::fromUnicode(s);
}

// Parses one page and returns the submit string of the form at `index`. If parsing fails, it
// returns "parse failed", so that comparison fails visibly. The engine name "Testkatalog" is what
// the engine keys of `FakeLinks` must match in lower case.
QString build(const QString& html, FakeLinks* links = nullptr,
              const QString& base = "http://www.example.test/dir/page.html", int index = 0) {
  THtmlParser p(links);
  p.BaseUrl = base;
  p.EngineName = "Testkatalog";
  if (p.ParseForms(latin(html)) != 0) return "parse failed";
  return p.BuildSubmitString(index);
}

// Reads a fixture below the directory in `NUVA_TEST_SOURCE_DIR`; a file that cannot be opened
// gives an empty page, with no message.
QByteArray fixture(const QString& name) {
  QFile f(qEnvironmentVariable("NUVA_TEST_SOURCE_DIR") + "/tests/run/fixtures/" + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace

// Each `_data` function feeds the test slot of the same name without the suffix, one row per case.
class TestHtmlParser : public QObject {
  Q_OBJECT
 private slots:
  void submitString_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // The hidden field goes out as written, the linked text field becomes a placeholder with the
    // "l" flag, and the unlinked one without a value sends "note=".
    QTest::newRow("post form with hidden, linked and unlinked text")
        << "<form action=addurl.cgi method=POST><input type=hidden name=id value=7>"
           "<input type=text name=url><input name=note></form>"
        << "http://www.example.test/dir/addurl.cgi!POST!id=7&url=!URL|l!&note=";
    // With no action the page address is used; a GET form with no fields still ends in "?".
    QTest::newRow("get form without fields or action") << "<form></form>"
                                                       << "http://www.example.test/dir/page.html?";
    // Only fields between the form tags count, and "/a" resolves against the host root.
    QTest::newRow("field outside any form ignored")
        << "<input name=url><form method=post action='/a'><input name=x></form><input name=y>"
        << "http://www.example.test/a!POST!x=";
    // Among the expectations: a linked text field drops its value for a placeholder, while an
    // unlinked one sends its value. The hidden value's entity becomes "&" and is encoded as %26,
    // with the space as "+". A linked button, reset, nameless and file-less controls add nothing,
    // and only the first submit button is sent. "unchecked" does not count as checked. A linked
    // radio group lists each button with the label text that follows it.
    QTest::newRow("every field kind")
        << "<form method=post action=x.php>"
           "<input type=text name=url value=ignored maxlength=20>"
           "<input type=text name=nolink value=ignored>"
           "<input type=hidden name=h value='a&amp;b c'>"
           "<input type=password name=pw>"
           "<input type=password name=pw2>"
           "<input type=radio name=lang value=de> deutsch <input type=radio name=lang value=en> englisch"
           "<input type=radio name=r2 value=1> eins"
           "<input type=checkbox name=c1 value=yes checked>"
           "<input type=checkbox name=c2 value=yes>"
           "<input type=checkbox name=c3 value=yes unchecked>"
           "<select name=kat><option value=1>Eins</select>"
           "<select name=k2><option value=1 selected>Eins</select>"
           "<textarea name=bes>vorgegeben</textarea>"
           "<textarea name=t2>vorgegeben</textarea>"
           "<input type=button name=b value='Eintragen!'>"
           "<input type=button value=nameless>"
           "<input type=submit name=s value=Go>"
           "<input type=file name=f>"
           "<input type=reset name=rs value=R>"
           "<input type=text value=noname>"
           "</form>"
        << "http://www.example.test/dir/"
           "x.php!POST!url=!URL|#20|l!&nolink=ignored&h=a%26b+c&pw=!PASS|l!&pw2=&"
           "lang=!SPR|c|-de=deutsch|-en=englisch!&c1=!TITEL|c|*yes=!&kat=!KAT|c|*1=Eins!&k2=1&bes=!BES!&"
           "t2=vorgegeben&s=Go&f=";
    // Literal names and values are percent-encoded, "!" included, so they cannot be mistaken for
    // placeholder markers. "ä €" is sent as its code-page-1252 bytes.
    QTest::newRow("literal names and values encoded")
        << "<form method=post action=x><input type=hidden name='data[url]' value='http://a/?b=1!'>"
           "<input type=hidden name=u value='ä €'><input type=hidden name='x!URL!' value='!URL!'></form>"
        << "http://www.example.test/dir/x!POST!data%5Burl%5D=http%3A%2F%2Fa%2F%3Fb%3D1%21&u=%E4+%80&"
           "x%21URL%21=%21URL%21";
    // Character references are decoded first, then the resulting characters are encoded in the
    // page's code page.
    QTest::newRow("entities translated before encoding")
        << "<form method=post action=x><input type=hidden name=t value='&lt;&#8364;&gt;'></form>"
        << "http://www.example.test/dir/x!POST!t=%3C%80%3E";
    // For GET, the fields replace the action's own query, and the fragment is dropped.
    QTest::newRow("get action query replaced by the fields")
        << "<form action='add.cgi?lang=de#top'><input name=url></form>"
        << "http://www.example.test/dir/add.cgi?url=!URL|l!";
    // For POST, the action's query stays in the address and the fields go after the marker.
    QTest::newRow("post action query kept")
        << "<form action='add.cgi?lang=de' method=post><input name=url></form>"
        << "http://www.example.test/dir/add.cgi?lang=de!POST!url=!URL|l!";
    QTest::newRow("absolute action") << "<form action='https://add.example.test/neu'><input name=url></form>"
                                     << "https://add.example.test/neu?url=!URL|l!";
    // An action of only white space counts as no action.
    QTest::newRow("blank action uses the page") << "<form action='  ' method=post><input name=url></form>"
                                                << "http://www.example.test/dir/page.html!POST!url=!URL|l!";
    // Only "post", in any letter case, makes a POST form.
    QTest::newRow("method compared without case") << "<form action=a METHOD=Post></form>"
                                                  << "http://www.example.test/dir/a!POST!";
    // Any other method, here "put", falls back to GET.
    QTest::newRow("other method is get") << "<form action=a method=put></form>"
                                         << "http://www.example.test/dir/a?";
    // The button that submits, as Enter presses it, goes with the data.
    QTest::newRow("named submit button sent in its place")
        << "<form method=post action=add.php><input name=url><input type=submit name=go value='Eintragen'>"
           "<input name=title></form>"
        << "http://www.example.test/dir/add.php!POST!url=!URL|l!&go=Eintragen&title=";
    // Of several submit buttons, only the first is sent.
    QTest::newRow("only the first submit button")
        << "<form action=add.php><input type=submit name=preview value=Vorschau>"
           "<input type=submit name=go value=Go></form>"
        << "http://www.example.test/dir/add.php?preview=Vorschau";
    // A nameless first submit button stops the search: the later named one is still not sent.
    QTest::newRow("nameless first submit button: none sent")
        << "<form action=add.php><input type=submit value=Vorschau><input type=submit name=go "
           "value=Go></form>"
        << "http://www.example.test/dir/add.php?";
    // A named submit button with no value sends "Submit".
    QTest::newRow("submit button without value") << "<form action=add.php><input type=submit name=go></form>"
                                                 << "http://www.example.test/dir/add.php?go=Submit";
    // A `<button>` without a type acts as a submit button; its value attribute, not its text, is
    // sent.
    QTest::newRow("button element submits by default")
        << "<form action=add.php><button name=aktion value='neu & gut'>Los</button></form>"
        << "http://www.example.test/dir/add.php?aktion=neu+%26+gut";
    QTest::newRow("button of type button does not")
        << "<form action=add.php><button type=button name=x value=1>x</button>"
           "<button type=submit name=y value=2>y</button></form>"
        << "http://www.example.test/dir/add.php?y=2";
    // The form's kind of body travels in the POST marker; a file field of a
    // multipart form is marked "@" (an empty file part).
    QTest::newRow("multipart form")
        << "<form method=post action=a enctype='Multipart/Form-Data'><input type=hidden name=h value=1>"
           "<input type=file name=f></form>"
        << "http://www.example.test/dir/a!multipart/form-data!POST!h=1&@f=";
    // A text/plain form keeps its marker, but its file field goes without "@".
    QTest::newRow("text/plain form") << "<form method=post action=a enctype=text/plain><input type=hidden "
                                        "name=h value=1><input type=file name=f></form>"
                                     << "http://www.example.test/dir/a!text/plain!POST!h=1&f=";
    // The enctype only applies to POST; a GET form has no marker.
    QTest::newRow("GET form ignores the enctype")
        << "<form action=a enctype=multipart/form-data><input type=file name=f></form>"
        << "http://www.example.test/dir/a?f=";
    // An enctype other than multipart or text/plain gives the plain POST marker.
    QTest::newRow("unknown enctype is URL-encoded")
        << "<form method=post action=a enctype=text/html><input type=hidden name=h value=1></form>"
        << "http://www.example.test/dir/a!POST!h=1";
    // Unlinked fields send what a browser sends for them.
    QTest::newRow("last selected option of a single list")
        << "<form action=a><select name=s><option value=1 selected>1<option value=2 "
           "selected>2</select></form>"
        << "http://www.example.test/dir/a?s=2";
    // An option in a disabled group is skipped even as the default first option, so "b" is sent.
    QTest::newRow("options of a disabled group are skipped")
        << "<form action=a><select name=s><optgroup label=x disabled><option>a</optgroup>"
           "<option value=b>b</select></form>"
        << "http://www.example.test/dir/a?s=b";
    // If the only selected option is disabled, the list sends nothing, and the earlier option is
    // not used as a default.
    QTest::newRow("selected and disabled option: nothing")
        << "<form action=a><select name=s><option value=1>1<option value=2 selected "
           "disabled>2</select></form>"
        << "http://www.example.test/dir/a?";
    // An explicitly empty value is sent as empty, not replaced by the option's text.
    QTest::newRow("option value written empty")
        << "<form action=a><select name=s><option value=''>Bitte w&auml;hlen<option>x</select></form>"
        << "http://www.example.test/dir/a?s=";
    // An option's text ends at `</select>`, so the "Hallo" after the list is not taken as its
    // value.
    QTest::newRow("empty option takes no text behind the list")
        << "<form action=a><select name=s><option></select> Hallo</form>"
        << "http://www.example.test/dir/a?s=";
    // Tag names, attribute names and "CHECKED" are all matched without case.
    QTest::newRow("radio button checked in upper case")
        << "<form action=a><INPUT TYPE=RADIO NAME=r VALUE=1><INPUT TYPE=RADIO NAME=r VALUE=2 CHECKED></form>"
        << "http://www.example.test/dir/a?r=2";
    // A checked radio button without a value sends "on".
    QTest::newRow("radio button without value") << "<form action=a><input type=radio name=r checked></form>"
                                                << "http://www.example.test/dir/a?r=on";
    // "checked" inside a quoted value does not make the button checked.
    QTest::newRow("checked inside a value is no attribute")
        << "<form action=a><input type=radio name=r value='x checked'></form>"
        << "http://www.example.test/dir/a?";
  }

  // A page in UTF-16 is read by its byte-order mark; its values go in UTF-8.
  void utf16Page_data() {
    QTest::addColumn<QByteArray>("page");
    // "Köln" and a decimal character reference are both non-ASCII and must come out as UTF-8
    // escapes.
    const QString html = QString::fromUtf8(
        "<form method=post action=a><input type=hidden name=ort value='Köln'>"
        "<input type=hidden name=z value='&#1078;'></form>");
    // The body is encoded without a byte-order mark; each row prepends its own mark.
    QStringEncoder le("UTF-16LE"), be("UTF-16BE");
    QTest::newRow("little-endian") << QByteArray("\xFF\xFE") + QByteArray(le.encode(html));
    QTest::newRow("big-endian") << QByteArray("\xFE\xFF") + QByteArray(be.encode(html));
  }
  // Checks that the page charset comes from the byte-order mark, that the form's charset is UTF-8,
  // and that values are percent-encoded as UTF-8 bytes.
  void utf16Page() {
    QFETCH(QByteArray, page);
    THtmlParser p;
    p.BaseUrl = "http://www.example.test/dir/page.html";
    QCOMPARE(p.ParseForms(page), 0);
    QCOMPARE(p.FormCount(), 1);
    // The little-endian mark starts with 0xFF and the big-endian one with 0xFE, so the first byte
    // tells the rows apart.
    QCOMPARE(p.PageCharset(), QByteArray(page.startsWith("\xFF") ? "UTF-16LE" : "UTF-16BE"));
    QCOMPARE(p.FormCharset(0), QByteArray("UTF-8"));
    QCOMPARE(p.BuildSubmitString(0), QString("http://www.example.test/dir/a!POST!ort=K%C3%B6ln&z=%D0%B6"));
  }

  // The form a browser submits: the first submit button's own target, the
  // page's <base>, fields that name the form by "form" (and not those that
  // name another), the action's address encoded as a browser encodes it.
  void whatTheBrowserSubmits_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("expected");
    const QString dir = "http://www.example.test/dir/";
    // The first submit button's formaction, formmethod and formenctype override the form's own
    // values, and its name and value are sent. The second button's formaction is ignored.
    QTest::newRow("formaction, formmethod and formenctype of the first submit button")
        << QByteArray(
               "<form action=a method=get><input name=url><button name=go value=1 formaction='/b?x=1' "
               "formmethod=POST formenctype=multipart/form-data formnovalidate formtarget=_blank>Los"
               "</button><input type=submit formaction=c></form>")
        << "http://www.example.test/b?x=1!multipart/form-data!POST!url=!URL|l!&go=1";
    // An empty formaction means the page itself, even though the form has action "a".
    QTest::newRow("formmethod get and an empty formaction: the page itself")
        << QByteArray(
               "<form action=a method=post><input type=submit name=s value=S formmethod=get formaction=''>"
               "</form>")
        << dir + "page.html?s=S";
    // An unknown formenctype still overrides the form's text/plain, and falls back to URL-encoded.
    QTest::newRow("unknown formenctype is URL-encoded")
        << QByteArray(
               "<form action=a method=post enctype=text/plain><input type=submit formenctype=x/y>"
               "<input type=hidden name=h value=1></form>")
        << dir + "a!POST!h=1";
    // The nameless first button has no formaction, so the form's own action stands; the later
    // button does not count.
    QTest::newRow("a later button's target does not count")
        << QByteArray("<form action=a method=post><input type=submit><input type=submit formaction=b></form>")
        << dir + "a!POST!";
    // Only the first `<base>` counts, and the action resolves against it.
    QTest::newRow("base")
        << QByteArray(
               "<head><base href='/neu/'><base href='/alt/'></head><form action=add.php method=post></form>")
        << "http://www.example.test/neu/add.php!POST!";
    // A base on another host replaces host and scheme; the action replaces the base's last path
    // segment.
    QTest::newRow("base of another host")
        << QByteArray("<base href='https://x.test/a/b'><form action=add.php method=post></form>")
        << "https://x.test/a/add.php!POST!";
    // An empty action uses the page address, not the base.
    QTest::newRow("base does not count for an empty action")
        << QByteArray("<base href='/neu/'><form method=post></form>") << dir + "page.html!POST!";
    // Fields take part by their form attribute wherever they stand, in document order. A field
    // inside the form that names another form, or one that names no existing id, is left out,
    // giving a, b and d.
    QTest::newRow("form attribute")
        << QByteArray(
               "<input type=hidden name=a value=1 form=f><form id=f action=x method=post>"
               "<input type=hidden name=b value=2><input type=hidden name=c value=3 form=g></form>"
               "<form id=g action=y></form><input type=hidden name=d value=4 form=f>"
               "<input type=hidden name=e value=5 form=nowhere>")
        << dir + "x!POST!a=1&b=2&d=4";
    // The first element with id "f" is a div, so "form=f" names no form and field b is dropped; c
    // belongs by position.
    QTest::newRow("form attribute naming no form")
        << QByteArray(
               "<div id=f></div><form id=f action=x method=post><input type=hidden name=b value=2 form=f>"
               "<input type=hidden name=c value=3></form>")
        << dir + "x!POST!c=3";
    // A submit button outside the form, tied to it by "form", is still the first submit button, so
    // its value and formaction apply.
    QTest::newRow("submit button outside the form")
        << QByteArray(
               "<form id=f action=x method=post><input name=url></form>"
               "<button form=f name=go value=ja formaction=z>Los</button>")
        << dir + "z!POST!url=!URL|l!&go=ja";
    // Lists and radio groups tied by "form" are gathered like inline ones, with the selected or
    // checked entry sent.
    QTest::newRow("list and radio group outside the form")
        << QByteArray(
               "<form id=f action=x method=post></form><select name=s form=f><option value=1>1"
               "<option value=2 selected>2</select><input type=radio name=r value=a form=f>"
               "<input type=radio name=r value=b form=f checked>")
        << dir + "x!POST!s=2&r=b";
    // With a UTF-8 meta charset, the action's non-ASCII bytes keep their UTF-8 escapes, and the
    // space and apostrophe are escaped too.
    QTest::newRow("action in UTF-8")
        << QByteArray(
               "<meta charset=utf-8><form method=post action=\"neu eintrag.php?c=\xC3\xA4 x&d='\"></form>")
        << dir + "neu%20eintrag.php?c=%C3%A4%20x&d=%27!POST!";
    // Without a charset the page is code page 1252. The path is escaped as UTF-8, while the query
    // keeps the page's own bytes.
    QTest::newRow("action in code page 1252")
        << QByteArray("<form method=post action=\"\xE4.php?c=\xE4\x80\"></form>")
        << dir + "%C3%A4.php?c=%E4%80!POST!";
    // Existing %-escapes in the action are left as they are, not escaped again.
    QTest::newRow("action escapes stay")
        << QByteArray("<form method=post action='a%20b.php?c=%E4'></form>") << dir + "a%20b.php?c=%E4!POST!";
  }
  void whatTheBrowserSubmits() {
    QFETCH(QByteArray, page);
    QFETCH(QString, expected);
    FakeLinks links;
    // Only "url" is linked, so every other field in these pages sends its literal value.
    links.generic = {{"url", NuvaConst::vkUrl}};
    THtmlParser p(&links);
    p.BaseUrl = "http://www.example.test/dir/page.html";
    QCOMPARE(p.ParseForms(page), 0);
    QCOMPARE(p.BuildSubmitString(0), expected);
  }

  void refreshAddress_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("address");
    // The address after "url=" is returned as written, without resolving it against any base.
    QTest::newRow("delay and url") << QByteArray("<meta http-equiv=\"refresh\" content=\"0; url=danke.php\">")
                                   << "danke.php";
    // Attribute names, values and the "url=" key are matched without case, and the quotes around
    // the address are removed.
    QTest::newRow("quoted, upper case")
        << QByteArray("<META HTTP-EQUIV=Refresh CONTENT=\"5;URL='/x?a=1'\">") << "/x?a=1";
    // A comma also separates the delay, and the address may follow without "url=".
    QTest::newRow("without url=") << QByteArray("<meta http-equiv=refresh content='2, next.html'>")
                                  << "next.html";
    // A delay with no address yields an empty string.
    QTest::newRow("reload only") << QByteArray("<meta http-equiv=refresh content=30>") << "";
    // Without a leading delay, the content gives no address.
    QTest::newRow("no delay") << QByteArray("<meta http-equiv=refresh content='url=x'>") << "";
    // A refresh inside an HTML comment is not seen.
    QTest::newRow("in a comment") << QByteArray("<!-- <meta http-equiv=refresh content='0;url=x'> -->") << "";
    QTest::newRow("first one counts")
        << QByteArray(
               "<meta http-equiv=refresh content='0;url=a'><meta http-equiv=refresh content='0;url=b'>")
        << "a";
  }
  void refreshAddress() {
    QFETCH(QByteArray, page);
    QFETCH(QString, address);
    // `RefreshAddress` is static and works on raw bytes; the second argument is passed empty here.
    QCOMPARE(THtmlParser::RefreshAddress(page, {}), address);
  }

  // Frames of a page without a form are named for the channel.
  void framesListed() {
    // Frame and iframe sources are trimmed, and an iframe without src is skipped. A later parse
    // that finds a form leaves the list empty, so a parse result holds only its own page's frames.
    THtmlParser p;
    QCOMPARE(p.ParseForms("<frameset><frame src='nav.html'><frame src=\" main.html \"></frameset>"
                          "<iframe src=add.php></iframe><iframe></iframe>"),
             0);
    QCOMPARE(p.FormCount(), 0);
    QCOMPARE(p.Frames(), (QStringList{"nav.html", "main.html", "add.php"}));
    QCOMPARE(p.ParseForms("<form></form>"), 0);
    QVERIFY(p.Frames().isEmpty());
  }
  void textInputTypes_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("text");
    QTest::newRow("text") << "text" << true;
    QTest::newRow("no type") << "" << true;
    QTest::newRow("upper case") << "TEXT" << true;
    // Any type not in the non-text list counts as text, including unknown ones and types in any
    // letter case.
    for (const char* t : {"email", "url", "tel", "search", "number", "date", "color", "range",
                          "datetime-local", "x-unknown", "Email"})
      QTest::newRow(t) << t << true;
    for (const char* t : {"hidden", "password", "checkbox", "radio", "submit", "image", "reset", "button",
                          "file", "HIDDEN", "CheckBox"})
      QTest::newRow(t) << t << false;
  }
  void textInputTypes() {
    QFETCH(QString, type);
    QFETCH(bool, text);
    // `IsTextInputType` is a free function, called directly without a parser.
    QCOMPARE(IsTextInputType(type), text);
  }

  void fieldsByInputType_data() {
    QTest::addColumn<QString>("input");
    // Each row's input is wrapped in a POST form by the test slot below, so only the data after
    // "!POST!" differs.
    QTest::addColumn<QString>("expected");  // the data part of the submit string
    // Fields of one line take no line break; e-mail and web addresses go
    // without white space around.
    const QString url = "url=!URL|l!";
    const QString trimmedUrl = "url=!URL|l|t!";
    // The url and email types add the "t" flag to the placeholder; other one-line types get only
    // "l".
    QTest::newRow("url") << "<input type=url name=url>" << trimmedUrl;
    QTest::newRow("email") << "<input type=\"email\" name=url required>" << trimmedUrl;
    QTest::newRow("tel") << "<input type=tel name=url>" << url;
    QTest::newRow("search") << "<input type=search name=url>" << url;
    QTest::newRow("number") << "<input type=number name=url>" << url;
    QTest::newRow("unknown type") << "<input type=website name=url>" << url;
    QTest::newRow("empty type") << "<input type=\"\" name=url>" << url;
    QTest::newRow("upper case URL") << "<INPUT TYPE=URL NAME=url>" << trimmedUrl;
    // maxlength is trimmed and becomes "#60" before the line flag.
    QTest::newRow("maxlength") << "<input name=url maxlength=' 60 '>"
                               << "url=!URL|#60|l!";
    // A text area keeps the maxlength flag but not "l", so its text may span lines.
    QTest::newRow("text area keeps its lines") << "<textarea name=url maxlength=500></textarea>"
                                               << "url=!URL|#500!";
    QTest::newRow("unlinked email") << "<input type=email name=contact>"
                                    << "contact=";
    // An unlinked one-line field has its CR and LF removed from its value.
    QTest::newRow("unlinked value of one line") << "<input name=t value='a&#10;b&#13;c'>"
                                                << "t=abc";
    // An unlinked email value is trimmed, and "@" is encoded as %40.
    QTest::newRow("unlinked email trimmed") << "<input type=email name=m value=' a@b.test '>"
                                            << "m=a%40b.test";
    // A hidden value keeps its line break, sent as CR LF (%0D%0A).
    QTest::newRow("hidden keeps its lines") << "<input type=hidden name=h value='a&#10;b'>"
                                            << "h=a%0D%0Ab";
    QTest::newRow("reset sends nothing") << "<input type=reset name=url value=x>"
                                         << "";
    QTest::newRow("plain button sends nothing") << "<input type=button name=b value=x>"
                                                << "";
    // No file chosen: the empty file name, as a browser sends it.
    QTest::newRow("file sends its empty name") << "<input type=file name=url>"
                                               << "url=";
    // A check box goes only when checked.
    QTest::newRow("check box without value sends on") << "<input type=checkbox name=ok checked>"
                                                      << "ok=on";
    // An explicitly empty value is sent empty, not replaced by "on".
    QTest::newRow("check box with empty value, checked") << "<input type=checkbox name=ok value=\"\" CHECKED>"
                                                         << "ok=";
    QTest::newRow("check box not checked") << "<input type=checkbox name=ok value=yes>"
                                           << "";
    QTest::newRow("check box whose tag says unchecked") << "<input type=checkbox name=ok value=yes unchecked>"
                                                        << "";
    QTest::newRow("checked only in its value") << "<input type=checkbox name=ok value='checked'>"
                                               << "";
    // Disabled controls are not sent, nor those of a disabled field set but
    // its first legend's.
    QTest::newRow("disabled input") << "<input type=hidden name=h value=1 disabled><input name=url disabled>"
                                    << "";
    QTest::newRow("disabled list and text area")
        << "<select name=s disabled><option>x</select><textarea name=t disabled>y</textarea>"
        << "";
    // Only the first legend of a disabled field set stays enabled. Field c sits in a later legend
    // and is dropped; d is outside the set.
    QTest::newRow("disabled field set")
        << "<fieldset disabled><legend><input type=hidden name=a value=1></legend>"
           "<input type=hidden name=b value=2><legend><input type=hidden name=c value=3></legend>"
           "</fieldset><input type=hidden name=d value=4>"
        << "a=1&d=4";
    // A field set nested in the first legend stays enabled, even though the outer set is disabled.
    QTest::newRow("field set within the first legend")
        << "<fieldset disabled><legend><fieldset><input type=hidden name=a value=1></fieldset></legend>"
           "</fieldset>"
        << "a=1";
    QTest::newRow("disabled radio button")
        << "<input type=radio name=r value=1 checked disabled><input type=radio name=r value=2>"
        << "";
    // _charset_ tells the form's encoding.
    QTest::newRow("_charset_") << "<input type=hidden name=_charset_ value=x>"
                               << "_charset_=windows-1252";
  }
  void fieldsByInputType() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    FakeLinks links;
    links.generic = {{"url", NuvaConst::vkUrl}};
    // With no fields left (reset, plain button, disabled), the expected string ends right after
    // "!POST!".
    QCOMPARE(build("<form method=post action=a>" + input + "</form>", &links),
             "http://www.example.test/dir/a!POST!" + expected);
  }

  // Radio groups record options as "value=label", taking the label from the text after each
  // button. A missing value becomes "on", while an empty value gives "=Empty".
  void optionButtonsWithoutValueAreOn() {
    THtmlParser p;
    QCOMPARE(p.ParseForms("<form><input type=radio name=r> First <input type=radio name=r value=b> Second"
                          "<input type=radio name=s value=\"\"> Empty</form>"),
             0);
    const auto& params = p.Forms().at(0)->Params;
    // Two groups, r and s, give two params, however many buttons each has.
    QCOMPARE(params.size(), size_t(2));
    QCOMPARE(params[0]->Options, QStringList({"on=First", "b=Second"}));
    QCOMPARE(params[1]->Options, QStringList({"=Empty"}));
  }

  // Without those quotes taken into account, the "<" would end the tag early, losing the second
  // form's fields or moving them.
  void quotedLessThanKeepsTheForm() {
    // A "<" in an event handler or a placeholder keeps the form and its
    // fields where they are.
    FakeLinks links;
    links.generic = {{"url", NuvaConst::vkUrl}, {"title", NuvaConst::vkTitel}};
    THtmlParser p(&links);
    p.BaseUrl = "http://dir.example.test/add.html";
    const QByteArray page =
        "<form action=/search method=get><input name=q placeholder=\"<search>\"></form>"
        "<form action=/addurl.php method=post onsubmit=\"if (this.url.value.length < 12) return false;\">"
        "<input type=url name=url placeholder='<https://www.your-site.test>'>"
        "<input name=title><input type=submit value='Submit site'></form>";
    QCOMPARE(p.ParseForms(page), 0);
    QCOMPARE(p.FormCount(), 2);
    // The search form keeps its single field q, despite the quoted "<search>" placeholder.
    QCOMPARE(p.Forms().at(0)->Params.size(), size_t(1));
    QCOMPARE(p.Forms().at(1)->Params.size(), size_t(2));
    // The addurl form wins over the search form, so index 1 is chosen.
    QCOMPARE(p.ChooseForm(), 1);
    QCOMPARE(p.BuildSubmitString(1),
             QString("http://dir.example.test/addurl.php!POST!url=!URL|l|t!&title=!TITEL|l!"));
  }

  void submitString() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    FakeLinks links;
    // `FakeLinks` matches names without case, and the keys here are lower case; "b" is linked but
    // is a plain button, so it must still send nothing.
    links.generic = {{"url", NuvaConst::vkUrl},  {"pw", NuvaConst::vkPass}, {"lang", NuvaConst::vkSpr},
                     {"kat", NuvaConst::vkKat},  {"bes", NuvaConst::vkBes}, {"h", NuvaConst::vkTitel},
                     {"c1", NuvaConst::vkTitel}, {"b", NuvaConst::vkTitel}};
    QCOMPARE(build(html, &links), expected);
  }

  // With no link source, no field becomes a placeholder; each sends what a browser would.
  void withoutLinkSourceNoPlaceholders() {
    // A list box without options sends nothing, as in a browser.
    QCOMPARE(build("<form method=post action=a><input name=url><select name=k></select></form>"),
             QString("http://www.example.test/dir/a!POST!url="));
    QCOMPARE(build("<form method=post action=a><input name=url><select name=k><option>x</select></form>"),
             QString("http://www.example.test/dir/a!POST!url=&k=x"));
  }

  // The page address serves as the action and keeps its query and fragment.
  void getFormReplacesThePageQuery() {
    const QString page = "http://www.example.test/add.php?step=1&sid=9#form";
    // GET drops the page's query and fragment, and sends the form's fields instead.
    QCOMPARE(build("<form><input type=hidden name=step value=2></form>", nullptr, page),
             QString("http://www.example.test/add.php?step=2"));
    // POST keeps the page address whole, fragment included, before the marker.
    QCOMPARE(build("<form method=post><input type=hidden name=step value=2></form>", nullptr, page),
             QString("http://www.example.test/add.php?step=1&sid=9#form!POST!step=2"));
    // The action's own query is also replaced; with no fields only "?" remains.
    QCOMPARE(build("<form action='?x=1'></form>", nullptr, page),
             QString("http://www.example.test/add.php?"));
  }

  // "EMail" matches the engine key "testkatalog|email" and becomes NAME, not the generic MAIL. "x"
  // has no link and is sent empty, and every field is asked about exactly once, in document order.
  void engineLinksBeforeGenericLinks() {
    FakeLinks links;
    links.generic = {{"email", NuvaConst::vkMail}, {"titel", NuvaConst::vkTitel}};
    links.engine = {{"testkatalog|email", NuvaConst::vkName}};
    const QString html =
        "<form method=post action=a><input name=EMail><input name=titel><input name=x></form>";
    QCOMPARE(build(html, &links),
             QString("http://www.example.test/dir/a!POST!EMail=!NAME|l!&titel=!TITEL|l!&x="));
    // The names reach `FieldPlaceholder` in the page's own letter case, since lower-casing happens
    // inside it.
    QCOMPARE(links.asked, (QStringList{"Testkatalog|EMail", "Testkatalog|titel", "Testkatalog|x"}));
  }

  // An image button that submits sends a random click point. Over 300 builds, the test requires x
  // in 0..19 and y in 0..14, with more than five distinct values per axis so the point is not
  // fixed.
  void imageButtonClickPoint() {
    const QRegularExpression re("^http://www.example.test/dir/a!POST!go.x=(\\d+)&go.y=(\\d+)$");
    QSet<int> xs;
    QSet<int> ys;
    for (int i = 0; i < 300; ++i) {
      const auto m =
          re.match(build("<form method=post action=a><input type=image name=go src=x.gif></form>"));
      QVERIFY(m.hasMatch());
      const int x = m.captured(1).toInt();
      const int y = m.captured(2).toInt();
      QVERIFY(x >= 0 && x <= 19);
      QVERIFY(y >= 0 && y <= 14);
      xs << x;
      ys << y;
    }
    QVERIFY(xs.size() > 5);  // drawn at random
    QVERIFY(ys.size() > 5);
    // Without a name the button sends its point as "x" and "y", as a
    // browser does; only the button that submits sends it.
    QVERIFY(QRegularExpression("^http://www.example.test/dir/a!POST!x=\\d+&y=\\d+$")
                .match(build("<form method=post action=a><input type=image src=x.gif></form>"))
                .hasMatch());
    // A submit button before the image button submits instead, so no point is sent.
    QCOMPARE(build("<form method=post action=a><input type=submit name=s value=S>"
                   "<input type=image name=go src=x.gif></form>"),
             QString("http://www.example.test/dir/a!POST!s=S"));
  }

  // Inspects the recorded `Forms()` directly instead of a submit string.
  void formsAndFieldsRecorded() {
    THtmlParser p;
    QCOMPARE(p.ParseForms(
                 latin("<form action=' /a ' method=post>"
                       "<input type=text name=t value=v maxlength=12>"
                       "<input type=password name=p maxlength=abc>"
                       "<select name=k><option value=' 1 '>Eins<option>Zwei<option value=3></option></select>"
                       "<input type=radio name=r value=a> Alpha <input type=radio name=R value=b>Beta"
                       "<textarea name=ta>Vorgabe  Text</textarea>"
                       "<input type=submit value=''><input type=submit value='Go on'>"
                       "<input type=submit value='Later'>"
                       "</form><form></form>")),
             0);
    QCOMPARE(p.FormCount(), 2);
    QCOMPARE(int(p.Forms().size()), 2);
    const TFormAttributes& f = *p.Forms()[0];
    // Only the leading space of the action is dropped when it is recorded.
    QCOMPARE(f.Action, QString("/a "));
    // 1 stands for post and 0 for the default get, as the second form shows.
    QCOMPARE(f.Method, quint8(1));
    // The submit caption skips the first button's empty value and takes the first non-empty one,
    // not the later "Later".
    QCOMPARE(f.SubmitCaption, QString("Go on"));
    // Five params: text, password, list, the r/R radio group and the text area; submit buttons are
    // not among them.
    QCOMPARE(int(f.Params.size()), 5);
    QCOMPARE(f.Params[0]->Kind, quint8(fpkText));
    QCOMPARE(f.Params[0]->Value, QString("v"));
    QCOMPARE(f.Params[0]->MaxLength, 12);
    QCOMPARE(f.Params[1]->Kind, quint8(fpkPassword));
    // A maxlength that is not a number is recorded as 0.
    QCOMPARE(f.Params[1]->MaxLength, 0);
    QCOMPARE(f.Params[2]->Kind, quint8(fpkEnum));
    // Option values are trimmed, and a missing value takes the option text. An option with a value
    // but no text is stored without "=".
    QCOMPARE(f.Params[2]->Options, (QStringList{"1=Eins", "Zwei=Zwei", "3"}));
    QCOMPARE(f.Params[3]->Kind, quint8(fpkRadio));
    // Radio names "r" and "R" form one group, which keeps the first spelling.
    QCOMPARE(f.Params[3]->Name, QString("r"));
    // No button is checked, so the group's recorded value is empty.
    QCOMPARE(f.Params[3]->Value, QString());
    QCOMPARE(f.Params[3]->Options, (QStringList{"a=Alpha", "b=Beta"}));
    QCOMPARE(f.Params[4]->Kind, quint8(fpkText));
    // The text area keeps its inner white space unchanged.
    QCOMPARE(f.Params[4]->Value, QString("Vorgabe  Text"));
    for (const auto& field : f.Params) {
      if (field->Kind == fpkImage) continue;
      // Fields that are not image buttons still carry a click point, which must lie in 2..6 on
      // each axis.
      QVERIFY(field->ClickX >= 2 && field->ClickX <= 6);
      QVERIFY(field->ClickY >= 2 && field->ClickY <= 6);
    }
    QVERIFY(p.Forms()[1]->Params.empty());
    QCOMPARE(p.Forms()[1]->Method, quint8(0));
  }

  void radioValueRules() {
    THtmlParser p;
    p.ParseForms(
        latin("<form><select name=''><option value=1>Eins</select><textarea name=' '>t</textarea>"
              "Please confirm the final submission: <input type=radio name=ok value=yes> Ja"
              "<input type=radio name=x value=1>Please recheck data<input type=radio name=x value=2>"
              "</form>"));
    const TFormAttributes& f = *p.Forms()[0];
    // An empty name, or one of only white space, makes no field.
    QCOMPARE(int(f.Params.size()), 2);  // nameless list box and text area are no fields
    // The asserts expect the group "ok" to hold "yes" as its value, with "Ja" as its label.
    QCOMPARE(f.Params[0]->Value, QString("yes"));
    QCOMPARE(f.Params[0]->Options, QStringList{"yes=Ja"});
    // The asserts expect group x to list only its first button, labelled with the text that
    // follows it.
    QCOMPARE(f.Params[1]->Options, QStringList{"1=Please recheck data"});
  }

  void chooseForm_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("chosen");
    // -1 means the page has no form.
    QTest::newRow("no form") << "<p>nothing</p>" << -1;
    QTest::newRow("one form, even a search")
        << "<form action=search.php><input type=submit value=Suchen></form>" << 0;
    QTest::newRow("search, then add") << "<form action=/search.php><input type=submit value=Suchen></form>"
                                         "<form action=/addurl.php><input type=submit value=Submit></form>"
                                      << 1;
    // When no form scores above 0, the first is taken.
    QTest::newRow("two scoring 0: the first")
        << "<form action=/a.php></form><form action=/b.php></form>" << 0;
    // The rule is the last form scoring above 0, not the highest score: scores 1, 2, 1 choose
    // index 2.
    QTest::newRow("scores 1, 2, 1: the last above 0")
        << "<form action=/add.php></form><form action=/addurl.php><input type=submit value=Weiter></form>"
           "<form action=/x.php><input type=submit value=Neu></form>"
        << 2;
    QTest::newRow("negative only: the first")
        << "<form action=/suche></form><form action=/find><input type=submit value=Reset></form>" << 0;
    QTest::newRow("letter case folded")
        << "<form action=/LOGIN></form><form action='/cgi-bin/ANMELDEN.PL'></form>" << 1;
    // The fixture rows depend on the files found through `NUVA_TEST_SOURCE_DIR`.
    QTest::newRow("broken fixture page") << QString::fromLatin1(fixture("addurl_broken.html")) << 1;
    QTest::newRow("directory fixture page") << QString::fromLatin1(fixture("directory_30k.html")) << 1;
    QTest::newRow("portal fixture page") << QString::fromLatin1(fixture("portal_150k.html")) << 3;
  }
  void chooseForm() {
    QFETCH(QString, html);
    QFETCH(int, chosen);
    THtmlParser p;
    QCOMPARE(p.ParseForms(latin(html)), 0);
    QCOMPARE(p.ChooseForm(), chosen);
  }

  void formScore_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("score");
    // Each keyword found adds its weight. "add" in the action and "Eintragen" in the caption each
    // add 1.
    QTest::newRow("add and eintrag") << "/cgi-bin/addurl.cgi"
                                     << "Eintragen" << 2;
    // "anmeld" adds 2 and the "meld" inside it adds 1 more, giving 3.
    QTest::newRow("anmeld counts twice, meld once") << "anmelden.php"
                                                    << "" << 3;
    // A keyword counts once, however often it repeats.
    QTest::newRow("each entry once") << "addadd"
                                     << "" << 1;
    QTest::newRow("search caption") << ""
                                    << "Suchen" << -1;
    // The action is trimmed and one trailing slash dropped before its last segment is scored;
    // "Search" counts -1.
    QTest::newRow("trailing slash dropped, trimmed") << " /x/Search/ "
                                                     << "" << -1;
    // Only the last path segment counts, so "add" earlier in the path scores nothing.
    QTest::newRow("last segment only") << "/add/site/x.php"
                                       << "" << 0;
    QTest::newRow("one trailing slash") << "/add/"
                                        << "" << 1;
    // Everything after the last "/" counts as the segment, even inside a query: here "b" scores 0.
    QTest::newRow("query counts as segment") << "addurl.cgi?x=a/b"
                                             << "" << 0;
    QTest::newRow("submit url") << ""
                                << "Submit URL" << 2;
    QTest::newRow("arrows") << ""
                            << ">> weiter" << 2;
    // The back arrow and "zurueck" make the score negative, against +2 for the forward pair.
    QTest::newRow("back arrow") << ""
                                << "<< zurueck" << -2;
    // Letter case is folded for ASCII only, so "NÄCHSTER" does not match the lower-case keyword.
    QTest::newRow("umlaut not folded") << "" << QString::fromUtf8("NÄCHSTER SCHRITT") << 0;
    QTest::newRow("umlaut as written") << "" << QString::fromUtf8("Nächster Schritt") << 1;
  }
  void formScore() {
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(int, score);
    QCOMPARE(THtmlParser::FormScore(action, caption), score);
  }

  void bestFormRule() {
    // The expectations give the rule: -1 for no forms, otherwise the last index above 0, else
    // index 0. {0, 3, -1} chooses 1.
    QCOMPARE(THtmlParser::BestForm({}), -1);
    QCOMPARE(THtmlParser::BestForm({-3}), 0);
    QCOMPARE(THtmlParser::BestForm({0, 0}), 0);
    QCOMPARE(THtmlParser::BestForm({1, 2, 1}), 2);
    QCOMPARE(THtmlParser::BestForm({0, 3, -1}), 1);
  }

  void indexOutsideTheForms() {
    THtmlParser p;
    p.ParseForms("<form></form>");
    // An index past the forms, or a negative one, gives an empty string, not a crash.
    QCOMPARE(p.BuildSubmitString(1), QString());
    QCOMPARE(p.BuildSubmitString(-1), QString());
    // A new parse replaces the forms of the earlier one.
    p.ParseForms("no forms");
    QCOMPARE(p.FormCount(), 0);
    QCOMPARE(p.ChooseForm(), -1);
    QCOMPARE(p.BuildSubmitString(0), QString());
  }

  void pageEndsAtZeroByte() {
    THtmlParser p;
    // 27 bytes: 13 for the first form, the zero byte, and 13 for the second, so the data really
    // holds a second form after the zero.
    QCOMPARE(p.ParseForms(QByteArray("<form></form>\0<form></form>", 27)), 0);
    // Parsing stops at the zero byte, so only the first form is found.
    QCOMPARE(p.FormCount(), 1);
  }

  void combineUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("combined");
    // The path parameter ";p" and the query "q" belong to the last segment and the query, which
    // several rows keep or replace.
    const QString b = "http://a/b/c/d;p?q";
    QTest::newRow("g") << b << "g"
                       << "http://a/b/c/g";
    QTest::newRow("./g") << b << "./g"
                         << "http://a/b/c/g";
    QTest::newRow("g/") << b << "g/"
                        << "http://a/b/c/g/";
    QTest::newRow("/g") << b << "/g"
                        << "http://a/g";
    QTest::newRow("//g") << b << "//g"
                         << "http://g";
    // A bare query replaces only the base's query, keeping the whole path.
    QTest::newRow("?y") << b << "?y"
                        << "http://a/b/c/d;p?y";
    QTest::newRow("g?y") << b << "g?y"
                         << "http://a/b/c/g?y";
    // A bare fragment keeps both the path and the query of the base.
    QTest::newRow("#s") << b << "#s"
                        << "http://a/b/c/d;p?q#s";
    QTest::newRow(".") << b << "."
                       << "http://a/b/c/";
    QTest::newRow("..") << b << ".."
                        << "http://a/b/";
    QTest::newRow("../g") << b << "../g"
                          << "http://a/b/g";
    // Steps above the root stop there, and do not produce an error or leading "..".
    QTest::newRow("../../../g") << b << "../../../g"
                                << "http://a/g";
    QTest::newRow("absolute") << b << "https://x.test/add?u=1"
                              << "https://x.test/add?u=1";
    // A base with no path is treated as ending in "/".
    QTest::newRow("host without path") << "http://h.test"
                                       << "add.cgi"
                                       << "http://h.test/add.cgi";
    // The result is not percent-encoded; spaces and existing escapes pass through as they are.
    QTest::newRow("no encoding added") << "http://h.test/a/"
                                       << "neu eintrag.php?x=%41"
                                       << "http://h.test/a/neu eintrag.php?x=%41";
    // White space around the relative part, CR and LF included, is dropped.
    QTest::newRow("white space around dropped") << "http://h.test/a/"
                                                << "  add.cgi \r\n"
                                                << "http://h.test/a/add.cgi";
  }
  void combineUrl() {
    QFETCH(QString, base);
    QFETCH(QString, relative);
    QFETCH(QString, combined);
    QString result;
    // Starts at -1, so the later check proves that `CombineUrl` wrote 0 on success.
    int error = -1;
    QVERIFY(THtmlParser::CombineUrl(base, relative, result, error));
    QCOMPARE(result, combined);
    QCOMPARE(error, 0);
  }

  // `ScriptedDialogs` queues two OK answers, one for each failed combination. The address part is
  // then left empty, and the data still follows its marker.
  void combinationErrorShowsAMessageAndGoesOn() {
    ScriptedDialogs dialogs;
    dialogs.answer(ModalResult::OK);
    dialogs.answer(ModalResult::OK);
    FakeLinks links;
    links.generic = {{"url", NuvaConst::vkUrl}};
    QCOMPARE(build("<form action=add.cgi method=post><input name=url></form>", &links, "not an address"),
             QString("!POST!url=!URL|l!"));
    QCOMPARE(build("<form action=add.cgi><input name=url></form>", &links, "mailto:x@y.test"),
             QString("?url=!URL|l!"));
    QCOMPARE(
        dialogs.messages(),
        (QStringList{QString::fromUtf8("Das Format der Adresse ist ungültig."),
                     "Die Adresse des Formulars konnte nicht mit der Adresse der Seite verbunden werden."}));
    // 0 unanswered means both queued answers were used up: exactly two dialogs appeared.
    QCOMPARE(dialogs.unanswered(), 0);
    // An absolute action needs no page address.
    QCOMPARE(build("<form action='http://x.test/a'></form>", &links, ""), QString("http://x.test/a?"));
    // The count stays at 2, so the absolute action with an empty page address raised no message.
    QCOMPARE(dialogs.messages().size(), 2);
  }

  void smallFixturePage() {
    FakeLinks links;
    links.generic = {{"url", NuvaConst::vkUrl},
                     {"titel", NuvaConst::vkTitel},
                     {"beschreibung", NuvaConst::vkBes},
                     {"email", NuvaConst::vkMail},
                     {"rubrik", NuvaConst::vkKat}};
    // The engine name here has no engine links, so only the generic links apply.
    THtmlParser p(&links);
    p.BaseUrl = "http://www.sonnenhang.test/anmelden/index.html";
    p.EngineName = "Sonnenhang";
    QCOMPARE(p.ParseForms(fixture("addurl_small.html")), 0);
    QCOMPARE(p.ChooseForm(), 0);
    // The caption is kept as written in the fixture, "!" included.
    QCOMPARE(p.Forms()[0]->SubmitCaption, QString("Eintragen!"));
    QCOMPARE(
        p.BuildSubmitString(0),
        QString(
            "http://www.sonnenhang.test/anmelden/eintragen.php!POST!schritt=2&quelle=a+b&url=!URL|#200|l!&"
            "titel=!TITEL|#60|l!&beschreibung=!BES!&rubrik=!KAT|c|-=--+bitte+w%C3%A4hlen+--|"
            "-3=Freizeit+%26+Hobby|-7=Reisen|*9=Wirtschaft!&email=!MAIL|l!&agb=ja"));
    // Params[5] is the rubrik list, whose recorded options pair each value with its decoded text.
    const TFormParams& rubrik = *p.Forms()[0]->Params[5];
    QCOMPARE(rubrik.Options, (QStringList{QString::fromUtf8("-- bitte wählen --=-- bitte wählen --"),
                                          "3=Freizeit & Hobby", "7=Reisen", "9=Wirtschaft"}));
  }

  // A regular expression is needed because the image button's click point is random. `QVERIFY2`
  // prints the built string when it does not match.
  void brokenFixturePage() {
    FakeLinks links;
    links.generic = {{"url", NuvaConst::vkUrl}, {"title", NuvaConst::vkTitel}, {"lang", NuvaConst::vkSpr},
                     {"kat", NuvaConst::vkKat}, {"text", NuvaConst::vkBes},    {"pw", NuvaConst::vkPass}};
    THtmlParser p(&links);
    p.BaseUrl = "http://www.blaue-eule.test/add.html";
    p.EngineName = "Blaue Eule";
    QCOMPARE(p.ParseForms(fixture("addurl_broken.html")), 0);
    QCOMPARE(p.FormCount(), 2);
    // Builds the form that `ChooseForm` picks, so the check covers the choice as well as the
    // string.
    const QString s = p.BuildSubmitString(p.ChooseForm());
    QVERIFY2(QRegularExpression(
                 "^http://www.blaue-eule.test/cgi-bin/addurl.pl\\?lang=de!POST!ring=eule%26co&"
                 "sid=8f3a9c2e77&url=!URL\\|l!&title=!TITEL\\|#80\\|l!&pw=!PASS\\|#12\\|l!&"
                 "lang=!SPR\\|c\\|\\*de=Deutsch\\|-en=Englisch\\|-fr=Franz%C3%B6sisch!&"
                 "kat=!KAT\\|c\\|\\*0=bitte\\+w%C3%A4hlen\\|-11=Computer\\+%26\\+Internet\\|-12=Musik\\|"
                 "-Sonstiges=Sonstiges!&text=!BES!&go.x=\\d+&go.y=\\d+$")
                 .match(s)
                 .hasMatch(),
             qPrintable(s));
  }
};

QTEST_GUILESS_MAIN(TestHtmlParser)
#include "tst_htmlparser.moc"
