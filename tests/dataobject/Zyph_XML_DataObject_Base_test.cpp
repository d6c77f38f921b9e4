/*
 * Unit tests for the XML data-object base, built on three sample subclasses that follow the base's
 * pattern: Initialize resets the fields, Duplicate copies them, WriteToNode writes and
 * ReadFromNode reads them through the base's ChildNode_* and Attribute_* helpers. TDOX_Writer
 * turns any lambda into a whole WriteToNode, so the document-form cases can compare exact output
 * bytes. TDOX_Sample carries an attribute, typed children, an owned object and a list, and drives
 * the round-trip, reading, strictness, depth-bound, file, stream and copy checks. The TXmlWriter
 * cases check Writable, late writes to closed elements and streaming to a device that stops taking
 * bytes.
 */
#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A small data object with an owned member and a list, written the way every
// data object of the system writes itself.
class TDOX_Item : public TDOX_Base
{
public:
    // Passes "item" to the base as the node name. Initialize is called in the body, where the
    // dynamic type is already TDOX_Item, so this class's override runs and Name starts empty.
    TDOX_Item() : TDOX_Base(QStringLiteral("item")) { Initialize(); }
    // Delegates to the default constructor so the object is fully set up before Duplicate copies
    // the base settings and Name from AObj.
    TDOX_Item(const TDOX_Item& AObj) : TDOX_Item() { Duplicate(&AObj); }

    QString Name;

    void Initialize() override
    {
        // The base part is reset first, then this class's own field.
        TDOX_Base::Initialize();
        Name.clear();
    }
    void Duplicate(const TDOX_Base* AObj) override
    {
        TDOX_Base::Duplicate(AObj);
        // Name is only taken from another TDOX_Item. From any other class, only what the base
        // Duplicate does applies.
        if (auto o = dynamic_cast<const TDOX_Item*>(AObj))
            Name = o->Name;
    }
    void WriteToNode(const TXmlWriteNode& ANode) const override
    {
        TDOX_Base::WriteToNode(ANode);
        // Child text is trimmed on writing, as the "child text trimmed" case expects, so leading
        // and trailing blanks in Name do not survive a save.
        ChildNode_Write_AsString(ANode, "name", Name);
    }
    void ReadFromNode(const TXmlReadNode& ANode) override
    {
        TDOX_Base::ReadFromNode(ANode);
        // The current Name is passed as the fallback, so a missing <name> leaves the value that
        // the reset before reading set.
        Name = ChildNode_Read_AsString(ANode, QStringLiteral("name"), Name);
    }
};

class TDOX_Sample : public TDOX_Base
{
public:
    // "track" is the element that loading looks for directly under the document root.
    explicit TDOX_Sample(const QString& ANodeName = QStringLiteral("track")) : TDOX_Base(ANodeName) { Initialize(); }
    TDOX_Sample(const TDOX_Sample& AObj) : TDOX_Sample() { Duplicate(&AObj); }

    QString Text;
    QString Label; // an attribute
    bool Flag = false;
    std::int32_t Number = 0;
    TDateTime When = 0;
    // Held by value and written as a nested <item> element, named after its own node name.
    TDOX_Item Owned;
    // The vector owns its items, so a copy must build new items; Duplicate does this rather than
    // sharing pointers.
    std::vector<std::unique_ptr<TDOX_Item>> Items;

