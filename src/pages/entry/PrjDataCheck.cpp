// The entry page's completeness check and the domain field's marking, which
// follows the address typed.

#include "PrjData.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrl>

#include "Domainauswahl.h"
#include "PrjDataHelpers.h"
#include "RadioGroup.h"

using PrjDataPage::categoryHasDomain;
using PrjDataPage::setBase;

// ---------------------------------------------------------------- completeness

QSet<int> TfrmEintragsdaten::CheckEntryData() {
  // Each test adds its item's number on its own, so one call can report several at once and an
  // empty set means nothing is missing; for example, address kind 2 with an empty company adds 7
  // but never 6.
  QSet<int> missing;
  const QString url = edtUrl->text();
  const bool scheme = url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
  if (!scheme || !url.contains(u'.')) missing << 0;
  if (DbEditTITLE->text().trimmed().isEmpty()) missing << 2;
  // With the spam box checked FSpamFlag is "Y", and the e-mail address is then not required.
  if (!DbEditEMAIL->text().contains(u'@') && FSpamFlag == QLatin1String("N")) missing << 3;
  const int adr = AdrRbg->itemIndex();
  // Index -1 (no button chosen) adds 4 and matches neither of the two name tests below.
  if (adr < 0 || adr > 2) missing << 4;
  if ((adr == 0 || adr == 1) && DbEditName->text().trimmed().isEmpty()) missing << 6;
  if (adr == 2 && DbEditCompany->text().trimmed().isEmpty()) missing << 7;
  // Every country the picker offers (3100 to 4098).
  if (m_countryId < 3100 || m_countryId > 4098) missing << 12;
  if (m_languageId < 5000 || m_languageId > 5999) missing << 13;
  if (FPrjCategory == -1) missing << 24;
  // Only non-blank slots count; without Data the count stays 0, so 21 is always reported.
  int keywords = 0;
  if (Data)
    for (const QString& k : Data->KeywordArray)
      if (!k.trimmed().isEmpty()) ++keywords;
  if (keywords < 4) missing << 21;
  if (DbEditDescription->toPlainText().trimmed().isEmpty()) missing << 19;
  if (DbEditComment->text().trimmed().isEmpty()) missing << 20;
  return missing;
}

// ---------------------------------------------------------------- domain

QString TfrmEintragsdaten::HostEnding(const QString& url) {
  QString address = url.trimmed();
  if (!address.contains(QLatin1String("://"))) address.prepend(QStringLiteral("http://"));
  QString host = QUrl(address).host();
  if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) host = host.mid(4);
  const qsizetype dot = host.lastIndexOf(u'.');
  return dot < 0 ? QString() : host.mid(dot + 1);
}

void TfrmEintragsdaten::MarkDomain(bool valid) {
  // DomainMarkedValid reads this flag, so it always matches the colour painted below.
  m_domainValid = valid;
  setBase(edtDomain, valid ? QColor(0x9C, 0xE6, 0x9C) : QColor(0xFF, 0xA0, 0xA0));
}

void TfrmEintragsdaten::edtUrlExit() {
  // Only an address that changed gives the domain anew: passing through the
  // field leaves a picked domain alone.
  if (!m_urlChanged) return;
  m_urlChanged = false;
  const QString ending = HostEnding(edtUrl->text());
  if (categoryHasDomain(ending)) {
    edtDomain->setText(ending);
    MarkDomain(!IsGenericDomain(ending));
  } else {
    MarkDomain(false);
  }
}
