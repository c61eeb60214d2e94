/*
 * Checks the keyed archive coder from both ends: what the archiver writes, what the unarchiver
 * makes of it, and how each reports faults. Small Archivable types write their fields under keys
 * in encodeWithCoder and read them back in initWithCoder, while a class registry turns a stored
 * class name into a new object. Graphs travel as property lists or as binary bytes, and archives
 * assembled by hand from "$objects" records supply the damaged input. Later tests cover fixture
 * files, the text dump, repeatable bytes, limits, counting and cancellation. After its first fault
 * a coder stays failed, so each expected fault gets a fresh one.
 */
#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/KeyedArchiveDump.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/TestSourceDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vtl {
namespace {

// A node of a graph: owned children, a raw back-pointer to the parent, a shared link and a
// conditional delegate.
struct Node : Archivable {
    std::string name;
    // Not an owner: the parent holds the child through `children`, so an owning pointer back would
    // make every tree a cycle that is never freed.
    Node* parent = nullptr;
    std::vector<std::shared_ptr<Node>> children;
    std::shared_ptr<Node> link;
    // Written as a conditional reference: it survives a round trip if something else in the
    // archive encodes the same node unconditionally, and otherwise reads back as null.
    Node* delegate = nullptr;

    std::string archivedClassName() const override { return "TestNode"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeString("name", name);
        coder.encodeObject("parent", parent);
        coder.encodeArray("children", children);
        coder.encodeObject("link", ArchivedValue(link));
        coder.encodeConditionalObject("delegate", delegate);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeStringForKey("name").value_or("");
        // The shared pointer returned here is dropped at once, so the raw pointer stays valid only
        // while something else owns the node. When a child is read as part of its parent, the
        // parent's own initWithCoder is still running: its name is set but its children are not.
        // The pointer may therefore be stored here, but the parent's fields must not be relied on
        // yet.
        parent = coder.decodeObjectOfClass<Node>("parent").get();
        children = coder.decodeArrayOfObjects<Node>("children");
        link = coder.decodeObjectOfClass<Node>("link");
        delegate = coder.decodeObjectOfClass<Node>("delegate").get();
    }
};

// Inherits all the coding of Node and differs in the class name alone. A decoded node of this type
// therefore shows that the class record in the archive, not the type the caller asks for, decides
// what is made.
struct SpecialNode : Node {
    std::string archivedClassName() const override { return "TestSpecialNode"; }
};

// Every kind of value the coder handles.
struct Values : Archivable {
    bool flag = false;
    std::int32_t small = 0;
    std::int64_t large = 0;
    float single = 0;
    double precise = 0;
    PlistBytes bytes;
    Point point;
    Size size;
    Rect rect;
    // The optional fields are encoded only when they hold a value. An empty one leaves no key in
    // the archive, and the matching decode call gives an empty optional back.
    std::optional<std::string> text;
    std::optional<double> number;
    std::optional<PlistDate> date;
    std::optional<ArchivedColor> color;
    std::optional<ArchivedFont> font;
    std::optional<ArchivedImage> image;
    std::optional<ArchivedArray> list;
    std::optional<ArchivedDictionary> dict;
    // What was read: a state beside the number, because a number stored, a number marked as having
    // no value and a pair of keys that is not there at all are three different results.
    KeyedUnarchiver::OptionalNumber opacity;
    // The input side of `opacity`. It is kept apart because writing takes a plain optional, while
    // reading gives a state that such an optional could not hold. After a round trip this field of
    // the decoded object is still empty.
    std::optional<double> opacityToWrite;
    // Stored under "$class", the very key an object's record uses for the reference to its class.
    // The coder has to keep the two apart, or this text would take the place of the class
    // reference.
    std::string dollarKeyValue;

