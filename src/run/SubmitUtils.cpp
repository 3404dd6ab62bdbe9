/*
 * Builds the texts of a submission from the current project and engine, and hands mails to the
 * desktop mail program. TSubmissionUtils turns each placeholder kind into text: project fields,
 * the engine's option texts and limits, or the date and time. ReplaceSubstitutions walks a submit
 * string's "!name!" markers, substitutes and URL-encodes each one, and matches choice fields
 * against the page's options, leaving a field out when nothing fits. Everything is read through
 * the global Data tables, and the object publishes itself through the global SubmissionUtils
 * pointer. During one ReplaceSubstitutions call the engine row is read once and cached, and the id
 * overload decides which row that lookup finds.
 */
#include "SubmitUtils.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include "AsciiFold.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "FieldSpec.h"
#include "HptMod.h"
#include "NuvaConst.h"
#include "PageEncoding.h"
#include "SaveSettings.h"
#include "UrlEncode.h"

// Set by the constructor; the destructor clears it only while it still points to the object being
// destroyed.
TSubmissionUtils* SubmissionUtils = nullptr;

namespace {

// ApplyLimits uses this to count words: every code up to 32 and each listed punctuation code ends
// a word.
bool isWordSeparator(QChar c) {
  const char16_t u = c.unicode();
  if (u <= 32) return true;
  switch (u) {
    case 34:
    case 39:
    case 40:
    case 41:
    case 44:
    case 46:
    case 47:
    case 58:
    case 59:
    case 91:
    case 92:
    case 93:
    case 96:
    case 123:
    case 125:
      return true;
    default:
      return false;
  }
}

// The month names of the original's German short date format.
const char* const kShortMonths[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

// Runtime texts come from the "frmMain" section; def is returned when no text is stored.
QString text(const QString& key, const QString& kind, const QString& def) {
  return THptDM::runtimeText(QStringLiteral("frmMain"), key, kind, def);
}

// Stands for the "+" between keywords while the limits are applied (one
// character, no word separator, never typed by a user).
constexpr QChar kKeywordGap(0xE000);

// The position found here splits a submit string into head and data in ReplaceSubstitutions; -1
// when the marker is absent.
qsizetype findPostMarker(const QString& s) {
  return AsciiFold::indexOf(s, QStringLiteral("!POST!"));
}

}  // namespace

// The text is cut to maxChars first (0 or less means no cut), then to maxWords, where a word is a
// run of non-separators; both limits may apply to one text.
QString ApplyLimits(const QString& text, int maxChars, int maxWords) {
  QString out = maxChars > 0 ? text.left(maxChars) : text;
  if (maxWords <= 0) return out;
  int words = 0;
  bool inWord = false;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const bool sep = isWordSeparator(out.at(i));
    if (!sep && !inWord) {
      // The cut comes at the first character of the word past the limit, so separators after the
      // last kept word stay: "a b c" with maxWords 2 gives "a b ".
      if (++words > maxWords) return out.left(i);
      inWord = true;
    } else if (sep) {
      inWord = false;
    }
  }
  return out;
}

// True for kinds 49 and 50 only, which value() fills from PrjUna and PrjUpa.
bool IsSecretValueIndex(int kind) {
  return kind == 49 || kind == 50;
}

// Installs the default StartMailProgram, checks for the mail program once, then registers itself
// as SubmissionUtils.
TSubmissionUtils::TSubmissionUtils(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("SubmissionUtils"));
  StartMailProgram = [this](const QString& program, const QStringList& args) {
    // The mail program hands the mail on and ends; one that ends with an
    // error (no mail program set up on the desktop, say) is told. Without a
    // parent: one still open when the program ends is left running.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(args);
    process->setStandardInputFile(QProcess::nullDevice());
    // The lambda captures this text by value and captures no this, because the process has no
    // parent and can outlive this object.
    const QString failed = MailFailedText();
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int code, QProcess::ExitStatus status) {
                       process->deleteLater();
                       if (status != QProcess::NormalExit || code != 0)
                         guarded([&] { MessageDlg(failed, MsgType::Error, MsgButton::OK); });
                     });
    process->start();
    // Waits up to ten seconds for the start; when it fails, finished will not delete the process,
    // so it is deleted here and false tells SendMail to show its error.
    if (process->waitForStarted(10000)) return true;
    delete process;
    return false;
  };
  CheckMailProgram();
  SubmissionUtils = this;
}

