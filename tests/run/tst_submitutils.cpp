/*
 * Tests TSubmissionUtils, which fills placeholders such as !URL! or !KEYW! in an engine's submit
 * string with the open project's values, percent-encoded for a form, and observes each engine's
 * limits, option texts and field rules. SubstitutionFixture supplies a program folder with one
 * project, four engines and categories of every kind; init opens the project, fixes the clock
 * through Now and empties the program-wide sender list and code-service user. ReplaceSubstitutions
 * takes the engine's name, the text, the keyword separator and optionally the page's encoding;
 * GetProjectContentbyIndex gives the values unencoded, ApplyLimits and FieldText the cutting
 * rules, and SendMail hands a mail to the mail program.
 */
#include <QtTest>

#include "DataFixture.h"
#include "FieldSpec.h"
#include "SaveSettings.h"
#include "SubmitUtils.h"

// A program folder with a project, engines with limits and option texts,
// and categories of every kind the substitution reads.
class SubstitutionFixture : public DataFixture {
 public:
  // Categories of the types K, C, L, R, T and A: 11 and 12 are children of 10, the country carries
  // its domain "de", and the type and salutation categories carry CatVal values that the project's
  // integer fields select.
  SubstitutionFixture() {
    RowBatch batch;
    addCategory(10, "K", 0, -1, "Computer");
    addCategory(11, "K", 1, 10, "Software");
    addCategory(12, "K", 1, 10, "Hardware && Zubehör");
    addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
    addCategory(5000, "L", 0, -1, "Deutsch");
    addCategory(6001, "R", 0, -1, "Bayern");
    addCategory(7001, "T", 0, -1, "Kommerziell", {{"CatVal", 1}});
    addCategory(7101, "A", 0, -1, "Frau", {{"CatVal", 2}});
    addEngine(1, "Plain");
    // Limited has no keyword character limit, a two-word keyword limit, ten description characters
    // and a user value with blanks around it; CharLimit cuts the keyword line at six characters.
    addEngine(2, "Limited",
              {{"MchMkc", 0}, {"MchMkw", 2}, {"MchMdc", 10}, {"MchMdw", 0}, {"MchIdv", " key-1 "}});
    addEngine(3, "Options");
    addEngine(4, "CharLimit", {{"MchMkc", 6}});
    // Engine 3 names the category's parent, the country and the salutation its own way.
    addRow(dbFolder(), "Leq.dat",
           {{"LeqInd", 1}, {"LeqMch", 3}, {"LeqCat", 10}, {"LeqNam", "Computers"}, {"LeqTyp", "K"}});
    // Leq rows give one engine its own name for a category of the given type; the Geq row has no
    // engine column and names the salutation category 7101.
    addRow(dbFolder(), "Leq.dat",
           {{"LeqInd", 2}, {"LeqMch", 3}, {"LeqCat", 4000}, {"LeqNam", "Germany"}, {"LeqTyp", "C"}});
    addRow(dbFolder(), "Leq.dat",
           {{"LeqInd", 3}, {"LeqMch", 1}, {"LeqCat", 6001}, {"LeqNam", "BY"}, {"LeqTyp", "R"}});
    addRow(dbFolder(), "Geq.dat", {{"GeqInd", 1}, {"GeqCat", 7101}, {"GeqNam", "Mrs."}, {"GeqTyp", "A"}});
    // The project's category 11 lies under 10, its country and domain are 4000, its language 5000,
    // its salutation 2 (CatVal of 7101), its region a plain text, and its company name holds an
    // '&' that must be encoded.
    addProject(1, "Shop",
               {{"PrjUrl", "http://www.shop.example/"},
                {"PrjTit", "Mein Titel"},
                {"PrjFna", "Hans"},
                {"PrjLna", "Muster"},
                {"PrjEma", "hans@shop.example"},
                {"PrjAdr", 2},
                {"PrjK01", "eins"},
                {"PrjK02", "zwei"},
                {"PrjK03", "drei"},
                {"PrjShd", "Kurz"},
                {"PrjDes", "Eine lange Beschreibung des Shops"},
                {"PrjBld", "Bayern"},
                {"PrjCtr", 4000},
                {"PrjLng", 5000},
                {"PrjDom", 4000},
                {"PrjTyp", 1},
                {"PrjCat", 11},
                {"PrjStr", "Weg 1"},
                {"PrjCom", "A&B GmbH"}});
  }
};

