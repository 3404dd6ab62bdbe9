/*
 * Sends user input straight to widgets. typeInto selects and deletes an edit's text, then sends
 * one key press per character with that character as its text. dragAndDrop sends enter, move and
 * drop events at one point.
 */
#include "EditorInput.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  for (QChar c : text) {
    // Key_unknown with the character as text delivers characters that have no key code, such as
    // umlauts, as typed text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

void dragAndDrop(QWidget* view, const QMimeData* data, const QPoint& at) {
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &dropped);
}
