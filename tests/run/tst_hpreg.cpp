/*
 * Table-driven checks of TTokHtmlParser: the exact order and text of events for small inputs,
 * error codes and their positions, aborting from the error handler, and the translate and
 * normalize switches. They also cover the static helpers TranslateEntities and NormalizeSpace, the
 * entity-name table, the line handling of set content and scanning again. Each case goes through
 * scan, which builds a fresh parser, hooks a Recorder and runs Execute once, so no state is shared
 * between cases. Events are compared as strings in the Recorder's format, so any change in the
 * order, count or text of events shows up as a list difference.
 */
#include <QtTest>

#include "hpReg.h"

namespace {

// Records every event of one scan as a line: "block:..", "tag:name[a=1|b=2]",
// "text:..", "comment:..", "script:..", "dtd:..", "error:N@P".
struct Recorder {
  // Events in the order the parser fires them, one formatted string each.
  QStringList events;
  // The default 0 aborts nothing unless an error with code 0 is reported.
  int abortOnError = 0;  // abort at the error with this number

  // Replaces every handler of p. The lambdas capture this, so the Recorder must outlive Execute.
  void hook(TTokHtmlParser& p) {
    p.OnBlock = [this](TTokHtmlParser&, QStringView t) { events << "block:" + t.toString(); };
    p.OnText = [this](TTokHtmlParser&, QStringView t) { events << "text:" + t.toString(); };
    p.OnComment = [this](TTokHtmlParser&, QStringView t) { events << "comment:" + t.toString(); };
    p.OnScript = [this](TTokHtmlParser&, QStringView t) { events << "script:" + t.toString(); };
    p.OnDTDTag = [this](TTokHtmlParser&, QStringView t) { events << "dtd:" + t.toString(); };
    p.OnTag = [this](TTokHtmlParser&, QStringView name, const QStringList& attrs) {
      // Attributes are joined with '|', so a tag with a=1 and b=2 is recorded as
      // "tag:name[a=1|b=2]".
      events << "tag:" + name.toString() + "[" + attrs.join('|') + "]";
    };
    p.OnError = [this](TTokHtmlParser&, int error, int pos, bool& abort) {
      events << QString("error:%1@%2").arg(error).arg(pos);
      // Setting abort ends the scan after this event, as abortFromHandler shows.
      if (error == abortOnError) abort = true;
    };
  }
};

// Scans the text exactly as given (one line when it holds no line break).
QStringList scan(const QString& text, int abortOnError = 0, bool translate = true, bool normalize = true) {
  // The switches are set before content and handlers. By default scan has both translation and
  // normalization on.
  TTokHtmlParser p;
  p.SetTranslate(translate);
  p.SetNormalize(normalize);
  Recorder r;
  r.abortOnError = abortOnError;
  r.hook(p);
  // SetContentText ends the text with CR LF, so every scan sees a line break at its end.
  p.SetContentText(text);
  p.Execute();
  return r.events;
}

}  // namespace

