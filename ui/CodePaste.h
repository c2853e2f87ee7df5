#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Codes copied from letterheads and web pages come as "〒100-8321", "100-8321" or in full-width
// digits; a seven-character field would cut them. While it watches a field, text pasted or
// dropped into it that is such a code goes in as its seven digits, in place of what the field
// held; any other text goes in as the field itself would put it. Typing is left alone.
class CodePaste : public QObject {
    Q_OBJECT

  public:
    CodePaste(QLineEdit* field, QObject* owner);

    // The seven ASCII digits of a pasted code, or a null string when the text is not one: NFKC
    // first, then a leading "〒" and the blanks around are dropped, then one hyphen between
    // the third and fourth digits.
    static QString Normalise(const QString& text);

    // Pastes the clipboard's text as a user's paste would.
    void Paste();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Puts a pasted code in the field; false when the text is no code and is left to the field.
    bool PutCode(const QString& text);

    QLineEdit* field_;
};