    std::string archivedClassName() const override { return "TestValues"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeBool("flag", flag);
        coder.encodeInt32("small", small);
        coder.encodeInt64("large", large);
        coder.encodeFloat("single", single);
        coder.encodeDouble("precise", precise);
        coder.encodeBytes("bytes", bytes);
        coder.encodePoint("point", point);
        coder.encodeSize("size", size);
        coder.encodeRect("rect", rect);
        if (text) coder.encodeString("text", *text);
        if (number) coder.encodeNumber("number", *number);
        if (date) coder.encodeObject("date", ArchivedValue(*date));
        if (color) coder.encodeColor("color", *color);
        if (font) coder.encodeFont("font", *font);
        if (image) coder.encodeImage("image", *image);
        if (list) coder.encodeObject("list", ArchivedValue(*list));
        if (dict) coder.encodeObject("dict", ArchivedValue(*dict));
        // Given an empty optional, this writes true under the second key, which is how a reader
        // can tell "no value" from "not stored".
        coder.encodeOptionalNumber("key_opacityObject", "key_no_opacity", opacityToWrite);
        if (!dollarKeyValue.empty()) coder.encodeString("$class", dollarKeyValue);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        flag = coder.decodeBoolForKey("flag");
        small = coder.decodeInt32ForKey("small");
        large = coder.decodeInt64ForKey("large");
        single = coder.decodeFloatForKey("single");
        precise = coder.decodeDoubleForKey("precise");
        bytes = coder.decodeBytesForKey("bytes");
        point = coder.decodePointForKey("point");
        size = coder.decodeSizeForKey("size");
        rect = coder.decodeRectForKey("rect");
        text = coder.decodeStringForKey("text");
        number = coder.decodeNumberForKey("number");
        date = coder.decodeDateForKey("date");
        color = coder.decodeColorForKey("color");
        font = coder.decodeFontForKey("font");
        image = coder.decodeImageForKey("image");
        list = coder.decodeArrayForKey("list");
        dict = coder.decodeDictionaryForKey("dict");
        opacity = coder.decodeOptionalNumber("key_opacityObject", "key_no_opacity");
        dollarKeyValue = coder.decodeStringForKey("$class").value_or("");
    }
};

// One registry shared by the tests of this program. Both statics are initialised on the first
// call, the registry before the flag whose initialiser fills it, so the registrations run exactly
// once however often this is called.
ArchiveClassRegistry& testRegistry() {
    static ArchiveClassRegistry registry;
    static const bool registered = [] {
        registry.registerClass<Node>("TestNode");
        registry.registerClass<SpecialNode>("TestSpecialNode", "TestNode");
        registry.registerClass<Values>("TestValues", "TestBase");
        // Registered without a way to create it: the name can stand in a class chain, as it does
        // above TestValues, but an archive that asks for an object of this class is refused. The
        // abstract class case among the hostile archives depends on this.
        registry.registerClass("TestBase", "NSObject", nullptr);
        return true;
    }();
    (void)registered;
    return registry;
}

// Stops at the property list instead of going on to bytes, so that a test can look at the stored
// records by key and index. A fault in encoding is recorded as a test failure here.
PropertyList archiveAsPlist(const std::shared_ptr<Archivable>& root) {
    KeyedArchiver archiver(testRegistry());
    archiver.encodeObject("root", ArchivedValue(root));
    auto result = archiver.finishEncodingAsPropertyList();
    EXPECT_TRUE(result.ok()) << result.error();
    return std::move(result).valueOr({});
}

// Goes through the encoded bytes, so the result is a separate graph that shares no object with the
// one passed in. Encoding faults are recorded here; a decoding fault is handed back for the caller
// to assert on.
template <typename T> Result<std::shared_ptr<T>> roundTrip(const std::shared_ptr<Archivable>& root) {
    auto bytes = KeyedArchiver::archivedData(root, testRegistry());
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    return KeyedUnarchiver::unarchive<T>(bytes.value(), testRegistry());
}

// Objects in "$objects" whose class record names the class.
int countObjectsOfClass(const PropertyList& archive, std::string_view className) {
    // Works in two steps for each entry: "$class" holds the index of another entry in the same
    // list, and that entry's "$classname" is the name compared. Entries without "$class", such as
    // strings and the class records themselves, are skipped.
    const PlistArray& objects = *archive.arrayForKey("$objects");
    int count = 0;
    for (const PropertyList& o : objects) {
        const PropertyList* ref = o.get("$class");
        if (!ref) continue;
        const PropertyList& record = objects[static_cast<std::size_t>(ref->uidValue()->value)];
        if (*record.stringForKey("$classname") == className) ++count;
    }
    return count;
}

// The result refers into `archive`, which must outlive it. If no record has the name, the test is
// marked as failed and an empty list is returned, so a caller can still pass the result to
// classChainOf and get an empty chain.
const PropertyList& classRecordNamed(const PropertyList& archive, std::string_view className) {
    for (const PropertyList& o : *archive.arrayForKey("$objects"))
        if (const std::string* name = o.stringForKey("$classname"); name && *name == className) return o;
    static const PropertyList none;
    ADD_FAILURE() << "no class record " << className;
    return none;
}

// The names run from the class itself up to its root, for example TestSpecialNode, TestNode,
// NSObject. A record without "$classes" gives an empty chain.
std::vector<std::string> classChainOf(const PropertyList& record) {
    std::vector<std::string> chain;
    if (const PlistArray* list = record.arrayForKey("$classes"))
        for (const PropertyList& c : *list)
            chain.push_back(*c.stringValue());
    return chain;
}

// ---- Layout and values ----

TEST(KeyedArchive, WritesTheStandardLayout) {
    auto values = std::make_shared<Values>();
    values->list = ArchivedArray{"a", 1};
    values->dict = ArchivedDictionary{{"k", 2.5}};
    values->color = ArchivedColor{1, 0.5, 0, 0.25, ArchivedColor::calibratedRgb};
    const PropertyList archive = archiveAsPlist(values);

    EXPECT_EQ(*archive.stringForKey("$archiver"), "NSKeyedArchiver");
    EXPECT_EQ(archive.integerForKey("$version"), 100000);
    const PlistArray& objects = *archive.arrayForKey("$objects");
    // Entry 0 is reserved for "$null", so a reference to 0 means nil and real objects start at 1.
    EXPECT_EQ(*objects[0].stringValue(), "$null");
    const std::optional<PlistUid> root = archive.getPath({"$top", "root"})->uidValue();
    ASSERT_TRUE(root);
    // References are plain indexes into "$objects", so following one is a list access. The top
    // dictionary holds such a reference under "root".
    const PropertyList& stored = objects[static_cast<std::size_t>(root->value)];
    EXPECT_TRUE(stored.get("$class")->uidValue());
    // Booleans, numbers and the text of a rectangle sit directly in the object's record. The
    // colour further down is an object with a class of its own, so its key holds a reference to
    // follow.
    EXPECT_EQ(stored.boolForKey("flag"), false);
    EXPECT_EQ(*stored.stringForKey("rect"), "{{0, 0}, {0, 0}}");
    // opacityToWrite was left empty, so the flag alone tells that there is no opacity.
    EXPECT_EQ(stored.boolForKey("key_no_opacity"), true);

    EXPECT_EQ(classChainOf(classRecordNamed(archive, "TestValues")),
              (std::vector<std::string>{"TestValues", "TestBase", "NSObject"}));
    // Lists and dictionaries are written under their mutable class names, with the immutable class
    // next in the chain.
    EXPECT_EQ(classChainOf(classRecordNamed(archive, "NSMutableArray")),
              (std::vector<std::string>{"NSMutableArray", "NSArray", "NSObject"}));
    EXPECT_EQ(classChainOf(classRecordNamed(archive, "NSMutableDictionary")),
              (std::vector<std::string>{"NSMutableDictionary", "NSDictionary", "NSObject"}));

    const PropertyList& color = objects[static_cast<std::size_t>(stored.get("color")->uidValue()->value)];
    EXPECT_EQ(color.integerForKey("NSColorSpace"), 1);
    // The components are stored as text separated by spaces, with alpha last, and the data ends
    // with a zero byte that belongs to the stored value. Leaving that byte out of `expected` would
    // make the comparison fail by one byte.
    const std::string rgbText = "1 0.5 0 0.25";
    PlistBytes expected(rgbText.begin(), rgbText.end());
    expected.push_back(0);
    EXPECT_EQ(*color.dataForKey("NSRGB"), expected);
}

TEST(KeyedArchive, ValuesRoundTrip) {
    auto values = std::make_shared<Values>();
    values->flag = true;
    values->small = std::numeric_limits<std::int32_t>::min();
    // 2^63 - 1 has no exact double, so a coder that passed integers through floating point would
    // change it.
    values->large = std::numeric_limits<std::int64_t>::max();
    values->single = 0.1f;
    values->precise = -1.0 / 3.0;
    values->bytes = {0, 1, 254, 255};
    values->point = {1.5, -2};
    values->size = {1280, 720};
    values->rect = {0.25, 1e-3, 3, 4};
    // Text beyond ASCII is kept as UTF-16 in a binary property list. The last character takes four
    // bytes in UTF-8 and so needs a surrogate pair there, which a conversion of single 16-bit
    // units would break.
    values->text = "Grüße \xF0\x9F\x8E\xAC";
    values->number = 42.5;
    values->date = PlistDate{700000000.25};
    values->color = ArchivedColor{0.1, 0.2, 0.3, 1, ArchivedColor::deviceRgb};
    values->font = ArchivedFont{"Helvetica", 13};
    values->image = ArchivedImage{{0x89, 'P', 'N', 'G'}};
    // A list may mix kinds freely, including geometry, a null entry and a list within the list.
    // The comparison of whole lists below then checks that each item kept its kind, place and
    // value.
    values->list = ArchivedArray{"x",           3,
                                 2.5,           true,
                                 PlistBytes{7}, Point{1, 2},
                                 Size{3, 4},    Rect{1, 2, 3, 4},
                                 nullptr,       ArchivedArray{"nested"}};
    values->dict = ArchivedDictionary{{"name", "Ann"}, {"inner", ArchivedDictionary{{"n", 1}}}};
    values->opacityToWrite = 0.75;
    // Must come back as this text while the object is still recognised as a TestValues, which
    // proves that a field named "$class" does not collide with the class reference.
    values->dollarKeyValue = "not a class";

    auto back = roundTrip<Values>(values);
    ASSERT_TRUE(back.ok()) << back.error();
    const Values& v = *back.value();
    EXPECT_TRUE(v.flag);
    EXPECT_EQ(v.small, values->small);
    EXPECT_EQ(v.large, values->large);
    EXPECT_EQ(v.single, values->single);
    EXPECT_EQ(v.precise, values->precise);
    EXPECT_EQ(v.bytes, values->bytes);
    EXPECT_EQ(v.point, values->point);
    EXPECT_EQ(v.size, values->size);
    EXPECT_EQ(v.rect, values->rect);
    EXPECT_EQ(v.text, values->text);
    EXPECT_EQ(v.number, values->number);
    // The optional is asserted before it is dereferenced on the next line; an empty one would
    // otherwise be undefined behaviour instead of a clear failure.
    ASSERT_TRUE(v.date);
    EXPECT_DOUBLE_EQ(v.date->secondsSince2001, values->date->secondsSince2001);
    EXPECT_EQ(v.color, values->color);
    EXPECT_EQ(v.font, values->font);
    EXPECT_EQ(v.image, values->image);
    EXPECT_EQ(v.list, values->list);
    EXPECT_EQ(v.dict, values->dict);
    EXPECT_EQ(v.opacity.state, KeyedUnarchiver::OptionalNumberState::Present);
    EXPECT_EQ(v.opacity.value, 0.75);
    EXPECT_EQ(v.dollarKeyValue, "not a class");
}

TEST(KeyedArchive, MissingKeysGiveNeutralValues) {
    KeyedArchiver archiver(testRegistry());
    // Encoded without an object around it, so the value goes under a key of the archive's top
    // level. The unarchiver likewise reads from the top level until it enters an object.
    archiver.encodeInt32("present", 5);
    auto bytes = archiver.finishEncoding();
    ASSERT_TRUE(bytes.ok());

    KeyedUnarchiver coder(testRegistry());
    ASSERT_TRUE(coder.open(bytes.value()).ok());
    EXPECT_TRUE(coder.containsValueForKey("present"));
    EXPECT_FALSE(coder.containsValueForKey("absent"));
    EXPECT_EQ(coder.decodeInt32ForKey("present"), 5);
    EXPECT_FALSE(coder.decodeBoolForKey("absent"));
    EXPECT_EQ(coder.decodeInt64ForKey("absent"), 0);
    EXPECT_EQ(coder.decodeDoubleForKey("absent"), 0);
    EXPECT_EQ(coder.decodeRectForKey("absent"), Rect());
    EXPECT_TRUE(coder.decodeBytesForKey("absent").empty());
    EXPECT_TRUE(coder.decodeObjectForKey("absent").isNil());
    EXPECT_FALSE(coder.decodeStringForKey("absent"));
    EXPECT_FALSE(coder.decodeColorForKey("absent"));
    EXPECT_EQ(coder.decodeObjectOfClass<Node>("absent"), nullptr);
    EXPECT_TRUE(coder.decodeArrayOfObjects<Node>("absent").empty());
    // Neither of the two keys is stored, which gives Missing. Absent is the result when the flag
    // is stored and says that there is no number.
    EXPECT_EQ(coder.decodeOptionalNumber("absent", "absentFlag").state,
              KeyedUnarchiver::OptionalNumberState::Missing);
    // Asking for keys that are not there is no fault: after all these reads the decoder still
    // finishes without an error. This is what lets a class read archives that lack some of its
    // keys.
    EXPECT_TRUE(coder.finishDecoding().ok());
}

TEST(KeyedArchive, OptionalNumberWithFlag) {
    auto absent = std::make_shared<Values>();
    auto back = roundTrip<Values>(absent);
    ASSERT_TRUE(back.ok()) << back.error();
    // The default Values has no opacity, so the archive holds the flag without a number and the
    // state is Absent, not Missing.
    EXPECT_EQ(back.value()->opacity.state, KeyedUnarchiver::OptionalNumberState::Absent);
}

TEST(KeyedArchive, NumbersConvertButOtherKindsAreFaults) {
    KeyedArchiver archiver(testRegistry());
    archiver.encodeDouble("real", 2.9);
    archiver.encodeBool("yes", true);
    archiver.encodeNumber("boxed", 7);
    archiver.encodeString("text", "7");
    archiver.encodeInt64("huge", std::int64_t(1) << 40);
    auto bytes = archiver.finishEncoding();
    ASSERT_TRUE(bytes.ok());

    KeyedUnarchiver coder(testRegistry());
    ASSERT_TRUE(coder.open(bytes.value()).ok());
    // Reading a real as an integer drops the fraction: 2.9 gives 2, not 3.
    EXPECT_EQ(coder.decodeInt32ForKey("real"), 2);
    EXPECT_EQ(coder.decodeDoubleForKey("yes"), 1.0);
    EXPECT_EQ(coder.decodeDoubleForKey("boxed"), 7.0);
    // 2^40 fits in 64 bits but not in 32. The same key is read here as a 64-bit integer without a
    // fault and below as a 32-bit one, where it must fail instead of being cut down.
    EXPECT_EQ(coder.decodeInt64ForKey("huge"), std::int64_t(1) << 40);
    EXPECT_TRUE(coder.finishDecoding().ok());

    struct Case {
        const char* name;
        std::function<void(KeyedUnarchiver&)> read;
    };
    const Case faults[] = {
        {"string as integer", [](KeyedUnarchiver& c) { c.decodeInt32ForKey("text"); }},
        {"integer out of 32-bit range", [](KeyedUnarchiver& c) { c.decodeInt32ForKey("huge"); }},
        {"number as string", [](KeyedUnarchiver& c) { c.decodeStringForKey("boxed"); }},
        {"string as colour", [](KeyedUnarchiver& c) { c.decodeColorForKey("text"); }},
        {"string as object", [](KeyedUnarchiver& c) { c.decodeObjectOfClass<Node>("text"); }},
    };
    for (const Case& f : faults) {
        // A fault stays with its decoder, so each case opens the same bytes in a new one;
        // otherwise the first fault would hide whether the later cases fail by themselves.
        KeyedUnarchiver c(testRegistry());
        ASSERT_TRUE(c.open(bytes.value()).ok());
        f.read(c);
        EXPECT_TRUE(c.failed()) << f.name;
        // The message names the key that was being read, so a fault in a large archive can be
        // traced to its field.
        EXPECT_NE(c.error().find("key \""), std::string::npos) << c.error();
        // After a fault every read is neutral.
        EXPECT_EQ(c.decodeInt64ForKey("huge"), 0) << f.name;
    }
}

// ---- Object graphs ----

TEST(KeyedArchive, SharedObjectsBackPointersAndCycles) {
    auto root = std::make_shared<Node>();
    root->name = "root";
    auto shared = std::make_shared<Node>();
    shared->name = "shared";
    for (const char* name : {"a", "b"}) {
        auto child = std::make_shared<Node>();
        child->name = name;
        child->parent = root.get();
        child->link = shared; // the same object from two places
        root->children.push_back(child);
    }
    // Closes the ring root, child, shared, root. The encoder must recognise a node it has already
    // started on, or it would never come to an end; the decoder must be able to hand out the root
    // while the root is still being read.
    shared->link = root; // cycle through owning pointers
    root->children[1]->children.push_back(std::make_shared<SpecialNode>());
    // The special node's parent is child "b", not the root, so back-pointers are checked at two
    // depths.
    root->children[1]->children[0]->parent = root->children[1].get();

    const PropertyList archive = archiveAsPlist(root);
    // Four are root, a, b and shared. The shared node counts once although two children link to
    // it, and the special node is stored under its own class name.
    EXPECT_EQ(countObjectsOfClass(archive, "TestNode"), 4);
    EXPECT_EQ(classChainOf(classRecordNamed(archive, "TestSpecialNode")),
              (std::vector<std::string>{"TestSpecialNode", "TestNode", "NSObject"}));

    auto back = roundTrip<Node>(root);
    ASSERT_TRUE(back.ok()) << back.error();
    const Node& r = *back.value();
    ASSERT_EQ(r.children.size(), 2u);
    EXPECT_EQ(r.children[0]->name, "a");
    EXPECT_EQ(r.children[0]->parent, &r);
    EXPECT_EQ(r.children[1]->parent, &r);
    // Compares pointers: both children must hold the very same decoded object, not two equal
    // copies.
    EXPECT_EQ(r.children[0]->link, r.children[1]->link);
    EXPECT_EQ(r.children[0]->link->name, "shared");
    EXPECT_EQ(r.children[0]->link->link.get(), &r);
    ASSERT_EQ(r.children[1]->children.size(), 1u);
    // The children were read as a list of Node, yet the object made is the subclass named in its
    // record.
    EXPECT_NE(dynamic_cast<SpecialNode*>(r.children[1]->children[0].get()), nullptr);
    EXPECT_EQ(r.children[1]->children[0]->parent, r.children[1].get());
    // Break the decoded cycle so the graph is freed.
    back.value()->children[0]->link->link.reset();
    // The original graph has the same ring of owning pointers and would otherwise stay alive after
    // the test.
    shared->link.reset();
}

TEST(KeyedArchive, ConditionalReferencesNeedAnUnconditionalOne) {
    struct Scenario {
        const char* name;
        bool delegateIsChild;
        bool delegateEncodedFirst;
    };
    // The three cases cover the orders that matter. With the holder first, the delegate is met
    // before anyone has encoded it, so the archiver cannot yet know whether the reference will
    // stand. With the child first, it is already stored. In the last case the delegate is a node
    // outside the tree that nothing else encodes, so no later step makes the reference good.
    for (const Scenario& s : {Scenario{"encoded later", true, false}, Scenario{"encoded earlier", true, true},
                              Scenario{"never encoded", false, false}}) {
        SCOPED_TRACE(s.name);
        auto root = std::make_shared<Node>();
        auto child = std::make_shared<Node>();
        child->name = "child";
        auto outsider = std::make_shared<Node>();
        outsider->name = "outsider";
        auto holder = std::make_shared<Node>();
        holder->name = "holder";
        holder->delegate = s.delegateIsChild ? child.get() : outsider.get();
        root->children = s.delegateEncodedFirst ? std::vector{child, holder} : std::vector{holder, child};

        const PropertyList archive = archiveAsPlist(root);
        // The three are root, child and holder in each scenario. Were the outsider written because
        // of the conditional reference alone, the last scenario would count four.
        EXPECT_EQ(countObjectsOfClass(archive, "TestNode"), 3) << "only conditional objects are not written";

        auto back = roundTrip<Node>(root);
        ASSERT_TRUE(back.ok()) << back.error();
        const auto& kids = back.value()->children;
        // The children keep the order they were encoded in, so the holder is second when the child
        // came first, and the other way round.
        const Node& h = *kids[s.delegateEncodedFirst ? 1 : 0];
        const Node& c = *kids[s.delegateEncodedFirst ? 0 : 1];
        EXPECT_EQ(h.delegate, s.delegateIsChild ? &c : nullptr);
    }
}

TEST(KeyedArchive, ConditionalReferenceAtTheTop) {
    auto node = std::make_shared<Node>();
    KeyedArchiver archiver(testRegistry());
    // Encoded before the object itself, so at this point the reference leads to nothing. The next
    // call stores the node unconditionally, and the key at the top must then point at it as well.
    archiver.encodeConditionalObject("delegate", node.get());
    archiver.encodeObject("root", ArchivedValue(node));
    auto bytes = archiver.finishEncoding();
    ASSERT_TRUE(bytes.ok());
    KeyedUnarchiver coder(testRegistry());
    ASSERT_TRUE(coder.open(bytes.value()).ok());
    auto root = coder.decodeObjectOfClass<Node>("root");
    // Two keys of the top level give one object: decoding the node a second time returns the one
    // already made for "root".
    EXPECT_EQ(coder.decodeObjectOfClass<Node>("delegate"), root);
    EXPECT_NE(root, nullptr);
}

TEST(KeyedArchive, WrongClassIsAFault) {
    auto values = std::make_shared<Values>();
    auto bytes = KeyedArchiver::archivedData(values, testRegistry());
    auto asNode = KeyedUnarchiver::unarchive<Node>(bytes.value(), testRegistry());
    EXPECT_FALSE(asNode.ok());
    // The message names the class found in the archive, which tells a maintainer what was stored
    // where a Node was wanted.
    EXPECT_NE(asNode.error().find("TestValues"), std::string::npos) << asNode.error();

    // The same archive with a registry that does not know the class.
    ArchiveClassRegistry empty;
    // A class must be registered to be decoded. Naming the type as the template argument does not
    // help if the registry has no entry for the stored name.
    auto unknown = KeyedUnarchiver::unarchive<Values>(bytes.value(), empty);
    EXPECT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error().find("unknown class \"TestValues\""), std::string::npos) << unknown.error();
}

