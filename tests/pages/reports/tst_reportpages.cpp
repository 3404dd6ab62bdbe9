// The report manager's pages without a browser: the template filler and the
// table maker, the pseudo addresses, the tag table, the summary's figures,
// the name tables, the run select box and the detail lists.

#include <QCollator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <numeric>

#include "DataNuva.h"
#include "PageProducer.h"
#include "ReportNameOrder.h"
#include "ReportPages.h"
#include "TdbTable.h"
#include "support/ReportFixture.h"

namespace {

// Counts the occurrences of part in text, narrowed to int so the result compares directly with the
// int counts the tests expect, such as eight "<span>" boxes.
int count(const QString& text, const QString& part) {
  return static_cast<int>(text.count(part));
}

// The rows of a produced list: the text of each data row's first cell.
QStringList listNames(const QString& page) {
  // Only data rows start with `<tr valign="top">`; the title row uses `<th>` cells and never
  // matches. The capture is non-greedy, so it stops at the first cell's own `</font></td>` and
  // takes only the first column.
  QStringList names;
  static const QRegularExpression row(
      QStringLiteral("<tr valign=\"top\"><td[^>]*><font face=Arial size=2>(.*?)</font></td>"));
  for (auto it = row.globalMatch(page); it.hasNext();) {
    QString cell = it.next().captured(1);
    // A name with an answer page is wrapped in an `<a>` link; stripping every inner tag lets
    // linked and unlinked names compare as plain text.
    cell.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    names << cell;
  }
  return names;
}

// Cuts the paging line, "Seite n von m" up to the closing bracket of the forward control, out of a
// page. It is used only as the failure message, and is empty when the page has no such line.
QString pageText(const QString& page) {
  static const QRegularExpression re(
      QStringLiteral("Seite \\d+ von \\d+[^<]*(<a [^>]*>[^<]*</a>)?[^<\\[]*\\[[^\\]]*\\]"));
  const QRegularExpressionMatch m = re.match(page);
  return m.hasMatch() ? m.captured(0) : QString();
}

}  // namespace

// Each `*_data` slot fills the rows that QtTest hands to the slot of the same name, one run per
// row.
class TestReportPages : public QObject {
  Q_OBJECT

 private slots:
  // ---------------------------------------------------------------- producers
  void producerTags_data();
  void producerTags();
  void tableProducer();
  void escaping_data();
  void escaping();

  // ---------------------------------------------------------------- addresses
  void addresses_data();
  void addresses();
  void shortNames_data();
  void shortNames();

  // ---------------------------------------------------------------- data
  void tagTable();
  void countryAndType_data();
  void countryAndType();
  void summaryFigures();
  void datesOfRuns();
  void nameTables();
  void runMenu();
  void listPaging_data();
  void listPaging();
  void listFiltersAndCaptions();
  void listSorting();
  void listSortingByName_data();
  void listSortingByName();
  void nameOrderAsTheCollator_data();
  void nameOrderAsTheCollator();
  void listCells();
  void answerPageTags();
  void answerPagesBelongToTheirProjectAndRun();
  void templatesFromLanguageTableAndFile();
};

// ---------------------------------------------------------------- producers

void TestReportPages::producerTags_data() {
  // The handler writes each tag as "[name|params]", so every expected text shows exactly where the
  // producer split name from parameters and which text it left alone.
  QTest::addColumn<QString>("templ");
  QTest::addColumn<QString>("expected");
  QTest::newRow("plain") << "a<#X>b"
                         << "a[X|]b";
  QTest::newRow("text after the tag stays") << "<#IMG>/BG"
                                            << "[IMG|]/BG";
  QTest::newRow("name kept as written") << "<#type>"
                                        << "[type|]";
  // The quoted `>` inside the parameters does not end the tag; the tag ends at the first `>`
  // outside quotes.
  QTest::newRow("parameters") << "<#T a=1 b=\"x>y\">!"
                              << "[T|a=1 b=\"x>y\"]!";
  QTest::newRow("two tags") << "<#A><#B>"
                            << "[A|][B|]";
  // A tag with no name, one with a blank right after "#", or one never closed is left in the
  // output as written.
  QTest::newRow("no name") << "<#>x"
                           << "<#>x";
  QTest::newRow("blank after #") << "<# A>"
                                 << "<# A>";
  QTest::newRow("never closed") << "x<#open"
                                << "x<#open";
  // The outer "<#A" is left as text and the inner tag is still replaced, so scanning goes on from
  // the next "<#".
  QTest::newRow("another tag inside") << "<#A<#B>"
                                      << "<#A[B|]";
  QTest::newRow("umlauts around") << QString::fromUtf8("ä<#Ü>ö") << QString::fromUtf8("ä[Ü|]ö");
  QTest::newRow("empty") << ""
                         << "";
}

void TestReportPages::producerTags() {
  QFETCH(QString, templ);
  QFETCH(QString, expected);
  TPageProducer p;
  p.HTMLDoc = templ;
  // The handler receives the tag name as written, without the "<#" and ">", and the parameter text
  // after the first blank.
  p.OnHTMLTag = [](const QString& name, const QString& params) { return u'[' + name + u'|' + params + u']'; };
  QCOMPARE(p.Content(), expected);
  // Without a handler every tag gives an empty text.
  p.OnHTMLTag = nullptr;
  // No template here contains '[' itself, so its absence proves that no tag text was produced once
  // the handler is removed.
  QCOMPARE(p.Content().contains(u'['), false);
}

void TestReportPages::tableProducer() {
  TTableProducer t;
  t.Header = QStringLiteral("<H>");
  t.Footer = QStringLiteral("<F>");
  // Caps the data rows at three, although the Row callback could deliver four.
  t.MaxRows = 3;
  t.BgColor = QStringLiteral("#EFC917");
  t.TableAttributes = QStringLiteral("width=545");
  t.Columns = {
      {QStringLiteral("A:"), QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("border=1")},
      {QStringLiteral("B:"), QStringLiteral("left"), QStringLiteral("top"), QString()}};
  int created = 0;
  // OnCreateContent runs once per Content call, before the footer is written. The footer it sets
  // here, "<F2>", is the one expected at the end.
  t.OnCreateContent = [&] {
    ++created;
    t.Footer = QStringLiteral("<F2>");
  };
  t.OnGetTableCaption = [] { return QStringLiteral("cap"); };
  QStringList rows{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3"), QStringLiteral("r4")};
  // Row fills the cells of data row i and returns false past the end; that is how the producer
  // learns that the rows are done.
  t.Row = [&](int i, QStringList& cells) {
    if (i >= rows.size()) return false;
    cells = {rows[i], QString::number(i)};
    return true;
  };
  QList<QPair<int, int>> formatted;
  // Row 0 is the title row. Its cells get a background colour of their own, which must appear on
  // the `<th>`, and every cell's text is wrapped in angle brackets to show the formatter's text is
  // used.
  t.OnFormatCell = [&](int row, int column, TTableCell& cell) {
    formatted.append({row, column});
    if (row == 0) cell.BgColor = QStringLiteral("000000");
    cell.Text = u'<' + cell.Text + u'>';
  };
  const QString c = t.Content();
  QCOMPARE(created, 1);
  QVERIFY(
      c.startsWith(QStringLiteral("<H><table bgcolor=\"#EFC917\" border=\"0\" cellspacing=\"0\" "
                                  "cellpadding=\"0\" width=545>")));
  QVERIFY(c.endsWith(QStringLiteral("</table>\r\n<F2>")));
  QVERIFY(c.contains(QStringLiteral("<caption>cap</caption>")));
  QVERIFY(c.contains(QStringLiteral("<th bgcolor=\"000000\" align=\"left\"><A:></th>")));
  // A column's fourth field, "border=1", is written into each of its `<td>` tags as an extra
  // attribute.
  QVERIFY(c.contains(QStringLiteral("<td valign=\"top\" border=1><r1></td>")));
  QVERIFY(c.contains(QStringLiteral("<r3>")));
  QVERIFY(!c.contains(QStringLiteral("<r4>")));  // MaxRows
  // Formatting covers the two title cells plus three data rows of two cells, 2 + 3*2 = 8 calls.
  // They run row by row from (0,0) to (3,1); the fourth data row is never formatted.
  QCOMPARE(formatted.size(), 2 + 3 * 2);
  QCOMPARE(formatted.first(), qMakePair(0, 0));
  QCOMPARE(formatted.last(), qMakePair(3, 1));

  // No rows: title row only.
  rows.clear();
  // With no data rows, only the title row's single `<tr>` remains.
  const QString empty = t.Content();
  QCOMPARE(count(empty, QStringLiteral("<tr")), 1);
}

void TestReportPages::escaping_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("html");
  QTest::addColumn<QString>("js");
  QTest::newRow("plain") << "Suche"
                         << "Suche"
                         << "Suche";
  QTest::newRow("markup") << "<b>A&B</b>"
                          << "&lt;b&gt;A&amp;B&lt;/b&gt;"
                          << "\\u003cb\\u003eA\\u0026B\\u003c/b\\u003e";
  QTest::newRow("quotes") << "a\"b'c"
                          << "a&quot;b&#39;c"
                          << "a\\u0022b\\u0027c";
  // Escaped this way, "</script>" can end neither an HTML text nor an inline script string.
  QTest::newRow("script end") << "</script>"
                              << "&lt;/script&gt;"
                              << "\\u003c/script\\u003e";
  QTest::newRow("line break and backslash") << "a\r\n\\"
                                            << "a\r\n\\"
                                            << "a\\u000d\\u000a\\u005c";
  // Non-ASCII letters and the euro sign pass through both escapers unchanged.
  QTest::newRow("umlauts stay") << QString::fromUtf8("Grüße €") << QString::fromUtf8("Grüße €")
                                << QString::fromUtf8("Grüße €");
}

