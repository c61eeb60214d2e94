/*
 * Checks that dragged library files travel both as a property list of paths under a type of their
 * own and as file URLs.
 */
#include "library/views/LibraryDragData.h"

#include "platform/foundation/PropertyList.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace vtl;

TEST(LibraryDragDataTest, CarriesThePathsAsPropertyListAndUrls) {
    struct Case {
        LibraryDragKind kind;
        const char* type;
    };
    for (const Case& c :
         {Case{LibraryDragKind::Images, "dragType_Image"}, Case{LibraryDragKind::Movie, "dragType_Movie"}}) {
        // A space and a non-ASCII letter would show a path that was escaped or re-encoded on the
        // way.
        std::unique_ptr<QMimeData> data(makeLibraryDragData(c.kind, {"/tmp/a b.png", "/tmp/ü.jpg"}));
        ASSERT_TRUE(data);
        const QByteArray bytes = data->data(QString::fromLatin1(c.type));
        Result<PropertyList> list =
            PropertyList::fromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        ASSERT_TRUE(list.ok());
        ASSERT_EQ(list.value().count(), 2u);
        EXPECT_EQ(*list.value().arrayValue()->at(1).stringValue(), "/tmp/ü.jpg");
        ASSERT_EQ(data->urls().size(), 2);
        EXPECT_EQ(data->urls().front().toLocalFile(), QStringLiteral("/tmp/a b.png"));
    }
    // No paths make no drag data at all, so callers must expect null.
    EXPECT_EQ(makeLibraryDragData(LibraryDragKind::Images, {}), nullptr);
}