// An object without a class name cannot be given a class record, so the archiver has to refuse it.
// The coding methods do nothing because the name alone is what the test is about.
struct Unnamed : Archivable {
    std::string archivedClassName() const override { return ""; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}
};

TEST(KeyedArchive, EncodingFaultsAreReported) {
    // A chain deeper than the archiver allows.
    auto head = std::make_shared<Node>();
    // Builds a straight chain of 600 links below the head by moving `tail` along. Each link is
    // encoded from within the one before, so the depth of nesting equals the length of the chain;
    // the head keeps all of them alive.
    Node* tail = head.get();
    for (int i = 0; i < 600; ++i) {
        tail->link = std::make_shared<Node>();
        tail = tail->link.get();
    }
    struct Case {
        const char* name;
        std::shared_ptr<Archivable> root;
        const char* errorPart;
    };
    const Case cases[] = {
        {"no class name", std::make_shared<Unnamed>(), "class name"},
        {"too deep", head, "nested too deeply"},
    };
    for (const Case& c : cases) {
        auto result = KeyedArchiver::archivedData(c.root, testRegistry());
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_NE(result.error().find(c.errorPart), std::string::npos) << c.name << ": " << result.error();
    }

    KeyedArchiver archiver(testRegistry());
    // A model object can report a fault of its own. From then on encoding calls have no effect on
    // the outcome, and finishing gives back the message that was passed in here.
    archiver.fail("the model refused");
    archiver.encodeInt32("ignored", 1);
    EXPECT_EQ(archiver.finishEncoding().error(), "the model refused");
    // Finishing is a one-time step, so a second call fails too.
    EXPECT_FALSE(archiver.finishEncoding().ok()) << "an archiver writes one archive";
}

