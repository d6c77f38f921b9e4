/*
 * Tests the settings object in two layers. The first is string parsing and serialisation through
 * LoadFrom_String and SaveTo_String, with Doc wrapping the elements under a root and a
 * configuration element. The second is the file layer: LoadConfig, SaveConfig and
 * ConfigFQFilename, given a TConfigFolders that points into a temporary folder. The recurring
 * rules are that a failed load returns false and leaves defaults, that a bad file on disk is never
 * rewritten, and that a failed save leaves the old file byte for byte.
 */
#include "config/Config.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

// %1 appears twice, so arg fills both the opening and closing root tag with ARoot and puts AInner
// inside configuration.
QString Doc(const QString& AInner, const QString& ARoot = QStringLiteral("ZAQ_iTunes_Helper_Configuration"))
{
    return QStringLiteral("<?xml version=\"1.0\"?><%1><configuration>%2</configuration></%1>").arg(ARoot, AInner);
}

// The values each getter must return after loading the case's inner elements.
struct TReadCase
{
    const char* Name;
    QString Inner;
    bool StartAutomatic;
    bool StartMinimized;
    bool Autodiscover;
    QString Location;
    int Interval;
    QStringList Extensions;
};

} // namespace

// The cases show the parsing rules. Booleans are true only for "true" in any letter case and with
// no blanks, so "1", "yes" and " true" read false. The location is trimmed. The interval keeps 600
// when the text is not a number or when 4294967296 (2^32) does not fit, but it accepts 0 and -5.
// Extensions are trimmed, kept in order with repeats, and default only when no extension element
// is present.
TEST(Configuration, ReadsValuesBackAsStored)
{
    const QStringList defaults = TDOX_Configuration::DefaultFileExtensions();
    const TReadCase cases[] = {
        {"empty element gives defaults and the six extensions", "", false, false, true, "", 600, defaults},
        {"True reads true", "<start_minimized>True</start_minimized>", false, true, true, "", 600, defaults},
        {"TRUE reads true", "<start_automatic>TRUE</start_automatic>", true, false, true, "", 600, defaults},
        {"1 reads false", "<start_minimized>1</start_minimized>", false, false, true, "", 600, defaults},
        {"yes reads false", "<start_minimized>yes</start_minimized>", false, false, true, "", 600, defaults},
        {"blank before true reads false", "<start_minimized> true</start_minimized>", false, false, true, "", 600, defaults},
        {"autodiscover switched off", "<itunes_xml_autodiscover>false</itunes_xml_autodiscover>", false, false, false, "", 600, defaults},
        {"location trimmed", "<itunes_xml_location>  /m/Lib.xml \t</itunes_xml_location>", false, false, true, "/m/Lib.xml", 600, defaults},
        {"interval zero accepted", "<itunes_xml_checkinterval_inseconds>0</itunes_xml_checkinterval_inseconds>", false, false, true, "", 0,
         defaults},
        {"negative interval accepted", "<itunes_xml_checkinterval_inseconds>-5</itunes_xml_checkinterval_inseconds>", false, false, true,
         "", -5, defaults},
        {"interval not a number", "<itunes_xml_checkinterval_inseconds>ten</itunes_xml_checkinterval_inseconds>", false, false, true, "",
         600, defaults},
        {"interval beyond 32 bits", "<itunes_xml_checkinterval_inseconds>4294967296</itunes_xml_checkinterval_inseconds>", false, false,
         true, "", 600, defaults},
        {"empty container gives the defaults", "<accepted_file_extensions/>", false, false, true, "", 600, defaults},
        {"extensions in order, trimmed, repeats kept",
         "<accepted_file_extensions><extension> .mp3 "
         "</extension><extension>.ogg</extension><extension>.mp3</extension></accepted_file_extensions>",
         false,
         false,
         true,
         "",
         600,
         {".mp3", ".ogg", ".mp3"}},
        {"only empty extensions are kept as they are",
         "<accepted_file_extensions><extension/><extension>  </extension></accepted_file_extensions>",
         false,
         false,
         true,
         "",
         600,
         {"", ""}},
        {"other children of the container are skipped",
         "<accepted_file_extensions><ext>.wav</ext><extension>.m4a</extension></accepted_file_extensions>",
         false,
         false,
         true,
         "",
         600,
         {".m4a"}},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh object starts with no extensions, as checked in the fresh-object test, so the
        // default list here comes from the load itself.
        TDOX_Configuration config;
        ASSERT_TRUE(config.LoadFrom_String(Doc(c.Inner)));
        EXPECT_EQ(config.StartAutomatic(), c.StartAutomatic);
        EXPECT_EQ(config.StartMinimized(), c.StartMinimized);
        EXPECT_EQ(config.iTunesXML_Autodiscover(), c.Autodiscover);
        EXPECT_EQ(config.iTunesXML_Location(), c.Location);
        EXPECT_EQ(config.iTunesXML_CheckInterval_InSeconds(), c.Interval);
        EXPECT_EQ(config.FileExtensions(), c.Extensions);
    }
}

