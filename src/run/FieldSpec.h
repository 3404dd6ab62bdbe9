#pragma once

// FieldSpec: the rules of a form field that travel with its placeholder in a
// submit string, so that the placeholder substitution fills the field as a
// browser lets a user fill it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// One option of a list, button of a radio group or check box: what it sends
// (URL-encoded in the form's encoding) and what the page shows for it
// (URL-encoded in UTF-8).
struct TFieldChoice {
  QString Value;
  QString Label;
  bool Default = false;  // sent when the project's value names no option
};

// The text between the two "!" of a placeholder: its name, then its field's
// rules, each behind a "|" (the name alone for a field without rules):
//
//   "#50"       the field takes at most 50 characters (its maxlength)
//   "l"         one line: line breaks become blanks, trailing ones go
//   "t"         white space around the value goes (e-mail and web addresses)
//   "c"         a choice field (list, radio group, check box): it sends one
//               of the options below, never another value
//   "*v=l" / "-v=l"  an option with its value v and its label l, "*" for
//               one the browser sends by default
//
// "KAT|c|-12=Computer|*13=Reisen" is a list whose second option is
// preselected. Values and labels are URL-encoded, so they hold no "|", "!"
// or "=".
struct TFieldSpec {
  QString Name;
  int MaxLength = 0;
  bool SingleLine = false;
  bool Trim = false;
  bool Choice = false;
  QList<TFieldChoice> Choices;

  bool HasRules() const { return MaxLength > 0 || SingleLine || Trim || Choice; }
  QString Write() const;
  static TFieldSpec Read(QStringView text);
};

// A text as a user can put it into the field: one line (line breaks become
// blanks, trailing ones are dropped), trimmed, cut to the maxlength (UTF-16
// units, as browsers count; never inside a character; in a text area a line
// break counts once).
QString FieldText(const TFieldSpec& spec, const QString& text);

// A URL-encoded text in that encoding back as text ("+" a blank).
QString UrlDecode(QStringView encoded, const QByteArray& encoding);
