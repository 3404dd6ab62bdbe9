/*
 * Resets a queue entry from the engine table's current row. Each field is read by name, and flags
 * stored as Y or N are normalised. The per-run counters and the stage go back to their start, and
 * the first step is chosen from the direct-submit and own-string flags. SetSubmitString replaces
 * the string later and derives the POST flag again from the new string.
 */
#include "QueueMachine.h"

#include "AsciiFold.h"
#include "TdbTable.h"

namespace {

// Reads the named field of the table's current row.
QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}

int number(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asInteger();
}

QString yesNo(TdbTable* t, const char* field) {
  // Any value other than exactly "Y", the empty value included, becomes "N".
  return text(t, field) == u"Y" ? QStringLiteral("Y") : QStringLiteral("N");
}

}  // namespace

void TQueueMachine::LoadFromEngine(TdbTable* engine) {
  Url = text(engine, "MchUrl");
  // A special engine is one whose URL carries the placeholder; such an engine also gets a default
  // form number and uses its URL as the code URL.
  IsSpecial = Url.contains(QStringLiteral("!PUSER!"));
  // IsPost starts false here even if the stored string carries the marker; only SetSubmitString
  // derives it.
  IsPost = false;
  HttpCode = NoAnswer;
  TimeOutCount = 0;
  Stage = StageWaiting;
  EngineId = number(engine, "MchInd");
  EngineName = text(engine, "MchNam");
  Cookie.clear();
  Referer = text(engine, "MchHom");
  KeywordChars = number(engine, "MchMkc");
  KeywordWords = number(engine, "MchMkw");
  DescriptionChars = number(engine, "MchMdc");
  DescriptionWords = number(engine, "MchMdw");
  KeywordsWithComma = yesNo(engine, "MchKey");
  DirectSubmit = yesNo(engine, "MchQui");
  FormNumber = number(engine, "MchFnr");
  // A special engine with no stored form number falls back to form 10.
  if (IsSpecial && FormNumber == 0) FormNumber = 10;
  // Also chooses the first step below: with MchQui and MchOfs both "Y" and a string of spaces
  // only, the trimmed string is empty and the entry starts by loading the page.
  SubmitString = text(engine, "MchSub");
  FailureText = text(engine, "MchFai");
  SuccessText = text(engine, "MchSuc");
  LastStatus = number(engine, "MchLst");
  LastDate = engine->fieldByName(QStringLiteral("MchLed"))->asDateTime();
  Repair = yesNo(engine, "MchRep");
  PageCount = 0;
  FormPageCount = number(engine, "MchFco");
  CodeIndex = -1;
  WrongCodeCount = 0;
  CodeUrl = IsSpecial ? Url : QString();
  AckUrl.clear();
  AckRefused = false;

  // Direct submission sends the stored string at once; otherwise the page is
  // loaded, unless the engine keeps a string of its own and has one.
  if (DirectSubmit == u"Y")
    Status = {mssStepSubmit};
  else if (text(engine, "MchOfs") != u"Y")
    Status = {mssStepLoad};
  else
    Status = {SubmitString.trimmed().isEmpty() ? mssStepLoad : mssStepSubmit};
}

void TQueueMachine::SetSubmitString(const QString& text) {
  SubmitString = text;
  // The match ignores ASCII case, so both "!POST!" and "!Post!" mark a POST; the flag is cleared
  // again once a new string lacks the marker.
  IsPost = AsciiFold::lowered(text).contains(QStringLiteral("!post!"));
}
