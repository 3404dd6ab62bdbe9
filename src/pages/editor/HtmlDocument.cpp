#include "HtmlDocument.h"

#include <QJsonArray>

#include "HtmlParser.h"
#include "PageBridge.h"

TNuvaHtmlDocument::TNuvaHtmlDocument(QObject* parent) : QObject(parent) {}

TNuvaHtmlDocument::~TNuvaHtmlDocument() {
  ClearForms();
  if (m_page) m_page->OnFormEvent = nullptr;
}

void TNuvaHtmlDocument::SetDocument(TPageBridge* page) {
  if (m_page && m_page != page) m_page->OnFormEvent = nullptr;
  m_page = page;
  m_generation = page && page->IsHtmlDocument() ? page->Generation() : 0;
  if (page) page->OnFormEvent = [this](const TPageFormEvent& e) { formEvent(e); };
}

TPageBridge* TNuvaHtmlDocument::Document() const {
  return m_page && m_generation != 0 && m_page->Generation() == m_generation && m_page->IsHtmlDocument()
             ? m_page.data()
             : nullptr;
}

TPageBridge* TNuvaHtmlDocument::Page() const {
  return m_page;
}

void TNuvaHtmlDocument::Analyse(std::function<void(bool)> done) {
  TPageBridge* page = Document();
  if (!page) {
    if (done) done(false);
    return;
  }
  ClearLinkMarks();
  ClearForms();
  const int generation = m_generation;
  page->Request(generation, QStringLiteral("analyse"), {},
                [this, generation, done = std::move(done)](const QJsonObject& answer) {
                  if (generation != m_generation) return;
                  build(answer);
                  emit analysed();
                  if (done) done(true);
                });
}

void TNuvaHtmlDocument::build(const QJsonObject& answer) {
  ClearForms();
  Url = answer.value(QStringLiteral("url")).toString();
  const QJsonArray texts = answer.value(QStringLiteral("texts")).toArray();
  for (const QJsonValue& v : answer.value(QStringLiteral("forms")).toArray()) {
    const QJsonObject f = v.toObject();
    auto* form = new TNuvaHtmlForm(m_page, m_generation, f, this);
    m_forms.append(form);
    form->FormNumber = static_cast<int>(m_forms.size());
    form->SetSelected(false);
    form->OnSubmit = [this](QObject* sender, bool& perform) {
      if (OnSubmit) OnSubmit(sender, perform);
    };
    form->OnReset = [this](QObject* sender, bool& perform) {
      if (OnReset) OnReset(sender, perform);
    };
    form->AnalyseFields(f.value(QStringLiteral("fields")).toArray(), texts);
    for (int i = 0; i < form->ElementCount(); ++i) {
      TNuvaHtmlElement* e = form->Elements(i);
      m_byHandle.insert(e->Handle(), e);
    }
  }
}

TNuvaHtmlForm* TNuvaHtmlDocument::Forms(int index) const {
  return index >= 0 && index < m_forms.size() ? m_forms.at(index) : nullptr;
}

int TNuvaHtmlDocument::BestForm() const {
  QList<int> scores;
  scores.reserve(m_forms.size());
  // The form analyser's rule, on the untrimmed action and caption.
  for (const TNuvaHtmlForm* f : m_forms) scores << THtmlParser::FormScore(f->Action, f->SubmitCaption, false);
  return THtmlParser::BestForm(scores);
}

int TNuvaHtmlDocument::FormIndexOf(const THtmlElementInfo& element) const {
  if (element.Generation != m_generation || element.FormHandle == 0) return -1;
  for (int i = 0; i < m_forms.size(); ++i)
    if (m_forms.at(i)->Handle() == element.FormHandle) return i;
  return -1;
}

void TNuvaHtmlDocument::SetActiveForm(int index) {
  const bool inRange = index >= 0 && index < FormCount();
  if (m_activeForm >= 0 && m_activeForm < FormCount() && inRange)
    m_forms.at(m_activeForm)->SetSelected(false);
  if (!inRange) {
    m_activeForm = -1;
    return;
  }
  m_activeForm = index;
  m_forms.at(index)->SetSelected(true);
}

void TNuvaHtmlDocument::ClearForms() {
  if (!m_forms.isEmpty()) emit aboutToClear();
  m_byHandle.clear();
  const QList<TNuvaHtmlForm*> old = std::exchange(m_forms, {});
  qDeleteAll(old);
}

void TNuvaHtmlDocument::ClearLinkMarks() {
  for (TNuvaHtmlForm* f : std::as_const(m_forms))
    for (int i = 0; i < f->ElementCount(); ++i) f->Elements(i)->SetLinkedNode(nullptr);
}

TNuvaHtmlElement* TNuvaHtmlDocument::ElementByHandle(int handle) const {
  return m_byHandle.value(handle, nullptr);
}

TNuvaHtmlElement* TNuvaHtmlDocument::ElementAt(int formNumber, int fieldNumber) const {
  TNuvaHtmlForm* f = Forms(formNumber - 1);
  return f ? f->Elements(fieldNumber - 1) : nullptr;
}

void TNuvaHtmlDocument::formEvent(const TPageFormEvent& event) {
  TPageBridge* page = m_page;
  bool perform = true;
  if (event.Generation == m_generation) {
    for (TNuvaHtmlForm* f : std::as_const(m_forms)) {
      if (f->Handle() != event.Form) continue;
      QPointer<TNuvaHtmlForm> guard(f);
      perform = f->Raise(event.Kind);
      break;
    }
  }
  if (page) page->Release(event.Generation, event.Token, perform);
}