void TestReportPages::escaping() {
  QFETCH(QString, text);
  QFETCH(QString, html);
  QFETCH(QString, js);
  QCOMPARE(HtmlEscape(text), html);
  QCOMPARE(JsStringEscape(text), js);
}

// ---------------------------------------------------------------- addresses

void TestReportPages::addresses_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<bool>("frame");
  QTest::addColumn<int>("command");
  QTest::addColumn<bool>("cancel");
  QTest::addColumn<int>("list");
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("engine");
  using C = TReportCommand;
  // Defaults stand for the fields a command does not carry: list 0, number -1, no engine, not
  // inside a frame.
  auto row = [](const char* name, const QString& url, C c, bool cancel, int list = 0, int number = -1,
                const QString& engine = {}, bool frame = false) {
    QTest::newRow(name) << url << frame << int(c) << cancel << list << number << engine;
  };
  const int all = int(TReportType::rtDetailAll), ok = int(TReportType::rtDetailOK),
            fail = int(TReportType::rtDetailFail), timeout = int(TReportType::rtDetailTimeout),
            manual = int(TReportType::rtManual);
  // The same pseudo address is recognised as a host, relative to the document base handed to
  // ParseReportAddress, or after "about:". Letter case does not matter.
  row("summary", "http://summary.rpt/", C::Summary, true);
  row("summary relative", "report://document/summary.rpt", C::Summary, true);
  row("summary about", "about:summary.rpt", C::Summary, true);
  row("upper case", "HTTP://SUMMARY.RPT/", C::Summary, true);
  row("all runs", "http://gesamt.rpt/", C::AllRuns, true);
  // The digits after "submission" give the run number, e.g. "submission12.rpt" is run 12.
  row("run 3", "http://submission3.rpt/", C::Run, true, 0, 3);
  row("run 12 relative", "report://document/submission12.rpt", C::Run, true, 0, 12);
  // Run addresses whose number is not digits, that sit on another host, or that carry a further
  // domain suffix become Cancel: navigation stops and nothing is shown.
  row("run form only: letters", "http://submissionx.rpt/", C::Cancel, true);
  row("run form only: other host", "http://www.submission.de/x.rpt", C::Cancel, true);
  // The extern.rpt form wins even when the engine's own name starts with "Submission"; the engine
  // is the decoded text after the "~".
  row("run form only: engine named submission", "http://extern.rpt/Submission%20Express~Submission%20Express",
      C::Result, true, 0, -1, "Submission Express");
  row("run form only: suffix", "http://submission3.rpt.example.com/", C::Cancel, true);
  row("all", "http://all.rpt/", C::List, true, all);
  row("success", "http://success.rpt/", C::List, true, ok);
  row("failed", "http://failed.rpt/", C::List, true, fail);
  row("timeout", "http://timeout.rpt/", C::List, true, timeout);
  row("manual", "http://manual.rpt/", C::List, true, manual);
  row("reseller", "http://reseller.rpt/", C::Reseller, true);
  row("menu", "http://menu.rpt/", C::Menu, true);
  row("back", "http://back.rpt/", C::Back, true);
  row("stay", "http://stt.rpt/", C::Stay, true);
  row("forward", "http://forward.rpt/", C::Forward, true);
  // The digit after ".rpt" picks the sort column, and no digit means column 0. "sort.rpt7" shows
  // that the parser takes any digit without checking a range.
  row("sort by date", "http://sort.rpt2/", C::Sort, true, 0, 2);
  row("sort by score", "http://sort.rpt1/", C::Sort, true, 0, 1);
  row("sort without digit", "http://sort.rpt/", C::Sort, true, 0, 0);
  row("sort 7", "http://sort.rpt7/", C::Sort, true, 0, 7);
  row("print", "http://print.rpt/", C::Print, true);
  row("answer with blank", "http://extern.rpt/My%20Engine~My%20Engine", C::Result, true, 0, -1, "My Engine");
  // When a "#" is present the engine is taken from after it, so a later "~" stays part of the
  // name: "x#Alpha%20Beta~z" gives "Alpha Beta~z".
  row("answer after #", "http://extern.rpt/x#Alpha%20Beta~z", C::Result, true, 0, -1, "Alpha Beta~z");
  // The engine part is percent-decoded in full, including %2B, %25 and %7E, to "Ärger+%~b".
  row("answer decoded in full", "http://extern.rpt/a~%C3%84rger%2B%25%7Eb", C::Result, true, 0, -1,
      QString::fromUtf8("Ärger+%~b"));
  row("repair", "http://repair.rpt/Foo:Bar~Foo:Bar", C::Repair, true, 0, -1, "Foo:Bar");
  // Outside web and mail links stop the navigation in the report and are opened outside it.
  row("web link", "http://www.Example.com/Page", C::OpenOutside, true);
  row("web link with fragment", "http://www.example.com/#top", C::OpenOutside, true);
  row("https link", "https://www.example.com/", C::OpenOutside, true);
  row("mail link", "mailto:info@example.com", C::OpenOutside, true);
  // The same web link loaded inside a frame is neither handled nor cancelled, so the frame loads
  // it.
  row("web link of a frame", "http://www.example.com/", C::None, false, 0, -1, {}, true);
  row("own page", "report://document/7", C::None, false);
  row("unknown pseudo address", "http://nothing.rpt/", C::Cancel, true);
  // A file address is handled by no command and is not cancelled.
  row("file", "file:///etc/passwd", C::None, false);
}

void TestReportPages::addresses() {
  QFETCH(QString, url);
  QFETCH(bool, frame);
  QFETCH(int, command);
  QFETCH(bool, cancel);
  QFETCH(int, list);
  QFETCH(int, number);
  QFETCH(QString, engine);
  const TReportAddress a = ParseReportAddress(url, frame, QStringLiteral("report://document/"));
  QCOMPARE(int(a.Command), command);
  QCOMPARE(a.Cancel, cancel);
  // List and Number are compared only for the commands that carry them; for other commands their
  // values are left unchecked.
  if (a.Command == TReportCommand::List) QCOMPARE(int(a.List), list);
  if (a.Command == TReportCommand::Run || a.Command == TReportCommand::Sort) QCOMPARE(a.Number, number);
  QCOMPARE(a.Engine, engine);
  // Url keeps the text exactly as passed in, undecoded, whatever command was found.
  QCOMPARE(a.Url, url);  // as the browser passed it
}

// Names of up to 45 characters stay whole. A longer name is cut after the last blank among its
// first 44 characters, or hard at 44 characters when there is none.
void TestReportPages::shortNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("shown");
  const QString x44 = QString(44, u'x');
  QTest::newRow("45 characters stay") << QString(45, u'a') << QString(45, u'a');
  // 38 a, then ", " and ten b make 50 characters, with the blank at index 39. A blank after a
  // comma is dropped, leaving 38 a and ",".
  QTest::newRow("comma before the blank") << QString(38, u'a') + QStringLiteral(", ") + QString(10, u'b')
                                          << QString(38, u'a') + QStringLiteral(",");
  // With no comma before it, the blank at index 39 is kept, giving 40 characters.
  QTest::newRow("blank kept") << QString(39, u'a') + QStringLiteral(" ") + QString(10, u'b')
                              << QString(39, u'a') + QStringLiteral(" ");
  QTest::newRow("last blank of the first 44")
      << QStringLiteral("aa bb ") + QString(40, u'c') << QStringLiteral("aa bb ");
  // The first blank is at index 44, outside the first 44 characters, so the cut falls hard at 44
  // characters.
  QTest::newRow("blank only after 44") << x44 + QStringLiteral(" tail and more") << x44;
  QTest::newRow("no blank at all") << QString(60, u'z') << QString(44, u'z');
}

void TestReportPages::shortNames() {
  QFETCH(QString, name);
  QFETCH(QString, shown);
  QCOMPARE(TReportPages::ShortName(name), shown);
}

// ---------------------------------------------------------------- data

