#pragma once
// A multi-line plain-text entry that pastes and takes drops only as plain text, and takes nothing
// where there is nothing to take. A clipboard or primary selection that no program owns answers
// with no formats at all, and Qt's own insertion does not survive that (it reads the first of the
// formats without looking): every multi-line entry of the program is one of these. Owned by its
// parent widget.

#include <QPlainTextEdit>

namespace vtl {

class PlainTextEntry : public QPlainTextEdit {
public:
    explicit PlainTextEntry(QWidget* parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace vtl
