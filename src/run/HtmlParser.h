#pragma once

// HtmlParser: the form analyser of a submission run, which finds the forms on
// a search engine's add-URL page, picks the one that most likely submits a
// site and writes it as a submit string with placeholders for the project
// data.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "hpReg.h"

class TFieldLinkSource;

// Kind codes of a form field (the shared TFormParamType without fptNone).
enum TFormParamKind : quint8 {
  fpkText = 0,  // text input (type "text" or none) and text area
  fpkHidden = 1,
  fpkRadio = 2,  // radio group
  fpkImage = 3,  // image button
  fpkButton = 4,
  fpkPassword = 5,
  fpkCheckBox = 6,
  fpkEnum = 7,  // list box (select)
  fpkFile = 8,  // file input
};

// How a form writes its data (its "enctype"): URL-encoded pairs, a part per
// field (multipart/form-data) or a line per field (text/plain).
enum TFormEnctype : quint8 {
  fetUrlEncoded = 0,
  fetMultipart = 1,
  fetTextPlain = 2,
};

// One entry of a list box or one button of a radio group (or a check box), as
// the page sets it.
struct TFormChoice {
  QString Value;          // "value" attribute, else the option's text (white space collapsed)
  QString Label;          // what the page shows for it: the option's text, the text behind a button
  bool Selected = false;  // "selected" option, "checked" button
  bool Disabled = false;  // a disabled option (or in a disabled group, a disabled button) is never sent
};

// Whether an input of this "type" attribute is a text field, as browsers
// treat it: no type, "text", "email", "url", "tel", "search", "number" and
// every type a browser does not know are text fields, and so are the typed
// value fields ("date", "color", "range" ...); the types with a behaviour of
// their own ("hidden", "password", "checkbox", "radio", "submit", "image",
// "reset", "button", "file") are not. Letter case is ignored (A to Z). The
// form analyser and the browser's form model both decide by this rule.
bool IsTextInputType(const QString& type);

// One field of a form.
struct TFormParams {
  quint8 Kind = fpkText;
  QString Name;       // "name" attribute as reported by the tokenizer
  QString Value;      // "value" attribute ("on" for a check box without one); a text area's first text
  int MaxLength = 0;  // "maxlength", 0 when missing or not a number
  int ClickX = 0;     // click point sent for an image button
  int ClickY = 0;
  bool Checked = false;  // a check box counts as ticked
  QStringList Options;   // list box or radio group: value "=" label
  // List box and radio group: every entry with its state on the page, in
  // page order; what a browser sends when the engine does not link the field.
  QList<TFormChoice> Choices;
  bool Multiple = false;    // a list box of several choices ("multiple")
  int Size = 0;             // a list box's "size", 0 when missing or not a number
  bool Disabled = false;    // disabled (itself or by its field set): never sent
  bool SingleLine = false;  // an input of one line: line breaks are no part of its value
  bool TrimValue = false;   // an e-mail or web address input: white space around its value dropped
};

// The button that submits a form: its own target, where it sets one, goes
// before the form's.
struct TFormSubmitter {
  bool HasAction = false;  // "formaction" (an empty one means the page's own address)
  QString Action;
  int Method = -1;   // "formmethod": 1 POST, 0 GET, -1 the form's
  int Enctype = -1;  // "formenctype" as TFormEnctype, -1 the form's
};

// One form of a page.
struct TFormAttributes {
  std::vector<std::unique_ptr<TFormParams>> Params;  // in page order
  QString Action;                                    // raw "action" attribute
  quint8 Method = 0;                                 // 1 POST, 0 GET
  QString AcceptCharset;                             // raw "accept-charset" attribute
  quint8 Enctype = fetUrlEncoded;                    // by the "enctype" attribute
  bool SubmitSeen = false;                           // its first submit button was met
  QString SubmitCaption;                             // first non-empty value of its submit buttons
  QString Id;                                        // "id" attribute, for fields of other places
  TFormSubmitter Submitter;                          // what its first submit button sets
};

// Turns a received add-URL page into its forms, chooses the form that most
// likely submits a site, and writes a form as a submit string: the target
// address, "?" (GET) or a POST marker, then name=value pairs joined by "&". A
// field linked to project data gets its placeholder ("!URL!") as value, for
// the placeholder substitution, with the field's rules behind its name
// where the field has any (see FieldSpec: a list's options, a maxlength, one
// line); every other field sends what a browser sends for it untouched (its
// value, the selected option, the checked button, a check box only when
// checked). Every literal name and value is URL-encoded in the form's
// encoding (with "!" as "%21") so that it cannot be mistaken for a
// placeholder.
//
// The fields of a form are those a browser submits: its own and those that
// name it by their "form" attribute (not those that name another), without
// disabled controls (a disabled field set disables all but its first
// legend's) and plain buttons; the first submit button decides the target
// ("formaction", "formmethod", "formenctype"), and a "<base href>" counts
// for the action's address, which goes out encoded as a browser encodes it.
//
// POST markers: "!POST!" for a URL-encoded form, "!multipart/form-data!POST!"
// and "!text/plain!POST!" for the other two kinds; the channel writes the
// body by them. In a multipart submit string a file field's name has a "@" in
// front (an encoded name never holds one): it goes as an empty file part.
class THtmlParser {
 public:
  // The link source may be null (no field has a link); it is not owned.
  explicit THtmlParser(TFieldLinkSource* fieldLinks = nullptr);
  ~THtmlParser();
  THtmlParser(const THtmlParser&) = delete;
  THtmlParser& operator=(const THtmlParser&) = delete;