class TestSubmitUtils : public QObject {
  Q_OBJECT

  std::unique_ptr<SubstitutionFixture> f;
  std::unique_ptr<TSubmissionUtils> utils;

 private slots:
  void init() {
    f = std::make_unique<SubstitutionFixture>();
    QVERIFY(f->start());
    QVERIFY(f->data->OpenProject(1));
    utils = std::make_unique<TSubmissionUtils>();
    // A fixed clock, so the date and time placeholders give the same strings on every run.
    utils->Now = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5)); };
    // eSelMails and CodeServiceUser are program-wide and change what !MAIL! and !PUSER! give, so
    // each test starts with both empty.
    eSelMails.clear();
    CodeServiceUser.clear();
  }
  void cleanup() {
    utils.reset();
    f.reset();
    eSelMails.clear();
  }

  // What a form decoder on the engine's side reads from a substituted
  // string: every value as the user wrote it.
  void valuesArriveAsWritten_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("decoded");  // "name=value|..." as a form decoder reads it
    // The address holds ':', '/', '?', '&', '=', '+' and '#', each of which must arrive
    // percent-encoded, or a form decoder would split or change the value.
    const QString address = "http://www.shop.example/index.php?id=5&lang=de+en#top";
    QTest::newRow("address with query and fragment")
        << "PrjUrl" << address << "/add?url=!URL!&t=!TITEL!"
        << "/add?url=http%3A%2F%2Fwww.shop.example%2Findex.php%3Fid%3D5%26lang%3Dde%2Ben%23top&t=Mein+Titel"
        << "url=" + address + "|t=Mein Titel";
    QTest::newRow("address in a post body")
        << "PrjUrl" << address << "/add!POST!url=!URL!"
        << "/add!POST!url=http%3A%2F%2Fwww.shop.example%2Findex.php%3Fid%3D5%26lang%3Dde%2Ben%23top"
        << "url=" + address;
    QTest::newRow("plus in a title") << "PrjTit"
                                     << "C++ Kurs"
                                     << "?t=!TITEL!"
                                     << "?t=C%2B%2B+Kurs"
                                     << "t=C++ Kurs";
    // The three keywords are joined by the "+" separator, which a form decoder reads as blanks,
    // while the "+" inside "C++" goes as %2B; the value arrives as "eins C++ drei".
    QTest::newRow("plus in a keyword, keywords joined by plus") << "PrjK02"
                                                                << "C++"
                                                                << "?k=!KEYW!"
                                                                << "?k=eins+C%2B%2B+drei"
                                                                << "k=eins C++ drei";
    QTest::newRow("plus in a description") << "PrjDes"
                                           << "1+1=2"
                                           << "?d=!BES!"
                                           << "?d=1%2B1%3D2"
                                           << "d=1+1=2";
  }
  void valuesArriveAsWritten() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, decoded);
    TdbTable* prj = f->data->PrjTbl;
    prj->edit();
    prj->fieldByName(field)->setAsString(value);
    prj->post();
    const QString result = utils->ReplaceSubstitutions("Plain", text, "+");
    QCOMPARE(result, expected);
    // The form data starts after the !POST! marker, six characters long, or else after the '?'.
    const qsizetype data = result.contains("!POST!") ? result.indexOf("!POST!") + 6 : result.indexOf('?') + 1;
    QStringList pairs;
    for (const QString& pair : result.mid(data).split('&')) {
      QString plus = pair;
      // '+' becomes a blank before percent-decoding, as a form decoder does it; in the other order
      // every %2B of a value would turn into a blank as well.
      plus.replace('+', ' ');
      pairs << QUrl::fromPercentEncoding(plus.toLatin1());
    }
    QCOMPARE(pairs.join('|'), decoded);
  }

  void keywordLimitsCountThePlusLine() {
    // The limits see the keyword line as written with "+", whatever "+" a
    // keyword holds.
    TdbTable* prj = f->data->PrjTbl;
    prj->edit();
    prj->fieldByName("PrjK01")->setAsString("C++");
    prj->post();
    // CharLimit counts the line as written with "+": "C+++zw" is six characters, the keyword's two
    // '+' and the separator included, and is then encoded as C%2B%2B+zw.
    QCOMPARE(utils->ReplaceSubstitutions("CharLimit", "a=!KEYW!", "+"), QString("a=C%2B%2B+zw"));
    // Limited's two-word limit keeps all three keywords, because with "+" as separator the line
    // holds no word break and counts as one word.
    QCOMPARE(utils->ReplaceSubstitutions("Limited", "a=!KEYW!", "+"), QString("a=C%2B%2B+zwei+drei"));
    // With "," the line "C++,zw" is again cut at six characters, and the comma goes as %2C.
    QCOMPARE(utils->ReplaceSubstitutions("CharLimit", "a=!KEYW!", ","), QString("a=C%2B%2B%2Czw"));
  }

  void replace_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("url and title") << "Plain"
                                   << "/add?url=!URL!&t=!TITEL!"
                                   << "+"
                                   << "/add?url=http%3A%2F%2Fwww.shop.example%2F&t=Mein+Titel";
    // The literal blank between the two placeholders does not arrive: the first and the last name
    // come out joined.
    QTest::newRow("post head, blank literal") << "Plain"
                                              << "/add!POST!a=!VORN! !NAME!"
                                              << "+"
                                              << "/add!POST!a=HansMuster";
    // With a !post! marker in lower case the part before it stays exactly as written, its !URL!
    // included; only the body after the marker is substituted.
    QTest::newRow("post marker in any case") << "Plain"
                                             << "/x?q=!URL!!post!a=!VORN!"
                                             << "+"
                                             << "/x?q=!URL!!post!a=Hans";
    QTest::newRow("no placeholder") << "Plain"
                                    << "/add?x=1"
                                    << "+"
                                    << "/add?x=1";
    // An unknown placeholder is dropped together with the "x=" before it, while the rest of the
    // text is kept.
    QTest::newRow("unknown placeholder") << "Plain"
                                         << "x=!FOO!&y=!URL!"
                                         << "+"
                                         << "&y=http%3A%2F%2Fwww.shop.example%2F";
    // Placeholder names are matched with their letter case, so !titel! is treated as unknown and
    // dropped with its "a=".
    QTest::newRow("case of names counts") << "Plain"
                                          << "?a=!titel!&b=!TITEL!"
                                          << "+"
                                          << "?&b=Mein+Titel";
    QTest::newRow("lone exclamation") << "Plain"
                                      << "?a=1&b=!"
                                      << "+"
                                      << "?";
    // Trailing blanks of the submit string are trimmed away.
    QTest::newRow("rest kept, trimmed") << "Plain"
                                        << "?a=!VORN!&go=1 "
                                        << "+"
                                        << "?a=Hans&go=1";
    // The comma goes as a browser sends it ("%2C").
    QTest::newRow("keywords word limit") << "Limited"
                                         << "a=!KEYW!"
                                         << ","
                                         << "a=eins%2Czwei%2C";
    // Limited's two-word limit above keeps the comma after the second word ("eins,zwei,"); here
    // six characters of "eins,zwei,drei" give "eins,z".
    QTest::newRow("keywords char limit") << "CharLimit"
                                         << "a=!KEYW!"
                                         << ","
                                         << "a=eins%2Cz";
    // With "+" as separator the word limit of two finds only one word, so all three keywords go.
    QTest::newRow("plus is no separator") << "Limited"
                                          << "a=!KEYW!"
                                          << "+"
                                          << "a=eins+zwei+drei";
    QTest::newRow("single keyword") << "Plain"
                                    << "a=!KEY2!"
                                    << "+"
                                    << "a=zwei";
    // Ten characters of the description give "Eine lange", the blank encoded as '+'.
    QTest::newRow("description char limit") << "Limited"
                                            << "d=!BES!"
                                            << "+"
                                            << "d=Eine+lange";
    QTest::newRow("encoding") << "Plain"
                              << "c=!FIRMA!&s=!STR!"
                              << "+"
                              << "c=A%26B+GmbH&s=Weg+1";
    // !BASE! is the address without its scheme, its slash encoded.
    QTest::newRow("base") << "Plain"
                          << "b=!BASE!"
                          << "+"
                          << "b=www.shop.example%2F";
    // An engine name with no row brings no limits, so all three keywords go.
    QTest::newRow("unknown engine, no limits") << "Nobody"
                                               << "a=!KEYW!"
                                               << ","
                                               << "a=eins%2Czwei%2Cdrei";
    // Options has no Leq row for the salutation, so it gets the Geq name of category 7101, which
    // PrjAdr 2 selects through CatVal 2.
    QTest::newRow("salutation generic option") << "Options"
                                               << "s=!ANR!"
                                               << "+"
                                               << "s=Mrs.";
    // Options' Leq row names the parent category 10, and both !KAT! and !DET! give that name.
    QTest::newRow("category parent option") << "Options"
                                            << "k=!KAT!&d=!DET!"
                                            << "+"
                                            << "k=Computers&d=Computers";
    // Without option texts !KAT! gives the parent's name and !DET! the parent and the project's
    // category joined by "; ".
    QTest::newRow("category without options") << "Plain"
                                              << "k=!KAT!&d=!DET!"
                                              << "+"
                                              << "k=Computer&d=Computer%3B+Software";
    QTest::newRow("country option") << "Options"
                                    << "c=!LAND!"
                                    << "+"
                                    << "c=Germany";
    QTest::newRow("country name") << "Plain"
                                  << "c=!LAND!&l=!SPR!"
                                  << "+"
                                  << "c=Deutschland&l=Deutsch";
    // The Leq region row belongs to engine 1, Plain, which gets "BY"; Options has no region row
    // and gets the project's region text.
    QTest::newRow("region option of another engine") << "Plain"
                                                     << "r=!REG!"
                                                     << "+"
                                                     << "r=BY";
    QTest::newRow("region text") << "Options"
                                 << "r=!REG!"
                                 << "+"
                                 << "r=Bayern";
    // Unlike !titel!, the domain placeholder is also accepted in lower case; both give the
    // country's CatDom.
    QTest::newRow("domain both cases") << "Plain"
                                       << "d=!DOM!&e=!dom!"
                                       << "+"
                                       << "d=de&e=de";
    QTest::newRow("type") << "Plain"
                          << "t=!TYP!"
                          << "+"
                          << "t=1";
    // With the fixed clock, !DAT! gives day, month and year with leading zeros, !MON! and !TAG!
    // month and day without them, !TT! the day with one, !MMM! a three-letter month name, and
    // !ZEIT! hours and minutes with the colon encoded.
    QTest::newRow("dates") << "Plain"
                           << "?d=!DAT!&m=!MON!&n=!MMM!&t=!TAG!&tt=!TT!&j=!JAHR!&z=!ZEIT!"
                           << "+"
                           << "?d=07.03.2026&m=3&n=Mrz&t=7&tt=07&j=2026&z=09%3A05";
    // !BENDEF! and !SPAM! both give Limited's user value with its blanks, each blank encoded as
    // '+'.
    QTest::newRow("user value trimmed check") << "Limited"
                                              << "k=!BENDEF!&s=!SPAM!"
                                              << "+"
                                              << "k=+key-1+&s=+key-1+";
    QTest::newRow("no user value") << "Plain"
                                   << "k=!BENDEF!"
                                   << "+"
                                   << "k=";
    QTest::newRow("first and last name") << "Plain"
                                         << "n=!VORNNAME!"
                                         << "+"
                                         << "n=Hans+Muster";
    // With CodeServiceUser empty, !PKEY! gives nothing.
    QTest::newRow("code service key") << "Plain"
                                      << "k=!PKEY!"
                                      << "+"
                                      << "k=";
  }
  void replace() {
    QFETCH(QString, engine);
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QCOMPARE(utils->ReplaceSubstitutions(engine, text, separator), expected);
  }

  // A placeholder with its field's rules gets what a user can put into that
  // field: a list, radio group or check box one of its own options (the
  // engine's option text, else the option whose value or label is the
  // project's text, letter case ignored, else what the page preselects, which
  // may be nothing); a text field one line, trimmed, cut to its maxlength.
  void fieldRules_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("unmatched");
    // The head puts a field before the placeholder, so a field that is not sent must also take its
    // '&' with it.
    const QString head = "/add!POST!id=7&";
    // Options' Leq name "Germany" is the value of one option, so that value is sent even though
    // another option is preselected.
    QTest::newRow("engine's option text matches a value")
        << "Options" << head + "land=!LAND|c|-AT=%C3%96sterreich|-Germany=Deutschland|*CH=Schweiz!&x=1"
        << "/add!POST!id=7&land=Germany&x=1" << QStringList();
    // Plain has no option text; the project's "Deutschland" matches the label "DEUTSCHLAND" with
    // letter case ignored, and that option's value "de" is sent.
    QTest::newRow("project's text matches a label, case ignored")
        << "Plain" << head + "land=!LAND|c|-at=%C3%96sterreich|-de=DEUTSCHLAND!&x=1"
        << "/add!POST!id=7&land=de&x=1" << QStringList();
    // The project's category name "Software" matches the label "software", so its value 3 is sent.
    QTest::newRow("category by its own name")
        << "Plain" << head + "kat=!KAT|c|*=Bitte+w%C3%A4hlen|-3=software|-4=Hardware!"
        << "/add!POST!id=7&kat=3" << QStringList();
    // "Deutsch" names no option, so the preselected "fr" goes and the field is reported in
    // UnmatchedFields.
    QTest::newRow("no option: the preselected one")
        << "Plain" << head + "spr=!SPR|c|-en=English|*fr=Fran%C3%A7ais!&x=1"
        << "/add!POST!id=7&spr=fr&x=1" << QStringList{"spr"};
    QTest::newRow("no option and none preselected: not sent")
        << "Plain" << head + "spr=!SPR|c|-en=English|-fr=Fran%C3%A7ais!&x=1"
        << "/add!POST!id=7&x=1" << QStringList{"spr"};
    // When the first field is not sent, the '&' after it goes too, so the body starts with "x=1".
    QTest::newRow("first field not sent") << "Plain"
                                          << "/add!POST!spr=!SPR|c|-en=English!&x=1"
                                          << "/add!POST!x=1" << QStringList{"spr"};
    QTest::newRow("last field not sent") << "Plain" << head + "spr=!SPR|c|-en=English!"
                                         << "/add!POST!id=7" << QStringList{"spr"};
    // A list with two preselected options sends its name twice, once with each value, in their
    // order.
    QTest::newRow("several preselected in a list of several")
        << "Plain" << head + "k=!KEYW|c|*a=A|-b=B|*c=C!&x=1"
        << "/add!POST!id=7&k=a&k=c&x=1" << QStringList{"k"};
    // Limited's user value, trimmed, matches the check box's value "key-1", so the box goes
    // checked.
    QTest::newRow("a check box the project names") << "Limited" << head + "agb=!BENDEF|c|-key-1=!&x=1"
                                                   << "/add!POST!id=7&agb=key-1&x=1" << QStringList();
    QTest::newRow("a check box it does not name") << "Plain" << head + "agb=!TITEL|c|-ja=!&x=1"
                                                  << "/add!POST!id=7&x=1" << QStringList{"agb"};
    // An empty project value leaves the preselected option in place and is not reported as
    // unmatched.
    QTest::newRow("an empty project value names nothing") << "Plain" << head + "fax=!FAX|c|*1=eins!"
                                                          << "/add!POST!id=7&fax=1" << QStringList();
    // #7 cuts "Mein Titel" to seven characters; l keeps the value on one line.
    QTest::newRow("maxlength") << "Plain" << head + "t=!TITEL|#7|l!"
                               << "/add!POST!id=7&t=Mein+Ti" << QStringList();
    QTest::newRow("one line") << "Plain" << head + "d=!BES|l!"
                              << "/add!POST!id=7&d=Eine+lange+Beschreibung+des+Shops" << QStringList();
    // The field rules apply to a query after '?' just as to a post body.
    QTest::newRow("GET form") << "Plain"
                              << "/add?spr=!SPR|c|-de=deutsch!&t=!TITEL|#4|l!"
                              << "/add?spr=de&t=Mein" << QStringList();
  }
  void fieldRules() {
    QFETCH(QString, engine);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, unmatched);
    // The page's encoding is passed as UTF-8, so the percent-encoded option labels are read as
    // UTF-8 before they are compared.
    QCOMPARE(utils->ReplaceSubstitutions(engine, text, "+", "UTF-8"), expected);
    QCOMPARE(utils->UnmatchedFields(), unmatched);
  }

  // Line breaks of a value in a field of one line, and a maxlength counted
  // as browsers count (UTF-16 units, a line break of a text area once, never
  // half a character).
  void fieldText_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one line") << "X|l"
                              << "Zeile eins\r\nZeile zwei\nZeile drei\r\n\n"
                              << "Zeile eins Zeile zwei Zeile drei";
    // The CRLF counts as one line break: "Zeile eins" is 10, the break 1 and "Zei" 3, making the
    // 14 of the maxlength, and the break is kept as "\n".
    QTest::newRow("text area keeps its lines") << "X|#14"
                                               << "Zeile eins\r\nZeile zwei"
                                               << "Zeile eins\nZei";
    QTest::newRow("trimmed") << "X|l|t"
                             << " hans@shop.example \n"
                             << "hans@shop.example";
    // The emoji takes UTF-16 units 3 and 4, so a limit of 3 would split it; the cut falls before
    // it and leaves "Ab".
    QTest::newRow("not inside a character") << "X|#3" << QString::fromUtf8("Ab\U0001F600cd") << "Ab";
    QTest::newRow("whole character kept")
        << "X|#4" << QString::fromUtf8("Ab\U0001F600cd") << QString::fromUtf8("Ab\U0001F600");
  }
  void fieldText() {
    QFETCH(QString, rules);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FieldText(TFieldSpec::Read(rules), text), expected);
  }

  // A submit string reads its engine's row once, however many placeholders
  // need the engine's limits, user value or options; the next substitution
  // (the engine's next step) reads it again and sees a change made between.
  void engineRowReadOncePerSubstitution_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("changed");
    // After the change the description limit of 4 gives "Eine", while the keyword word limit of 1
    // changes nothing, since the "+" line counts as one word.
    QTest::newRow("limits and user value") << "Limited"
                                           << "?k=!KEYW!&d=!BES!&s=!BEM!&u=!BENDEF!&k1=!KEY1!"
                                           << "?k=eins+zwei+drei&d=Eine+lange&s=Kurz&u=+key-1+&k1=eins"
                                           << "?k=eins+zwei+drei&d=Eine&s=Kurz&u=+key-1+&k1=eins";
    QTest::newRow("options") << "Options"
                             << "?c=!LAND!&k=!KAT!&l=!SPR!&d=!BES!"
                             << "?c=Germany&k=Computers&l=Deutsch&d=Eine+lange+Beschreibung+des+Shops"
                             << "?c=Germany&k=Computers&l=Deutsch&d=Eine";
  }
  void engineRowReadOncePerSubstitution() {
    QFETCH(QString, engine);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, changed);
    TdbTable* engines = f->data->MchTbl;
    int reads = 0;
    QObject counter;
    // Each read of the engine row emits dataChanged on MchTbl; the lambda is tied to counter,
    // which disconnects it when the test ends.
    connect(engines, &TdbTable::dataChanged, &counter, [&reads] { ++reads; });
    QCOMPARE(utils->ReplaceSubstitutions(engine, text, "+"), expected);
    QCOMPARE(reads, 1);
    // The engine cursor stands on the engine, as after every lookup.
    QCOMPARE(engines->fieldByName("MchNam")->asString(), engine);

    engines->edit();
    // The change is posted between the two substitutions; the second must read the row once more
    // and see it.
    engines->fieldByName("MchMdc")->setAsInteger(4);
    engines->fieldByName("MchMkw")->setAsInteger(1);
    engines->post();
    reads = 0;
    QCOMPARE(utils->ReplaceSubstitutions(engine, text, "+"), changed);
    QCOMPARE(reads, 1);
  }

  // The clock (a look at the system's time zone each time) is read only for
  // the date and time placeholders, once for each of them.
  void clockReadOnlyForDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no date") << "?t=!TITEL!&m=!MAIL!" << 0 << "?t=Mein+Titel&m=hans%40shop.example";
    QTest::newRow("one date") << "?t=!TITEL!&d=!DAT!" << 1 << "?t=Mein+Titel&d=07.03.2026";
    QTest::newRow("date and time") << "?d=!DAT!&z=!ZEIT!" << 2 << "?d=07.03.2026&z=09%3A05";
  }
  void clockReadOnlyForDates() {
    QFETCH(QString, text);
    QFETCH(int, reads);
    QFETCH(QString, expected);
    int clockReads = 0;
    // Each call of Now counts as one read of the clock.
    utils->Now = [&clockReads] {
      ++clockReads;
      return QDateTime(QDate(2026, 3, 7), QTime(9, 5));
    };
    QCOMPARE(utils->ReplaceSubstitutions("Plain", text, "+"), expected);
    QCOMPARE(clockReads, reads);
  }

  void umlautsAndEuroAreCodePageBytes() {
    f->data->PrjTbl->edit();
    f->data->PrjTbl->fieldByName("PrjTit")->setAsString(QString::fromUtf8("Bücher für 5 €"));
    f->data->PrjTbl->post();
    // "ü" goes as %FC and "€" as %80, their single bytes in code page 1252, since no encoding is
    // passed.
    QCOMPARE(utils->ReplaceSubstitutions("Plain", "?t=!TITEL!", "+"), QString("?t=B%FCcher+f%FCr+5+%80"));
  }

  void senderAddresses() {
    f->data->PrjTbl->edit();
    // With PrjSpm "Y" but no sender list, !MAIL! still gives the project's own address.
    f->data->PrjTbl->fieldByName("PrjSpm")->setAsString("Y");
    f->data->PrjTbl->post();
    QCOMPARE(utils->ReplaceSubstitutions("Plain", "?m=!MAIL!", "+"), QString("?m=hans%40shop.example"));
    eSelMails = QStringList{"only@sender.example"};
    // A list of one address gives that address on every call.
    for (int i = 0; i < 5; ++i)
      QCOMPARE(utils->ReplaceSubstitutions("Plain", "?m=!MAIL!", "+"), QString("?m=only%40sender.example"));
    eSelMails = QStringList{"a@x.example", "b@x.example", ""};
    int pick = 1;
    int offered = 0;
    // RandomIndex is offered the whole list size, the blank entry included, and the index it
    // returns picks the address.
    utils->RandomIndex = [&](int n) {
      offered = n;
      return pick;
    };
    QCOMPARE(utils->ReplaceSubstitutions("Plain", "?m=!MAIL!", "+"), QString("?m=b%40x.example"));
    QCOMPARE(offered, 3);
    pick = 2;  // a blank address falls back to the owner's
    QCOMPARE(utils->ReplaceSubstitutions("Plain", "?m=!MAIL!", "+"), QString("?m=hans%40shop.example"));
    // The raw value of index 7 is empty here, with the sender list set.
    QCOMPARE(utils->GetProjectContentbyIndex(7, "+", "Plain"), QString());  // raw: unchanged
  }

  void codeServiceUser() {
    // The code-service user fills !PUSER!, its blank encoded as '+'; the raw lookup of index 55 is
    // empty.
    CodeServiceUser = "reseller 7";
    QCOMPARE(utils->ReplaceSubstitutions("Plain", "http://c.example/code?u=!PUSER!", "+"),
             QString("http://c.example/code?u=reseller+7"));
    QCOMPARE(utils->GetProjectContentbyIndex(55, "+", "Plain"), QString());
  }

  void rawValues() {
    // Raw values come unencoded: index 6 gives the salutation category's own name, not an engine's
    // option text, and 14 applies Limited's two-word limit with ", " as separator.
    QCOMPARE(utils->GetProjectContentbyIndex(0, "+", "Plain"), QString("Mein Titel"));
    QCOMPARE(utils->GetProjectContentbyIndex(4, "+", "Plain"), QString("Muster"));
    QCOMPARE(utils->GetProjectContentbyIndex(6, "+", "Options"), QString("Frau"));  // no engine values
    QCOMPARE(utils->GetProjectContentbyIndex(14, ", ", "Limited"), QString("eins, zwei, "));
    QCOMPARE(utils->GetProjectContentbyIndex(34, "+", "Options"), QString("Deutschland"));
    QCOMPARE(utils->GetProjectContentbyIndex(39, "+", "Options"), QString("Computer"));
    QCOMPARE(utils->GetProjectContentbyIndex(40, "+", "Options"), QString("Computer; Software"));
    QCOMPARE(utils->GetProjectContentbyIndex(51, "+", "Limited"), QString(" key-1 "));
    QCOMPARE(utils->GetProjectContentbyIndex(51, "+", "Nobody"), QString());
    QCOMPARE(utils->GetProjectContentbyIndex(54, "+", "Plain"), QString("Hans Muster"));
    // -1 and the indexes 55 to 57 all give empty strings.
    for (int k : {-1, 55, 56, 57}) QCOMPARE(utils->GetProjectContentbyIndex(k, "+", "Plain"), QString());
  }

  void salutationTexts() {
    // Without an option text of the engine or a generic one, the salutation's text.
    for (auto [adr, text] : {std::pair{1, "Herr"}, {3, "Firma"}, {0, ""}}) {
      f->data->PrjTbl->edit();
      // PrjAdr 1 and 3 give salutation texts that no category of the fixture holds; 0 gives an
      // empty value.
      f->data->PrjTbl->fieldByName("PrjAdr")->setAsInteger(adr);
      f->data->PrjTbl->post();
      QCOMPARE(utils->ReplaceSubstitutions("Plain", "?s=!ANR!", "+"), QString("?s=") + text);
    }
  }

  void contactNameStandsInForLastName() {
    f->data->PrjTbl->edit();
    // With no last name and PrjAdr 3, !NAME! falls back to the company field, its '&' and blank
    // encoded.
    f->data->PrjTbl->fieldByName("PrjLna")->setAsString("");
    f->data->PrjTbl->fieldByName("PrjAdr")->setAsInteger(3);
    f->data->PrjTbl->post();
    QCOMPARE(utils->ReplaceSubstitutions("Plain", "?n=!NAME!", "+"), QString("?n=A%26B+GmbH"));
  }

  void limits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("words");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << "a b c" << 0 << 0 << "a b c";
    // The word limit cuts just before the third word starts, so the separators after the second
    // word stay: "a, b; (".
    QTest::newRow("words keep separators") << "a, b; (c) d" << 0 << 2 << "a, b; (";
    QTest::newRow("exact count") << "a b" << 0 << 2 << "a b";
    // Characters are cut first, giving "abc d", and the one-word limit then leaves "abc ".
    QTest::newRow("chars first") << "abc def ghi" << 5 << 1 << "abc ";
    // Separators before the first word are kept and count as no word.
    QTest::newRow("leading separators") << "  a b" << 0 << 1 << "  a ";
  }
  void limits() {
    QFETCH(QString, text);
    QFETCH(int, chars);
    QFETCH(int, words);
    QFETCH(QString, expected);
    QCOMPARE(ApplyLimits(text, chars, words), expected);
  }

  void mail() {
    QStringList program;
    bool starts = true;
    // The hook records the program and its arguments instead of starting it, and returns starts as
    // the result of the start.
    utils->StartMailProgram = [&](const QString& p, const QStringList& args) {
      program = QStringList{p} + args;
      return starts;
    };
    utils->CheckMailProgram();
    // CheckMailProgram decides MapiAvail; where xdg-email is missing the test is skipped.
    if (!utils->MapiAvail()) QSKIP("no xdg-email on this machine");
    // The recipients are separated by CRLF; the one starting with '-' is left out, so no argument
    // can be read as an option of the mail program.
    QVERIFY(utils->SendMail("a@x.example\r\n-evil@x.example\r\nb@x.example", QString(300, 's'), "Body",
                            {"/tmp/Eintragsbericht.html"}));
    // The 300-character subject is cut to 255, body and attachment follow their flags, and the
    // remaining addresses come last.
    QCOMPARE(program, QStringList({"xdg-email", "--utf8", "--subject", QString(255, 's'), "--body", "Body",
                                   "--attach", "/tmp/Eintragsbericht.html", "a@x.example", "b@x.example"}));
    starts = false;
    // When the program fails to start, SendMail returns false and shows the dialog message.
    QVERIFY(!utils->SendMail("a@x.example", "S", "B", {}));
    QCOMPARE(f->dialogs.messages().last(), QString("Mapi Anmeldung gescheitert"));
  }
};

QTEST_MAIN(TestSubmitUtils)
#include "tst_submitutils.moc"