// Any root name is accepted, but configuration must be a child of the root. A failed load returns
// false and changes nothing, so the location set to "/kept" survives and StartMinimized stays
// false.
TEST(Configuration, RootNameDoesNotMatterButTheElementDoes)
{
    TDOX_Configuration config;
    EXPECT_TRUE(config.LoadFrom_String(Doc("<start_automatic>true</start_automatic>", "SomethingElse")));
    EXPECT_TRUE(config.StartAutomatic());

    // Without a "configuration" element inside the root nothing changes.
    config.SetiTunesXML_Location(QStringLiteral("/kept"));
    EXPECT_FALSE(config.LoadFrom_String(QStringLiteral("<configuration><start_minimized>true</start_minimized></configuration>")));
    EXPECT_FALSE(config.LoadFrom_String(QStringLiteral("<r><configuration><start_minimized>true</start")));
    EXPECT_EQ(config.iTunesXML_Location(), QStringLiteral("/kept"));
    EXPECT_FALSE(config.StartMinimized());
}

// A fresh object saves its empty extension list as an empty container. Loading that text back
// gives the six default extensions, so this one value does not round-trip.
TEST(Configuration, FreshObjectSavesAllElementsWithAnEmptyContainer)
{
    TDOX_Configuration config;
    EXPECT_TRUE(config.FileExtensions().isEmpty());
    EXPECT_EQ(config.SaveTo_String(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
                             "<ZAQ_iTunes_Helper_Configuration><configuration>"
                             "<start_automatic>false</start_automatic><start_minimized>false</start_minimized>"
                             "<itunes_xml_autodiscover>true</itunes_xml_autodiscover><itunes_xml_location/>"
                             "<itunes_xml_checkinterval_inseconds>600</itunes_xml_checkinterval_inseconds>"
                             "<accepted_file_extensions/>"
                             "</configuration></ZAQ_iTunes_Helper_Configuration>"));
}

// FileExtensions() returns a reference that can be assigned and appended to. The copy must not
// share it: after appending to the original, the copy still has 2 entries. The non-ASCII extension
// must survive a save and load.
TEST(Configuration, RoundTripAndCopiesAreDeep)
{
    TDOX_Configuration config;
    config.SetStartAutomatic(true);
    config.SetiTunesXML_Autodiscover(false);
    config.SetiTunesXML_Location(QStringLiteral("/home/ann/Musik/iTunes Music Library.xml"));
    config.SetiTunesXML_CheckInterval_InSeconds(3600);
    config.FileExtensions() = {QStringLiteral(".flac"), QStringLiteral(".ögg")};

    TDOX_Configuration copy(config);
    config.FileExtensions().append(QStringLiteral(".wav"));
    EXPECT_EQ(copy.FileExtensions().size(), 2);

    TDOX_Configuration back;
    ASSERT_TRUE(back.LoadFrom_String(copy.SaveTo_String()));
    EXPECT_TRUE(back.StartAutomatic());
    EXPECT_FALSE(back.iTunesXML_Autodiscover());
    EXPECT_EQ(back.iTunesXML_Location(), copy.iTunesXML_Location());
    EXPECT_EQ(back.iTunesXML_CheckInterval_InSeconds(), 3600);
    EXPECT_EQ(back.FileExtensions(), copy.FileExtensions());
}