class TestHpReg : public QObject {
  Q_OBJECT
 private slots:
  void eventOrder_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("events");
    // Content always ends with CR LF; it is skipped after a tag and removed
    // from the end of a text run.
    QTest::newRow("link with entity")
        << "<a href=x>Hello &amp; bye</a>"
        << QStringList{"block:<a href=x>", "tag:a[href=x]", "block:Hello &amp; bye",
                       "text:Hello & bye", "block:</a>",    "tag:/a[]"};
    // A name without '=' is not reported at all.
    QTest::newRow("name without value dropped")
        << "<input type=checkbox checked name=x>"
        << QStringList{"block:<input type=checkbox checked name=x>", "tag:input[type=checkbox|name=x]"};
    // A quoted '>' does not end the tag, and the quotes are stripped from the value.
    QTest::newRow("quoted value holds >")
        << "<p title='a>b'>" << QStringList{"block:<p title='a>b'>", "tag:p[title=a>b]"};
    // Blanks around '=' are dropped, while case and duplicate names are kept in source order.
    QTest::newRow("blanks around =, double quotes, case kept")
        << "<A HREF = \"x  y\" Id=1 id=2>"
        << QStringList{"block:<A HREF = \"x  y\" Id=1 id=2>", "tag:A[HREF=x  y|Id=1|id=2]"};
    // An empty unquoted value is still reported as "x=".
    QTest::newRow("empty unquoted value") << "<a x= >" << QStringList{"block:<a x= >", "tag:a[x=]"};
    // An attribute that starts with '=' ends the list, so y=1 is lost too.
    QTest::newRow("empty name ends the list") << "<a =x y=1>" << QStringList{"block:<a =x y=1>", "tag:a[]"};
    // The slash stays part of the tag name.
    QTest::newRow("self-closing slash") << "<br/>" << QStringList{"block:<br/>", "tag:br/[]"};
    // Attribute values are translated and folded like text: "&nbsp;" becomes U+00A0 and three
    // blanks become two.
    QTest::newRow("attribute entities and spaces")
        << "<input value=\"Submit a&nbsp;site &#8364;   now\">"
        << QStringList{"block:<input value=\"Submit a&nbsp;site &#8364;   now\">",
                       QString::fromUtf8("tag:input[value=Submit a\u00A0site €  now]")};
    // An inner "--" does not end a comment; only "-->" does.
    QTest::newRow("comment with inner dashes")
        << "<!-- a -- b -->" << QStringList{"block:<!-- a -- b -->", "comment: a -- b "};
    QTest::newRow("empty comment") << "<!---->" << QStringList{"block:<!---->", "comment:"};
    // A comment may close with extra dashes and white space before '>'. Its text leaves them out,
    // and "y" after it is text.
    QTest::newRow("comment closing with blanks and many dashes")
        << "<!--x---- \t>y" << QStringList{"block:<!--x---- \t>", "comment:x", "block:y", "text:y"};
    // The dtd event drops the "<!" and the closing '>'.
    QTest::newRow("doctype") << "<!DOCTYPE html PUBLIC \"-//W3C//DTD\">"
                             << QStringList{"block:<!DOCTYPE html PUBLIC \"-//W3C//DTD\">",
                                            "dtd:DOCTYPE html PUBLIC \"-//W3C//DTD\""};
    // A script body runs up to its end tag, and '<' inside it is data.
    QTest::newRow("script body with <")
        << "<script>x<y</script>" << QStringList{"block:<script>", "tag:script[]",    "block:x<y",
                                                 "script:x<y",     "block:</script>", "tag:/script[]"};
    // The end tag is matched without regard to case. The body keeps its leading blanks and its
    // final CR LF, unlike a text run, while the line break after the start tag is skipped.
    QTest::newRow("script end in other case, white space kept")
        << "<SCRIPT type=a>\r\n  if (a>b) c();\r\n</ScRiPt>"
        << QStringList{"block:<SCRIPT type=a>",      "tag:SCRIPT[type=a]", "block:  if (a>b) c();\r\n",
                       "script:  if (a>b) c();\r\n", "block:</ScRiPt>",    "tag:/ScRiPt[]"};
    // An empty body still gives a block and a script event.
    QTest::newRow("empty script") << "<script></script>"
                                  << QStringList{"block:<script>", "tag:script[]",    "block:",
                                                 "script:",        "block:</script>", "tag:/script[]"};
    // The block keeps the comment markers of a script body, but the script event drops them.
    QTest::newRow("script comment") << "<script><!-- x --></script>"
                                    << QStringList{"block:<script>", "tag:script[]",    "block:<!-- x -->",
                                                   "script: x ",     "block:</script>", "tag:/script[]"};
    // A text run is trimmed, and a run of three blanks shrinks to two.
    QTest::newRow("text trimmed, white space folded")
        << "<b>  Submit a   site  </b>"
        << QStringList{"block:<b>",           "tag:b[]",    "block:  Submit a   site  ",
                       "text:Submit a  site", "block:</b>", "tag:/b[]"};
    // A run of only white space gives a block but no text event.
    QTest::newRow("blank text run has a block but no text")
        << "<b> </b>" << QStringList{"block:<b>", "tag:b[]", "block: ", "block:</b>", "tag:/b[]"};
    QTest::newRow("line breaks after tags skipped, one at the end of a run removed")
        << "<p>\r\nline\r\n\r\n<i>"
        << QStringList{"block:<p>", "tag:p[]", "block:line\r\n", "text:line", "block:<i>", "tag:i[]"};
    // '>' in text gives error 5 at its 1-based position 2 ('a' is 1), and the run gives no block
    // or text.
    QTest::newRow("text with > is an error, nothing else") << "a>b" << QStringList{"error:5@2"};
    // '<' inside a tag gives error 4 at position 4. "b>x" is then read as text, and its '>' at
    // position 6 gives error 5.
    QTest::newRow("inner < then the rest is read as text")
        << "<a <b>x" << QStringList{"error:4@4", "error:5@6"};
    QTest::newRow("< in a double-quoted value is data")
        << "<form onsubmit=\"return this.url.value.length<200\" action=add.php>"
        << QStringList{"block:<form onsubmit=\"return this.url.value.length<200\" action=add.php>",
                       "tag:form[onsubmit=return this.url.value.length<200|action=add.php]"};
    QTest::newRow("< in a single-quoted value is data")
        << "<input placeholder='<http://your.site>' name=url>"
        << QStringList{"block:<input placeholder='<http://your.site>' name=url>",
                       "tag:input[placeholder=<http://your.site>|name=url]"};
    QTest::newRow("< and > in one quoted value")
        << "<a title=\"a<b>c\" href=x>"
        << QStringList{"block:<a title=\"a<b>c\" href=x>", "tag:a[title=a<b>c|href=x]"};
    // In "<a href=x<y>" the '<' is the 10th character and the '>' the 12th.
    QTest::newRow("< in an unquoted value still breaks the tag")
        << "<a href=x<y>" << QStringList{"error:4@10", "error:5@12"};
    // The unquoted '<' before "b>" is the 16th character, so error 4 comes at 16 and error 5 at
    // the '>' at 18.
    QTest::newRow("< behind a quoted value breaks the tag at its place")
        << "<a title='x<y' <b>" << QStringList{"error:4@16", "error:5@18"};
    // Unterminated constructs report one past the end of the text with its appended CR LF: 10
    // characters plus 2 give position 13.
    QTest::newRow("unterminated tag") << "<a href=\"x" << QStringList{"error:1@13"};
    QTest::newRow("lone <") << "text <" << QStringList{"block:text ", "text:text", "error:1@9"};
    QTest::newRow("unterminated doctype") << "<!doctype" << QStringList{"error:1@12"};
    // Missing closing dashes give code 2, while dashes without a '>' give code 1.
    QTest::newRow("comment without closing dashes") << "<!-- abc" << QStringList{"error:2@11"};
    QTest::newRow("comment ends after dashes") << "<!-- a --  " << QStringList{"error:1@14"};
    // The start tag is still reported before error 6.
    QTest::newRow("script without end")
        << "<script>var a;" << QStringList{"block:<script>", "tag:script[]", "error:6@17"};
    QTest::newRow("text ends right after a script tag")
        << "<script>" << QStringList{"block:<script>", "tag:script[]", "error:6@11"};
    // After error 5 the scan goes on at the next '<'.
    QTest::newRow("error and go on") << "a>b<i>c"
                                     << QStringList{"error:5@2", "block:<i>", "tag:i[]", "block:c", "text:c"};
    // Empty content holds no lines, so no event fires.
    QTest::newRow("empty content") << "" << QStringList{};
  }
  void eventOrder() {
    QFETCH(QString, html);
    QFETCH(QStringList, events);
    QCOMPARE(scan(html), events);
  }

  void abortFromHandler() {
    // Aborting at error 5 stops before <i> is reported. In the second case the abort comes at
    // error 4 at position 8, so "after" and <u> never appear.
    QCOMPARE(scan("a>b<i>c", 5), QStringList{"error:5@2"});
    QCOMPARE(scan("<i>x<a <b>after<u>", 4),
             (QStringList{"block:<i>", "tag:i[]", "block:x", "text:x", "error:4@8"}));
  }

  // With no OnError handler the errors do not stop the scan, and both tags are still reported.
  void withoutErrorHandlerTheScanGoesOn() {
    TTokHtmlParser p;
    QStringList tags;
    p.OnTag = [&](TTokHtmlParser&, QStringView n, const QStringList&) { tags << n.toString(); };
    p.SetContentText("x>y<a>z>w<b>");
    p.Execute();
    QCOMPARE(tags, (QStringList{"a", "b"}));
  }

  void flagsOff() {
    // With both switches off, entities and runs of blanks stay as written in the attribute and in
    // the text.
    QCOMPARE(scan("<b v='&amp;  x'>&lt;  y", 0, false, false),
             (QStringList{"block:<b v='&amp;  x'>", "tag:b[v=&amp;  x]", "block:&lt;  y", "text:&lt;  y"}));
    // Translation alone decodes "&lt;" but keeps both blanks.
    QCOMPARE(scan("<b>&lt;  y", 0, true, false),
             (QStringList{"block:<b>", "tag:b[]", "block:&lt;  y", "text:<  y"}));
  }

  void translateEntities_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("decimal") << "&#65;"
                             << "A";
    QTest::newRow("hex") << "&#x41;"
                         << "A";
    QTest::newRow("hex upper X") << "&#X41;"
                                 << "A";
    // Malformed numeric references are kept as written, not dropped.
    QTest::newRow("not convertible") << "&#;"
                                     << "&#;";
    QTest::newRow("not digits") << "&#zz;"
                                << "&#zz;";
    QTest::newRow("empty hex") << "&#x;"
                               << "&#x;";
    // A number out of range is kept as written.
    QTest::newRow("too large") << "&#99999999999;"
                               << "&#99999999999;";
    QTest::newRow("nbsp") << "&nbsp;" << QString(QChar(160));
    QTest::newRow("yuml") << "&yuml;" << QString(QChar(255));
    // Entity names are case-sensitive.
    QTest::newRow("name case matters") << "&Nbsp;"
                                       << "&Nbsp;";
    // The other names of HTML too, as a browser reads them.
    QTest::newRow("apos") << "&apos;"
                          << "'";
    QTest::newRow("euro by name") << "&euro;" << QString::fromUtf8("€");
    QTest::newRow("dash by name") << "&ndash;&hellip;" << QString::fromUtf8("–…");
    QTest::newRow("unknown name") << "&nosuchname;"
                                  << "&nosuchname;";
    QTest::newRow("empty name") << "&;"
                                << "&;";
    QTest::newRow("no reference") << "a & b; c"
                                  << "a & b; c";
    // A reference needs its ';', so "&gt" without one stays as it is.
    QTest::newRow("no semicolon after") << "&lt;&gt"
                                        << "<&gt";
    // An '&' with no ';' before the next '&' is taken literally, and the "&amp;" after it still
    // decodes.
    QTest::newRow("other & before ;") << "a&b&amp;c"
                                      << "a&b&c";
    QTest::newRow("two in a row") << "&amp;&amp;"
                                  << "&&";
    QTest::newRow("quot lt gt") << "&quot;&lt;&gt;"
                                << "\"<>";
    QTest::newRow("umlaut") << "M&uuml;ller" << QString::fromUtf8("Müller");
    // Codes above 255 give the code page's character, not their low byte.
    QTest::newRow("euro by code") << "&#8364;" << QString::fromUtf8("€");
    QTest::newRow("euro by hex") << "&#x20AC;" << QString::fromUtf8("€");
    QTest::newRow("euro by byte") << "&#128;" << QString::fromUtf8("€");
    QTest::newRow("dash by code") << "&#8211;" << QString::fromUtf8("–");
    // The page is read as Unicode: every character stands for itself.
    QTest::newRow("beyond the code page") << "&#321;&#1078;" << QString::fromUtf8("Łж");
    QTest::newRow("far above") << "&#x1F600;" << QString::fromUtf8("\U0001F600");
    // Zero, a lone surrogate and a value past U+10FFFF each become U+FFFD.
    QTest::newRow("zero and surrogates")
        << "&#0;&#xD800;&#x110000;" << QString::fromUtf8("\uFFFD\uFFFD\uFFFD");
    // Each '&' is followed by a blank, so none of them forms a reference with the far ';'.
    QTest::newRow("many & and one ; far away")
        << QString("& ").repeated(1000) + ";" << QString("& ").repeated(1000) + ";";
  }
  void translateEntities() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TTokHtmlParser::TranslateEntities(in), out);
  }

  void normalizeSpace_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Single blanks stay, even between one-letter words.
    QTest::newRow("one-letter word kept apart") << "Submit a site"
                                                << "Submit a site";
    QTest::newRow("two letters") << "a b c d"
                                 << "a b c d";
    // A run of three blanks shrinks to exactly two.
    QTest::newRow("run shrinks to two blanks") << "Hello   World"
                                               << "Hello  World";
    QTest::newRow("leading dropped, inner run folded") << "  a   b"
                                                       << "a  b";
    // A CR LF between words is kept.
    QTest::newRow("line break kept") << "x\r\ny"
                                     << "x\r\ny";
    QTest::newRow("leading line break dropped") << "\r\nx"
                                                << "x";
    // Tabs are not folded like blanks.
    QTest::newRow("tabs are not blanks") << "a\t\t\tb"
                                         << "a\t\t\tb";
    // Once two blanks are kept, the tab and CR LF after them are dropped.
    QTest::newRow("after two blanks anything white goes") << "a  \t\r\nb"
                                                          << "a  b";
    // A lone blank counts as leading white space and is removed.
    QTest::newRow("single char") << " "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void normalizeSpace() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TTokHtmlParser::NormalizeSpace(in), out);
  }

  void normalizedTextRunAsInTheExamples() {
    // A text run is trimmed before it is folded: "  a   b " gives "a  b".
    QCOMPARE(scan("<p>  a   b "), (QStringList{"block:<p>", "tag:p[]", "block:  a   b ", "text:a  b"}));
  }

  void hiddenValuesKeepOneLetterWords() {
    // Single blanks between one-letter words survive in attribute values too.
    QCOMPARE(scan("<input type=hidden name=t value=\"a b c\">").last(),
             QString("tag:input[type=hidden|name=t|value=a b c]"));
  }

  void entityNameTable() {
    // The table is indexed by character code. Exactly 100 entries have names and the rest are
    // empty.
    const auto& names = HtmlEntityNames();
    QCOMPARE(names[160], QString("nbsp"));
    QCOMPARE(names[196], QString("Auml"));
    QCOMPARE(names[215], QString("times"));
    QCOMPARE(names[223], QString("szlig"));
    QCOMPARE(names[255], QString("yuml"));
    QCOMPARE(names[34], QString("quot"));
    QCOMPARE(names[38], QString("amp"));
    QCOMPARE(names[60], QString("lt"));
    QCOMPARE(names[62], QString("gt"));
    int filled = 0;
    for (const QString& n : names) filled += n.isEmpty() ? 0 : 1;
    QCOMPARE(filled, 100);
    // Index 39 has no name, yet "&apos;" still decodes, as translateEntities_data shows.
    QVERIFY(names[39].isEmpty());
  }

  void contentAsLines() {
    TTokHtmlParser p;
    // Bare LF, bare CR and CR LF all end a line. Text joins the lines with CR LF and ends with
    // one, while Content holds the lines without breaks.
    p.SetContentText("a\nb\rc\r\nd");
    QCOMPARE(p.Text(), QString("a\r\nb\r\nc\r\nd\r\n"));
    QCOMPARE(p.Content(), (QStringList{"a", "b", "c", "d"}));
    p.SetContent({"x", "", "y"});
    QCOMPARE(p.Text(), QString("x\r\n\r\ny\r\n"));
    // Text that already ends in CR LF gets no second one.
    p.SetContentText("x\r\n");
    QCOMPARE(p.Text(), QString("x\r\n"));
    // Empty text gives no lines at all, not one empty line.
    p.SetContentText("");
    QCOMPARE(p.Content(), QStringList());
    // Received bytes: code page 1252, line breaks as for a text.
    p.SetContentBytes(QByteArray("<b>\x80 \xE4\n\rx\r\n"));
    QCOMPARE(p.Text(), QString::fromUtf8("<b>€ ä\r\n\r\nx\r\n"));
    p.SetContentBytes(QByteArray("x"));
    QCOMPARE(p.Text(), QString("x\r\n"));
    // 5000 LFs give exactly 5000 CR LF, with no extra line for the end.
    p.SetContentBytes(QByteArray(5000, '\n'));
    QCOMPARE(p.Text(), QString("\r\n").repeated(5000));
    // Empty bytes give an empty Text.
    p.SetContentBytes(QByteArray());
    QCOMPARE(p.Text(), QString());
  }

  void runsAgainAndHandlerMaySetContent() {
    TTokHtmlParser p;
    int tags = 0;
    // The handler replaces the content during the scan, yet the running Execute keeps scanning
    // "<a><b>" for 2 tags. The next Execute reads the three new tags, for 5 in all.
    p.OnTag = [&](TTokHtmlParser& s, QStringView, const QStringList&) {
      ++tags;
      s.SetContentText("<x><y><z>");  // the running scan keeps its text
    };
    p.SetContentText("<a><b>");
    p.Execute();
    QCOMPARE(tags, 2);
    p.Execute();
    QCOMPARE(tags, 5);
  }

  void attributeLookup() {
    // Lookup ignores the case of names, returns the first match and splits only at the first '='.
    // A missing name gives an empty string.
    const QStringList attrs{"Type=Text", "NAME=a", "name=b", "x=1=2"};
    QCOMPARE(HtmlAttributeValue(attrs, u"type"), QString("Text"));
    QCOMPARE(HtmlAttributeValue(attrs, u"name"), QString("a"));
    QCOMPARE(HtmlAttributeValue(attrs, u"x"), QString("1=2"));
    QCOMPARE(HtmlAttributeValue(attrs, u"value"), QString());
    QVERIFY(HtmlHasAttribute(attrs, u"NAME"));
    // A prefix of a name does not count as a match.
    QVERIFY(!HtmlHasAttribute(attrs, u"nam"));
  }
};

QTEST_GUILESS_MAIN(TestHpReg)
#include "tst_hpreg.moc"