    void Initialize() override
    {
        TDOX_Base::Initialize();
        Text.clear();
        Label.clear();
        Flag = false;
        Number = 7; // a non-zero default shows that reading resets
        When = 0;
        // Reset in place, because Owned is a member and not a pointer that could be replaced.
        Owned.Initialize();
        Items.clear();
    }
    void Duplicate(const TDOX_Base* AObj) override
    {
        TDOX_Base::Duplicate(AObj);
        // A failed cast returns after the base step. DuplicateAndCopies shows that the base step
        // has already put every field back to its default.
        auto o = dynamic_cast<const TDOX_Sample*>(AObj);
        if (!o)
            return;
        Text = o->Text;
        Label = o->Label;
        Flag = o->Flag;
        Number = o->Number;
        When = o->When;
        // Duplicated in place, so Owned stays this object's member while receiving the source's
        // name and settings.
        Owned.Duplicate(&o->Owned);
        // Each source item is copied through TDOX_Item's copy constructor, so changing a copied
        // item never touches the source. Items start empty here because the reset has cleared
        // them.
        for (const auto& item : o->Items)
            Items.push_back(std::make_unique<TDOX_Item>(*item));
    }
    void WriteToNode(const TXmlWriteNode& ANode) const override
    {
        TDOX_Base::WriteToNode(ANode);
        if (ANode.IsNull())
            return;
        // The attribute is written before any child. Once a child has been appended, setting an
        // attribute on the same element fails the whole document, as lateAttribute shows.
        Attribute_Write_AsString(ANode, "label", Label);
        ChildNode_Write_AsString(ANode, "text", Text);
        ChildNode_Write_AsBoolean(ANode, "flag", Flag);
        ChildNode_Write_AsInteger(ANode, "number", Number);
        ChildNode_Write_AsDateTime(ANode, "when", When);
        // Appends a child named after Owned's node name ("item") and lets Owned write itself into
        // it.
        ChildNode_AddAndWrite(ANode, &Owned);
        // The list always gets its own <items> wrapper, with one <item> per entry. With no entries
        // the wrapper is simply empty.
        const TXmlWriteNode list = ANode.AppendChild("items");
        for (const auto& item : Items)
            ChildNode_AddAndWrite(list, item.get());
    }
    void ReadFromNode(const TXmlReadNode& ANode) override
    {
        TDOX_Base::ReadFromNode(ANode);
        if (ANode.isNull())
            return;
        // Each read passes the current value as the fallback. Loading has just reset the object,
        // so text that is missing or does not parse gives the default: for example,
        // "<number>4.2</number>" leaves Number at 7.
        Label = Attribute_Read_AsString(ANode, QStringLiteral("label"), Label);
        Text = ChildNode_Read_AsString(ANode, QStringLiteral("text"), Text);
        Flag = ChildNode_Read_AsBoolean(ANode, QStringLiteral("flag"), Flag);
        Number = ChildNode_Read_AsInteger(ANode, QStringLiteral("number"), Number);
        When = ChildNode_Read_AsDateTime(ANode, QStringLiteral("when"), When);
        ChildNode_FindAndRead(ANode, &Owned);
        // If <items> is absent, list is a null element, and firstChildElement on it returns a null
        // element, so the loop does not run.
        const TXmlReadNode list = ANode.firstChildElement(QStringLiteral("items"));
        // Only elements named "item" count. Other siblings inside <items> are skipped.
        for (auto e = list.firstChildElement(QStringLiteral("item")); !e.isNull(); e = e.nextSiblingElement(QStringLiteral("item"))) {
            // Each entry is read into a fresh item and then moved into the list, keeping document
            // order.
            auto item = std::make_unique<TDOX_Item>();
            item->ReadFromNode(e);
            Items.push_back(std::move(item));
        }
    }
};

// One data object whose WriteToNode is a single call, for the document form.
class TDOX_Writer : public TDOX_Base
{
public:
    // The default node name "x" is the element that every ExactBytesOfADocument body is built
    // around.
    explicit TDOX_Writer(std::function<void(const TXmlWriteNode&)> AWrite, const QString& ANodeName = QStringLiteral("x"))
        : TDOX_Base(ANodeName)
        , FWrite(std::move(AWrite))
    {
        Initialize();
    }
    // The base WriteToNode is not called, so the element holds only what FWrite adds; an empty
    // lambda gives "<x/>".
    void WriteToNode(const TXmlWriteNode& ANode) const override { FWrite(ANode); }

private:
    std::function<void(const TXmlWriteNode&)> FWrite;
};

// Every saved document starts with this declaration, directly after the three BOM bytes when the
// BOM is written.
const QByteArray kDecl = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)";

} // namespace