// --- the settings file ----------------------------------------------------------

class ConfigFile : public ::testing::Test
{
protected:
    // System points at a subfolder that is never created; only User holds files.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFolders.User = FDir.path();
        FFolders.System = FDir.filePath(QStringLiteral("system"));
    }
    // The path where ConfigFQFilename is expected to place the settings file inside the user
    // folder.
    QString File() const { return FDir.filePath(QStringLiteral("ZAQiTunesHelper.xml")); }

    QTemporaryDir FDir;
    TConfigFolders FFolders;
};

// With no file present, LoadConfig succeeds, resets the object, writes a file of defaults, and
// fills in the default extensions. The file on disk keeps an empty extensions container.
TEST_F(ConfigFile, FirstStartWritesDefaultsWithEmptyContainer)
{
    EXPECT_EQ(ConfigFQFilename(FFolders), File());
    TDOX_Configuration config;
    config.SetStartMinimized(true); // reset by the load
    EXPECT_TRUE(LoadConfig(config, FFolders));
    EXPECT_FALSE(config.StartMinimized());
    EXPECT_EQ(config.FileExtensions(), TDOX_Configuration::DefaultFileExtensions());

    const QByteArray bytes = ReadFile(File());
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml"));
    EXPECT_TRUE(bytes.contains("<accepted_file_extensions/>"));
}

TEST_F(ConfigFile, SavedSettingsComeBack)
{
    TDOX_Configuration config;
    config.SetiTunesXML_CheckInterval_InSeconds(60);
    config.FileExtensions() = {QStringLiteral(".mp3")};
    ASSERT_TRUE(SaveConfig(config, FFolders));

    TDOX_Configuration loaded;
    EXPECT_TRUE(LoadConfig(loaded, FFolders));
    EXPECT_EQ(loaded.iTunesXML_CheckInterval_InSeconds(), 60);
    EXPECT_EQ(loaded.FileExtensions(), QStringList{QStringLiteral(".mp3")});
}

// Each bad file must make LoadConfig return false and leave the defaults in place. StartAutomatic,
// set to true beforehand, reads false and the interval reads 600. The file must stay unchanged.
// The entity case expands to 8 × 10 × 10 × 10 × 10 × 10 = 80000 characters. The nested case holds
// start_minimized true, yet nothing from it may be applied.
TEST_F(ConfigFile, BadFilesLeaveDefaultsAndNeverCrash)
{
    const QByteArray files[] = {
        "",
        "\xEF\xBB\xBF",
        "not xml at all",
        "<ZAQ_iTunes_Helper_Configuration><configuration><start_minimized>true",
        "<ZAQ_iTunes_Helper_Configuration><other/></ZAQ_iTunes_Helper_Configuration>",
        "<a><configuration>&undefined;</configuration></a>",
        "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">"
        "<!ENTITY z \"&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;\"><!ENTITY w \"&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;\">]>"
        "<a><configuration><itunes_xml_location>&w;&w;&w;&w;&w;&w;&w;&w;</itunes_xml_location></configuration></a>",
        QByteArray("\xFF\xFE<\0a\0>\0", 8),
        // Well-formed, but nested far deeper than any settings file.
        "<a><configuration><start_minimized>true</start_minimized>" + QByteArray("<x>").repeated(100) + QByteArray("</x>").repeated(100)
            + "</configuration></a>",
    };
    for (const QByteArray& content : files) {
        SCOPED_TRACE(content.left(40).toStdString());
        ASSERT_TRUE(WriteFile(File(), content));
        TDOX_Configuration config;
        config.SetStartAutomatic(true);
        EXPECT_FALSE(LoadConfig(config, FFolders));
        EXPECT_FALSE(config.StartAutomatic());
        EXPECT_FALSE(config.StartMinimized());
        EXPECT_EQ(config.iTunesXML_CheckInterval_InSeconds(), 600);
        // The bad file is not replaced behind the user's back.
        EXPECT_EQ(ReadFile(File()), content);
    }
}