void TestReportPages::tagTable() {
  ReportFixture r;
  // Category 1001 is a child of top-level category 10, and 4000 is a "C" category that PrjCtr
  // points to. These give the CATEGORY path and the LAND name below.
  r.fx.addCategory(10, QStringLiteral("K"), 0, -1, QStringLiteral("Computer"));
  r.fx.addCategory(1001, QStringLiteral("K"), 1, 10, QStringLiteral("Software & Spiele"));
  r.fx.addCategory(4000, QStringLiteral("C"), 0, -1, QStringLiteral("Deutschland"));
  r.project(1, QStringLiteral("Shop <b>\"&\"</b>"),
            {{"PrjUrl", "http://www.example.com/?a=1&b=2"},
             {"PrjTit", QString::fromUtf8("Bücher & mehr")},
             {"PrjAdr", 3},
             {"PrjCom", "A<B GmbH"},
             {"PrjStr", "Weg 1"},
             {"PrjPlz", "12345"},
             {"PrjCty", QString::fromUtf8("Köln")},
             {"PrjBld", "NRW"},
             {"PrjCtr", 4000},
             {"PrjTel", "0221"},
             {"PrjFax", "0222"},
             {"PrjHdy", "0170"},
             {"PrjEma", "a@b.de"},
             {"PrjUna", "user"},
             {"PrjUpa", "pa'ss"},
             {"PrjDes", "Zeile 1\r\nZeile 2"},
             {"PrjTyp", 0},
             {"PrjCat", 1001},
             {"PrjK01", "eins"},
             {"PrjK02", "<zwei>"},
             {"PrjCou", 0}});
  QVERIFY(r.start(1));
  TReportPages p;
  p.ProgramFile = QStringLiteral("/opt/nuva sto/Nuvasto");
  TPageProducer producer;
  // Wraps the summary's tag handler in a producer so that whole templates, including literal text
  // between tags, can be checked.
  producer.OnHTMLTag = [&p](const QString& name, const QString&) { return p.rptSummaryHTMLTag(name); };
  auto fill = [&](const QString& t) {
    producer.HTMLDoc = t;
    return producer.Content();
  };
  QCOMPARE(fill("<#PROJECT>"), QStringLiteral("Shop &lt;b&gt;&quot;&amp;&quot;&lt;/b&gt;"));
  QCOMPARE(fill("<#IMG>/BG"), QStringLiteral("res:///opt/nuva%20sto/Nuvasto/BG"));
  // With PrjAdr 3 the contact is the company, so NAME and COMPANY both give the escaped company
  // name.
  QCOMPARE(fill("<#NAME>|<#COMPANY>"), QStringLiteral("A&lt;B GmbH|A&lt;B GmbH"));
  // PLZ is followed by a blank, so "<#PLZ><#CITY>" in a template reads "12345 Köln".
  QCOMPARE(fill("<#STREET>|<#PLZ>|<#CITY>|<#STATE>"), QString::fromUtf8("Weg 1|12345 |Köln|NRW"));
  QCOMPARE(fill("<#LAND>|<#TELEFON>|<#FAX>|<#HANDY>"), QStringLiteral("Deutschland|0221|0222|0170"));
  QCOMPARE(fill("<#TITLE>|<#URL>|<#EMAIL>"),
           QString::fromUtf8("Bücher &amp; mehr|http://www.example.com/?a=1&amp;b=2|a@b.de"));
  QCOMPARE(fill("<#USERNAME>|<#USERPASSWD>"), QStringLiteral("user|pa&#39;ss"));
  // CR LF in the description becomes the two characters backslash and n, not a line break.
  QCOMPARE(fill("<#DESCRIPTION>"), QStringLiteral("Zeile 1\\nZeile 2"));
  // Tag names are matched regardless of letter case. PrjTyp 0 reads "Privat".
  QCOMPARE(fill("<#TYPE>|<#type>|<#Type>"), QStringLiteral("Privat|Privat|Privat"));
  // The category shows its parent first, joined with "; ", each name HTML-escaped.
  QCOMPARE(fill("<#CATEGORY>"), QStringLiteral("Computer; Software &amp; Spiele"));
  // The keywords are joined with ", ", each escaped.
  QCOMPARE(fill("<#KEYWORDS>"), QStringLiteral("eins, &lt;zwei&gt;"));
  // PrjCou is 0 here, yet COUNT is -1, because no view has chosen a run yet.
  QCOMPARE(fill("<#COUNT>"), QStringLiteral("-1"));  // no view yet
  // An unknown tag gives a German error text that carries the tag name.
  QCOMPARE(fill("<#FOO>"), QStringLiteral("FEHLER: nicht ersetzt wurde:FOO"));
  // The producer does not take "<#foo<b>" as a tag, so the handler never sees it and the text
  // stays as written.
  QCOMPARE(fill("<#foo<b>>"), QStringLiteral("<#foo<b>>"));
  // The figures before any summary: "--".
  QCOMPARE(fill("<#CNTSTARTED><#CNTSUCCESS><#CNTFAILURE><#CNTMANUAL><#CNTTIMEOUTS><#CNTSKIPPED>"),
           QStringLiteral("------------"));
  // DETAIL and MANUAL read "-nicht verfügbar-" before any view; once a view has run, an empty list
  // gives an empty text instead.
  QCOMPARE(fill("<#DETAIL>|<#MANUAL>"), QString::fromUtf8("-nicht verfügbar-|-nicht verfügbar-"));

  // A stored address that is no web address adds no script to a link.
  TdbTable* prj = r.fx.data->PrjTbl;
  prj->edit();
  prj->fieldByName(QStringLiteral("PrjUrl"))->setAsString(QStringLiteral("javascript:alert(1)"));
  prj->post();
  QCOMPARE(fill("<#URL>"), QStringLiteral("http://javascript:alert(1)"));
  prj->edit();
  prj->fieldByName(QStringLiteral("PrjUrl"))->setAsString(QStringLiteral("HTTPS://secure.example.com/"));
  prj->post();
  QCOMPARE(fill("<#URL>"), QStringLiteral("HTTPS://secure.example.com/"));

  // A person as contact: last name, first name.
  prj->edit();
  prj->fieldByName(QStringLiteral("PrjAdr"))->setAsInteger(1);
  prj->fieldByName(QStringLiteral("PrjLna"))->setAsString(QStringLiteral("Muster"));
  prj->fieldByName(QStringLiteral("PrjFna"))->setAsString(QStringLiteral("Hans"));
  prj->post();
  // With PrjAdr 1 the contact is a person, shown as last name, a blank, and first name, with no
  // comma.
  QCOMPARE(fill("<#NAME>"), QStringLiteral("Muster Hans"));
}

// Only country ids from 3100 through 4098 are looked up, so 3099 and 4099 read " " even though
// categories exist for them. Type -1 reads " ", 0 "Privat", 1 "Kommerziell" and 2 an empty text.
void TestReportPages::countryAndType_data() {
  QTest::addColumn<int>("country");
  QTest::addColumn<QString>("land");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("typeText");
  QTest::newRow("3100") << 3100 << "Albanien" << -1 << " ";
  QTest::newRow("3999") << 3999 << "Wakanda" << 0 << "Privat";
  QTest::newRow("4000") << 4000 << "Deutschland" << 1 << "Kommerziell";
  QTest::newRow("4098") << 4098 << "Zypern" << 2 << "";
  QTest::newRow("3099 none") << 3099 << " " << 1 << "Kommerziell";
  QTest::newRow("4099 none") << 4099 << " " << 1 << "Kommerziell";
  QTest::newRow("-1 none") << -1 << " " << 1 << "Kommerziell";
}

void TestReportPages::countryAndType() {
  QFETCH(int, country);
  QFETCH(QString, land);
  QFETCH(int, type);
  QFETCH(QString, typeText);
  ReportFixture r;
  r.fx.addCategory(3100, QStringLiteral("C"), 0, -1, QStringLiteral("Albanien"));
  r.fx.addCategory(3999, QStringLiteral("C"), 0, -1, QStringLiteral("Wakanda"));
  r.fx.addCategory(4000, QStringLiteral("C"), 0, -1, QStringLiteral("Deutschland"));
  r.fx.addCategory(4098, QStringLiteral("C"), 0, -1, QStringLiteral("Zypern"));
  r.fx.addCategory(3099, QStringLiteral("C"), 0, -1, QStringLiteral("Kein Land"));
  r.fx.addCategory(4099, QStringLiteral("C"), 0, -1, QStringLiteral("Auch kein Land"));
  r.project(1, QStringLiteral("P"), {{"PrjCtr", country}, {"PrjTyp", type}});
  QVERIFY(r.start(1));
  TReportPages p;
  // Tags are read straight from the handler without MenuPage or a producer; LAND and TYPE need
  // only the open project.
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("LAND")), land);
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("TYPE")), typeText);
}