TEST(XmlDocumentForm, ExactBytesOfADocument)
{
    struct TCase
    {
        const char* what;
        std::function<void(const TXmlWriteNode&)> write;
        QByteArray body; // between <Configuration> and </Configuration>
    };
    // Each body is wrapped in the default root <Configuration>, with no indentation and nothing
    // between the elements.
    const std::vector<TCase> cases = {
        {"empty object", [](const TXmlWriteNode&) {}, "<x/>"},
        {"empty child", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", QString()); }, "<x><a/></x>"},
        {"child text trimmed", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", "  abc \t"); },
         "<x><a>abc</a></x>"},
        {"attribute kept whole", [](const TXmlWriteNode& AN) { TDOX_Base::Attribute_Write_AsString(AN, "a", "  abc  "); },
         R"(<x a="  abc  "/>)"},
        {"text escaping", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", "R&B <x> \"q\" 'a'"); },
         R"(<x><a>R&amp;B &lt;x&gt; "q" 'a'</a></x>)"},
        {"attribute escaping", [](const TXmlWriteNode& AN) { TDOX_Base::Attribute_Write_AsString(AN, "a", "R&B <x> \"q\"\tz\ny"); },
         R"(<x a="R&amp;B &lt;x&gt; &quot;q&quot;&#9;z&#xD;&#xA;y"/>)"},
        {"line breaks in text become CR LF", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", "1\n2\r3\r\n4"); },
         "<x><a>1\r\n2\r\n3\r\n4</a></x>"},
        {"same name twice gives two elements",
         [](const TXmlWriteNode& AN) {
             // Writing a child of the same name appends another element instead of replacing the
             // first.
             TDOX_Base::ChildNode_Write_AsInteger(AN, "a", -7);
             TDOX_Base::ChildNode_Write_AsInteger(AN, "a", 42);
         },
         "<x><a>-7</a><a>42</a></x>"},
        {"attribute replaced",
         [](const TXmlWriteNode& AN) {
             // Attributes do replace: rewriting "a" keeps only the value 3, and the expected
             // output places it after "b".
             TDOX_Base::Attribute_Write_AsString(AN, "a", "1");
             TDOX_Base::Attribute_Write_AsString(AN, "b", "2");
             TDOX_Base::Attribute_Write_AsString(AN, "a", "3");
         },
         R"(<x b="2" a="3"/>)"},
        {"nesting closes in order",
         [](const TXmlWriteNode& AN) {
             // Writing to "a" is still allowed after its child "b" was added, because "a" stays
             // open until a sibling of it is appended to AN.
             const TXmlWriteNode a = AN.AppendChild("a");
             a.AppendChild("b").AppendChild("c");
             TDOX_Base::ChildNode_Write_AsBoolean(a, "d", true);
             TDOX_Base::ChildNode_Write_AsBoolean(AN, "e", false);
         },
         "<x><a><b><c/></b><d>true</d></a><e>false</e></x>"},
        {"non-ASCII as UTF-8", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", QString::fromUtf8("Café ö 😀")); },
         "<x><a>Caf\xC3\xA9 \xC3\xB6 \xF0\x9F\x98\x80</a></x>"},
    };
    for (const auto& c : cases) {
        TDOX_Writer obj(c.write);
        // Expected bytes are the BOM, the declaration, and the body inside the root element.
        const QByteArray expected = "\xEF\xBB\xBF" + kDecl + "<Configuration>" + c.body + "</Configuration>";
        EXPECT_EQ(obj.SaveTo_Bytes(), expected) << c.what;
        // SaveTo_String gives the same document without the three BOM bytes, decoded as UTF-8.
        EXPECT_EQ(obj.SaveTo_String(), QString::fromUtf8(expected.mid(3))) << c.what;
    }
}

TEST(XmlDocumentForm, RootNameAndBOM)
{
    // The node name "track" is given so the root-name checks can look for "<track/>".
    TDOX_Writer obj([](const TXmlWriteNode&) {}, QStringLiteral("track"));
    // A root name of blanks only is trimmed to nothing and falls back to <Configuration>. The next
    // call shows that a name with outer blanks is trimmed and then used.
    EXPECT_TRUE(obj.SaveTo_String(QStringLiteral("   ")).endsWith(QStringLiteral("<Configuration><track/></Configuration>")));
    EXPECT_TRUE(
        obj.SaveTo_String(QStringLiteral(" ZAQv2_AppConfig ")).endsWith(QStringLiteral("<ZAQv2_AppConfig><track/></ZAQv2_AppConfig>")));
    // With the BOM turned off, the bytes begin directly with the declaration.
    obj.SetWriteBOM(false);
    EXPECT_TRUE(obj.SaveTo_Bytes().startsWith(kDecl));
}