// A missing user folder makes the load fail and reset the object, with empty extensions rather
// than defaults. The folder must not be created. A default TConfigFolders has no path at all, so
// loading, saving and the file name all fail or are empty.
TEST_F(ConfigFile, MissingOrUnknownFolderFails)
{
    TConfigFolders missing = FFolders;
    missing.User = FDir.filePath(QStringLiteral("not-there"));
    TConfigFolders unknown;

    TDOX_Configuration config;
    config.SetStartAutomatic(true);
    EXPECT_FALSE(LoadConfig(config, missing));
    EXPECT_FALSE(config.StartAutomatic());
    EXPECT_TRUE(config.FileExtensions().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing.User));

    EXPECT_FALSE(LoadConfig(config, unknown));
    EXPECT_FALSE(SaveConfig(config, missing));
    EXPECT_FALSE(SaveConfig(config, unknown));
    EXPECT_TRUE(ConfigFQFilename(unknown).isEmpty());
}

namespace {

// Sets the immutable flag on a folder, which stops even root from creating
// files in it; cleared again on destruction.
class TImmutableFolder
{
public:
    // The path is kept in local 8-bit form for the open call.
    explicit TImmutableFolder(const QString& APath) : FPath(APath.toLocal8Bit()) { FSet = SetFlag(true); }
    // The flag is cleared only when this object managed to set it.
    ~TImmutableFolder()
    {
        if (FSet)
            SetFlag(false);
    }
    bool Set() const { return FSet; }

private:
    // Opens the folder, reads its inode flags, sets or clears only the immutable bit, and writes
    // them back. Returns false if the open or either ioctl fails, for example on a file system
    // without these flags. The descriptor is closed on every path after a successful open.
    bool SetFlag(bool AOn)
    {
        const int fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = AOn ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QByteArray FPath;
    bool FSet = false;
};

} // namespace

// Root ignores permission bits, so root makes the folder immutable instead, and other users drop
// its write bit. The save must then fail, leave the old bytes, and leave no temporary or hidden
// file beside them. After write access returns, the old location loads again.
TEST_F(ConfigFile, SaveIntoUnwritableFolderKeepsOldFileWhole)
{
    TDOX_Configuration config;
    config.SetiTunesXML_Location(QStringLiteral("/old"));
    ASSERT_TRUE(SaveConfig(config, FFolders));
    const QByteArray before = ReadFile(File());

    const QString folder = FDir.path();
    // Held in a unique_ptr so the flag is also cleared when the test ends early through GTEST_SKIP
    // or a failed ASSERT.
    std::unique_ptr<TImmutableFolder> immutable;
    if (::geteuid() == 0) {
        immutable = std::make_unique<TImmutableFolder>(folder);
        if (!immutable->Set())
            GTEST_SKIP() << "the file system cannot make a folder immutable";
    } else {
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    config.SetiTunesXML_Location(QStringLiteral("/new"));
    EXPECT_FALSE(SaveConfig(config, FFolders));
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ZAQiTunesHelper.xml")});

    immutable.reset();
    // Write permission must be restored, or the temporary folder cannot be removed afterwards.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TDOX_Configuration loaded;
    EXPECT_TRUE(LoadConfig(loaded, FFolders));
    EXPECT_EQ(loaded.iTunesXML_Location(), QStringLiteral("/old"));
}
