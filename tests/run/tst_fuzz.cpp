/*
 * Drives TTokHtmlParser and THtmlParser with random bytes, random strings of HTML-like fragments
 * and mutated fixture pages. It checks that every reported event lies inside the parser's text,
 * that error codes and positions stay in range, and that form analysis gives consistent counts and
 * submit strings. randomPieces, randomBytes and mutate only make input, while tokenize and analyse
 * do the checking. initTestCase must run first, because every slot seeds its QRandomGenerator from
 * m_seed, and the same seed repeats the same inputs.
 */
#include <QtTest>

#include "FieldLinkSource.h"
#include "HtmlParser.h"
#include "NuvaConst.h"
#include "ScriptedDialogs.h"
#include "hpReg.h"

// Random and mutated input for the tokenizer and the form analyser: no
// crash, no hang, and the events stay within the text. The seed can be set
// with NUVA_FUZZ_SEED, the number of rounds with NUVA_FUZZ_ROUNDS.

namespace {

// Fragments aimed at the tokenizer's delimiters, entity forms, comment and script edges,
// form-field keywords and line-break variants. The last entry's first character is NUL, which
// randomPieces treats on its own.
const char* const kPieces[] = {
    "<",
    ">",
    "<!--",
    "-->",
    "--",
    "-",
    "!",
    "\"",
    "'",
    "=",
    " ",
    "\t",
    "\r",
    "\n",
    "\r\n",
    "&",
    "#",
    ";",
    "&#",
    "&#x",
    "&amp;",
    "&#8364;",
    "&#99999999999;",
    "&nbsp",
    "<script>",
    "</script>",
    "</SCRIPT>",
    "<form",
    "</form>",
    "<input",
    "type=",
    "name=",
    "value=",
    "hidden",
    "checkbox",
    "radio",
    "image",
    "submit",
    "button",
    "password",
    "<select",
    "</select>",
    "<option",
    "</option>",
    "<textarea",
    "</textarea>",
    "action=",
    "method=post",
    "x",
    "add",
    "such",
    "unchecked",
    "final subm",
    "recheck da",
    "<!DOCTYPE",
    "\xE4",
    "\x80",
    "\0",
};

QByteArray randomPieces(QRandomGenerator& rnd, int count) {
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    // The sizeof ratio gives the number of entries, so fragments can be added to kPieces without
    // changing this line.
    const char* piece = kPieces[rnd.bounded(int(sizeof(kPieces) / sizeof(kPieces[0])))];
    // QByteArray::append(const char*) stops at the first NUL and would add nothing for the NUL
    // entry, so that byte is appended explicitly.
    if (piece[0] == 0)
      out.append('\0');
    else
      out.append(piece);
  }
  return out;
}

QByteArray randomBytes(QRandomGenerator& rnd, int size) {
  // Uninitialized skips zero-filling because the loop overwrites every byte; size 0 gives an empty
  // array.
  QByteArray out(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) out[i] = static_cast<char>(rnd.bounded(256));
  return out;
}

QByteArray mutate(QRandomGenerator& rnd, QByteArray page) {
  // One to eight edits. The loop ends early once truncation or removal empties the page, since no
  // position can then be drawn from it.
  const int edits = 1 + rnd.bounded(8);
  for (int e = 0; e < edits && !page.isEmpty(); ++e) {
    const int at = rnd.bounded(int(page.size()));
    switch (rnd.bounded(4)) {
      case 0:
        page[at] = static_cast<char>(rnd.bounded(256));
        break;
      case 1:
        // Cuts the page at a random point; at 0 this empties it and ends the edits.
        page.truncate(at);
        break;
      case 2:
        page.insert(at, randomPieces(rnd, 1 + rnd.bounded(4)));
        break;
      default:
        // remove clamps a length that runs past the end, so up to 63 bytes go, and a length of 0
        // changes nothing.
        page.remove(at, rnd.bounded(64));
        break;
    }
  }
  return page;
}

QList<QByteArray> fixturePages() {
  QList<QByteArray> pages;
  // Fixtures are found through NUVA_TEST_SOURCE_DIR. Files that cannot be opened are skipped
  // without notice.
  const QDir dir(qEnvironmentVariable("NUVA_TEST_SOURCE_DIR") + "/tests/run/fixtures");
  for (const QFileInfo& fi : dir.entryInfoList({"*.html"}, QDir::Files)) {
    if (fi.size() > 200 * 1024) continue;  // the big page only in the pathological round
    QFile f(fi.filePath());
    if (f.open(QIODevice::ReadOnly)) pages << f.readAll();
  }
  return pages;
}