void TestReportPages::summaryFigures() {
  ReportFixture r;
  r.project(1, QStringLiteral("P"),
            {{"PrjCou", 3}, {"PrjSuc", 10}, {"PrjFai", 4}, {"PrjTio", 2}, {"PrjMan", 1}, {"PrjSki", 7}});
  r.section(1, 2,
            {{"cntsuccess", "5"},
             {"cntfailure", "3"},
             {"cnttimeouts", "1"},
             {"cntskipped", "9"},
             {"nooption", "Verzeichnis <1> (kat, land); Katalog (sprache)"}});
  QVERIFY(r.start(1));
  TReportPages p;
  p.rptSummary.HTMLDoc = QStringLiteral(
      "<#COUNT>:<#CNTSTARTED>/<#CNTSUCCESS>/<#CNTFAILURE>/<#CNTTIMEOUTS>/<#CNTMANUAL>/<#CNTSKIPPED>");
  // The test relies on MenuPage choosing the latest run, 3, so SummaryPage fills the figures from
  // the project's fields.
  p.MenuPage();  // the latest run
  // CNTSTARTED is success + failure + time-out, 10 + 4 + 2 = 16; manual and skipped entries do not
  // count. COUNT shows the number of the run on view.
  QCOMPARE(p.SummaryPage(), QStringLiteral("3:16/10/4/2/1/7"));
  // The engines whose lists had no option for the project's values: a row
  // of their own, only in a run that had such engines.
  p.LastSubmissionId = 2;
  QCOMPARE(
      p.rptSummaryHTMLTag(QStringLiteral("NOOPTION")),
      QStringLiteral("<tr><td valign=\"top\"><font face=\"Arial\" size=\"2\">Ohne passende Listenauswahl:"
                     "</font></td><td><font face=\"Arial\" size=\"2\">Verzeichnis &lt;1&gt; (kat, land); "
                     "Katalog (sprache)</font></td></tr>"));
  p.LastSubmissionId = 3;
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("NOOPTION")), QString());
  // An older run: its section, without "cntmanual".
  p.LastSubmissionId = 2;
  // Run 2's section gives 5 + 3 + 1 = 9 started. It has no "cntmanual", so that figure reads "--".
  QCOMPARE(p.SummaryPage(), QStringLiteral("2:9/5/3/1/--/9"));
  // A run without a section keeps the figures shown before.
  p.LastSubmissionId = 1;
  // Run 1 has no section, so the figures of the previously shown run stay and only COUNT changes.
  QCOMPARE(p.SummaryPage(), QStringLiteral("1:9/5/3/1/--/9"));
  // A project without runs.
  r.fx.data->PrjTbl->edit();
  r.fx.data->PrjTbl->fieldByName(QStringLiteral("PrjCou"))->setAsInteger(0);
  for (const char* f : {"PrjSuc", "PrjFai", "PrjTio", "PrjMan", "PrjSki"})
    r.fx.data->PrjTbl->fieldByName(QString::fromLatin1(f))->setAsInteger(-1);
  r.fx.data->PrjTbl->post();
  p.MenuPage();
  // With PrjCou 0 and every figure -1, each figure shows "--" and COUNT is 0.
  QCOMPARE(p.SummaryPage(), QStringLiteral("0:--/--/--/--/--/--"));
}

void TestReportPages::datesOfRuns() {
  ReportFixture r;
  const double latest = tdbToDateTimeValue(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
  // PrjDat holds the latest run's time as a tdb date value. The sections of runs 1 and 3 hold
  // their dates as text.
  r.project(1, QStringLiteral("P"), {{"PrjCou", 3}, {"PrjDat", latest}});
  r.section(1, 1, {{"startdate", "01.02.2026"}, {"starttime", "08:00:01"}});
  r.section(1, 3, {{"startdate", "14.03.2026"}, {"starttime", "09:26:53"}});
  r.section(1, 2, {{"startdate", "<b>"}});
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  // LASTDATE always comes from PrjDat; DATE and TIME follow the run on view.
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("LASTDATE")), QStringLiteral("14.03.2026 09:26:53"));
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("DATE")), QStringLiteral("14.03.2026 09:26:53"));
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("TIME")), QStringLiteral("09:26:53"));
  // An older run's date and time are that run's own.
  p.LastSubmissionId = 1;
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("DATE")), QStringLiteral("01.02.2026 08:00:01"));
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("TIME")), QStringLiteral("08:00:01"));
  // An older run without time; one without section.
  p.LastSubmissionId = 2;
  // Run 2's section has only a start date, "<b>". DATE escapes it and adds a blank for the missing
  // time, and TIME is "--".
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("DATE")), QStringLiteral("&lt;b&gt; "));
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("TIME")), QStringLiteral("--"));
  // Run 4 has no section yet, so both tags read "--".
  p.LastSubmissionId = 4;
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("DATE")), QStringLiteral("--"));
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("TIME")), QStringLiteral("--"));
  // A run cut off before its end (the program was killed) says so beside
  // its start time.
  r.section(1, 4, {{"startdate", "15.03.2026"}, {"starttime", "10:02:11"}, {"interrupted", "1"}});
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("DATE")), QStringLiteral("15.03.2026 10:02:11"));
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("TIME")), QStringLiteral("10:02:11 (unterbrochen)"));
  // A project that never ran.
  r.fx.data->PrjTbl->edit();
  r.fx.data->PrjTbl->fieldByName(QStringLiteral("PrjDat"))->setAsFloat(0);
  r.fx.data->PrjTbl->post();
  // A PrjDat of 0 means the project never ran, so LASTDATE is "--".
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("LASTDATE")), QStringLiteral("--"));
}

void TestReportPages::nameTables() {
  ReportFixture r;
  {
    RowBatch batch;
    for (int i = 1; i <= 12; ++i) r.engine(i, QStringLiteral("E%1").arg(i));
    r.engine(13, QStringLiteral("<Böse & \"Maschine\">"));
  }
  r.project(1, QStringLiteral("P"), {{"PrjCou", 2}});
  r.project(2, QStringLiteral("Q"), {{"PrjCou", 2}});
  r.project(3, QStringLiteral("R"), {{"PrjCou", 1}});
  {
    RowBatch batch;
    // Project 1: eight successes over two runs, failures and time-outs.
    for (int i = 1; i <= 5; ++i) r.row(1, 1, i, ReportFixture::Success);
    // Project 1's eight successes are spread over both runs. The name table shows all eight, so it
    // gathers successes from every run, not just the latest; E9 and E10 failed and are left out.
    for (int i = 6; i <= 8; ++i) r.row(1, 2, i, ReportFixture::Success);
    r.row(1, 2, 9, ReportFixture::Failure);
    r.row(1, 2, 10, ReportFixture::Timeout);
    // Project 2: eight successes and one manual entry (listed first).
    for (int i = 1; i <= 8; ++i) r.row(2, 1, i, ReportFixture::Success);
    r.row(2, 2, 13, ReportFixture::Manual);
  }
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  // NameTable(true) lists the successful and manual entries, NameTable(false) only the manual
  // ones. Each name is numbered from 1 in its own box.
  const QString eight = p.NameTable(true);
  // One box a name, four to a line under one style rule, no empty boxes.
  QCOMPARE(count(eight, QStringLiteral("<span>")), 8);
  QCOMPARE(count(eight, QStringLiteral("&nbsp;</span>")), 0);
  QCOMPARE(count(eight, QStringLiteral("<font")), 0);
  QVERIFY(eight.startsWith(QStringLiteral("<style>")));
  QVERIFY(eight.contains(QStringLiteral("width:25%")));
  QVERIFY(eight.contains(QStringLiteral("<div class=\"nuvanames\"><div><span>1.&nbsp;E1</span>")));
  QVERIFY(eight.endsWith(QStringLiteral("8.&nbsp;E8</span></div></div>")));
  // A short list is one block, laid out when it comes into view.
  QCOMPARE(count(eight, QStringLiteral("<div>")), 1);
  QVERIFY(eight.contains(QStringLiteral("content-visibility:auto")));
  QVERIFY(!eight.contains(QStringLiteral("E9")));
  QCOMPARE(p.NameTable(false), QString());  // no manual entries
  // The report table must be closed again after NameTable has read it.
  QVERIFY(!p.DetailTable()->active());      // closed after reading

  QVERIFY(r.fx.data->OpenProject(2));
  p.MenuPage();
  const QString nine = p.NameTable(true);
  QCOMPARE(count(nine, QStringLiteral("<span>")), 9);
  // The manual entry comes first as number 1, escaped, so the eight successes become numbers 2 to
  // 9 and E8 ends as 9.
  QVERIFY(nine.contains(QStringLiteral("1.&nbsp;&lt;Böse &amp; &quot;Maschine&quot;&gt;")));
  QVERIFY(nine.endsWith(QStringLiteral("<span>8.&nbsp;E7</span><span>9.&nbsp;E8</span></div></div>")));
  const QString manual = p.rptSummaryHTMLTag(QStringLiteral("MANUAL"));
  QCOMPARE(count(manual, QStringLiteral("<span>")), 1);
  QVERIFY(manual.contains(QStringLiteral("1.&nbsp;&lt;Böse")));

  // The reseller report holds the name table while it has the report table
  // open itself.
  p.rptReseller.HTMLDoc = QStringLiteral("<#URL>|<#DETAIL>");
  // ResellerPage opens the report table itself while its DETAIL tag builds the name table; the
  // page must still hold all nine names and close the table afterwards.
  const QString reseller = p.ResellerPage();
  QVERIFY2(reseller.contains(QStringLiteral("9.&nbsp;E8")), qPrintable(reseller));
  QVERIFY(!p.DetailTable()->active());

  QVERIFY(r.fx.data->OpenProject(3));
  p.MenuPage();
  // After a view, a project without any rows gives an empty DETAIL rather than the "not available"
  // text.
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("DETAIL")), QString());
}