TEST(XmlDocumentForm, SaveFailsOnWhatXmlCannotHold)
{
    struct TCase
    {
        const char* what;
        std::function<void(const TXmlWriteNode&)> write;
    };
    const std::vector<TCase> cases = {
        {"U+0001 in text",
         [](const TXmlWriteNode& AN) {
             // The literal is split because a \x escape keeps reading hex digits, and "b" is one;
             // written together, the escape would swallow it.
             TDOX_Base::ChildNode_Write_AsString(AN, "a",
                                                 QStringLiteral("a\x01"
                                                                "b"));
         }},
        {"U+000B in attribute", [](const TXmlWriteNode& AN) { TDOX_Base::Attribute_Write_AsString(AN, "a", QStringLiteral("\x0B")); }},
        {"U+FFFE", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", QString(QChar(0xFFFE))); }},
        {"U+FFFF", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", QString(QChar(0xFFFF))); }},
        {"lone surrogate", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a", QString(QChar(0xD800))); }},
        {"name with blank", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "a b", "x"); }},
        {"name starting with digit", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, "1a", "x"); }},
        {"empty name", [](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, QString(), "x"); }},
        {"exception in WriteToNode", [](const TXmlWriteNode&) { throw std::runtime_error("boom"); }},
    };
    // Every case fails in all forms: SaveTo_String returns an empty string, SaveTo_Stream returns
    // false, and the buffer receives no bytes at all, not even the text written before the bad
    // value.
    for (const auto& c : cases) {
        TDOX_Writer obj(c.write);
        EXPECT_TRUE(obj.SaveTo_String().isEmpty()) << c.what;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(obj.SaveTo_Stream(&buffer)) << c.what;
        EXPECT_TRUE(buffer.data().isEmpty()) << c.what;
    }
    // A root name containing blanks is not a valid XML name, so saving fails here as well.
    TDOX_Writer badRoot([](const TXmlWriteNode&) {});
    EXPECT_TRUE(badRoot.SaveTo_String(QStringLiteral("not a name")).isEmpty());
    // Non-ASCII letters are valid in XML names, so this document saves.
    TDOX_Writer unicodeName([](const TXmlWriteNode& AN) { TDOX_Base::ChildNode_Write_AsString(AN, QString::fromUtf8("größe"), "1"); });
    EXPECT_FALSE(unicodeName.SaveTo_String().isEmpty());
}

TEST(XmlDocumentForm, ValuesRoundTrip)
{
    TDOX_Sample obj;
    obj.Label = QStringLiteral("  spaced  ");
    obj.Text = QString::fromUtf8("Ann & Bob <ö>\r\nline two");
    obj.Flag = true;
    // Written as an expression because 2147483648 does not fit in int, so negating that literal
    // would not produce an int32 value.
    obj.Number = -2147483647 - 1;
    obj.When = 42071.5; // 2015/03/07 - 12:00:00 PM
    obj.Owned.Name = QStringLiteral("owned");
    for (const char* n : {"one", "two"}) {
        obj.Items.push_back(std::make_unique<TDOX_Item>());
        obj.Items.back()->Name = QString::fromUtf8(n);
    }
    TDOX_Sample back;
    // ASSERT stops the test here, so the field checks never run against an object that failed to
    // load.
    ASSERT_TRUE(back.LoadFrom_String(obj.SaveTo_String()));
    // The outer blanks survive because attributes are written unchanged, unlike child text.
    EXPECT_EQ(back.Label, obj.Label);
    // XML reads every written CR LF back as one LF.
    EXPECT_EQ(back.Text, QString::fromUtf8("Ann & Bob <ö>\nline two"));
    EXPECT_TRUE(back.Flag);
    EXPECT_EQ(back.Number, obj.Number);
    // A double compare with tolerance allows for rounding in the text form of When.
    EXPECT_DOUBLE_EQ(back.When, obj.When);
    EXPECT_EQ(back.Owned.Name, QStringLiteral("owned"));
    ASSERT_EQ(back.Items.size(), 2u);
    EXPECT_EQ(back.Items[1]->Name, QStringLiteral("two"));
}