// Runs the tokenizer with every event hooked and checks what it reports.
void tokenize(const QByteArray& bytes) {
  TTokHtmlParser p;
  p.SetContentBytes(bytes);
  const QString text = p.Text();
  // inText accepts an empty view or one whose range lies inside [begin, end) of this text; a view
  // into any other buffer fails the round.
  const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* end = begin + text.size();
  auto inText = [&](QStringView v) {
    return v.isEmpty() || (v.utf16() >= begin && v.utf16() + v.size() <= end);
  };
  qint64 events = 0;
  bool ok = true;
  // The comma operator folds the check into ok and counts the event in one expression. ok stays
  // false once cleared, so the first bad event decides the round.
  p.OnBlock = [&](TTokHtmlParser&, QStringView t) { ok = ok && inText(t), ++events; };
  p.OnComment = [&](TTokHtmlParser&, QStringView t) { ok = ok && inText(t), ++events; };
  p.OnScript = [&](TTokHtmlParser&, QStringView t) { ok = ok && inText(t), ++events; };
  // Text events are not range-checked, only required to be non-empty, since their text can be
  // translated and folded.
  p.OnText = [&](TTokHtmlParser&, QStringView t) { ok = ok && !t.isEmpty(), ++events; };
  p.OnDTDTag = [&](TTokHtmlParser&, QStringView) { ++events; };
  p.OnTag = [&](TTokHtmlParser&, QStringView, const QStringList& a) {
    // Every attribute the tokenizer reports must have the form name=value, so each must contain
    // '='.
    for (const QString& s : a) ok = ok && s.contains(u'=');
    ++events;
  };
  int lastPos = 0;
  p.OnError = [&](TTokHtmlParser&, int error, int pos, bool&) {
    // Only codes 1, 2, 4, 5 and 6 are accepted. Positions are 1-based, may be at most one past the
    // end of the text, and must never move backwards.
    ok = ok && (error == 1 || error == 2 || error == 4 || error == 5 || error == 6);
    ok = ok && pos >= 1 && pos <= text.size() + 1 && pos >= lastPos;
    lastPos = pos;
    ++events;
  };
  p.Execute();
  // On failure the first 200 input bytes are printed in hex so the case can be rebuilt.
  QVERIFY2(ok, bytes.left(200).toHex().constData());
  // Each event stands for at least one character of the text, but for the
  // empty script body and the error after it.
  QVERIFY(events <= 2 * text.size() + 4);
}

// Links a few field names, generically.
class SomeLinks : public TFieldLinkSource {
 public:
  // Gives no placeholder when the field name's length is a multiple of 7. Otherwise the length
  // picks a key: a length of 7 gives none, and a length of 8 gives key index 8 % PlaceholderCount.
  QString FieldPlaceholder(const QString&, const QString& field) override {
    const int kind = field.size() % 7 == 0 ? -1 : int(field.size() % NuvaConst::PlaceholderCount);
    return kind < 0 ? QString() : "!" + NuvaConst::PlaceholderKeys[kind] + "!";
  }
};

// Runs the form analyser over the page and builds every form.
void analyse(const QByteArray& bytes) {
  SomeLinks links;
  THtmlParser p(&links);
  p.BaseUrl = "http://fuzz.example.test/a/b.html?q=1";
  p.EngineName = "Fuzz";
  // ParseForms must return 0 for any input, and FormCount must agree with the size of the form
  // list.
  QCOMPARE(p.ParseForms(bytes), 0);
  QCOMPARE(p.FormCount(), int(p.Forms().size()));
  const int chosen = p.ChooseForm();
  QVERIFY(chosen >= -1 && chosen < p.FormCount());
  // ChooseForm may return -1 only when the page has no forms.
  QVERIFY(p.FormCount() == 0 ? chosen == -1 : chosen >= 0);
  for (int i = 0; i < p.FormCount(); ++i) {
    const QString s = p.BuildSubmitString(i);
    // The data part holds no "!" but those of placeholders (each with its
    // field's rules, which are URL-encoded), and no blank.
    const bool post = p.Forms()[i]->Method == 1;
    // For Method 1 the data follows the last !POST! marker, otherwise the first '?'. For example,
    // "u!POST!a=1" gives the data "a=1", because 6 is the marker's length.
    const qsizetype at = post ? s.lastIndexOf(QStringLiteral("!POST!")) : s.indexOf(u'?');
    QVERIFY2(at >= 0, qPrintable(s));
    QString data = s.mid(at + (post ? 6 : 1));
    QStringList keys;
    for (const QString& key : NuvaConst::PlaceholderKeys) keys << QRegularExpression::escape(key);
    // Removes each escaped placeholder key with an optional "|rules" suffix free of '!' and
    // blanks. Anything left must hold neither '!' nor ' '.
    data.remove(QRegularExpression("!(" + keys.join(u'|') + ")(\\|[^! ]*)?!"));
    QVERIFY2(!data.contains(u'!') && !data.contains(u' '), qPrintable(s));
  }
}

}  // namespace