TEST(KeyedArchive, PropertyListValuesConvert) {
    const PropertyList plist =
        PropertyList::dictionary({{"name", "Ann"},
                                  {"takes", 3},
                                  {"list", PropertyList::array({1.5, true, PlistBytes{1}, PlistDate{2}})}});
    // Converts nested lists and dictionaries as well as single values. Turning the result back
    // must give an equal property list, which shows that kinds such as booleans, bytes and dates
    // are not blurred on the way.
    const ArchivedValue value = ArchivedValue::fromPropertyList(plist);
    EXPECT_EQ(*value.get("name")->stringValue(), "Ann");
    EXPECT_EQ(value.get("takes")->integerValue(), 3);
    EXPECT_EQ(value.toPropertyList(), plist);
    // Values with no property-list form give nothing rather than a partial copy.
    EXPECT_TRUE(ArchivedValue(ArchivedArray{Rect{1, 2, 3, 4}}).toPropertyList().isNone());
}

// ---- Hostile archives ----

// An archive built by hand: objects after "$null", the top under "root".
PlistBytes handArchive(PlistArray objects,
                       PropertyList top = PropertyList::dictionary({{"root", PlistUid{1}}})) {
    // The inserted "$null" takes index 0, so the first object passed in has uid 1, the second uid
    // 2 and so on. The default top therefore makes the first object the root, and callers must
    // number their references in this way.
    objects.insert(objects.begin(), PropertyList("$null"));
    PropertyList archive = PropertyList::dictionary({{"$version", 100000},
                                                     {"$archiver", "NSKeyedArchiver"},
                                                     {"$top", top},
                                                     {"$objects", PropertyList(std::move(objects))}});
    return archive.toBytes(PropertyListFormat::Binary).value();
}

// Names the class and a chain of two, the class and NSObject. Hand-made archives put this in
// "$objects" and refer to it by its uid from the "$class" of each instance.
PropertyList classRecord(const char* name) {
    return PropertyList::dictionary(
        {{"$classname", name}, {"$classes", PropertyList::array({name, "NSObject"})}});
}

// Both the class and the items are given as uids into the finished archive, so they count from 1
// for the first object passed to handArchive. Nothing checks them here, which lets the tests name
// entries that do not exist.
PropertyList arrayObject(std::uint64_t classUid, std::vector<std::uint64_t> items) {
    PlistArray refs;
    for (auto i : items)
        refs.emplace_back(PlistUid{i});
    return PropertyList::dictionary(
        {{"$class", PlistUid{classUid}}, {"NS.objects", PropertyList(std::move(refs))}});
}