TEST(XmlDataObjectRead, ValueTextForms)
{
    struct TCase
    {
        const char* element; // inside <track>, or "" for absent
        bool flag;
        std::int32_t number;
    };
    // Number's default after reset is 7, the flag's false.
    const std::vector<TCase> cases = {
        {"<flag>true</flag>", true, 7},
        {"<flag>TrUe</flag>", true, 7},
        {"<flag>yes</flag>", false, 7},
        {"<flag>1</flag>", false, 7},
        {"<flag> true</flag>", false, 7},
        {"<flag></flag>", false, 7},
        {"<number>42</number>", false, 42},
        {"<number>-7</number>", false, -7},
        {"<number>2147483647</number>", false, 2147483647},
        {"<number>2147483648</number>", false, 7},
        {"<number>4.2</number>", false, 7},
        {"<number>42 </number>", false, 7},
        {"<number></number>", false, 7},
        {"<number>x</number>", false, 7},
        {"", false, 7},
    };
    for (const auto& c : cases) {
        TDOX_Sample obj;
        // Each element is placed inside <track> under the root <r>. An empty element string gives
        // "<track></track>", which must load with every default.
        const QString doc = QStringLiteral("<r><track>%1</track></r>").arg(QString::fromUtf8(c.element));
        ASSERT_TRUE(obj.LoadFrom_String(doc)) << c.element;
        EXPECT_EQ(obj.Flag, c.flag) << c.element;
        EXPECT_EQ(obj.Number, c.number) << c.element;
    }
}

TEST(XmlDataObjectRead, WhichElementIsRead)
{
    TDOX_Sample obj;
    // The root's name is not checked, and only the first <track> directly under it is read.
    EXPECT_TRUE(
        obj.LoadFrom_String(QStringLiteral("<anything><track><text>first</text></track><track><text>second</text></track></anything>")));
    EXPECT_EQ(obj.Text, QStringLiteral("first"));
    // Element text includes the text of nested elements, so "a<b>b</b>c" reads as "abc".
    EXPECT_TRUE(obj.LoadFrom_String(QStringLiteral("<r><track><text>a<b>b</b>c</text></track></r>")));
    EXPECT_EQ(obj.Text, QStringLiteral("abc")) << "text of nested elements counts";

    TDOX_Sample untouched;
    untouched.Text = QStringLiteral("kept");
    // A document whose root is <track> is refused: the object element must be a child of the root.
    // Both failed loads leave Text as it was.
    EXPECT_FALSE(untouched.LoadFrom_String(QStringLiteral("<track><text>root itself</text></track>")));
    EXPECT_FALSE(untouched.LoadFrom_String(QStringLiteral("<r><other/></r>")));
    EXPECT_EQ(untouched.Text, QStringLiteral("kept"));
}

TEST(XmlDataObjectRead, StrictLoadingLeavesObjectUnchanged)
{
    const char* broken[] = {
        "<r><track><text>cut",
        "<r><track><text>a & b</text></track></r>",
        "<r><track><text>&undefined;</text></track></r>",
        "<r><track/></r><r2/>",
        "<r><track a=\"1\" a=\"2\"/></r>",
        "<r><track><text>\x01</text></track></r>",
        "<r><track></r></track>",
        "",
    };
    // Number is set to 99 and not to the default 7, so the checks prove that a failed parse
    // happens before any reset; nothing in the object changes.
    for (const char* text : broken) {
        TDOX_Sample obj;
        obj.Text = QStringLiteral("kept");
        obj.Number = 99;
        EXPECT_FALSE(obj.LoadFrom_String(QString::fromUtf8(text))) << text;
        EXPECT_EQ(obj.Text, QStringLiteral("kept")) << text;
        EXPECT_EQ(obj.Number, 99) << text;
    }
}