TSubmissionUtils::~TSubmissionUtils() {
  if (SubmissionUtils == this) SubmissionUtils = nullptr;
}

void TSubmissionUtils::CheckMailProgram() {
  // SendMail refuses every mail while this is false, that is, while xdg-email cannot be found on
  // the search path.
  m_mapiAvail = !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

// Reads the project table's current row; empty when Data is missing, the table is inactive or the
// field does not exist.
QString TSubmissionUtils::projectText(const char* field) const {
  if (!Data || !Data->PrjTbl->active()) return {};
  TdbField* f = Data->PrjTbl->findField(QString::fromLatin1(field));
  return f ? f->asString() : QString();
}

// Same rules as projectText, with 0 in place of an empty text.
int TSubmissionUtils::projectInt(const char* field) const {
  if (!Data || !Data->PrjTbl->active()) return 0;
  TdbField* f = Data->PrjTbl->findField(QString::fromLatin1(field));
  return f ? f->asInteger() : 0;
}

// When m_engineById is 0 or more (set by the id overload), the row is located by MchInd and the
// name is ignored. Otherwise an empty name finds nothing, and the default limits (all zero, which
// ApplyLimits treats as no limit) are returned.
TSubmissionUtils::EngineLimits TSubmissionUtils::findEngine(const QString& engineName) {
  // Within one substitution nothing else moves the engine cursor or writes
  // the engine table: the row read for its first placeholder holds for all.
  if (m_inSubstitution && m_stepEngine && m_stepEngine->first == engineName) return m_stepEngine->second;
  EngineLimits e;
  if (!Data || !Data->MchTbl->active()) return e;
  const bool found = m_engineById >= 0
                         ? Data->MchTbl->locate(QStringLiteral("MchInd"), {m_engineById}, {false, false})
                         : !engineName.isEmpty() &&
                               Data->MchTbl->locate(QStringLiteral("MchNam"), {engineName}, {true, false});
  if (found) {
    TdbTable* m = Data->MchTbl;
    e.found = true;
    e.id = m->fieldByName(QStringLiteral("MchInd"))->asInteger();
    e.keyChars = m->fieldByName(QStringLiteral("MchMkc"))->asInteger();
    e.keyWords = m->fieldByName(QStringLiteral("MchMkw"))->asInteger();
    e.desChars = m->fieldByName(QStringLiteral("MchMdc"))->asInteger();
    e.desWords = m->fieldByName(QStringLiteral("MchMdw"))->asInteger();
    e.userValue = m->fieldByName(QStringLiteral("MchIdv"))->asString();
  }
  // A not-found result is cached too, so a missing engine costs one lookup per substitution.
  if (m_inSubstitution) m_stepEngine.emplace(engineName, e);
  return e;
}

QString TSubmissionUtils::randomSenderAddress() {
  const int n = static_cast<int>(eSelMails.size());
  // RandomIndex, when set, replaces the global generator; the clamp keeps its result inside the
  // list.
  const int i = RandomIndex ? RandomIndex(n) : QRandomGenerator::global()->bounded(n);
  return eSelMails.value(std::clamp(i, 0, n - 1));
}

// The engine's own row (engine, category, letter) wins over the generic row (category, letter); an
// engineId of -1 skips the engine's table.
QString TSubmissionUtils::engineValueForCategory(int engineId, int category, const QString& letter) {
  if (engineId >= 0 && Data->LeqTbl->active() &&
      Data->LeqTbl->locate(QStringLiteral("LeqMch;LeqCat;LeqTyp"), {engineId, category, letter},
                           {true, false}))
    return Data->LeqTbl->fieldByName(QStringLiteral("LeqNam"))->asString();
  if (Data->GeqTbl->active() &&
      Data->GeqTbl->locate(QStringLiteral("GeqCat;GeqTyp"), {category, letter}, {true, false}))
    return Data->GeqTbl->fieldByName(QStringLiteral("GeqNam"))->asString();
  return {};
}

// The letter picks which project field selects the category row: K, C and L by category index, A
// and T by category value, R through the Ca2 row whose text equals PrjBld. Any other letter gives
// an empty text.
QString TSubmissionUtils::GetEngineValue(const QString& engineName, QChar letterChar) {
  if (!Data || !Data->CatTbl->active()) return {};
  const QString letter(letterChar);
  // An unknown engine has no options of its own: only the generic ones count.
  const EngineLimits engine = findEngine(engineName);
  TdbTable* cat = Data->CatTbl;
  bool found = false;
  int category = -1;
  const TdbLocateOptions exact{false, false};
  switch (letterChar.unicode()) {
    case 'K':
      found = cat->locate(QStringLiteral("CatInd;CatTyp"), {projectInt("PrjCat"), letter}, exact);
      break;
    case 'A':
      found = cat->locate(QStringLiteral("CatTyp;CatVal"), {letter, projectInt("PrjAdr")}, exact);
      break;
    case 'C':
      found = cat->locate(QStringLiteral("CatInd;CatTyp"), {projectInt("PrjCtr"), letter}, exact);
      break;
    case 'L':
      found = cat->locate(QStringLiteral("CatInd;CatTyp"), {projectInt("PrjLng"), letter}, exact);
      break;
    case 'T':
      found = cat->locate(QStringLiteral("CatTyp;CatVal"), {letter, projectInt("PrjTyp")}, exact);
      break;
    case 'R':
      if (Data->Ca2Tbl->active() &&
          Data->Ca2Tbl->locate(QStringLiteral("Ca2Bez"), {projectText("PrjBld")}, exact)) {
        category = Data->Ca2Tbl->fieldByName(QStringLiteral("Ca2Cat"))->asInteger();
        found = cat->locate(QStringLiteral("CatInd"), {category}, exact);
      }
      break;
    default:
      return {};
  }
  if (!found) return {};
  // Whatever found the row, its own CatInd is used from here on.
  category = cat->fieldByName(QStringLiteral("CatInd"))->asInteger();
  const int parent = cat->fieldByName(QStringLiteral("CatPar"))->asInteger();
  QString v = engineValueForCategory(engine.found ? engine.id : -1, category, letter);
  // CatPar -1 means no parent; otherwise the parent category's text fills in when the category
  // itself has none.
  if (v.isEmpty() && parent != -1) v = engineValueForCategory(engine.found ? engine.id : -1, parent, letter);
  return v;
}

// raw skips the engine's option texts and all encoding; encode false keeps the engine's texts but
// leaves everything unencoded, and chosenValues relies on that.
QString TSubmissionUtils::value(int kind, const QString& separator, const QString& engineName, bool raw,
                                const QByteArray& encoding, bool encode) {
  auto enc = [raw, encode, &encoding](const QString& s) {
    return raw || !encode ? s : UrlEncode(s, encoding);
  };
  auto engineOr = [&](QChar letter, const QString& fallback) {
    if (!raw) {
      const QString v = GetEngineValue(engineName, letter);
      if (!v.isEmpty()) return enc(v);
    }
    return enc(fallback);
  };
  // The clock is read only for the date and time placeholders: each local
  // time costs a look at the system's time zone.
  const auto now = [this] { return Now(); };
  switch (kind) {
    case 0:
    case 53:
      return enc(projectText("PrjTit"));
    case 1:
      // A form value like any other: "&", "+", "#", "=" and "?" of the
      // address must arrive as written.
      return enc(projectText("PrjUrl"));
    case 2: {
      QString url = projectText("PrjUrl");
      const qsizetype at = url.indexOf(QLatin1String("http://"));
      if (at >= 0) url.remove(0, at + 7);
      return enc(url);
    }
    case 3:
      return enc(projectText("PrjFna"));
    // An empty last name falls back to the contact name, except in raw mode, which keeps it empty.
    case 4: {
      const QString last = projectText("PrjLna");
      if (raw || !last.isEmpty()) return enc(last);
      return enc(Data ? Data->ContactName() : QString());
    }
    case 5:
      return enc(projectText("PrjCom"));
    // The engine's 'A' option text comes first; after it, the runtime text for PrjAdr 1 to 3 under
    // the raw or the substitution prefix; any other PrjAdr value gives nothing.
    case 6: {
      if (!raw) {
        const QString v = GetEngineValue(engineName, u'A');
        if (!v.isEmpty()) return enc(v);
      }
      const char* prefix = raw ? "GetProjectContentbyIndex" : "ReplaceSubstitutions";
      switch (projectInt("PrjAdr")) {
        case 1:
          return text(QString::fromLatin1(prefix) + u'1', QStringLiteral("RTTitle"), QStringLiteral("Herr"));
        case 2:
          return text(QString::fromLatin1(prefix) + u'2', QStringLiteral("RTTitle"), QStringLiteral("Frau"));
        case 3:
          return text(QString::fromLatin1(prefix) + u'3', QStringLiteral("RTTitle"), QStringLiteral("Firma"));
        default:
          return {};
      }
    }
    // With PrjSpm "Y" and at least one address in eSelMails, a random sender is used; when the
    // encoded random address is blank, PrjEma is sent in its place.
    case 7: {
      if (raw) {
        if (projectText("PrjSpm") == QLatin1String("Y") && !eSelMails.isEmpty()) return randomSenderAddress();
        return projectText("PrjEma");
      }
      if (projectText("PrjSpm") == QLatin1String("Y") && !eSelMails.isEmpty()) {
        const QString address = enc(randomSenderAddress());
        if (!address.trimmed().isEmpty()) return address;
      }
      return enc(projectText("PrjEma"));
    }
    case 8:
      return enc(projectText("PrjStr"));
    case 9:
      return enc(projectText("PrjPlz"));
    case 10:
      return enc(projectText("PrjCty"));
    case 11:
      return enc(projectText("PrjTel"));
    case 12:
      return enc(projectText("PrjFax"));
    case 13:
      return enc(projectText("PrjHdy"));
    case 14: {
      const EngineLimits e = findEngine(engineName);
      // With raw, or with any separator other than "+", the keywords are joined by that separator
      // and limited as one text.
      if (raw || separator != u"+")
        return enc(ApplyLimits(Data ? Data->KeywordsText(separator) : QString(), e.keyChars, e.keyWords));
      // The "+" between keywords is the program's own encoded blank; a "+"
      // inside a keyword is data. The limits count the line as written with
      // "+" (a character that is no word separator, as the stand-in is).
      const QString line =
          ApplyLimits(Data ? Data->KeywordsText(QString(kKeywordGap)) : QString(), e.keyChars, e.keyWords);
      QStringList parts = line.split(kKeywordGap);
      // Not yet encoded, the program's encoded blank is a blank.
      if (!encode) return parts.join(u' ');
      // Each keyword is encoded on its own and then joined with a literal "+", so that "+" keeps
      // its meaning as a blank between keywords.
      for (QString& part : parts) part = enc(part);
      return parts.join(u'+');
    }
    case 31:
    case 32: {
      // Both description kinds share the engine's description limits, MchMdc and MchMdw.
      const EngineLimits e = findEngine(engineName);
      return enc(ApplyLimits(projectText(kind == 31 ? "PrjShd" : "PrjDes"), e.desChars, e.desWords));
    }
    case 33:
      return engineOr(u'R', projectText("BldTxt"));
    case 34:
      return engineOr(u'C', projectText("CtrBez"));
    case 35:
      return engineOr(u'L', projectText("LngBez"));
    case 36:
    case 37:
      return enc(projectText("DomBez"));
    case 38:
      return engineOr(u'T', QString::number(projectInt("PrjTyp")));
    case 39:
      return engineOr(u'K',
                      Data ? Data->CategoryName(Data->CategoryParent(projectInt("PrjCat"))) : QString());
    case 40:
      return engineOr(u'K', Data ? Data->CategoryPath(projectInt("PrjCat")) : QString());
    // Date kinds 41 to 47 read Now() at call time; on 5 March, 42 gives "3", 44 gives "5" and 45
    // gives "05".
    case 41:
      return enc(now().date().toString(QStringLiteral("dd.MM.yyyy")));
    case 42:
      return enc(QString::number(now().date().month()));
    case 43:
      // month() is 1 to 12 for a valid date, so the index stays inside the twelve names.
      return enc(QString::fromLatin1(kShortMonths[now().date().month() - 1]));
    case 44:
      return enc(QString::number(now().date().day()));
    case 45:
      return enc(now().date().toString(QStringLiteral("dd")));
    case 46:
      return enc(QString::number(now().date().year()));
    case 47:
      return enc(now().date().toString(QStringLiteral("yyyy")));
    case 48:
      return enc(now().time().toString(QStringLiteral("hh:mm")));
    case 49:
      return enc(projectText("PrjUna"));
    case 50:
      return enc(projectText("PrjUpa"));
    // In raw mode the engine's value is returned as stored, blanks included; otherwise a blank
    // value sends nothing.
    case 51:
    case 52: {
      const EngineLimits e = findEngine(engineName);
      if (raw) return e.userValue;
      return e.userValue.trimmed().isEmpty() ? QString() : enc(e.userValue);
    }
    case 54:
      return enc(projectText("PrjFna") + u' ' + projectText("PrjLna"));
    case 55:
      return raw ? QString() : enc(CodeServiceUser);
    case 56:
      return {};
    default:
      // Kinds 15 to 30 map to the fields PrjK01 to PrjK16 (15 gives "PrjK01"), each limited like
      // the keywords.
      if (kind >= 15 && kind <= 30) {
        const EngineLimits e = findEngine(engineName);
        const QString field = QStringLiteral("PrjK%1").arg(kind - 14, 2, 10, QChar(u'0'));
        return enc(ApplyLimits(projectText(field.toLatin1().constData()), e.keyChars, e.keyWords));
      }
      return {};
  }
}

namespace {

// The letter of the engine's option texts for a value kind; 0 for none.
char16_t optionLetter(int kind) {
  // The kinds that have a letter here are the ones whose value() also asks GetEngineValue first.
  switch (kind) {
    case 6:
      return u'A';
    case 33:
      return u'R';
    case 34:
      return u'C';
    case 35:
      return u'L';
    case 38:
      return u'T';
    case 39:
    case 40:
      return u'K';
    default:
      return 0;
  }
}

// A text as options are compared: white space run together, none around,
// letter case ignored for every letter.
QString comparable(const QString& text) {
  // " Herr  Dr " and "herr dr" compare equal.
  return text.simplified().toCaseFolded();
}

}  // namespace

// Candidates are tried in order. For each non-empty one, option values are checked before labels,
// and the first hit returns that single option's value. named reports that the project said
// anything at all; with no hit, the options marked as default are returned, which may be several
// or none.
QStringList TSubmissionUtils::chosenValues(int kind, const QString& separator, const QString& engineName,
                                           const TFieldSpec& spec, const QByteArray& encoding, bool& matched,
                                           bool& named) {
  // What the project says, best first: the engine's own option text, the
  // value the substitution gives, the project's own text; for a category
  // also its own name and its parent's.
  QStringList wanted;
  if (const char16_t letter = optionLetter(kind)) wanted << GetEngineValue(engineName, QChar(letter));
  // Unencoded here, because the options are compared after URL-decoding them.
  wanted << value(kind, separator, engineName, false, encoding, false);
  wanted << value(kind, separator, engineName, true);
  if ((kind == 39 || kind == 40) && Data) {
    const int category = projectInt("PrjCat");
    wanted << Data->CategoryName(category) << Data->CategoryName(Data->CategoryParent(category));
  }
  matched = false;
  named = false;
  for (const QString& w : wanted) {
    const QString key = comparable(w);
    if (key.isEmpty()) continue;
    named = true;
    for (const TFieldChoice& c : spec.Choices)
      if (comparable(UrlDecode(c.Value, encoding)) == key) {
        matched = true;
        return {c.Value};
      }
    for (const TFieldChoice& c : spec.Choices)
      if (comparable(UrlDecode(c.Label, PageEncoding::Utf8Name)) == key) {
        matched = true;
        return {c.Value};
      }
  }
  QStringList defaults;
  for (const TFieldChoice& c : spec.Choices)
    if (c.Default) defaults << c.Value;
  return defaults;
}

// The head is the text up to and including "!POST!", or else up to and including the first "?"; it
// is copied unchanged. Without either, the whole text is data and the head is empty.
QString TSubmissionUtils::ReplaceSubstitutions(const QString& engineName, const QString& text,
                                               const QString& separator, const QByteArray& encoding) {
  // The engine's row is read at most once for the whole text.
  struct Substitution {
    // The destructor clears the cache even when a substitution throws, so a later call never reads
    // a stale engine row.
    explicit Substitution(TSubmissionUtils* u) : utils(u) { utils->m_inSubstitution = true; }
    ~Substitution() {
      utils->m_inSubstitution = false;
      utils->m_stepEngine.reset();
    }
    TSubmissionUtils* utils;
  } substitution(this);
  // m_unmatched lists, per call, the fields the project named a value for but the page offered no
  // matching option.
  m_unmatched.clear();
  QString head, data;
  const qsizetype post = findPostMarker(text);
  if (post >= 0) {
    head = text.left(post + 6);
    data = text.mid(post + 6);
  } else {
    const qsizetype q = text.indexOf(u'?');
    head = q >= 0 ? text.left(q + 1) : QString();
    data = q >= 0 ? text.mid(q + 1) : text;
  }
  QString substituted;
  bool dropped = false;  // a field that sends nothing left its pair out
  // Each pass takes the literal before the next "!" and the name up to the following "!". For
  // "q=!kw!&x=1" the literal is "q=", the name "kw", and "&x=1" remains. A "!" with no partner, or
  // an empty name, drops itself and the literal before it.
  while (data.contains(u'!')) {
    const qsizetype first = data.indexOf(u'!');
    const QString literal = data.left(first);
    const qsizetype second = data.indexOf(u'!', first + 1);
    QString name;
    if (second < 0) {
      data.remove(0, first + 1);
    } else {
      name = data.mid(first + 1, second - first - 1);
      data.remove(0, second + 1);
    }
    if (name.isEmpty()) continue;
    const TFieldSpec spec = TFieldSpec::Read(name);
    int kind = -1;
    // The index of the matching placeholder key is the kind that value() understands.
    for (int k = 0; k < NuvaConst::PlaceholderCount; ++k) {
      if (NuvaConst::PlaceholderKeys[k] == spec.Name) {
        kind = k;
        break;
      }
    }
    if (kind < 0) continue;  // an unknown name goes with the literal before it
    if (!spec.HasRules()) {
      // A field without rules sends its literal and the encoded value, trimmed.
      substituted += (literal + value(kind, separator, engineName, false, encoding)).trimmed();
      continue;
    }
    if (!spec.Choice) {
      // Rules are applied to the unencoded value, and only the result is encoded.
      const QString text = FieldText(spec, value(kind, separator, engineName, false, encoding, false));
      substituted += (literal + UrlEncode(text, encoding)).trimmed();
      continue;
    }
    bool matched = false;
    bool named = false;
    const QStringList values = chosenValues(kind, separator, engineName, spec, encoding, matched, named);
    // The field's own name: the literal's last pair.
    const QString pair = literal.mid(literal.lastIndexOf(u'&') + 1);
    if (named && !matched) m_unmatched << UrlDecode(pair.left(pair.indexOf(u'=')), encoding);
    if (values.isEmpty()) {
      // Nothing chosen: the field is not sent; the literal keeps what came
      // before the field's pair.
      substituted += literal.left(literal.size() - pair.size()).trimmed();
      dropped = true;
      continue;
    }
    QString sent = literal + values.first();
    // Further values repeat the pair: two values give "lang=de&lang=en".
    for (qsizetype i = 1; i < values.size(); ++i) sent += u'&' + pair + values[i];
    substituted += sent.trimmed();
  }
  QString rest = data.trimmed();
  // The cleanup covers the whole substituted text, so it also collapses "&&" from values:
  // "a=1&&b=2&" becomes "a=1&b=2".
  if (dropped) {
    // No empty pair stays where a field was left out.
    QString all = substituted + rest;
    while (all.contains(QStringLiteral("&&"))) all.replace(QStringLiteral("&&"), QStringLiteral("&"));
    while (all.startsWith(u'&')) all.remove(0, 1);
    while (all.endsWith(u'&')) all.chop(1);
    substituted = all;
    rest.clear();
  }
  QString result = head + substituted + rest;
  // Blanks anywhere in the result, the head included, become "+".
  result.replace(u' ', u'+');
  return result;
}

QString TSubmissionUtils::ReplaceSubstitutions(int engineId, const QString& text, const QString& separator,
                                               const QByteArray& encoding) {
  struct ById {
    TSubmissionUtils* utils;
    int previous;
    ~ById() { utils->m_engineById = previous; }
  } byId{this, m_engineById};
  m_engineById = engineId;
  // The name is the key of the engine row read once per substitution.
  return ReplaceSubstitutions(QStringLiteral("#%1").arg(engineId), text, separator, encoding);
}

QString TSubmissionUtils::GetProjectContentbyIndex(int kind, const QString& separator,
                                                   const QString& engineName) {
  // Kinds outside 0 to 54 give an empty text; the others give the raw value, unencoded and without
  // engine option texts.
  if (kind < 0 || kind > 54) return {};
  return value(kind, separator, engineName, true);
}

QString TSubmissionUtils::MailFailedText() const {
  return text(QStringLiteral("SendMail1"), QStringLiteral("RTMsgDlg"),
              QString::fromUtf8("Die Mail konnte nicht an das Mailprogramm übergeben werden."));
}

// Every failure is shown in a dialog and returns false. True means only that the mail program
// started: a later error exit is reported by StartMailProgram's own handler.
bool TSubmissionUtils::SendMail(const QString& recipients, const QString& subject, const QString& body,
                                const QStringList& attachments) {
  const QString error = text(QStringLiteral("SendMail"), QStringLiteral("RTMsgDlg"),
                             QStringLiteral("Mapi Anmeldung gescheitert"));
  if (!m_mapiAvail) {
    MessageDlg(MailFailedText(), MsgType::Error, MsgButton::OK);
    return false;
  }
  // One line end: the mail program makes each "\n" the mail's own line end
  // (a "\r\n" would arrive as two).
  QString text = body;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The subject is cut to 255 characters.
  QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject.left(255),
                   QStringLiteral("--body"), text};
  for (const QString& a : attachments) args << QStringLiteral("--attach") << a;
  QStringList to;
  // Recipients come one per line; blank lines are skipped and each address is trimmed.
  for (const QString& line :
       recipients.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
    if (!line.trimmed().isEmpty()) to << line.trimmed();
  // An address is never taken for an option of the mail program.
  for (const QString& r : to)
    if (!r.startsWith(u'-')) args << r;
  // A failed start shows the SendMail text, not MailFailedText.
  if (!StartMailProgram(QStringLiteral("xdg-email"), args)) {
    MessageDlg(error, MsgType::Error, MsgButton::OK);
    return false;
  }
  return true;
}