void TestReportPages::runMenu() {
  ReportFixture r;
  r.project(1, QStringLiteral("P"), {{"PrjCou", 0}});
  r.project(2, QStringLiteral("Q"),
            {{"PrjCou", 4}, {"PrjDat", tdbToDateTimeValue(QDateTime(QDate(2026, 5, 2), QTime(10, 0)))}});
  r.section(2, 1, {{"startdate", "01.04.2026"}});
  r.section(2, 3, {{"startdate", "');alert(1);//</script>"}});
  r.section(2, 2, {{"starttime", "10:00:00"}});
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  // A project without runs gets only a separator and a "no entries" option, as two document.write
  // lines joined by CR LF.
  QCOMPARE(p.GetMenu(), QString::fromUtf8("document.write ('<option value=#>----------------------');\r\n"
                                          "document.write ('<option value=#>&#187;Kein Einträge!');"));
  QVERIFY(r.fx.data->OpenProject(2));
  p.MenuPage();
  const QString menu = p.GetMenu();
  const QStringList lines = menu.split(QStringLiteral("\r\n"));
  // Four runs give six lines: a first line this test leaves unchecked, the all-runs entry with a
  // separator, then one line per run from the latest down to run 1.
  QCOMPARE(lines.size(), 6);
  QCOMPARE(lines[1], QStringLiteral("document.write ('<option value=http://gesamt.rpt>&#187;Gesamt');"
                                    "document.write ('<option value=#>----------------------');"));
  // The latest run is labelled with PrjDat's date, not with a section's date.
  QCOMPARE(
      lines[2],
      QStringLiteral(
          "document.write ('<option value=http://submission4.rpt>&#187;Letzter Eintrag (02.05.2026)');"));
  QVERIFY(lines[3].startsWith(
      QStringLiteral("document.write ('<option value=http://submission3.rpt>&#187;3. Eintrag (")));
  // A start date from the file can neither end the string nor the script.
  QCOMPARE(lines[3].count(u'\''), 2);
  QVERIFY(!lines[3].contains(QStringLiteral("</script>")));
  // Run 2's section has no start date, so its label ends in a blank with no brackets.
  QCOMPARE(lines[4],
           QStringLiteral("document.write ('<option value=http://submission2.rpt>&#187;2. Eintrag ');"));
  QCOMPARE(lines[5],
           QStringLiteral(
               "document.write ('<option value=http://submission1.rpt>&#187;1. Eintrag (01.04.2026)');"));
}

void TestReportPages::listPaging_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("site");
  QTest::addColumn<int>("siteCount");
  QTest::addColumn<int>("shown");
  QTest::addColumn<QString>("paging");
  // The four controls are matched exactly as the page writes them; the back control with a link
  // ends in "&nbsp" without a semicolon, the plain one with it.
  const QString plainBack = QStringLiteral("&nbsp;&nbsp[ zur&uuml;ck ]&nbsp;");
  const QString linkBack = QStringLiteral("&nbsp;&nbsp[ <a href=\"http://back.rpt/\">zur&uuml;ck</a> ]&nbsp");
  const QString plainFwd = QStringLiteral("[ weiter ]");
  const QString linkFwd = QStringLiteral("[ <a href=\"http://forward.rpt/\">weiter</a> ]");
  // 100 rows make one page. SiteCount is the zero-based index of the last page, e.g. 101 rows give
  // SiteCount 1 and the second page shows 1 row.
  QTest::newRow("empty") << 0 << 0 << 0 << 0 << "Seite 1 von 1" + plainBack + plainFwd;
  QTest::newRow("100 rows: one page") << 100 << 0 << 0 << 100 << "Seite 1 von 1" + plainBack + plainFwd;
  QTest::newRow("101 rows: two pages") << 101 << 0 << 1 << 100 << "Seite 1 von 2" + plainBack + linkFwd;
  QTest::newRow("101 rows: last page") << 101 << 1 << 1 << 1 << "Seite 2 von 2" + linkBack + plainFwd;
  QTest::newRow("200 rows: two pages") << 200 << 1 << 1 << 100 << "Seite 2 von 2" + linkBack + plainFwd;
  QTest::newRow("201 rows: middle") << 201 << 1 << 2 << 100 << "Seite 2 von 3" + linkBack + linkFwd;
  // A CurrentSite beyond the end is clamped to SiteCount: site 9 of 201 rows becomes site 2,
  // showing row 201 alone.
  QTest::newRow("201 rows: beyond the end") << 201 << 9 << 2 << 1 << "Seite 3 von 3" + linkBack + plainFwd;
}

void TestReportPages::listPaging() {
  QFETCH(int, rows);
  QFETCH(int, site);
  QFETCH(int, siteCount);
  QFETCH(int, shown);
  QFETCH(QString, paging);
  ReportFixture r;
  {
    RowBatch batch;
    // Names are padded to three digits so that their name order equals their id order, e.g. "E001"
    // to "E201".
    for (int i = 1; i <= rows; ++i) r.engine(i, QStringLiteral("E%1").arg(i, 3, 10, QChar(u'0')));
  }
  r.project(1, QStringLiteral("P"), {{"PrjCou", 1}});
  {
    RowBatch batch;
    for (int i = 1; i <= rows; ++i) r.row(1, 1, i, ReportFixture::Success);
  }
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  p.CurrentSite = site;
  const QString page = p.DetailPage(TReportType::rtDetailAll, TReportPages::SortIndexName(0));
  QCOMPARE(p.SiteCount, siteCount);
  QCOMPARE(p.CurrentSite, std::min(site, siteCount));
  const QStringList names = listNames(page);
  QCOMPARE(names.size(), shown);
  if (shown > 0)
    QCOMPARE(names.first(), QStringLiteral("E%1").arg(p.CurrentSite * 100 + 1, 3, 10, QChar(u'0')));
  QVERIFY2(page.contains(paging), qPrintable(pageText(page)));
  // The caption counts every row of the list, not just those on the page.
  QVERIFY(page.contains(QStringLiteral("Alle Suchmaschinen (%1)").arg(rows)));
  // The report table has no indexes and is closed between views.
  QVERIFY(!p.DetailTable()->active());
  // A second table opened on the same file shows that the report table was given no indexes.
  TdbTable check;
  check.setDatabaseName(r.fx.data->DetTbl->databaseName());
  r.fx.data->OpenDetailTable(&check, 1);
  QCOMPARE(check.tableIndexes().size(), 0);
}

void TestReportPages::listFiltersAndCaptions() {
  ReportFixture r;
  {
    RowBatch batch;
    for (int i = 1; i <= 12; ++i) r.engine(i, QStringLiteral("E%1").arg(i, 2, 10, QChar(u'0')));
  }
  r.project(1, QStringLiteral("Mein <Projekt>"), {{"PrjCou", 2}});
  {
    RowBatch batch;
    // Run 1
    r.row(1, 1, 1, ReportFixture::Success);
    // Status codes from 262144 through 524287 count as failures. The codes just below and just
    // above the range belong to no list except "all".
    r.row(1, 1, 2, 262143);  // below the failures
    r.row(1, 1, 3, 262144);  // the first failure
    r.row(1, 1, 4, 524287);  // the last failure of the range
    r.row(1, 1, 5, 524288);  // above the range
    // A wrong code is listed among the failures, so run 1's failed list is E03, E04 and E06.
    r.row(1, 1, 6, ReportFixture::WrongCode);
    r.row(1, 1, 7, ReportFixture::Timeout);
    r.row(1, 1, 8, ReportFixture::Manual);
    // Run 2
    r.row(1, 2, 9, ReportFixture::Success);
    r.row(1, 2, 10, ReportFixture::Success);
    r.row(1, 2, 11, ReportFixture::Timeout);
    r.row(1, 2, 12, ReportFixture::Failure);
  }
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  struct Case {
    TReportType type;
    bool allRuns;
    int run;
    QStringList names;
    QString count;
  };
  const QList<Case> cases{
      {TReportType::rtDetailAll, false, 2, {"E09", "E10", "E11", "E12"}, "Alle Suchmaschinen (4)"},
      {TReportType::rtDetailOK, false, 2, {"E09", "E10"}, "Erfolgreiche Suchmaschinen (2)"},
      {TReportType::rtDetailOK, false, 1, {"E01"}, "Erfolgreiche Suchmaschinen (1)"},
      {TReportType::rtDetailFail, false, 1, {"E03", "E04", "E06"}, "Fehlerhafte Suchmaschinen (3)"},
      {TReportType::rtDetailTimeout, false, 1, {"E07"}, "Zeitfehler Suchmaschinen (1)"},
      {TReportType::rtManual, false, 1, {"E08"}, "Manuell eingetragene Suchmaschinen (1)"},
      {TReportType::rtDetailOK, true, 2, {"E01", "E09", "E10"}, "Erfolgreiche Suchmaschinen (3)"},
      {TReportType::rtDetailTimeout, true, 2, {"E07", "E11"}, "Zeitfehler Suchmaschinen (2)"},
      {TReportType::rtDetailAll,
       true,
       2,
       {"E01", "E02", "E03", "E04", "E05", "E06", "E07", "E08", "E09", "E10", "E11", "E12"},
       "Alle Suchmaschinen (12)"},
      // A run number beyond the project's runs shows the latest run.
      {TReportType::rtDetailOK, false, 7, {"E09", "E10"}, "Erfolgreiche Suchmaschinen (2)"},
  };
  for (const Case& c : cases) {
    p.AllRuns = c.allRuns;
    p.LastSubmissionId = c.run;
    p.CurrentSite = 0;
    const QString page = p.DetailPage(c.type, TReportPages::SortIndexName(0));
    QCOMPARE(p.CurrentReport, c.type);
    QCOMPARE(listNames(page), c.names);
    QVERIFY2(page.contains(c.count), qPrintable(c.count));
    QVERIFY(page.contains(QStringLiteral("<b>Projekt: &nbsp;Mein &lt;Projekt&gt;")));
    // The caption names all runs, the latest run, or the run by number; run 7 is shown as the
    // latest.
    const QString runPart = c.allRuns                  ? QString::fromUtf8(" (Alle Einträge)")
                            : c.run == 2 || c.run == 7 ? QStringLiteral(" (Letzter Eintrag)")
                                                       : QStringLiteral(" (1.&nbsp;Eintrag)");
    QVERIFY2(page.contains(runPart + QStringLiteral("</b><p>")), qPrintable(runPart));
  }
  // Another view's type lists the whole run without a count.
  p.AllRuns = false;
  p.LastSubmissionId = 2;
  // A type that is no list type shows every row of the run, and the caption has no name or count
  // between "</b><p>" and "</font>".
  const QString other = p.DetailPage(TReportType::rtSummary, QString());
  QCOMPARE(listNames(other).size(), 4);
  QVERIFY(other.contains(QStringLiteral("</b><p></font>")));
}

