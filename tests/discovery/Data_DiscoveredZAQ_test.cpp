/*
 * Tests the discovered-server record: saving its four attributes into an XML document under a
 * fixed root, reading them back from a discovered_zaq element under any root, and keeping earlier
 * values when a document can't be read. Other tests cover the checked address setter, deep copies
 * and Duplicate across data-object classes. Filled builds the shared starting record, and Doc
 * wraps an element in the declaration and root the saver writes.
 */
#include "discovery/Data_DiscoveredZAQ.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// Wraps AInner in an XML declaration and a root element, "Configuration" by default, matching
// SaveTo_String's output so tests can compare whole strings.
QString Doc(const char* AInner, const char* ARoot = "Configuration")
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><%1>%2</%1>")
        .arg(QString::fromUtf8(ARoot), QString::fromUtf8(AInner));
}

// Every field and the address are set, so tests can see which ones a load or Duplicate changes.
TDOX_DiscoveredZAQ Filled()
{
    TDOX_DiscoveredZAQ r(QStringLiteral("10.77.0.7"));
    r.SetSwSerialNo(QStringLiteral("SW-1"));
    r.SetHwSerialNo(QStringLiteral("HW-1"));
    r.SetModel(omZAQ2);
    r.SetSwVersion(QStringLiteral("3.1.4"));
    return r;
}

// Another data-object class, for Duplicate across classes.
class TOther : public TDOX_Base
{
public:
    // Named "other", so a Duplicate from it must change the target's node name.
    TOther() : TDOX_Base(QStringLiteral("other")) { Initialize(); }
};

// The address is never saved; the model is written as its stored text, and an empty record writes
// empty strings and "Unknown".
TEST(DiscoveredZAQ, WritesFourAttributesAndNoAddress)
{
    TDOX_DiscoveredZAQ r = Filled();
    r.SetModel(omVARN2);
    EXPECT_EQ(r.SaveTo_String(),
              Doc("<discovered_zaq software_serial_number=\"SW-1\" hardware_serial_number=\"HW-1\" "
                  "model=\"VARN2\" software_version=\"3.1.4\"/>"));

    TDOX_DiscoveredZAQ empty;
    EXPECT_EQ(empty.SaveTo_String(),
              Doc("<discovered_zaq software_serial_number=\"\" hardware_serial_number=\"\" "
                  "model=\"Unknown\" software_version=\"\"/>"));
}

// Loading clears the address, keeps attribute values untrimmed, reads the model loosely ("zaq 3"
// gives omZAQ3), and ignores unknown attributes and child elements.
TEST(DiscoveredZAQ, ReadsFromAnyRootAndEmptiesTheAddress)
{
    TDOX_DiscoveredZAQ r(QStringLiteral("10.77.0.7"));
    ASSERT_TRUE(r.LoadFrom_String(Doc("<discovered_zaq software_serial_number=\" S1 \" hardware_serial_number=\"H1\" "
                                      "model=\"zaq 3\" software_version=\"2.0\" extra=\"x\"><child/></discovered_zaq>",
                                      "anything")));
    EXPECT_EQ(r.IPAddress(), QString());
    EXPECT_EQ(r.SwSerialNo(), QStringLiteral(" S1 "));
    EXPECT_EQ(r.HwSerialNo(), QStringLiteral("H1"));
    EXPECT_EQ(r.Model(), omZAQ3);
    EXPECT_EQ(r.SwVersion(), QStringLiteral("2.0"));
}

// Absent attributes fall back to empty text or omUnknown, replacing the values from Filled; an
// unrecognized model text gives omUnknown while the other attributes still load.
TEST(DiscoveredZAQ, MissingAttributesGiveDefaults)
{
    TDOX_DiscoveredZAQ r = Filled();
    ASSERT_TRUE(r.LoadFrom_String(Doc("<discovered_zaq/>")));
    EXPECT_EQ(r.SwSerialNo(), QString());
    EXPECT_EQ(r.HwSerialNo(), QString());
    EXPECT_EQ(r.Model(), omUnknown);
    EXPECT_EQ(r.SwVersion(), QString());

    ASSERT_TRUE(r.LoadFrom_String(Doc("<discovered_zaq model=\"toaster\" software_serial_number=\"S\"/>")));
    EXPECT_EQ(r.Model(), omUnknown);
    EXPECT_EQ(r.SwSerialNo(), QStringLiteral("S"));
}

