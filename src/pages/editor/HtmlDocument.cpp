/*
 * Mirrors the forms of the page shown in the editor as owned form objects, plus an index of their
 * fields by handle, and routes the page's form events to them. Analyse drops the old mirror and
 * asks the page once, and build creates the forms from the answer. Merge asks again but only adds
 * forms and fields that are new. Merges that overlap collapse into one extra round trip, and their
 * callbacks wait in m_afterMerge until the last answer. Every answer is checked against the
 * generation taken in SetDocument, so answers for a document no longer shown are dropped.
 */
#include "HtmlDocument.h"

#include <QJsonArray>

#include "HtmlParser.h"
#include "PageBridge.h"

TNuvaHtmlDocument::TNuvaHtmlDocument(QObject* parent) : QObject(parent) {}

// The forms go first, raising aboutToClear while their holders can still let go of them; then the
// bridge loses its callbacks, which capture this object.
TNuvaHtmlDocument::~TNuvaHtmlDocument() {
  ClearForms();
  if (m_page) {
    m_page->OnFormEvent = nullptr;
    m_page->OnFormsChanged = nullptr;
  }
}

void TNuvaHtmlDocument::SetDocument(TPageBridge* page) {
  if (m_page && m_page != page) m_page->OnFormEvent = nullptr;
  if (m_page && m_page != page) m_page->OnFormsChanged = nullptr;
  m_page = page;
  // 0 means no usable document: Document() refuses generation 0, so Analyse and Merge do nothing
  // until the next SetDocument.
  m_generation = page && page->IsHtmlDocument() ? page->Generation() : 0;
  m_analysed = false;
  m_merging = false;
  m_mergeAgain = false;
  // Callbacks queued for the previous document are dropped without running, and any merge under
  // way is forgotten; its late answer then fails the generation check in merged.
  m_afterMerge.clear();
  if (page) {
    page->OnFormEvent = [this](const TPageFormEvent& e) { formEvent(e); };
    page->OnFormsChanged = [this] { Merge(); };
  }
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
  // Link marks are taken back while the element objects still exist; ClearForms frees them next.
  ClearLinkMarks();
  ClearForms();
  const int generation = m_generation;
  // The answer comes later: this document may be gone by then.
  page->Request(generation, QStringLiteral("analyse"), {},
                [self = QPointer<TNuvaHtmlDocument>(this), generation,
                 done = std::move(done)](const QJsonObject& answer) {
                  // A newer SetDocument changes m_generation, so a stale answer builds nothing and
                  // done is never called.
                  if (!self || generation != self->m_generation) return;
                  self->build(answer);
                  self->m_analysed = true;
                  emit self->analysed();
                  if (done) done(true);
                });
}

void TNuvaHtmlDocument::SetEditing(bool editing) {
  m_editing = editing;
  if (TPageBridge* page = Document()) page->Post(m_generation, {QStringLiteral("editing"), editing});
}

TNuvaHtmlForm* TNuvaHtmlDocument::addForm(const QJsonObject& f, const QJsonArray& texts) {
  auto* form = new TNuvaHtmlForm(m_page, m_generation, f, this);
  m_forms.append(form);
  // The number is 1-based, the form's place in the list right after it is appended; merge only
  // appends, so numbers given earlier stay the same.
  form->FormNumber = static_cast<int>(m_forms.size());
  form->SetSelected(false);
  form->OnSubmit = [this](QObject* sender, bool& perform) {
    if (OnSubmit) OnSubmit(sender, perform);
  };
  form->OnReset = [this](QObject* sender, bool& perform) {
    if (OnReset) OnReset(sender, perform);
  };
  // The fields are read before they are indexed, so the handle index covers every element and
  // member the form built.
  form->AnalyseFields(f.value(QStringLiteral("fields")).toArray(), texts);
  for (int i = 0; i < form->ElementCount(); ++i) {
    TNuvaHtmlElement* e = form->Elements(i);
    m_byHandle.insert(e->Handle(), e);
  }
  for (auto it = form->Members().cbegin(); it != form->Members().cend(); ++it)
    m_byHandle.insert(it.key(), it.value());
  return form;
}

void TNuvaHtmlDocument::build(const QJsonObject& answer) {
  ClearForms();
  Url = answer.value(QStringLiteral("url")).toString();
  // The page learns the mode before the link marks come.
  if (m_page) m_page->Post(m_generation, {QStringLiteral("editing"), m_editing});
  const QJsonArray texts = answer.value(QStringLiteral("texts")).toArray();
  for (const QJsonValue& v : answer.value(QStringLiteral("forms")).toArray()) addForm(v.toObject(), texts);
}