void TestReportPages::listSorting() {
  ReportFixture r;
  {
    RowBatch batch;
    r.engine(1, QStringLiteral("delta"));
    r.engine(2, QStringLiteral("Alpha"));
    r.engine(3, QString::fromUtf8("Ärger"));
    r.engine(4, QStringLiteral("charlie"));
    r.engine(5, QStringLiteral("alpha"));  // the same name: in the order of writing
    r.engine(6, QStringLiteral("bravo"));
  }
  r.project(1, QStringLiteral("P"), {{"PrjCou", 1}});
  {
    RowBatch batch;
    // Written in the order 4, 1, 6, 3, 5, 2 (the order of writing).
    r.row(1, 1, 4, ReportFixture::Success, 200, 45003.0);
    r.row(1, 1, 1, ReportFixture::Timeout, 200, 45001.0);
    r.row(1, 1, 6, ReportFixture::Failure, 404, 45005.0);
    r.row(1, 1, 3, ReportFixture::Manual, 200, 45002.0);
    r.row(1, 1, 5, ReportFixture::Success, 200, 45006.0);
    r.row(1, 1, 2, ReportFixture::WrongCode, 200, 45004.0);
    // Engine 99 has no name in the engine table and is shown as "geloescht".
    r.row(1, 1, 99, ReportFixture::Success, 200, 45000.0);  // an engine that is gone
  }
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  const QString gone = QStringLiteral("geloescht");
  auto list = [&](int column) {
    p.SortColumn = column;
    return listNames(p.DetailPage(TReportType::rtDetailAll, TReportPages::SortIndexName(column)));
  };
  // As a German reader expects: "Ärger" among the A, not after "z"; "alpha"
  // (written first) before "Alpha".
  QCOMPARE(list(0),
           (QStringList{"alpha", "Alpha", QString::fromUtf8("Ärger"), "bravo", "charlie", "delta", gone}));
  // Column 1 sorts by status. charlie, alpha and the missing engine share "success" and keep the
  // order their rows were written.
  QCOMPARE(list(1),
           (QStringList{QStringLiteral("Alpha"), QString::fromUtf8("Ärger"), QStringLiteral("delta"),
                        QStringLiteral("bravo"), QStringLiteral("charlie"), QStringLiteral("alpha"), gone}));
  // Column 2 shows the newest time first: alpha at 45006, down to the missing engine at 45000.
  QCOMPARE(list(2),
           (QStringList{"alpha", "bravo", "Alpha", "charlie", QString::fromUtf8("Ärger"), "delta", gone}));
  p.SortColumn = 0;
  // An empty sort index name gives the order in which the rows were written: engines 4, 1, 6, 3,
  // 5, 2, then 99.
  QCOMPARE(listNames(p.DetailPage(TReportType::rtDetailAll, QString())),
           (QStringList{"charlie", "delta", "bravo", QString::fromUtf8("Ärger"), "alpha", "Alpha", gone}));

  // The title row: the sort column's arrow points up, the others down.
  p.SortColumn = 2;
  const QString page = p.DetailPage(TReportType::rtDetailAll, TReportPages::SortIndexName(2));
  // Of the three sortable columns, the one being sorted shows the UP arrow and the other two DOWN.
  // Each header links to "sort.rpt" with its column digit.
  QCOMPARE(count(page, QStringLiteral("/DOWN\" alt=\"Sortierung\"")), 2);
  QVERIFY(page.contains(QStringLiteral("<a href=\"http://sort.rpt2\"><img src=\"res://")));
  QVERIFY(
      page.contains(QStringLiteral("/UP\" alt=\"Sortierung\" border=\"0\"></a><font face=\"Arial, Helvetica, "
                                   "sans-serif\" size=\"2\" color=\"#FFFFFF\">Datum/Uhrzeit:</font>")));
  QVERIFY(page.contains(QStringLiteral(
      "<th bgcolor=\"000000\" align=\"left\"><font face=Arial size=2><a href=\"http://sort.rpt0\">")));
}

void TestReportPages::listSortingByName_data() {
  QTest::addColumn<int>("fillers");
  // A few names are looked up one by one, many read with the whole table.
  QTest::newRow("a few names") << 0;
  QTest::newRow("many names") << 450;
}