// Each case returns false and leaves address, serial and model as Filled set them: the element as
// root, a wrong element name, an unclosed element, text before the declaration, and an empty
// string.
TEST(DiscoveredZAQ, UnreadableDocumentsLeaveTheRecordAlone)
{
    const QString bad[] = {
        QStringLiteral("<discovered_zaq software_serial_number=\"X\"/>"), // the element must be below the root
        Doc("<other software_serial_number=\"X\"/>"),
        Doc("<discovered_zaq software_serial_number=\"X\">"), // cut off
        QStringLiteral("???") + Doc("<discovered_zaq software_serial_number=\"X\"/>"),
        QString(),
    };
    for (const QString& text : bad) {
        TDOX_DiscoveredZAQ r = Filled();
        EXPECT_FALSE(r.LoadFrom_String(text)) << qPrintable(text);
        EXPECT_EQ(r.IPAddress(), QStringLiteral("10.77.0.7"));
        EXPECT_EQ(r.SwSerialNo(), QStringLiteral("SW-1"));
        EXPECT_EQ(r.Model(), omZAQ2);
    }
}

// The setter trims whitespace and stores only a valid dotted IPv4 address, otherwise keeping the
// old one; leading zeros are stored as written.
TEST(DiscoveredZAQ, SetIPAddressAcceptsOnlyValidAddresses)
{
    TDOX_DiscoveredZAQ r;
    r.SetIPAddress(QStringLiteral(" 10.77.0.20 "));
    EXPECT_EQ(r.IPAddress(), QStringLiteral("10.77.0.20"));
    for (const char* bad : {"10.77.0.256", "", "   ", "host.example", "1.2.3"}) {
        r.SetIPAddress(QString::fromUtf8(bad));
        EXPECT_EQ(r.IPAddress(), QStringLiteral("10.77.0.20")) << bad;
    }
    r.SetIPAddress(QStringLiteral("\t010.0.0.1\r\n"));
    EXPECT_EQ(r.IPAddress(), QStringLiteral("010.0.0.1"));

    // The address constructor stores what it is given, unchecked.
    EXPECT_EQ(TDOX_DiscoveredZAQ(QStringLiteral(" not an address ")).IPAddress(), QStringLiteral(" not an address "));
}

// A copy holds its own values. Duplicate from another class empties every field and takes that
// class's node name; Duplicate from nullptr empties the fields but keeps "discovered_zaq".
TEST(DiscoveredZAQ, CopiesAreDeepAndOtherClassesReset)
{
    TDOX_DiscoveredZAQ source = Filled();
    TDOX_DiscoveredZAQ copy(source);
    copy.SetSwSerialNo(QStringLiteral("changed"));
    EXPECT_EQ(copy.IPAddress(), QStringLiteral("10.77.0.7"));
    EXPECT_EQ(copy.HwSerialNo(), QStringLiteral("HW-1"));
    EXPECT_EQ(copy.Model(), omZAQ2);
    EXPECT_EQ(copy.SwVersion(), QStringLiteral("3.1.4"));
    EXPECT_EQ(source.SwSerialNo(), QStringLiteral("SW-1"));

    TDOX_DiscoveredZAQ target = Filled();
    TOther other;
    target.Duplicate(&other);
    EXPECT_EQ(target.IPAddress(), QString());
    EXPECT_EQ(target.SwSerialNo(), QString());
    EXPECT_EQ(target.Model(), omUnknown);
    EXPECT_EQ(target.NodeName(), QStringLiteral("other"));

    TDOX_DiscoveredZAQ fromNone = Filled();
    fromNone.Duplicate(nullptr);
    EXPECT_EQ(fromNone.SwVersion(), QString());
    EXPECT_EQ(fromNone.NodeName(), QStringLiteral("discovered_zaq"));
}

// Quotes, angle brackets, ampersand and apostrophe are escaped on save and read back unchanged;
// the address is not compared since it is never saved.
TEST(DiscoveredZAQ, RoundTripThroughText)
{
    TDOX_DiscoveredZAQ source = Filled();
    source.SetSwSerialNo(QStringLiteral("a\"<&>'b"));
    TDOX_DiscoveredZAQ back;
    ASSERT_TRUE(back.LoadFrom_String(source.SaveTo_String()));
    EXPECT_EQ(back.SwSerialNo(), source.SwSerialNo());
    EXPECT_EQ(back.HwSerialNo(), source.HwSerialNo());
    EXPECT_EQ(back.Model(), source.Model());
    EXPECT_EQ(back.SwVersion(), source.SwVersion());
}

} // namespace
