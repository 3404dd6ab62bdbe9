/*
 * Throws three kinds of input at the tokenizer: random bytes, random strings made from HTML
 * fragments, and fixture pages with random edits. tokenize hooks every event and checks that
 * reported slices lie inside the parsed text, tag attributes hold '=', error positions never go
 * backwards and the event count stays bounded. The seed and the number of rounds are printed, so a
 * failing run can be repeated. A second test times a set of huge, deeply repetitive inputs.
 */
#include <QtTest>

#include "hpReg.h"

// Random and mutated input for the tokenizer (and the form analyser): no
// crash, no hang, and the events stay within the text. The seed can be set
// with NUVA_FUZZ_SEED, the number of rounds with NUVA_FUZZ_ROUNDS.

namespace {

// Fragments for randomPieces: markup characters, tag and attribute parts, entities, line ends,
// single high bytes and a NUL, so random strings often reach the tokenizer's harder states.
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
    const char* piece = kPieces[rnd.bounded(int(sizeof(kPieces) / sizeof(kPieces[0])))];
    // The "\0" piece is empty as a C string, so append(const char*) would add nothing; the NUL
    // byte is appended on its own.
    if (piece[0] == 0)
      out.append('\0');
    else
      out.append(piece);
  }
  return out;
}

QByteArray randomBytes(QRandomGenerator& rnd, int size) {
  QByteArray out(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) out[i] = static_cast<char>(rnd.bounded(256));
  return out;
}

// The page is taken by value, so the caller's fixture stays unchanged. Makes 1 to 8 edits at
// random positions: overwrite a byte, cut off the rest, insert 1 to 4 pieces, or remove up to 63
// bytes. A cut at position 0 empties the page and ends the loop early.
QByteArray mutate(QRandomGenerator& rnd, QByteArray page) {
  const int edits = 1 + rnd.bounded(8);
  for (int e = 0; e < edits && !page.isEmpty(); ++e) {
    const int at = rnd.bounded(int(page.size()));
    switch (rnd.bounded(4)) {
      case 0:
        page[at] = static_cast<char>(rnd.bounded(256));
        break;
      case 1:
        page.truncate(at);
        break;
      case 2:
        page.insert(at, randomPieces(rnd, 1 + rnd.bounded(4)));
        break;
      default:
        page.remove(at, rnd.bounded(64));
        break;
    }
  }
  return page;
}

QList<QByteArray> fixturePages() {
  QList<QByteArray> pages;
  const QDir dir(qEnvironmentVariable("NUVA_TEST_SOURCE_DIR") + "/tests/submission/fixtures");
  for (const QFileInfo& fi : dir.entryInfoList({"*.html"}, QDir::Files)) {
    // Files that fail to open are skipped without notice; the test only requires at least one
    // page.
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
  // inText accepts a non-empty view only if it points into the buffer of this text, so each
  // reported slice must be a view of it.
  const QString text = p.Text();
  const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* end = begin + text.size();
  auto inText = [&](QStringView v) {
    return v.isEmpty() || (v.utf16() >= begin && v.utf16() + v.size() <= end);
  };
  qint64 events = 0;
  bool ok = true;
  p.OnBlock = [&](TTokHtmlParser&, QStringView t) { ok = ok && inText(t), ++events; };
  p.OnComment = [&](TTokHtmlParser&, QStringView t) { ok = ok && inText(t), ++events; };
  p.OnScript = [&](TTokHtmlParser&, QStringView t) { ok = ok && inText(t), ++events; };
  p.OnText = [&](TTokHtmlParser&, QStringView t) { ok = ok && !t.isEmpty(), ++events; };
  p.OnDTDTag = [&](TTokHtmlParser&, QStringView) { ++events; };
  p.OnTag = [&](TTokHtmlParser&, QStringView, const QStringList& a) {
    for (const QString& s : a) ok = ok && s.contains(u'=');
    ++events;
  };
  // Errors need one of the codes listed below, a position from 1 to one past the end, and
  // positions that never decrease; lastPos starts at 0.
  int lastPos = 0;
  p.OnError = [&](TTokHtmlParser&, int error, int pos, bool&) {
    ok = ok && (error == 1 || error == 2 || error == 4 || error == 5 || error == 6);
    ok = ok && pos >= 1 && pos <= text.size() + 1 && pos >= lastPos;
    lastPos = pos;
    ++events;
  };
  p.Execute();
  // ok stays false after the first bad event; the message gives the first 200 input bytes in hex.
  QVERIFY2(ok, bytes.left(200).toHex().constData());
  // Each event stands for at least one character of the text, but for the
  // empty script body and the error after it.
  QVERIFY(events <= 2 * text.size() + 4);
}

}  // namespace

class TestFuzz : public QObject {
  Q_OBJECT
 private:
  quint32 m_seed = 0;
  int m_rounds = 0;

 private slots:
  void initTestCase() {
    bool ok = false;
    m_seed = qEnvironmentVariableIntValue("NUVA_FUZZ_SEED", &ok);
    // ok is false when the variable is unset or not a number, which selects the defaults.
    if (!ok) m_seed = 4711;
    m_rounds = qEnvironmentVariableIntValue("NUVA_FUZZ_ROUNDS", &ok);
    if (!ok) m_rounds = 20000;
    qInfo("seed %u, %d rounds", m_seed, m_rounds);
  }

  void tokenizerRandomInput() {
    QRandomGenerator rnd(m_seed);
    const QList<QByteArray> pages = fixturePages();
    QVERIFY(!pages.isEmpty());
    QElapsedTimer timer;
    timer.start();
    // A QVERIFY inside tokenize only returns from tokenize, so the loop checks currentTestFailed
    // and stops after the first failing round.
    for (int round = 0; round < m_rounds && !QTest::currentTestFailed(); ++round) {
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

  void tokenizerPathologicalInput() {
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
    QElapsedTimer timer;
    for (const QByteArray& in : inputs) {
      // The timer restarts for each input, so each one gets its own 5-second limit.
      timer.start();
      tokenize(in);
      QVERIFY2(timer.elapsed() < 5000, in.left(20).constData());
    }
  }
};

QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_fuzz.moc"