void TestReportPages::listSortingByName() {
  QFETCH(int, fillers);
  // The order a German reader expects, letter case aside; the names of a
  // group are equal to the collation and keep the order of writing (the
  // first written first). The last group's name is the one of an engine
  // that is gone.
  QList<QStringList> groups{
      {QStringLiteral("3D-Katalog")},
      {QStringLiteral("Aal")},
      {QStringLiteral("alpha"), QStringLiteral("Alpha")},
      {QString::fromUtf8("Älpha")},
      {QString::fromUtf8("Ärger")},
      {QStringLiteral("Buch")},
      {QString::fromUtf8("Bücher")},
      {QStringLiteral("Gleich"), QStringLiteral("Gleich")},
      {QString::fromUtf8("Łódź Web")},
      {QStringLiteral("Lutz")},
      {QStringLiteral("Maus")},
      {QStringLiteral("Mueller")},
      {QStringLiteral("Muller")},
      {QString::fromUtf8("müller"), QString::fromUtf8("Müller")},
      {QStringLiteral("Suchdienst 10")},
      {QStringLiteral("Suchdienst 2")},
      {QStringLiteral("Zug")},
      {QString::fromUtf8("Zürich")},
      {QString::fromUtf8("Ωmega")},
      {QString::fromUtf8("東京")},
  };
  // Fillers before "Aal" ("Aa 0001": a blank before any letter).
  QStringList fill;
  for (int i = 1; i <= fillers; ++i) fill << QStringLiteral("Aa %1").arg(i, 4, 10, QChar(u'0'));
  // Inserting fill[i] at index 1 from the last to the first leaves the fillers in ascending order
  // between "3D-Katalog" and "Aal".
  for (int i = fillers - 1; i >= 0; --i) groups.insert(1, {fill[i]});

  ReportFixture r;
  // Engine ids grow with the order, but fall within a group: an order by
  // id in a group shows.
  struct Written {
    int id;
    QString name;
  };
  QList<QList<Written>> byGroup;
  {
    RowBatch batch;
    int id = 0;
    for (const QStringList& g : std::as_const(groups)) {
      QList<Written> w;
      // Within a group the ids fall, so sorting by id would reverse the group. With no fillers,
      // "alpha" gets id 4 and "Alpha" id 3.
      for (qsizetype k = 0; k < g.size(); ++k) w.append({id + int(g.size() - k), g[k]});
      for (const Written& e : std::as_const(w)) r.engine(e.id, e.name);
      id += int(g.size());
      byGroup.append(w);
    }
  }
  r.project(1, QStringLiteral("P"), {{"PrjCou", 1}});
  // The rows are written group by group from the last group back, each
  // group in its own order; the time of a row tells its engine id.
  {
    RowBatch batch;
    // The missing engine's row has time 45000, which the decoding below reads back as id 0.
    r.row(1, 1, 99999, ReportFixture::Success, 200, 45000.0);  // the engine that is gone
    // The groups are written from the last to the first, but each group's names in their listed
    // order, so only a sort that keeps the writing order for equal names matches the expected
    // list.
    for (qsizetype gi = byGroup.size() - 1; gi >= 0; --gi)
      for (const Written& e : std::as_const(byGroup[gi]))
        r.row(1, 1, e.id, ReportFixture::Success, 200, 45000.0 + e.id);
  }
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  // Every page of the list: each row's name and the time of its row.
  QStringList shown;
  p.SortColumn = 0;
  p.CurrentSite = 0;
  static const QRegularExpression rowRe(QStringLiteral("<tr valign=\"top\">(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
  for (;;) {
    const QString page = p.DetailPage(TReportType::rtDetailAll, TReportPages::SortIndexName(0));
    const QStringList names = listNames(page);
    QStringList times;
    for (auto it = rowRe.globalMatch(page); it.hasNext();) {
      const QString row = it.next().captured(1);
      QString when;
      // The row's id is recovered from its time, 45000 + id. At most 23 named ids plus the fillers
      // exist, which stays within the 30 + fillers searched.
      for (int id = 0; id <= 30 + fillers && when.isEmpty(); ++id)
        if (row.contains(tdbDateTimeToString(45000.0 + id))) when = QString::number(id);
      times << when;
    }
    QCOMPARE(times.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) shown << names[i] + u'#' + times[i];
    // Page by page until CurrentSite reaches SiteCount, the last page's index.
    if (p.CurrentSite >= p.SiteCount) break;
    ++p.CurrentSite;
  }
  QStringList expected;
  for (const QList<Written>& g : std::as_const(byGroup))
    for (const Written& e : g) expected << e.name + u'#' + QString::number(e.id);
  // The engine that is gone shows as "geloescht": before "Gleich".
  expected.insert(
      expected.indexOf(QStringLiteral("Gleich#") + QString::number(byGroup[2 + fillers + 5][0].id)),
      QStringLiteral("geloescht#0"));
  QCOMPARE(shown, expected);
}

// The names' places as the German collator's sort keys give them (letter
// case aside), equal names sharing a place: the order the lists always had.
QVector<int> collatorRanks(const QVector<QString>& names) {
  QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<QCollatorSortKey> keys;
  for (const QString& name : names) keys.push_back(collator.sortKey(name));
  QVector<int> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
  QVector<int> ranks(names.size());
  int rank = 0;
  for (qsizetype k = 0; k < order.size(); ++k) {
    if (k > 0 && keys[order[k - 1]].compare(keys[order[k]]) != 0) ++rank;
    ranks[order[k]] = rank;
  }
  return ranks;
}

void TestReportPages::nameOrderAsTheCollator_data() {
  QTest::addColumn<QVector<QString>>("names");
  auto u = [](const char* s) { return QString::fromUtf8(s); };
  QVector<QString> punctuation;
  // Each printable ASCII character is tried alone, between letters, in front and at the end, so
  // punctuation ranks both as a whole name and inside one.
  for (char16_t c = 32; c < 127; ++c) {
    const QChar ch(c);
    punctuation << QString(ch) << QStringLiteral("a") + ch + u'b' << ch + QStringLiteral("a")
                << QStringLiteral("ab") + ch;
  }
  QTest::newRow("every printable character, alone and within a name") << punctuation;
  QTest::newRow("control characters, empty names") << QVector<QString>{u("\x01"),
                                                                       u("a"),
                                                                       u("\x01"
                                                                         "a"),
                                                                       u("a\x01"),
                                                                       u("a\x01"
                                                                         "b"),
                                                                       u("ab"),
                                                                       u("\ta"),
                                                                       u("a\tb"),
                                                                       u("a b"),
                                                                       u("\x7f"),
                                                                       QString(QChar(0)) + u("b"),
                                                                       QString(),
                                                                       u(" "),
                                                                       u("\r\n"),
                                                                       u("a\x1f"
                                                                         "b"),
                                                                       u("\x1b")};
  QTest::newRow("letter case, digits, blanks") << QVector<QString>{u("Abc"),
                                                                   u("abc"),
                                                                   u("ABC"),
                                                                   u("aBc"),
                                                                   u("a1"),
                                                                   u("a10"),
                                                                   u("a2"),
                                                                   u("A 2"),
                                                                   u("1"),
                                                                   u("01"),
                                                                   u("x"),
                                                                   u("Suchdienst 10"),
                                                                   u("Suchdienst 2"),
                                                                   u("suchdienst 2"),
                                                                   u("Such-Dienst"),
                                                                   u("Such Dienst"),
                                                                   u("SuchDienst"),
                                                                   u("Such_Dienst"),
                                                                   u("Such.Dienst"),
                                                                   u("Such,Dienst"),
                                                                   u("Such'Dienst"),
                                                                   u("Such&Dienst")};
  QTest::newRow("umlauts and other scripts among ASCII")
      << QVector<QString>{u("Müller"),  u("Mueller"), u("Muller"), u("müller"), u("Mull"), u("Mu ller"),
                          u("Ärger"),   u("Arger"),   u("Aerger"), u("ß"),      u("ss"),   u("Straße"),
                          u("Strasse"), u("Łódź"),    u("Lodz"),   u("Ωmega"),  u("東京"), QString(),
                          u("\x01"),    u("é"),       u("e"),      u("f"),      u("Ä"),    u("A\x01")};
  // Many names of a few characters: prefixes, ties and near ties.
  QRandomGenerator random(4711);
  auto randomNames = [&](const QString& alphabet, int count, int longest) {
    QVector<QString> names;
    for (int i = 0; i < count; ++i) {
      QString name;
      // Lengths run from 0 to longest inclusive, so empty names and prefixes of other names occur
      // often.
      const int length = int(random.bounded(longest + 1));
      for (int k = 0; k < length; ++k) name += alphabet[qsizetype(random.bounded(int(alphabet.size())))];
      names << name;
    }
    return names;
  };
  QString ascii;
  for (char16_t c = 0; c < 128; ++c) ascii += QChar(c);
  QTest::newRow("random over all ASCII") << randomNames(ascii, 3000, 6);
  QTest::newRow("random over a few ASCII characters") << randomNames(u("aAbB01 -_.'\x01\x7f"), 3000, 5);
  QTest::newRow("random with umlauts") << randomNames(u("aAäÄbB0 -\x01ßsé"), 3000, 5);
}

void TestReportPages::nameOrderAsTheCollator() {
  QFETCH(QVector<QString>, names);
  const QVector<int> expected = collatorRanks(names);
  // GermanNameRanks must give the same dense ranks as the collator, names that tie included.
  const QVector<int> ranks = GermanNameRanks(names);
  QCOMPARE(ranks.size(), names.size());
  // The first pair of names whose order differs, named.
  QVector<int> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting by the expected rank makes it enough to compare neighbours. The first pair out of
  // order is named in the failure.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return expected[a] < expected[b]; });
  // Percent-encoding makes control characters and empty names readable in the failure message.
  auto shown = [](const QString& name) { return QString::fromLatin1(name.toUtf8().toPercentEncoding()); };
  for (qsizetype k = 1; k < order.size(); ++k) {
    const int a = order[k - 1];
    const int b = order[k];
    const bool same = expected[a] == expected[b];
    // Names that tie under the collator must tie in GermanNameRanks, and the others must keep a
    // strictly lower rank.
    if (same ? ranks[a] != ranks[b] : ranks[a] >= ranks[b])
      QFAIL(qPrintable(
          QStringLiteral("'%1' %2 '%3'").arg(shown(names[a]), same ? "==" : "<", shown(names[b]))));
  }
  // The full comparison also catches ranks that keep the order but are numbered differently, such
  // as gaps.
  QCOMPARE(ranks, expected);
}

void TestReportPages::listCells() {
  ReportFixture r;
  // 38 characters, a comma and a blank, then more: the list shows only the 38 L and the comma.
  const QString longName = QString(38, u'L') + QStringLiteral(", Datenbankverzeichnis");
  {
    RowBatch batch;
    r.engine(1, QStringLiteral("Such:Maschine"));
    r.engine(2, QStringLiteral("<img src=x onerror=alert(1)> & \"Co\""));
    r.engine(3, longName);
    r.engine(4, QStringLiteral("Web~Katalog #1"));
    r.engine(5, QStringLiteral("Ohne Seite"));
  }
  r.project(1, QStringLiteral("P"), {{"PrjCou", 1}});
  const double when = tdbToDateTimeValue(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 58)));
  {
    RowBatch batch;
    r.row(1, 1, 1, ReportFixture::Success, 200, when);
    r.row(1, 1, 2, ReportFixture::Failure, 404, when);
    r.row(1, 1, 3, ReportFixture::Timeout, 0, when);
    r.row(1, 1, 4, ReportFixture::Success, 200, when);
    r.row(1, 1, 5, ReportFixture::Success, 200, when);
  }
  // Kept answer pages, one with its name in other letter case.
  r.answer(1, 1, QStringLiteral("Such_Maschine.html"), "<p>ok</p>");
  // The kept file name differs from the engine name in letter case only, and the page must still
  // be found.
  r.answer(1, 1, QStringLiteral("web~katalog #1.HTML"), "<p>ok</p>");
  r.answer(1, 1, QStringLiteral("_img src=x onerror=alert(1)_ & _Co_.html"), "<p>ok</p>");
  QVERIFY(r.start(1));
  TReportPages p;
  p.MenuPage();
  const QString page = p.DetailPage(TReportType::rtDetailAll, QString());
  // ":" shown as "_", linked by the full name and the file-safe name.
  QVERIFY(page.contains(QStringLiteral(
      "<a href=\"http://extern.rpt1/Such%3AMaschine~Such_Maschine\" "
      "onClick=\"location.href='http://extern.rpt1/Such%3AMaschine~Such_Maschine';\">Such_Maschine</a>")));
  // A name with markup adds none.
  QVERIFY(!page.contains(QStringLiteral("<img src=x")));
  QVERIFY(page.contains(QStringLiteral(">_img src=x onerror=alert(1)_ &amp; _Co_</a>")));
  // "~" and "#" of a name cannot break the address apart.
  QVERIFY(page.contains(QStringLiteral("http://extern.rpt1/Web%7EKatalog%20%231~Web%7EKatalog%20%231")));
  // Engine 5 has no kept answer page, so its name is plain text without a link.
  QVERIFY(page.contains(QStringLiteral("<font face=Arial size=2>Ohne Seite</font>")));
  QVERIFY(page.contains(QStringLiteral(">") + QString(38, u'L') + QStringLiteral(",</font>")));
  // Status and time.
  QVERIFY(page.contains(
      QStringLiteral("<td valign=\"top\" nowrap><font face=Arial size=2>Erfolgreich</font></td>")));
  // A failure row shows "HTTP Fehler" directly followed by the HTTP code, 404.
  QVERIFY(page.contains(QStringLiteral("HTTP Fehler404")));
  QVERIFY(page.contains(
      QStringLiteral("<td valign=\"top\" nowrap><font face=Arial size=2>31.01.2026 23:59:58</font></td>")));
  // The address of such a link leads back to the engine and its page.
  const TReportAddress a = ParseReportAddress(
      QStringLiteral("http://extern.rpt1/Web%7EKatalog%20%231~Web%7EKatalog%20%231"), false, {});
  QCOMPARE(a.Engine, QStringLiteral("Web~Katalog #1"));
  QCOMPARE(a.Number, 1);
  // The engine parsed back from the link, turned into its SafeFileName form, finds the kept page
  // of run 1.
  QVERIFY(!p.AnswerPageFile(SafeFileName(a.Engine), a.Number).isEmpty());
}

