/*
 * Checks that a plain text entry inserts the text of clipboard or dropped data and ignores data
 * without any. The parameterised test puts each case's data on the real clipboard, sends Ctrl+V to
 * a focused entry and compares the whole text afterwards. The last test calls the insertion
 * functions directly, which also covers a read-only entry.
 */
#include "platform/ui/PlainTextEntry.h"

#include "WidgetsTestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace vtl {
namespace {

// What the clipboard holds when Ctrl+V is pressed in an entry that holds "ab" with the cursor at
// its end.
struct ClipboardCase {
    const char* name;
    // A factory and not a ready object, because the clipboard takes ownership of the data it is
    // given; each run needs its own.
    std::function<QMimeData*()> make;
    const char* expected;
};

QMimeData* mimeWithText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

class PlainTextEntryTest : public ::testing::TestWithParam<ClipboardCase> {
protected:
    // The clipboard is shared by the whole process, so it is emptied to keep one case's data out
    // of the next.
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

TEST_P(PlainTextEntryTest, PastesTextOnlyAndNothingWhenThereIsNothingToPaste) {
    const ClipboardCase& c = GetParam();
    QGuiApplication::clipboard()->setMimeData(c.make());
    PlainTextEntry entry;
    entry.setPlainText("ab");
    // setPlainText leaves the cursor at the start; without this move, pasting "bold" would give
    // "boldab".
    entry.moveCursor(QTextCursor::End);
    entry.show();
    entry.setFocus();
    QTest::keyClick(&entry, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(entry.toPlainText().toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clipboard, PlainTextEntryTest,
    ::testing::Values(
        // What a display's clipboard answers when no program owns it: data with no format at all.
        ClipboardCase{"NoFormats", [] { return new QMimeData; }, "ab"},
        ClipboardCase{"Text", [] { return mimeWithText("c\nd"); }, "abc\nd"},
        ClipboardCase{"EmptyText", [] { return mimeWithText(QString()); }, "ab"},
        ClipboardCase{"ImageOnly",
                      [] {
                          auto* data = new QMimeData;
                          // Image data has no text form, so the entry must stay at "ab".
                          QImage picture(4, 4, QImage::Format_RGB32);
                          picture.fill(Qt::red);
                          data->setImageData(picture);
                          return data;
                      },
                      "ab"},
        ClipboardCase{"RichTextAsPlainText",
                      [] {
                          auto* data = new QMimeData;
                          // Both forms are offered, and the expected "abbold" shows that the plain
                          // one is used, with no tags in the result.
                          data->setHtml("<b>bold</b>");
                          data->setText("bold");
                          return data;
                      },
                      "abbold"}),
    [](const ::testing::TestParamInfo<ClipboardCase>& info) { return std::string(info.param.name); });

// What a drop or a middle click inserts goes through the same two calls.
class DropProbe : public PlainTextEntry {
public:
    using PlainTextEntry::canInsertFromMimeData;
    using PlainTextEntry::insertFromMimeData;
};

TEST(PlainTextEntry, AReadOnlyEntryTakesNoDropAndAnEmptyOneNothing) {
    DropProbe entry;
    entry.setPlainText("ab");
    QMimeData text;
    text.setText("c");
    QMimeData nothing;
    EXPECT_FALSE(entry.canInsertFromMimeData(&nothing));
    entry.insertFromMimeData(&nothing);
    EXPECT_EQ(entry.toPlainText().toStdString(), "ab");
    entry.setReadOnly(true);
    EXPECT_FALSE(entry.canInsertFromMimeData(&text));
    // Called despite the refusal just above, to show that insertion itself respects the read-only
    // state and does not rely on the caller asking first.
    entry.insertFromMimeData(&text);
    EXPECT_EQ(entry.toPlainText().toStdString(), "ab");
}

} // namespace
} // namespace vtl