TEST(XmlDataObjectRead, NestingBeyondTheBoundIsRefused)
{
    const int bound = TDOX_Base::kMaxDocumentDepth;
    // A document ADepth levels deep, <r><track><text> being levels 1 to 3;
    // AMarkup goes after every start tag, AInner at the bottom.
    auto nested = [](int ADepth, const QString& AInner = QStringLiteral("x"), const QString& AMarkup = QString()) {
        // extra counts the <b> levels below <text>. For example, ADepth equal to bound gives bound
        // - 3 <b> levels.
        const int extra = ADepth - 3;
        return QStringLiteral("<r>") + AMarkup + QStringLiteral("<track>") + AMarkup + QStringLiteral("<text>") + AMarkup
            + (QStringLiteral("<b>") + AMarkup).repeated(extra) + AInner + QStringLiteral("</b>").repeated(extra)
            + QStringLiteral("</text></track></r>");
    };
    // Ten levels that only the expansion of an entity shows.
    const QString entity = QStringLiteral("<!DOCTYPE r [<!ENTITY e \"%1x%2\">]>")
                               .arg(QStringLiteral("<b>").repeated(10), QStringLiteral("</b>").repeated(10));
    struct TCase
    {
        const char* Name;
        QString Text;
        bool Loads;
    };
    const TCase cases[] = {
        {"at the bound", nested(bound), true},
        {"one level beyond", nested(bound + 1), false},
        {"far beyond and never closed", QStringLiteral("<r><track>") + QStringLiteral("<b>").repeated(20000), false},
        {"beyond beside the own element",
         QStringLiteral("<r><track><text>x</text></track><z>") + QStringLiteral("<b>").repeated(bound - 1)
             + QStringLiteral("</b>").repeated(bound - 1) + QStringLiteral("</z></r>"),
         false},
        {"at the bound through an entity", entity + nested(bound - 10, QStringLiteral("&e;")), true},
        {"beyond through an entity", entity + nested(bound - 9, QStringLiteral("&e;")), false},
        {"tags inside comments and instructions are no elements",
         nested(bound, QStringLiteral("x"), QStringLiteral("<!--<b><b>--><?pi <b><b>?>")), true},
        {"tags inside CDATA are text", QStringLiteral("<r><![CDATA[<b><b>]]><track><text>x</text></track></r>"), true},
        {"> inside attribute values", QStringLiteral("<r a=\">\"><track b=\"&lt;b>\"><text>x</text></track></r>"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDOX_Sample obj;
        obj.Text = QStringLiteral("kept");
        EXPECT_EQ(obj.LoadFrom_String(c.Text), c.Loads);
        // A successful load reads "x", the text below <text>, including the x reached through the
        // entity's nested <b> levels.
        EXPECT_EQ(obj.Text, c.Loads ? QStringLiteral("x") : QStringLiteral("kept"));
        QDomDocument doc;
        QString why;
        // ParseDocument applies the same bound and reports why it refused the text.
        EXPECT_EQ(TDOX_Base::ParseDocument(c.Text, doc, &why), c.Loads);
        if (!c.Loads) {
            EXPECT_EQ(why, QStringLiteral("elements nested deeper than %1 levels").arg(bound));
        }
    }
}

TEST(XmlDataObjectRead, ReadingResetsMissingValues)
{
    TDOX_Sample obj;
    obj.Text = QStringLiteral("old");
    obj.Items.push_back(std::make_unique<TDOX_Item>());
    // The document holds only a flag, yet Text is cleared, Items is emptied and Number returns to
    // 7: a successful load resets the object before reading.
    ASSERT_TRUE(obj.LoadFrom_String(QStringLiteral("<r><track><flag>true</flag></track></r>")));
    EXPECT_TRUE(obj.Text.isEmpty());
    EXPECT_TRUE(obj.Items.empty());
    EXPECT_EQ(obj.Number, 7);
}

TEST(XmlDataObjectFile, SaveAndLoadAFile)
{
    QTemporaryDir dir;
    // The subfolders do not exist yet; SaveTo_File creates them.
    const QString path = dir.filePath(QStringLiteral("deep/er/doc.xml"));
    TDOX_Sample obj;
    obj.Text = QString::fromUtf8("ö");
    ASSERT_TRUE(obj.SaveTo_File(path));
    const QByteArray bytes = TestSupport::ReadFile(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" + kDecl));
    TDOX_Sample back;
    ASSERT_TRUE(back.LoadFrom_File(path));
    EXPECT_EQ(back.Text, QString::fromUtf8("ö"));
    // Loading a file that does not exist returns false.
    EXPECT_FALSE(back.LoadFrom_File(dir.filePath(QStringLiteral("missing.xml"))));
}

TEST(XmlDataObjectFile, FailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    TDOX_Sample good;
    good.Text = QStringLiteral("good");
    ASSERT_TRUE(good.SaveTo_File(path));
    const QByteArray before = TestSupport::ReadFile(path);

    TDOX_Sample bad;
    bad.Text = QStringLiteral("ba\x01"
                              "d"); // inside: trimming would drop it at an end
    // The save is refused, and the earlier file keeps its exact bytes; it is not replaced by a
    // partial document.
    EXPECT_FALSE(bad.SaveTo_File(path));
    EXPECT_EQ(TestSupport::ReadFile(path), before);

    // A folder that cannot be made: its parent is a plain file.
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath(QStringLiteral("plain")), "x"));
    // Saving fails when a needed folder cannot be created.
    EXPECT_FALSE(good.SaveTo_File(dir.filePath(QStringLiteral("plain/doc.xml"))));
}

TEST(XmlDataObjectFile, StreamsReadFromTheirPosition)
{
    TDOX_Sample obj;
    obj.Text = QStringLiteral("streamed");
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The four junk bytes come first, so the document is written after them, starting at the
    // buffer's current position.
    buffer.write("junk");
    ASSERT_TRUE(obj.SaveTo_Stream(&buffer));
    // Seeking to just after the junk is needed because LoadFrom_Stream reads from the current
    // position.
    buffer.seek(4);
    TDOX_Sample back;
    ASSERT_TRUE(back.LoadFrom_Stream(&buffer));
    EXPECT_EQ(back.Text, QStringLiteral("streamed"));
    // A null stream returns false instead of throwing.
    EXPECT_FALSE(back.LoadFrom_Stream(nullptr));

    QBuffer unreadable;
    // A buffer that was never opened cannot be read, and LoadFrom_Stream throws TStreamReadError
    // instead of returning false.
    EXPECT_THROW(back.LoadFrom_Stream(&unreadable), TStreamReadError);
}

TEST(DataObjectCore, DuplicateAndCopies)
{
    TDOX_Sample source;
    source.Text = QStringLiteral("src");
    source.SetWriteBOM(false);
    source.SetLineBreak(TLineBreak::LF);
    source.Items.push_back(std::make_unique<TDOX_Item>());
    source.Items.back()->Name = QStringLiteral("a");

    // The copy gets its own items and its own Owned, so the changes below leave the source as it
    // was.
    TDOX_Sample copy(source);
    copy.Items.front()->Name = QStringLiteral("changed");
    copy.Owned.Name = QStringLiteral("changed");
    EXPECT_EQ(source.Items.front()->Name, QStringLiteral("a"));
    EXPECT_TRUE(source.Owned.Name.isEmpty());
    // The BOM setting is copied.
    EXPECT_FALSE(copy.WriteBOM());
    EXPECT_EQ(copy.LineBreak(), TLineBreak::CRLF) << "line break is not copied";

    // From another class: base settings and node name only.
    TDOX_Item other;
    other.Name = QStringLiteral("other");
    other.SetWriteBOM(false);
    TDOX_Sample target;
    target.Text = QStringLiteral("held");
    // Duplicating from another class resets the fields and takes the source's base settings,
    // including its node name "item".
    target.Duplicate(&other);
    EXPECT_TRUE(target.Text.isEmpty());
    EXPECT_EQ(target.Number, 7);
    EXPECT_EQ(target.NodeName(), QStringLiteral("item"));
    EXPECT_FALSE(target.WriteBOM());

    TDOX_Sample reset;
    reset.Text = QStringLiteral("held");
    // Duplicating from null resets the fields but keeps this object's own node name.
    reset.Duplicate(nullptr);
    EXPECT_TRUE(reset.Text.isEmpty());
    EXPECT_EQ(reset.NodeName(), QStringLiteral("track"));
}

TEST(XmlWriter, LateOperationsOnClosedElementsFailTheDocument)
{
    TDOX_Writer late([](const TXmlWriteNode& AN) {
        const TXmlWriteNode a = AN.AppendChild("a");
        AN.AppendChild("b");
        // Appending "b" to AN closed "a", so setting text on "a" now fails the whole document.
        a.SetText(u"too late");
    });
    EXPECT_TRUE(late.SaveTo_String().isEmpty());
    TDOX_Writer lateAttribute([](const TXmlWriteNode& AN) {
        AN.AppendChild("a");
        // An attribute set on AN after a child was appended fails the document.
        AN.SetAttribute("x", u"1");
    });
    EXPECT_TRUE(lateAttribute.SaveTo_String().isEmpty());
    TDOX_Writer nullNode([](const TXmlWriteNode&) {
        // A default-constructed node is null. Writing under it returns another null node and does
        // not fail the document, so the save still produces text.
        const TXmlWriteNode none;
        TDOX_Base::ChildNode_Write_AsString(none, "a", "x");
        EXPECT_TRUE(TDOX_Base::ChildNode_Write_AsString(none, "a", "x").IsNull());
    });
    EXPECT_FALSE(nullNode.SaveTo_String().isEmpty());
}

TEST(XmlWriter, WritableReplacesWhatXmlCannotHold)
{
    // Writable puts this character in place of each character that XML cannot hold.
    const QChar bad = QChar::ReplacementCharacter;
    struct TCase
    {
        QString In, Out;
    } cases[] = {
        {QStringLiteral("live") + QChar(0x01) + QStringLiteral(".mp3"), QStringLiteral("live") + bad + QStringLiteral(".mp3")},
        {QString(QChar(0xFFFE)) + QChar(0x0B), QString(bad) + bad},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QString(bad) + QStringLiteral("x")}, // unpaired surrogate
        {QStringLiteral("tab\tand\r\nbreaks, \U0001F3B5 kept"), QStringLiteral("tab\tand\r\nbreaks, \U0001F3B5 kept")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TXmlWriter::Writable(c.In), c.Out);
        // With no line-break processing and no indentation, Finish must succeed on any Writable
        // result.
        TXmlWriter writer(TLineBreak::Unprocessed, TIndentType::None);
        writer.Root("r").SetText(TXmlWriter::Writable(c.In));
        QByteArray out;
        EXPECT_TRUE(writer.Finish(out));
    }
    const QString clean = QStringLiteral("nothing to replace");
    // A string with nothing to replace is returned with its data shared; comparing data pointers
    // proves no copy was made.
    EXPECT_EQ(TXmlWriter::Writable(clean).constData(), clean.constData()); // shared, not copied
}