void TNuvaHtmlDocument::Merge(std::function<void()> done) {
  TPageBridge* page = Document();
  if (!page || !m_analysed) {
    if (done) done();
    return;
  }
  // The callback is queued even while a merge is under way, and then runs after the repeated
  // reading.
  if (done) m_afterMerge.append(std::move(done));
  if (m_merging) {
    m_mergeAgain = true;
    return;
  }
  m_merging = true;
  const int generation = m_generation;
  page->Request(generation, QStringLiteral("analyse"), {},
                [self = QPointer<TNuvaHtmlDocument>(this), generation](const QJsonObject& answer) {
                  if (self) self->merged(generation, answer);
                });
}

void TNuvaHtmlDocument::merged(int generation, const QJsonObject& answer) {
  if (generation != m_generation) return;
  m_merging = false;
  merge(answer);
  // Example: Merge(a) asks the page, and Merge(b) arrives before the answer and sets the flag. The
  // first answer is merged, one more request goes out, and a and b both run after that second
  // answer.
  if (m_mergeAgain) {
    m_mergeAgain = false;
    Merge();
    return;
  }
  // The list is taken before the calls, so a callback that calls Merge queues into the fresh list
  // and is not run again by this loop.
  const QList<std::function<void()>> calls = std::exchange(m_afterMerge, {});
  for (const auto& call : calls) call();
}

TNuvaHtmlForm* TNuvaHtmlDocument::formByHandle(int handle) const {
  for (TNuvaHtmlForm* f : m_forms)
    if (f->Handle() == handle) return f;
  return nullptr;
}

void TNuvaHtmlDocument::merge(const QJsonObject& answer) {
  const QJsonArray texts = answer.value(QStringLiteral("texts")).toArray();
  QList<TNuvaHtmlForm*> forms;
  QList<TNuvaHtmlElement*> fields;
  for (const QJsonValue& v : answer.value(QStringLiteral("forms")).toArray()) {
    const QJsonObject f = v.toObject();
    // Forms are matched by the page's handle "h": a known form only gains its new fields and keeps
    // its objects, number and links.
    if (TNuvaHtmlForm* known = formByHandle(f.value(QStringLiteral("h")).toInt())) {
      const QList<TNuvaHtmlElement*> added =
          known->AddNewFields(f.value(QStringLiteral("fields")).toArray(), texts);
      for (TNuvaHtmlElement* e : added) m_byHandle.insert(e->Handle(), e);
      for (auto it = known->Members().cbegin(); it != known->Members().cend(); ++it)
        m_byHandle.insert(it.key(), it.value());
      fields += added;
      continue;
    }
    TNuvaHtmlForm* form = addForm(f, texts);
    // The form that is being defined keeps its colour; the others are grey.
    if (m_activeForm >= 0) form->SetSelected(false);
    forms << form;
  }
  if (!forms.isEmpty() || !fields.isEmpty()) emit formsAdded(forms, fields);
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
  // An element read from another document, or one that belongs to no form, has no index.
  if (element.Generation != m_generation || element.FormHandle == 0) return -1;
  for (int i = 0; i < m_forms.size(); ++i)
    if (m_forms.at(i)->Handle() == element.FormHandle) return i;
  return -1;
}

void TNuvaHtmlDocument::SetActiveForm(int index) {
  // An out-of-range index clears the active form but leaves the previous form's colour as it was;
  // only a valid index greys the previous form and colours the new one.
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
  // The list is emptied before deleting, so m_forms is already empty while the forms are being
  // destroyed.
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
  // Only an unknown form of the current, already read document triggers a merge; all other events
  // are raised at once.
  if (event.Generation == m_generation && m_analysed && !formByHandle(event.Form)) {
    // A form the page built after its forms were read: read it first, so
    // that its submit gets the same question as every other one.
    QPointer<TNuvaHtmlDocument> self(this);
    Merge([self, event] {
      if (self) self->raiseFormEvent(event);
    });
    return;
  }
  raiseFormEvent(event);
}

void TNuvaHtmlDocument::raiseFormEvent(const TPageFormEvent& event) {
  // The form's handler may ask the user: the page may be gone afterwards.
  const QPointer<TPageBridge> page = m_page;
  // A page the program has not read yet works on its own; on a page it
  // read, a form it does not know (gone meanwhile) sends nothing.
  bool perform = true;
  // perform starts as true, so a page not read yet, or an event from another generation, lets the
  // page go on; on a page that has been read, it stays false unless the form's handler allows it.
  if (event.Generation == m_generation && m_analysed) {
    perform = false;
    if (TNuvaHtmlForm* f = formByHandle(event.Form)) {
      QPointer<TNuvaHtmlForm> guard(f);
      // The hidden fields the page reports are stored on the form before its handler runs, so the
      // handler can see them.
      f->HiddenFields = QSet<int>(event.Hidden.cbegin(), event.Hidden.cend());
      perform = f->Raise(event.Kind);
    }
  }
  // Every event is answered with its token, including when the handler refused or the form is
  // unknown.
  if (page) page->Release(event.Generation, event.Token, perform);
}