void TestReportPages::answerPageTags() {
  ReportFixture r;
  r.project(1, QStringLiteral("P"), {{"PrjCou", 1}});
  r.answer(1, 1, QStringLiteral("My Engine.html"), "<p>answer</p>");
  QVERIFY(r.start(1));
  TReportPages p;
  // The callback turns a file path into the address written into the page; the "page:" prefix
  // shows the callback was used.
  p.AnswerPageAddress = [](const QString& file) { return QStringLiteral("page:") + file; };
  p.ResultEngine = QStringLiteral("my engine");
  // The answer page lies under Html/<project>_<run>, and the engine name is matched regardless of
  // letter case: "my engine" finds "My Engine.html".
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("RESULTPAGE")),
           QStringLiteral("page:") + r.fx.dir.file(QStringLiteral("Html/1_1/My Engine.html")));
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("MACHINENAME")), QStringLiteral("my engine"));
  p.ResultEngine = QStringLiteral("x#other \"engine\"");
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("RESULTPAGE")), QStringLiteral("about:blank"));
  // A name with "#" shows only the part after it, escaped.
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("MACHINENAME")), QStringLiteral("other &quot;engine&quot;"));
  // A name that walks up out of the answer folder finds no page and gives "about:blank".
  p.ResultEngine = QStringLiteral("../../etc/passwd");
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("RESULTPAGE")), QStringLiteral("about:blank"));
  // A new page kept meanwhile is found.
  r.answer(1, 1, QStringLiteral("NEU.html"), "<p>x</p>");
  p.ResultEngine = QStringLiteral("neu");
  QVERIFY(p.rptSummaryHTMLTag(QStringLiteral("RESULTPAGE")).endsWith(QStringLiteral("Html/1_1/NEU.html")));
}

// Two projects' runs on one engine: each run keeps its own answer page, and
// a project's report finds only the pages of its own runs, each list row the
// page of its own run.
void TestReportPages::answerPagesBelongToTheirProjectAndRun() {
  ReportFixture r;
  r.engine(1, QStringLiteral("Alpha"));
  r.engine(2, QStringLiteral("Beta"));
  r.project(1, QStringLiteral("A"), {{"PrjCou", 1}});
  r.project(2, QStringLiteral("B"), {{"PrjCou", 2}});
  {
    RowBatch batch;
    r.row(1, 1, 1, ReportFixture::Success);
    r.row(2, 1, 1, ReportFixture::Success);
    r.row(2, 2, 1, ReportFixture::Success);
    r.row(2, 2, 2, ReportFixture::Success);
  }
  // Project 1's run 1 has pages for both engines, while project 2 keeps only Alpha's page of run
  // 1. Same-named files in different folders must never be mixed up.
  r.answer(1, 1, QStringLiteral("Alpha.html"), "<p>Antwort an A: Kennwort von A</p>");
  r.answer(2, 1, QStringLiteral("Alpha.html"), "<p>Antwort an B, erster Lauf</p>");
  r.answer(1, 1, QStringLiteral("Beta.html"), "<p>nur A</p>");
  QVERIFY(r.start(2));
  TReportPages p;
  p.AnswerPageAddress = [](const QString& file) { return file; };
  // Run 2 of B: Alpha has no page of this run, Beta's page is A's only.
  p.LastSubmissionId = 2;
  // Run 2 of project 2 has no folder of its own, and Beta's only page belongs to project 1, so
  // both lookups come back empty.
  QVERIFY(p.AnswerPageFile(QStringLiteral("Alpha")).isEmpty());
  QVERIFY(p.AnswerPageFile(QStringLiteral("Beta")).isEmpty());
  p.ResultEngine = QStringLiteral("beta");
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("RESULTPAGE")), QStringLiteral("about:blank"));
  QString page = p.DetailPage(TReportType::rtDetailAll, QString());
  // With no page in this run, no row of the list is linked.
  QVERIFY2(!page.contains(QStringLiteral("extern.rpt")), qPrintable(page));
  // Run 1 of B: its own page.
  p.LastSubmissionId = 1;
  QCOMPARE(p.AnswerPageFile(QStringLiteral("Alpha")), r.fx.dir.file(QStringLiteral("Html/2_1/Alpha.html")));
  page = p.DetailPage(TReportType::rtDetailAll, QString());
  QVERIFY(page.contains(QStringLiteral("http://extern.rpt1/Alpha~Alpha")));
  // Every run: each row links to the page of its own run.
  p.AllRuns = true;
  page = p.DetailPage(TReportType::rtDetailAll, QString());
  // Of project 2's three rows over both runs, only Alpha's row of run 1 has a page, so the page
  // holds exactly one link.
  QCOMPARE(page.count(QStringLiteral("href=\"http://extern.rpt")), 1);
  const TReportAddress a = ParseReportAddress(QStringLiteral("http://extern.rpt1/Alpha~Alpha"), false, {});
  QCOMPARE(a.Number, 1);
  p.ResultEngine = a.Engine;
  // ResultRun picks the run folder, so the page is found from the engine and run taken from the
  // link.
  p.ResultRun = a.Number;
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("RESULTPAGE")),
           r.fx.dir.file(QStringLiteral("Html/2_1/Alpha.html")));
  // A's page is never reached from B's report, whatever the address says.
  p.ResultRun = 7;
  QCOMPARE(p.rptSummaryHTMLTag(QStringLiteral("RESULTPAGE")), QStringLiteral("about:blank"));
}

void TestReportPages::templatesFromLanguageTableAndFile() {
  ReportFixture r;
  r.project(1, QStringLiteral("Projekt"), {{"PrjCou", 0}});
  // A Lng.dat row for form frmReport1, object rptMenu, property RTHTMLDoc and language 1 replaces
  // the menu template once the language texts are read.
  DataFixture::addRow(r.fx.dbFolder(), QStringLiteral("Lng.dat"),
                      {{"LngInd", 900001},
                       {"LngFrm", "frmReport1"},
                       {"LngObj", "rptMenu"},
                       {"LngPro", "RTHTMLDoc"},
                       {"LngSpr", 1},
                       {"LngTxt", "Menü von <#project>"}});
  DataFixture::addRow(r.fx.dbFolder(), QStringLiteral("Lng.dat"),
                      {{"LngInd", 900002},
                       {"LngFrm", "frmReport1"},
                       {"LngObj", "rptDetail1"},
                       {"LngPro", "RTHTMLDoc"},
                       {"LngSpr", 1},
                       {"LngTxt", "<p>Fuß <#IMG>/PRINT"}});
  // The byte 0xFC is "ü" in code page 1252; the file is written without UTF-8.
  r.fx.dir.write(QStringLiteral("Reseller.html"), QByteArray("Eigener Bericht f\xFC"
                                                             "r <#PROJECT>"));
  QVERIFY(r.start(1));
  TReportPages p;
  p.ProgramFile = QStringLiteral("/p/Nuvasto");
  // Built in before translation.
  QVERIFY(p.rptSummary.HTMLDoc.contains(QStringLiteral("name=\"reporttype\"")));
  p.GetAllLngText();
  // The replaced template's "<#project>" is filled like any tag, its letter case aside.
  QCOMPARE(p.MenuPage(), QString::fromUtf8("Menü von Projekt"));
  // With no Lng.dat row for the summary, the built-in template stays.
  QVERIFY(p.rptSummary.HTMLDoc.contains(QStringLiteral("Uhrzeit:")));  // no override: built in
  // The summary shows the entry data its template names: postcode with
  // place, region, e-mail address; and the shown run's own date.
  for (const char* row : {"PLZ/Ort:</font></td><td><font face=\"Arial\" size=\"2\"><#PLZ><#CITY>",
                          "Bundesland:</font></td><td><font face=\"Arial\" size=\"2\"><#STATE>",
                          "E-Mail:</font></td><td><font face=\"Arial\" size=\"2\"><#EMAIL>",
                          "Datum:</font></td><td><font face=\"Arial\" size=\"2\"><#DATE>"})
    QVERIFY2(p.rptSummary.HTMLDoc.contains(QString::fromUtf8(row)), row);
  // The reseller's own file, code page 1252, read at every display.
  QCOMPARE(p.ResellerPage(), QString::fromUtf8("Eigener Bericht für Projekt"));
  // The file is rewritten as UTF-8 and read again at the next display, and "für" still comes out
  // right.
  r.fx.dir.write(QStringLiteral("Reseller.html"), QString::fromUtf8("Neu für <#PROJECT>").toUtf8());
  QCOMPARE(p.ResellerPage(), QString::fromUtf8("Neu für Projekt"));
  // A footer without paging is still shown.
  const QString list = p.DetailPage(TReportType::rtDetailAll, QString());
  // The rptDetail1 template from Lng.dat is appended as the footer, with its IMG tag filled, even
  // though this list has no paging.
  QVERIFY(list.endsWith(QString::fromUtf8("<p>Fuß res:///p/Nuvasto/PRINT")));
}

// Creates the application and runs every private slot, each data-driven one once per row.
QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