namespace {

// Takes ALimit bytes, then refuses: a full disk.
class TFullDevice : public QIODevice
{
public:
    // Opens itself write-only on construction, so it can be handed straight to WriteTo.
    explicit TFullDevice(qint64 ALimit) : FLimit(ALimit) { open(QIODevice::WriteOnly); }

protected:
    // Any read fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 ASize) override
    {
        // A write that would pass FLimit is refused as a whole; nothing from it counts as taken.
        if (FTaken + ASize > FLimit)
            return -1;
        FTaken += ASize;
        return ASize;
    }

private:
    qint64 FLimit;
    qint64 FTaken = 0;
};

} // namespace

TEST(XmlWriter, AStreamedDocumentHasTheBytesOfTheOneHeldWhole)
{
    // Far beyond one piece of the stream, with names of every length still open
    // across the pieces and attributes on elements that start a piece.
    const auto write = [](const TXmlWriteNode& AN) {
        const TXmlWriteNode list = AN.AppendChild("a-rather-long-list-name");
        // 20000 entries make the document larger than 1 MiB, the size asserted below.
        for (int i = 0; i < 20000; ++i) {
            const TXmlWriteNode entry = list.AppendChild(i % 2 ? "e" : "entry");
            entry.SetAttribute("n", QString::number(i));
            entry.SetAttribute("n", QString::number(i * 2)); // replaced
            entry.AppendChild("v").SetText(QStringLiteral("value <%1> & \"ö\"\r\n").arg(i));
        }
        AN.AppendChild("tail").SetText(u"end");
    };
    // For every indent type, writing to a device gives exactly the bytes that SaveTo_Bytes builds
    // in memory.
    for (const TIndentType indent : {TIndentType::None, TIndentType::Flat, TIndentType::Indented}) {
        TDOX_Writer doc(write);
        doc.SetIndentType(indent);
        const QByteArray whole = doc.SaveTo_Bytes();
        ASSERT_GT(whole.size(), 1 << 20);
        QBuffer streamed;
        streamed.open(QIODevice::WriteOnly);
        ASSERT_TRUE(doc.WriteTo(streamed));
        EXPECT_EQ(streamed.data(), whole) << int(indent);
    }

    TDOX_Writer doc(write);
    // The 600 KiB limit is below the document's size of more than 1 MiB, so some write partway
    // through is refused.
    TFullDevice full(600 * 1024);
    EXPECT_FALSE(doc.WriteTo(full)) << "a sink that stops taking bytes fails the document";
    TDOX_Writer late([](const TXmlWriteNode& AN) {
        const TXmlWriteNode a = AN.AppendChild("a");
        AN.AppendChild("b");
        a.SetText(u"too late");
    });
    // The same late write to a closed element as before, this time failing while streaming to a
    // device.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    EXPECT_FALSE(late.WriteTo(sink)) << "a broken document fails streamed as well";
}