TEST(KeyedArchive, HostileArchivesGiveErrors) {
    const PlistBytes valid = KeyedArchiver::archivedData(std::make_shared<Node>(), testRegistry()).value();

    // A chain of arrays deeper than the decoder allows (each refers to the next).
    PlistArray deep;
    // The 400 arrays get uids 1 to 400, and the one made for i refers to i + 2, the entry right
    // after it. The last, at uid 400, refers to 401, the string "end", and 402 is the class record
    // they all name.
    for (std::uint64_t i = 0; i < 400; ++i)
        deep.push_back(arrayObject(402, {i + 2}));
    deep.push_back(PropertyList("end"));
    deep.push_back(classRecord("NSArray"));

    // Arrays that each refer 12 times to the next: small, but astronomically large when expanded.
    PlistArray multiplying;
    // Twenty arrays take uids 1 to 20, the leaf 21 and the class record 22. Each level multiplies
    // by 12, so following every reference would reach the leaf 12^20 times, about 4 * 10^21, from
    // an archive of 23 entries.
    for (std::uint64_t i = 0; i < 20; ++i)
        multiplying.push_back(arrayObject(22, std::vector<std::uint64_t>(12, i + 2)));
    multiplying.push_back(PropertyList("leaf"));
    multiplying.push_back(classRecord("NSArray"));

    struct Case {
        const char* name;
        PlistBytes bytes;
        const char* errorPart;
    };
    // Each case names a piece of the message it must give, so an archive refused for some other
    // reason fails the test. Cutting 40 bytes removes the whole 32-byte trailer of the binary form
    // and part of what precedes it. In the self-pointing case uid 1 is the object itself, which
    // has no "$classname". The shared string is 1 MiB stored once but referred to 120 times, so
    // the bound has to consider the size reached through references, not the size of the file.
    const Case cases[] = {
        {"not a property list", {'x', 'y'}, "could not be read"},
        {"truncated", PlistBytes(valid.begin(), valid.end() - 40), "could not be read"},
        {"plain dictionary", PropertyList::dictionary({{"a", 1}}).toBytes(PropertyListFormat::Binary).value(),
         "not a keyed archive"},
        {"objects not an array",
         PropertyList::dictionary({{"$objects", 1}, {"$top", PropertyList::dictionary()}})
             .toBytes(PropertyListFormat::Binary)
             .value(),
         "not a keyed archive"},
        {"dangling root", handArchive({}, PropertyList::dictionary({{"root", PlistUid{9}}})),
         "points at object 9"},
        {"dangling child", handArchive({arrayObject(2, {77}), classRecord("NSArray")}),
         "points at object 77"},
        {"class is not a reference", handArchive({PropertyList::dictionary({{"$class", "TestNode"}})}),
         "not a reference"},
        {"class points at itself", handArchive({PropertyList::dictionary({{"$class", PlistUid{1}}})}),
         "no class name"},
        {"classes list holds references",
         handArchive({PropertyList::dictionary({{"$class", PlistUid{2}}}),
                      PropertyList::dictionary(
                          {{"$classname", "TestNode"}, {"$classes", PropertyList::array({PlistUid{2}})}})}),
         "non-text"},
        {"unknown class",
         handArchive({PropertyList::dictionary({{"$class", PlistUid{2}}}), classRecord("Mystery")}),
         "unknown class \"Mystery\""},
        {"abstract class",
         handArchive({PropertyList::dictionary({{"$class", PlistUid{2}}}), classRecord("TestBase")}),
         "cannot be created"},
        {"array contains itself", handArchive({arrayObject(2, {1}), classRecord("NSArray")}),
         "contains itself"},
        {"keys and values differ",
         handArchive({PropertyList::dictionary({{"$class", PlistUid{2}},
                                                {"NS.keys", PropertyList::array({PlistUid{3}})},
                                                {"NS.objects", PropertyList::array()}}),
                      classRecord("NSDictionary"), "k"}),
         "different numbers"},
        {"bare array object", handArchive({PropertyList::array({1, 2})}), "without a class"},
        {"colour without components",
         handArchive({PropertyList::dictionary({{"$class", PlistUid{2}}, {"NSColorSpace", 2}}),
                      classRecord("NSColor")}),
         "colour components"},
        {"too deep", handArchive(deep), "nested too deeply"},
        {"multiplying", handArchive(multiplying), "too large an object graph"},
        {"large string shared many times",
         handArchive({arrayObject(2, std::vector<std::uint64_t>(120, 3)), classRecord("NSArray"),
                      PropertyList(std::string(std::size_t(1) << 20, 'x'))}),
         "too large an object graph"},
        {"wrong field type in object",
         handArchive(
             {PropertyList::dictionary({{"$class", PlistUid{2}}, {"name", 5}}), classRecord("TestNode")}),
         "expected"},
    };
    for (const Case& c : cases) {
        // Asks for the common base type, so that no case is refused merely because its root has
        // the wrong class.
        auto result = KeyedUnarchiver::unarchive<Archivable>(c.bytes, testRegistry());
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_NE(result.error().find(c.errorPart), std::string::npos) << c.name << ": " << result.error();
        // The dump reads the same bytes without crashing (it knows no classes, so it may accept some).
        (void)dumpKeyedArchive(c.bytes);
    }
    // Every cut of a valid archive is refused or read; none crashes.
    for (std::size_t cut = 0; cut < valid.size(); ++cut)
        (void)KeyedUnarchiver::unarchive<Node>(std::span(valid.data(), cut), testRegistry());
}

// Asks for the keys a case names, as a class asks for some of the keys it stored.
struct KeyAsker : Archivable {
    // The registry creates the object itself, with no way for the test to pass arguments in, so
    // the keys reach initWithCoder through a static. A test must set it before decoding and clear
    // it afterwards.
    static inline std::vector<std::string> keysToAsk;
    std::map<std::string, std::int64_t> found;
    std::string archivedClassName() const override { return "TestKeyAsker"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override {
        // A key that is not stored adds no entry to `found`, so the map tells "absent" from
        // "stored as 0".
        for (const std::string& key : keysToAsk)
            if (coder.containsValueForKey(key)) found[key] = coder.decodeInt64ForKey(key);
    }
};

// The bytes with the one place that holds `from` changed to `to` (of the same length).
PlistBytes patched(PlistBytes bytes, std::vector<std::uint8_t> from, std::vector<std::uint8_t> to) {
    // The replacement has the same length because a binary property list finds its objects by byte
    // offset; inserting or removing a byte would shift everything behind it. The pattern must also
    // occur exactly once, since a second match would leave it unclear which value a case has
    // altered.
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end());
    EXPECT_EQ(std::search(std::next(at), bytes.end(), from.begin(), from.end()), bytes.end());
    if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
    return bytes;
}