  void SetFieldLinks(TFieldLinkSource* fieldLinks) { m_links = fieldLinks; }

  // Analyses the page received, decoded in its encoding (see
  // PageEncoding::Detect; empty: decided from the bytes alone), up to a first
  // zero character. Returns 0, or 2 when the analysis failed (the forms found
  // so far remain).
  int ParseForms(const QByteArray& stream, const QByteArray& encoding = {});
  // 0-based index of the best form, -1 when the page has no form.
  int ChooseForm() const;
  // The submit string of the form with the given 0-based index; empty for an
  // index outside the forms. An address that cannot be combined with the
  // page's shows a message box and leaves the address empty.
  QString BuildSubmitString(int index);

  // Shows the message of an address that cannot be combined; unset, a message
  // box shows it at once. A caller inside a network event defers the box.
  std::function<void(const QString&)> OnMessage;

  int FormIndex = 0;   // form number set by the channel before building
  QString BaseUrl;     // address of the page, set by the channel
  QString EngineName;  // engine whose page this is, set by the channel

  int FormCount() const { return m_formCount; }
  // The encoding the last page was read in.
  const QByteArray& PageCharset() const { return m_pageCharset; }
  // The encoding the form with the given 0-based index sends in: its
  // accept-charset, else the page's (see PageEncoding::ForForm).
  QByteArray FormCharset(int index) const;
  // The address a "<base href>" of the last page gives (empty: none).
  const QString& BaseHref() const { return m_baseHref; }
  // The addresses ("src") of the frames and inline frames of the last page.
  const QStringList& Frames() const { return m_frames; }
  const std::vector<std::unique_ptr<TFormAttributes>>& Forms() const { return m_forms; }
  const QString& LastText() const { return m_lastText; }
  TTokHtmlParser& Tokenizer() { return m_tokenizer; }

  // The best-form rule, shared with the browser's form model. A form's score
  // is the hits of the positive form-choice words in its action word (the last
  // path segment of the action) and in its submit caption, less the hits of
  // the negative words; both A to Z lower-cased and, with trimmed, trimmed.
  static int FormScore(const QString& action, const QString& caption, bool trimmed = true);
  // No form -1, one form 0, else the last form scoring above 0, else 0.
  static int BestForm(const QList<int>& scores);

  // Combines the page address and a form's action as a browser does (no
  // encoding added or removed). On failure returns false with a system error
  // number: 12005 when the page address is no absolute address, 161 when the
  // two cannot be combined.
  static bool CombineUrl(const QString& base, const QString& relative, QString& result, int& error);
  // An address as a browser requests it: white space around and tabs and
  // line breaks inside dropped; in the path the blank, the signs '"', '<',
  // '>', '`', '{', '}' and every character beyond ASCII (as UTF-8) written
  // "%XX"; in the query the blank, '"', '\'', '<' and '>', and every
  // character beyond ASCII in the page's encoding (one it lacks as "&#N;"),
  // written "%XX"; escapes already there stay.
  static QString BrowserAddress(const QString& address, const QByteArray& pageEncoding);
  // The address a page's META refresh leads to ("<meta http-equiv=refresh
  // content='0; url=danke.php'>", as written, whatever its delay); empty when
  // the page has none or it reloads the page itself.
  static QString RefreshAddress(const QByteArray& page, const QByteArray& encoding);
  // The text of the message shown for a combination error number; empty for
  // an unknown number.
  static QString CombineErrorText(int error);

 private:
  struct PendingField;
  void onTag(QStringView name, const QStringList& attributes);
  void onText(QStringView text);
  void onInput(const QStringList& attributes);
  // A field as it is met; its form is settled when the page has been read.
  PendingField* addField(quint8 kind, const QStringList& attributes, bool withValue, bool withMaxLength);
  void finishForms();
  int formById(const QString& id) const;
  bool inDisabledFieldSet() const;
  QString fieldPlaceholder(const QString& name) const;
  // Whether the raw tag of the current token holds the attribute (also one
  // written without a value, as "selected").
  bool tagHas(QStringView attribute) const;

  struct FieldSet {
    bool disabled = false;
    int legends = 0;
    bool inFirstLegend = false;
  };

  TTokHtmlParser m_tokenizer;
  TFieldLinkSource* m_links = nullptr;
  QRandomGenerator m_random;
  std::vector<std::unique_ptr<TFormAttributes>> m_forms;
  std::vector<std::unique_ptr<PendingField>> m_pending;
  QHash<QString, int> m_firstIds;  // the first element of each id: its form, or -1 for another element
  std::vector<FieldSet> m_fieldSets;
  int m_formCount = 0;
  bool m_inForm = false;
  bool m_inSelect = false;
  bool m_inOption = false;
  bool m_inTextArea = false;
  bool m_afterRadio = false;
  bool m_optionText = false;           // the last option takes its value from its text
  bool m_groupDisabled = false;        // inside a disabled option group
  PendingField* m_select = nullptr;    // the list box whose options are read
  PendingField* m_textArea = nullptr;  // the text area whose text is read
  PendingField* m_choice = nullptr;    // the radio button or check box whose text follows
  QByteArray m_pageCharset;
  QString m_baseHref;
  bool m_baseSeen = false;
  QStringList m_frames;
  QString m_lastText;       // last cleaned text run
  QStringView m_lastBlock;  // last raw block, valid during a scan
};
