#include "QueueMachine.h"

#include <QStringList>
#include <algorithm>

#include "AsciiFold.h"
#include "Cp1252.h"
#include "HttpCli.h"
#include "TdbTable.h"

namespace {

QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}

int number(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asInteger();
}

QString yesNo(TdbTable* t, const char* field) {
  return text(t, field) == u"Y" ? QStringLiteral("Y") : QStringLiteral("N");
}

}  // namespace

void TQueueMachine::LoadFromEngine(TdbTable* engine) {
  Url = text(engine, "MchUrl");
  IsSpecial = Url.contains(QStringLiteral("!PUSER!"));
  IsPost = false;
  HttpCode = NoAnswer;
  TimeOutCount = 0;
  Stage = StageWaiting;
  EngineId = number(engine, "MchInd");
  EngineName = text(engine, "MchNam");
  Cookie.clear();
  Cookies.clear();
  Referer = text(engine, "MchHom");
  KeywordChars = number(engine, "MchMkc");
  KeywordWords = number(engine, "MchMkw");
  DescriptionChars = number(engine, "MchMdc");
  DescriptionWords = number(engine, "MchMdw");
  KeywordsWithComma = yesNo(engine, "MchKey");
  DirectSubmit = yesNo(engine, "MchQui");
  FormNumber = number(engine, "MchFnr");
  if (IsSpecial && FormNumber == 0) FormNumber = 10;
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
  Sent = false;
  EndTime = {};
  Stored = false;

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
  IsPost = AsciiFold::lowered(text).contains(QStringLiteral("!post!"));
}

namespace {

QString cookieHost(const QString& address) {
  return THttpCli::requestUrl(address).host().toLower();
}

}  // namespace

void TQueueMachine::StoreCookie(const QString& address, const QByteArray& setCookie) {
  // "name=value" up to the first ";"; a pair without "=" is a value without name.
  const QString pair = Cp1252::toUnicode(
      setCookie.left(setCookie.indexOf(';') < 0 ? setCookie.size() : setCookie.indexOf(';')));
  const qsizetype eq = pair.indexOf(u'=');
  const QString name = eq < 0 ? QString() : pair.left(eq).trimmed();
  const QString value = (eq < 0 ? pair : pair.mid(eq + 1)).trimmed();
  if (name.isEmpty() && value.isEmpty()) return;
  const QString host = cookieHost(address);
  auto hostIt = std::find_if(Cookies.begin(), Cookies.end(), [&](const auto& h) { return h.first == host; });
  if (hostIt == Cookies.end()) {
    Cookies.append({host, {}});
    hostIt = Cookies.end() - 1;
  }
  auto& jar = hostIt->second;
  auto it = std::find_if(jar.begin(), jar.end(), [&](const auto& c) { return c.first == name; });
  if (it != jar.end())
    it->second = value;
  else
    jar.append({name, value});
}

QString TQueueMachine::CookieHeader(const QString& address) const {
  const QString host = cookieHost(address);
  for (const auto& [h, jar] : Cookies) {
    if (h != host) continue;
    QStringList pairs;
    for (const auto& [name, value] : jar) pairs << (name.isEmpty() ? value : name + u'=' + value);
    return pairs.join(QStringLiteral("; "));
  }
  return {};
}