TEST(KeyedArchive, AStoredObjectsValuesReadAsAskedFailWhereReadingItWholeWould) {
    ArchiveClassRegistry registry;
    registry.registerClass<KeyAsker>("TestKeyAsker");
    // One object of the class (uid 1, its record uid 2) and the values it holds.
    auto archive = [](std::initializer_list<PlistDictionary::Entry> keys, PlistArray more = {}) {
        // The instance is uid 1 and its class record uid 2. The values in `more` follow from uid
        // 3, which is why the cases below refer to PlistUid{3}.
        PlistDictionary object{{"$class", PlistUid{2}}};
        for (const auto& [key, value] : keys)
            object.set(key, value);
        PlistArray objects{PropertyList(std::move(object)), classRecord("TestKeyAsker")};
        for (PropertyList& value : more)
            objects.push_back(std::move(value));
        return handArchive(std::move(objects));
    };
    // A four-byte integer, and the same four bytes as a reference.
    const std::vector<std::uint8_t> integerBytes{0x12, 0x01, 0x23, 0x45, 0x67};
    // The leading byte gives the kind and width: 0x12 an integer of four bytes, 0x83 a reference
    // of 3 + 1 = 4 bytes. The damaged cases change this byte alone, to 0x00 for a null or to 0x88
    // for a reference that claims 8 + 1 = 9 bytes.
    const std::vector<std::uint8_t> uidBytes{0x83, 0x01, 0x23, 0x45, 0x67};
    struct Case {
        const char* name;
        PlistBytes bytes;
        std::vector<std::string> ask;
        std::map<std::string, std::int64_t> expected;
        // Null means that the archive must be read and give `expected`. Otherwise the read must
        // fail with a message that contains this text, and `expected` is not looked at.
        const char* errorPart = nullptr;
    };
    // A key "$dollar" is stored as "$$dollar": the extra "$" keeps a class's own keys apart from
    // the reserved ones. To get one key twice, the second is written as "sizf" and renamed to
    // "size" in the bytes, and the later value, 2, must win. The last two cases put the damage
    // under a key that the class never asks for; the read must fail all the same, because reading
    // the object whole would.
    const Case cases[] = {
        {"some keys asked for, one not stored",
         archive({{"a", 1}, {"kept but never asked", 2}, {"$$dollar", 3}, {"c", 0x01234567}}),
         {"a", "$dollar", "c", "absent"},
         {{"a", 1}, {"$dollar", 3}, {"c", 0x01234567}}},
        {"a number stored apart",
         archive({{"boxed", PlistUid{3}}}, {PropertyList(42)}),
         {"boxed"},
         {{"boxed", 42}}},
        {"a key written twice: the last holds",
         patched(archive({{"size", 1}, {"sizf", 2}}), {0x54, 's', 'i', 'z', 'f'}, {0x54, 's', 'i', 'z', 'e'}),
         {"size"},
         {{"size", 2}}},
        {"a key beyond one-byte text",
         archive({{"gr\u00f6\u00dfe", 7}, {"plain", 8}}),
         {"gr\u00f6\u00dfe", "plain"},
         {{"gr\u00f6\u00dfe", 7}, {"plain", 8}}},
        {"a list of references beside the keys asked for",
         archive({{"list", PropertyList::array({PlistUid{3}, PlistUid{3}})}, {"n", 9}}, {PropertyList(1)}),
         {"n"},
         {{"n", 9}}},
        {"a list of numbers and a dictionary beside the keys asked for",
         archive({{"list", PropertyList::array({1, 2})},
                  {"inline", PropertyList::dictionary({{"x", 1}})},
                  {"n", 9}}),
         {"n"},
         {{"n", 9}}},
        {"a null under a key never asked for",
         patched(archive({{"unused", 0x01234567}, {"n", 1}}), integerBytes, {0x00, 0x01, 0x23, 0x45, 0x67}),
         {"n"},
         {},
         "unsupported type"},
        {"a reference wider than eight bytes under a key never asked for",
         patched(archive({{"unused", PlistUid{0x01234567}}, {"n", 1}, {"m", 2}}), uidBytes,
                 {0x88, 0x01, 0x23, 0x45, 0x67}),
         {"n"},
         {},
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the decoder runs, since initWithCoder reads it while the object is
        // being made.
        KeyAsker::keysToAsk = c.ask;
        const auto result = KeyedUnarchiver::unarchive<KeyAsker>(c.bytes, registry);
        if (c.errorPart) {
            ASSERT_FALSE(result.ok());
            EXPECT_NE(result.error().find(c.errorPart), std::string::npos) << result.error();
            // A refused archive has no object to compare and cannot be expected to open as a whole
            // list either, so the second half of the loop is for the readable cases.
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value()->found, c.expected);
        // The same archive read as a whole property list (the form of archives that are not binary).
        const Result<PropertyList> whole = PropertyList::fromBytes(c.bytes);
        ASSERT_TRUE(whole.ok()) << whole.error();
        KeyedUnarchiver coder(registry);
        // The second way in: the values now come from a list that has been parsed completely, not
        // picked from the bytes by key. Both ways must find the same keys and numbers, or the
        // result would depend on the form in which an archive was opened.
        ASSERT_TRUE(coder.openPropertyList(whole.value()).ok());
        const std::shared_ptr<KeyAsker> fromWhole = coder.decodeObjectOfClass<KeyAsker>("root");
        ASSERT_TRUE(coder.finishDecoding().ok()) << coder.error();
        ASSERT_NE(fromWhole, nullptr);
        EXPECT_EQ(fromWhole->found, c.expected);
    }
    // The static outlives the test, so it is emptied for whatever decodes a KeyAsker next.
    KeyAsker::keysToAsk.clear();
}

// ---- Fixture written by hand in the standard layout ----

struct FixtureStyle : Archivable {
    double strength = 0;
    std::string archivedClassName() const override { return "FixtureStyle"; }
    // The fixture types are only ever decoded, from a file, so their encoding methods are left
    // empty.
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override {
        strength = coder.decodeDoubleForKey("key_strength");
    }
};

// The track points to its container and the container owns tracks, so one of them has to be
// declared ahead. Decoding the container as an object of its class is done in
// FixtureTrack::initWithCoder, whose body therefore follows the full definition of the container.
struct FixtureContainer;

struct FixtureTrack : Archivable {
    // Does not own the container, which holds its tracks through shared pointers. It is valid only
    // while the decoded container is alive.
    FixtureContainer* container = nullptr;
    std::int32_t trackID = 0;
    bool disabled = false;
    Rect frame;
    std::optional<ArchivedFont> titleFont;
    std::shared_ptr<FixtureStyle> style;
    // Filled when a number was stored; a flag that says "none" and a pair of missing keys both
    // leave it empty.
    std::optional<double> opacity;
    std::string archivedClassName() const override { return "FixtureTrack"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override;
};

struct FixtureContainer : Archivable {
    std::string name;
    Size canvasSize;
    std::vector<std::shared_ptr<FixtureTrack>> tracks;
    std::optional<ArchivedColor> background;
    std::optional<ArchivedDictionary> metadata;
    std::optional<PlistDate> created;
    float audioExtentScale = 0;
    std::int32_t backgroundKind = 0;
    std::string archivedClassName() const override { return "FixtureContainer"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeStringForKey("name").value_or("");
        canvasSize = coder.decodeSizeForKey("canvasSize");
        // Each track read by this call asks in turn for its container, which is the object being
        // filled here. The name and canvas size are already set at that moment, while the
        // background and the later fields are not.
        tracks = coder.decodeArrayOfObjects<FixtureTrack>("key_containerTracks");
        background = coder.decodeColorForKey("key_backgroundColor1");
        metadata = coder.decodeDictionaryForKey("key_metaData");
        created = coder.decodeDateForKey("key_created");
        audioExtentScale = coder.decodeFloatForKey("key_audioExtentScaling");
        backgroundKind = coder.decodeInt32ForKey("key_backgroundKind");
    }
};

void FixtureTrack::initWithCoder(KeyedUnarchiver& coder) {
    // Gives the container that is being decoded further up the call stack, so the pointer is kept
    // but nothing is read through it.
    container = coder.decodeObjectOfClass<FixtureContainer>("compositionObjectsContainer").get();
    trackID = coder.decodeInt32ForKey("trackID");
    disabled = coder.decodeBoolForKey("key_disabled");
    frame = coder.decodeRectForKey("key_frame");
    titleFont = coder.decodeFontForKey("key_titleFont");
    style = coder.decodeObjectOfClass<FixtureStyle>("key_style");
    auto number = coder.decodeOptionalNumber("key_opacityObject", "key_no_opacity");
    if (number.state == KeyedUnarchiver::OptionalNumberState::Present) opacity = number.value;
    // An older archive keeps the frame under the bare key.
    if (!coder.containsValueForKey("key_frame")) frame = coder.decodeRectForKey("rect");
}

PlistBytes readFixture(const char* name = "keyed-archive-fixture.bin") {
    // The directory is fixed when the tests are built, so the fixture is found whatever the
    // working directory is.
    const auto path = std::filesystem::path(VISTREL_TEST_SOURCE_DIR) / "fixtures" / name;
    // Binary mode together with stream buffer iterators takes every byte as it is. Formatted
    // extraction would skip bytes that look like white space and damage the archive. A file that
    // does not open is recorded as a failure and gives empty bytes.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return PlistBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(KeyedArchiveFixture, DecodesToTheDescribedObjects) {
    // Uses a registry of its own, so the fixture classes stay out of the one the other tests
    // share.
    ArchiveClassRegistry registry;
    registry.registerClass<FixtureContainer>("FixtureContainer", "FixtureBase");
    registry.registerClass<FixtureTrack>("FixtureTrack", "FixtureBase");
    registry.registerClass<FixtureStyle>("FixtureStyle");

    auto result = KeyedUnarchiver::unarchive<FixtureContainer>(readFixture(), registry);
    ASSERT_TRUE(result.ok()) << result.error();
    const FixtureContainer& c = *result.value();
    EXPECT_EQ(c.name, "Demo été");
    EXPECT_EQ(c.canvasSize, (Size{1280, 720}));
    EXPECT_EQ(c.background, (ArchivedColor{0.2, 0.4, 0.6, 1, ArchivedColor::calibratedRgb}));
    ASSERT_TRUE(c.metadata);
    EXPECT_EQ(*c.metadata->find("author")->stringValue(), "Ann");
    EXPECT_EQ(c.metadata->find("takes")->integerValue(), 3);
    ASSERT_TRUE(c.created);
    EXPECT_DOUBLE_EQ(c.created->secondsSince2001, 700000000.5);
    EXPECT_EQ(c.audioExtentScale, 0.25f);
    EXPECT_EQ(c.backgroundKind, 2);

    ASSERT_EQ(c.tracks.size(), 2u);
    const FixtureTrack& t1 = *c.tracks[0];
    const FixtureTrack& t2 = *c.tracks[1];
    // Both tracks must point back at the very container that was returned, not at a second copy
    // made while the list was being read.
    EXPECT_EQ(t1.container, &c);
    EXPECT_EQ(t2.container, &c);
    EXPECT_EQ(t1.trackID, 1);
    EXPECT_FALSE(t1.disabled);
    EXPECT_TRUE(t2.disabled);
    EXPECT_EQ(t1.frame, (Rect{10, 20, 640, 360}));
    EXPECT_EQ(t2.frame, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(t1.titleFont, (ArchivedFont{"Helvetica-Bold", 13}));
    EXPECT_FALSE(t2.titleFont);
    ASSERT_NE(t1.style, nullptr);
    // Compares pointers: the two tracks share one style object.
    EXPECT_EQ(t1.style, t2.style);
    EXPECT_EQ(t1.style->strength, 0.5);
    EXPECT_EQ(t1.opacity, 0.75);
    EXPECT_FALSE(t2.opacity);
}

TEST(KeyedArchiveDump, PrintsEachObjectOnceAndRefusesDamage) {
    auto dumped = dumpKeyedArchive(readFixture());
    ASSERT_TRUE(dumped.ok()) << dumped.error();
    const std::string& text = dumped.value();
    // An object is printed with its uid and class, followed by its values on deeper lines.
    EXPECT_NE(text.find("root: #1 FixtureContainer\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  name: \"Demo été\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      key_style: #6 FixtureStyle\n        key_strength: 0.5\n"), std::string::npos)
        << text;
    // Later mentions of a printed object give just its number and class. Without this the
    // reference from a track back to its container would print the container again without end.
    EXPECT_NE(text.find("      key_style: -> #6 FixtureStyle (shown above)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("compositionObjectsContainer: -> #1 FixtureContainer (shown above)"),
              std::string::npos);
    EXPECT_NE(text.find("key_backgroundColor1: #11 NSColor rgba(0.2, 0.4, 0.6, 1) space 1"),
              std::string::npos);
    EXPECT_NE(text.find("key_titleFont: #9 NSFont \"Helvetica-Bold\" 13 pt"), std::string::npos);

    // The array refers to entry 77 of an archive with three entries. The dump must refuse it with
    // a message that fits on one line.
    auto damaged = dumpKeyedArchive(handArchive({arrayObject(2, {77}), classRecord("NSArray")}));
    EXPECT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().find('\n'), std::string::npos);

    // A long string printed at each of many references.
    auto enormous = dumpKeyedArchive(
        handArchive({arrayObject(2, std::vector<std::uint64_t>(120, 3)), classRecord("NSArray"),
                     PropertyList(std::string(std::size_t(1) << 20, 'x'))}));
    // Printing the 1 MiB string for each of the 120 references would take 120 MiB of text, so the
    // dump needs a bound on its output as well as on its input.
    EXPECT_FALSE(enormous.ok());
    EXPECT_NE(enormous.error().find("too large"), std::string::npos) << enormous.error();
}

// The fixture was written by an independent writer (scripts/make-plist-fixture.py) from the
// layout this graph must have. The four equal data values are stored once, whatever buffers
// they sit in.
TEST(KeyedArchiveBytes, TheSameGraphGivesTheSameBytesInEveryRun) {
    // Each call builds a new graph with its own buffers. The payload is used in four places, as
    // `bytes`, as the image and twice in the list, and the word "Grüße" in two, so stored values
    // can be shared by content but not by address.
    auto makeGraph = [] {
        const PlistBytes payload{1, 2, 3};
        auto values = std::make_shared<Values>();
        values->flag = true;
        values->small = 7;
        values->large = -5;
        values->single = 0.5f;
        values->precise = 0.1;
        values->bytes = payload;
        values->point = {1, 2};
        values->size = {3, 4};
        values->rect = {5, 6, 7, 8};
        values->text = "Grüße";
        values->number = 7;
        values->image = ArchivedImage{payload};
        values->list = ArchivedArray{ArchivedValue(payload), ArchivedValue(payload), ArchivedValue("Grüße")};
        values->opacityToWrite = 0.75;
        return values;
    };
    const PlistBytes expected = readFixture("keyed-archive-canonical.bin");
    auto first = KeyedArchiver::archivedData(makeGraph(), testRegistry());
    ASSERT_TRUE(first.ok()) << first.error();
    // Compares with the bytes of the fixture file, so a change in the order of keys, in the
    // numbering of objects or in the sharing of values shows up here even if the archive would
    // still decode to the same graph.
    EXPECT_EQ(first.value(), expected);

    // Allocations of assorted sizes in between put the second graph's buffers elsewhere.
    std::vector<PlistBytes> ballast;
    // Makes 199 buffers of 1 to 97 bytes; i = 1, for example, gives 13 % 97 + 1 = 14.
    for (std::size_t i = 1; i < 200; ++i)
        ballast.emplace_back(i * 13 % 97 + 1, static_cast<std::uint8_t>(i));
    for (int run = 0; run < 5; ++run) {
        auto again = KeyedArchiver::archivedData(makeGraph(), testRegistry());
        ASSERT_TRUE(again.ok()) << again.error();
        EXPECT_EQ(again.value(), expected) << "run " << run;
        // Frees 20 buffers after each run, which changes the state of the heap for the next one.
        // Five runs take 100 of the 199, so the range erased is always there.
        ballast.erase(ballast.begin(), ballast.begin() + 20);
    }
}

// ---- Bounds on what an archive makes ----

// Three children under a root: eight records (each node and each node's list of children).
std::shared_ptr<Node> nodeWithChildren() {
    auto root = std::make_shared<Node>();
    for (const char* name : {"a", "b", "c"}) {
        auto child = std::make_shared<Node>();
        child->name = name;
        // Valid as long as the caller keeps the returned root, which owns the children.
        child->parent = root.get();
        root->children.push_back(child);
    }
    return root;
}

// A writer bounded in records stops at the first one beyond the bound with the message it was
// given; names, numbers and other plain values are not records.
TEST(KeyedArchive, ARecordLimitStopsTheWriterBeyondIt) {
    // The graph holds exactly eight records, so a limit of 8 must pass and 7 must fail: the bound
    // itself is still allowed.
    for (const auto& [limit, written] :
         {std::pair{std::uint64_t(8), true}, std::pair{std::uint64_t(7), false}}) {
        SCOPED_TRACE(limit);
        KeyedArchiver archiver(testRegistry());
        archiver.setRecordLimit(limit, "too many records");
        archiver.encodeObject("root", ArchivedValue(nodeWithChildren()));
        const Result<PlistBytes> bytes = archiver.finishEncoding();
        EXPECT_EQ(bytes.ok(), written);
        if (!written) {
            EXPECT_EQ(bytes.error(), "too many records");
        }
    }
}

// The object count a binary property list's trailer declares.
std::uint64_t declaredObjects(const PlistBytes& bytes) {
    // The trailer is the last 32 bytes, and the object count is the eight-byte big-endian number
    // that starts 24 bytes before the end. Each step shifts the sum by one byte: final bytes of 1
    // and 2 give 1 * 256 + 2 = 258. The input must hold a complete trailer.
    std::uint64_t count = 0;
    for (std::size_t i = bytes.size() - 24; i < bytes.size() - 16; ++i)
        count = (count << 8) | bytes[i];
    return count;
}

// An archiver made to count finds, without writing, the values the written archive holds (each
// container, each other value once) and its objects by class, whatever the graph: every kind of
// value, objects shared, in cycles, referred to conditionally (written or not, also from the top),
// and numbers equal to each other or to references.
TEST(KeyedArchive, CountingFindsWhatTheWrittenArchiveHolds) {
    // The number 3 occurs both in `number` and twice in the list, and "x" occurs in the outer and
    // the inner list. Equal values are stored once, so counting has to find such repeats just as
    // writing does.
    auto everyValue = [] {
        auto values = std::make_shared<Values>();
        values->bytes = {0, 1, 254, 255};
        values->point = {1.5, -2};
        values->rect = {0.25, 1e-3, 3, 4};
        values->text = "Grüße \xF0\x9F\x8E\xAC";
        values->number = 3;
        values->date = PlistDate{700000000.25};
        values->color = ArchivedColor{0.1, 0.2, 0.3, 1, ArchivedColor::deviceRgb};
        values->font = ArchivedFont{"Helvetica", 13};
        values->image = ArchivedImage{{0x89, 'P', 'N', 'G'}};
        values->list = ArchivedArray{"x",
                                     3,
                                     3,
                                     2.5,
                                     true,
                                     PlistBytes{7},
                                     Point{1, 2},
                                     Size{3, 4},
                                     Rect{1, 2, 3, 4},
                                     nullptr,
                                     ArchivedArray{"nested", "x"}};
        values->dict = ArchivedDictionary{{"name", "Ann"}, {"inner", ArchivedDictionary{{"n", 1}}}};
        values->opacityToWrite = 0.75;
        values->dollarKeyValue = "not a class";
        return values;
    };
    // The cycle through owning pointers is broken at the end, so the graph is freed.
    std::shared_ptr<SpecialNode> inCycle;
    // Leaves the special node in `inCycle`, so that the end of the test can cut its link. Two
    // children link to it and it links back to the root; the third child's delegate is the first
    // child, which is encoded as one of the children anyway.
    auto sharedAndCyclic = [&inCycle] {
        auto root = nodeWithChildren();
        auto shared = inCycle = std::make_shared<SpecialNode>();
        shared->link = root;
        root->children[0]->link = shared;
        root->children[1]->link = shared;
        root->children[2]->delegate = root->children[0].get();
        shared->delegate = std::make_shared<Node>().get(); // never written: stays nil
        return root;
    };
    struct Case {
        const char* what;
        std::shared_ptr<Archivable> root;
        bool delegateAtTop;
    };
    const Case cases[] = {
        {"every kind of value", everyValue(), false},
        {"shared, cyclic and conditional objects", sharedAndCyclic(), false},
        {"a conditional reference at the top", nodeWithChildren(), true},
        {"nothing", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::uint64_t, std::less<>> written;
        PlistBytes bytes;
        // Writing comes first because the counting pass compares its result with the bytes made by
        // it. Both passes get the same calls in the same order, since the order decides when a
        // conditional reference is met.
        for (const ArchivePurpose purpose : {ArchivePurpose::Write, ArchivePurpose::Count}) {
            KeyedArchiver archiver(purpose, testRegistry());
            if (c.delegateAtTop) archiver.encodeConditionalObject("delegate", c.root.get());
            archiver.encodeObject("root", ArchivedValue(c.root));
            if (purpose == ArchivePurpose::Write) {
                Result<PlistBytes> made = archiver.finishEncoding();
                ASSERT_TRUE(made.ok()) << made.error();
                bytes = std::move(made).value();
                continue;
            }
            Result<ArchiveCount> counted = archiver.finishCounting();
            ASSERT_TRUE(counted.ok()) << counted.error();
            // Compares the count with the number in the trailer, so the check rests on the
            // finished file and not on a figure the archiver reports about itself.
            EXPECT_EQ(counted->storedValues, declaredObjects(bytes));
            KeyedUnarchiver reader(testRegistry());
            ASSERT_TRUE(reader.open(bytes).ok());
            // Reads the classes from the written file without making any object, which gives an
            // independent count for each class name.
            const auto inFile = reader.countObjectsByClass();
            ASSERT_TRUE(inFile.ok());
            for (const auto& [name, count] : counted->recordsByClass) {
                const auto found = inFile.value().find(name);
                ASSERT_NE(found, inFile.value().end()) << name;
                EXPECT_EQ(count, found->second) << name;
            }
        }
    }
    // Cuts the ring root, child, special node, root, whose owning pointers would keep all of them
    // alive.
    inCycle->link.reset();
}

// A cancellation stops a long archive soon after it answers, counted or written, with its words.
TEST(KeyedArchive, ACancellationStopsTheArchive) {
    auto root = std::make_shared<Node>();
    for (int i = 0; i < 20'000; ++i)
        root->children.push_back(std::make_shared<Node>());
    for (const ArchivePurpose purpose : {ArchivePurpose::Write, ArchivePurpose::Count}) {
        int asked = 0;
        KeyedArchiver archiver(purpose, testRegistry());
        // Answers no the first time and yes the second, so the archiver has to come back and ask
        // again while it works on the 20,000 children. A check made just once would let the
        // archive run to its end.
        archiver.setCancellation([&] { return ++asked > 1; }, "cancelled");
        archiver.encodeObject("root", ArchivedValue(root));
        const std::string error = purpose == ArchivePurpose::Write ? archiver.finishEncoding().error()
                                                                   : archiver.finishCounting().error();
        EXPECT_EQ(error, "cancelled");
        // Exactly two: once it has the answer the archiver must not ask again, not even from the
        // finishing call.
        EXPECT_EQ(asked, 2) << "nothing is asked once it has answered";
    }
}

// How often an interruptible reading reached its check during `read`.
int readingChecksDuring(const std::function<void()>& read) {
    // The check passed below captures nothing, so it can reach the counter only if that is static.
    // It is set to 0 on each call to keep one measurement out of the next.
    static int checks = 0;
    checks = 0;
    // The check is in place before interruptible reading begins and is taken away after it has
    // ended, so it is there for the whole of `read`. It returns false, with which the reads
    // measured below run to their end.
    interrupts::setReadingCheck([] {
        ++checks;
        return false;
    });
    interrupts::beginInterruptibleReading();
    read();
    interrupts::endInterruptibleReading();
    interrupts::setReadingCheck(nullptr);
    return checks;
}

// A long list of references to one object made already reaches the reading's check every few
// hundred references, as a long read of objects does: a read taking turns with the main thread
// hands it its turns meanwhile.
TEST(KeyedArchive, ALongListOfMadeObjectsReachesTheReadingsCheck) {
    auto root = std::make_shared<Node>();
    auto shared = std::make_shared<Node>();
    for (int i = 0; i < 3000; ++i)
        root->children.push_back(shared);
    auto bytes = KeyedArchiver::archivedData(root, testRegistry());
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    // Receives the result from inside the lambda, so that it can be examined after the checks have
    // been counted; it is empty until the read has run.
    std::optional<Result<std::shared_ptr<Node>>> read;
    const int checks =
        readingChecksDuring([&] { read = KeyedUnarchiver::unarchive<Node>(bytes.value(), testRegistry()); });
    auto& back = *read;
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back.value()->children.size(), 3000u);
    EXPECT_EQ(back.value()->children.front(), back.value()->children.back());
    // Integer division gives 11, so the check has to be reached at least once for every 256
    // references, even though all but the first find an object already made.
    EXPECT_GE(checks, 3000 / 256);
}

// Letting go of thousands of objects decoding made reaches the reading's check every few hundred,
// and leaves each object to those that hold it.
TEST(KeyedArchive, LettingGoOfThousandsOfMadeObjectsReachesTheReadingsCheck) {
    auto root = std::make_shared<Node>();
    for (int i = 0; i < 3000; ++i)
        root->children.push_back(std::make_shared<Node>());
    auto bytes = KeyedArchiver::archivedData(root, testRegistry());
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    // Uses the decoder directly, because letting go of the objects must be a step of its own that
    // can be measured apart from reading them.
    KeyedUnarchiver coder(testRegistry());
    ASSERT_TRUE(coder.open(bytes.value()).ok());
    // Keeps the graph alive through its root when the decoder drops its own references. Without
    // it, nothing would be left to show who still holds the children.
    const std::shared_ptr<Node> back = coder.decodeObjectOfClass<Node>("root");
    ASSERT_TRUE(coder.finishDecoding().ok());
    ASSERT_TRUE(back);
    const int checks = readingChecksDuring([&] { coder.releaseMadeObjects(); });
    EXPECT_GE(checks, 3000 / 256);
    ASSERT_EQ(back->children.size(), 3000u);
    // Before the release the decoder held the child too. A count of 1 shows that its reference is
    // gone while the one in the parent's list is untouched.
    EXPECT_EQ(back->children.back().use_count(), 1) << "the parent alone holds its child";
}

// The records of each class are counted from the archive before anything is made: an object
// referred to from two places is one record, and one whose class cannot be read is passed over.
TEST(KeyedArchive, ObjectsAreCountedByClassBeforeDecoding) {
    auto root = nodeWithChildren();
    auto shared = std::make_shared<SpecialNode>();
    root->children[0]->link = shared;
    root->children[1]->link = shared;
    PropertyList archive = archiveAsPlist(root);
    // A record whose class reference leads to the plain string "$null".
    archive.get("$objects")->append(PropertyList::dictionary({{"$class", PlistUid{0}}}));
    // Five lists for five nodes: each node stores its children as a list even when that is empty.
    // The four plain nodes are the root and its three children. The special node counts once
    // although two children link to it, and the record appended above appears under no name at
    // all.
    const std::map<std::string, std::uint64_t, std::less<>> expected = {
        {"NSMutableArray", 5}, {"TestNode", 4}, {"TestSpecialNode", 1}};
    const Result<PlistBytes> bytes = archive.toBytes(PropertyListFormat::Binary);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    KeyedUnarchiver fromBytes(testRegistry());
    ASSERT_TRUE(fromBytes.open(bytes.value()).ok());
    KeyedUnarchiver fromList(testRegistry());
    ASSERT_TRUE(fromList.openPropertyList(archive).ok());
    // Opened from bytes or from a parsed property list, the decoder must give the same counts.
    for (KeyedUnarchiver* coder : {&fromBytes, &fromList}) {
        const auto counts = coder->countObjectsByClass();
        ASSERT_TRUE(counts.ok()) << counts.error();
        EXPECT_EQ(counts.value(), expected);
        // Counting decoded nothing: the archive still decodes whole.
        auto decoded = coder->decodeObjectOfClass<Node>("root");
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->children.size(), 3u);
        EXPECT_EQ(decoded->children[0]->link, decoded->children[1]->link);
        EXPECT_TRUE(coder->finishDecoding().ok());
    }
}

} // namespace
} // namespace vtl