class TestFuzz : public QObject {
  Q_OBJECT
 private:
  // Seed and round count are set once in initTestCase and read by every later slot.
  quint32 m_seed = 0;
  int m_rounds = 0;

 private slots:
  void initTestCase() {
    bool ok = false;
    m_seed = qEnvironmentVariableIntValue("NUVA_FUZZ_SEED", &ok);
    // qEnvironmentVariableIntValue clears ok for an unset or non-numeric variable, and then the
    // default applies.
    if (!ok) m_seed = 4711;
    m_rounds = qEnvironmentVariableIntValue("NUVA_FUZZ_ROUNDS", &ok);
    if (!ok) m_rounds = 20000;
    // The seed is printed so that a failing run can be repeated with NUVA_FUZZ_SEED.
    qInfo("seed %u, %d rounds", m_seed, m_rounds);
  }

  void tokenizerRandomInput() {
    QRandomGenerator rnd(m_seed);
    const QList<QByteArray> pages = fixturePages();
    QVERIFY(!pages.isEmpty());
    QElapsedTimer timer;
    timer.start();
    // The rounds stop at the first failed check, so one bad input does not flood the log.
    for (int round = 0; round < m_rounds && !QTest::currentTestFailed(); ++round) {
      // round % 3 cycles evenly through random bytes, random fragments and mutated fixtures.
      switch (round % 3) {
        case 0:
          tokenize(randomBytes(rnd, rnd.bounded(2000)));
          break;
        case 1:
          tokenize(randomPieces(rnd, rnd.bounded(400)));
          break;
        default:
          tokenize(mutate(rnd, pages[rnd.bounded(int(pages.size()))]));
          break;
      }
    }
    qInfo("tokenizer: %d rounds in %lld ms", m_rounds, timer.elapsed());
  }

  void analyserRandomInput() {
    ScriptedDialogs dialogs;  // a combination error must not open a real box
    // m_seed + 1 gives the analyser a sequence that differs from the tokenizer's but is just as
    // repeatable.
    QRandomGenerator rnd(m_seed + 1);
    const QList<QByteArray> pages = fixturePages();
    QElapsedTimer timer;
    timer.start();
    // The analyser gets half as many rounds as the tokenizer.
    const int rounds = m_rounds / 2;
    for (int round = 0; round < rounds && !QTest::currentTestFailed(); ++round) {
      switch (round % 3) {
        case 0:
          analyse(randomBytes(rnd, rnd.bounded(2000)));
          break;
        case 1:
          analyse(randomPieces(rnd, rnd.bounded(400)));
          break;
        default:
          analyse(mutate(rnd, pages[rnd.bounded(int(pages.size()))]));
          break;
      }
    }
    qInfo("analyser: %d rounds in %lld ms, %d message boxes", rounds, timer.elapsed(),
          int(dialogs.shown().size()));
  }

  void pathologicalInput() {
    // The inputs stress long runs: lone '<', unfinished tags, dash-heavy comments, script bodies
    // with near-miss end tags, nesting, many '&' with one late ';', entities in an attribute,
    // stray '>', nested '<' and a long run of blanks.
    const QList<QByteArray> inputs = {
        QByteArray(1 << 20, '<'),
        QByteArray("<a ").repeated(1 << 18),
        "<!--" + QByteArray("- -- x -- ").repeated(1 << 17),
        "<script>" + QByteArray("if (a<b) '</scrip'; ").repeated(1 << 16),
        QByteArray("<div><span>").repeated(1 << 16),
        QByteArray("&").repeated(1 << 18) + ";",
        "<p title='" + QByteArray("&a").repeated(1 << 17) + "'>",
        QByteArray("a>").repeated(1 << 18),
        QByteArray("<a<>").repeated(1 << 17),
        QByteArray(" ").repeated(1 << 20) + "x",
    };
    // Each input is about a megabyte: work that grew with its square would
    // not end within the test run's time-out.
    for (const QByteArray& in : inputs) {
      tokenize(in);
      analyse(in);
      // Stops at the first input that fails, so later megabyte inputs are not run for nothing.
      if (QTest::currentTestFailed()) return;
    }
  }
};

QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_fuzz.moc"
