/*
 * Builds small iTunes property lists from byte fragments, writes them into a per-fixture temporary
 * folder and reads them back through the library readers. The static builders nest: Key makes one
 * key/value pair, Track and Playlist build dictionaries from such pairs, and Tracks, Playlists and
 * PList wrap those into a whole document. Write and Read use the QTemporaryDir member, so they
 * need an instance. The ReadOutcome overloads are static and turn any read, by path or from
 * memory, into one comparable tuple through ReadWith.
 */
#pragma once

#include "library/Data_iTunesLibrary.h"
#include "library/PListReader.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <string>
#include <tuple>

#include <gtest/gtest.h>

// Small hand-made property lists written to a temporary folder.
class TPListFixture
{
public:
    // The XML declaration and DOCTYPE that start every document built here; the equivalence test's
    // generator reuses it as well.
    static QByteArray Header()
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    }

    // A property list whose root dictionary holds ARootBody.
    static QByteArray PList(const QByteArray& ARootBody)
    {
        return Header() + "<plist version=\"1.0\">\n<dict>\n" + ARootBody + "</dict>\n</plist>\n";
    }

    static QByteArray Key(const QByteArray& AKey, const QByteArray& AKind, const QByteArray& AValue)
    {
        // Nothing is escaped: AKey and AValue go in byte for byte, so callers can place raw
        // control bytes, entity references or markup in a value on purpose.
        return "<key>" + AKey + "</key><" + AKind + ">" + AValue + "</" + AKind + ">\n";
    }

    // A valid track under its dictionary key, with extra keys appended.
    static QByteArray Track(int AID, const QByteArray& APersistentID, const QByteArray& AExtra = {})
    {
        // The dictionary key and the Track ID both carry AID, and Name and Location derive from
        // it: Track(2, "B") gives Name "Track 2" and a Location ending in t2.mp3.
        const QByteArray id = QByteArray::number(AID);
        // AExtra goes just before the closing tag, so any keys it adds come after Location.
        return "<key>" + id + "</key>\n<dict>\n" + Key("Track ID", "integer", id) + Key("Persistent ID", "string", APersistentID)
            + Key("Name", "string", "Track " + id) + Key("Location", "string", "file://localhost/C:/Music/t" + id + ".mp3") + AExtra
            + "</dict>\n";
    }

    static QByteArray Tracks(const QByteArray& ABody) { return "<key>Tracks</key>\n<dict>\n" + ABody + "</dict>\n"; }

    static QByteArray Playlist(const QByteArray& AName, const QByteArray& AItems, const QByteArray& AExtra = {})
    {
        // AExtra sits between Name and the items array, so extra keys come before "Playlist
        // Items".
        return "<dict>\n" + Key("Name", "string", AName) + AExtra + "<key>Playlist Items</key>\n<array>\n" + AItems + "</array>\n</dict>\n";
    }

    // ItemID refers to a track by its Track ID, and ItemPID by its persistent ID.
    static QByteArray ItemID(int AID) { return "<dict>" + Key("Track ID", "integer", QByteArray::number(AID)) + "</dict>\n"; }
    static QByteArray ItemPID(const QByteArray& APID) { return "<dict>" + Key("Track Persistent ID", "string", APID) + "</dict>\n"; }

    static QByteArray Playlists(const QByteArray& ABody) { return "<key>Playlists</key>\n<array>\n" + ABody + "</array>\n"; }

    QString Write(const QByteArray& AContent, const QString& AName = QStringLiteral("lib.xml"))
    {
        // With the default name, every call writes the same lib.xml and replaces what an earlier
        // call wrote.
        const QString path = FDir.filePath(AName);
        // A failed write is only a non-fatal expectation, so the path is still returned and the
        // read that follows reports its own error.
        EXPECT_TRUE(TestSupport::WriteFile(path, AContent));
        return path;
    }

    // Reads AContent through ReadFromPListXML into ALibrary.
    bool Read(const QByteArray& AContent, TDOC_iTunesLibrary& ALibrary, QString& AErrorMsg)
    {
        // Goes through Write, so the content lands in lib.xml and overwrites any earlier file of
        // that name.
        return TDOC_iTunesLibrary::ReadFromPListXML(Write(AContent), &ALibrary, AErrorMsg);
    }

    using TReadOutcome = std::tuple<bool, QString, std::string, QByteArray>;

    // Everything a read gives: success, message, an invalid date's error and the library.
    static TReadOutcome ReadOutcome(const QString& APath, const ::PListReader::TOptions& AOptions)
    {
        // Capturing by reference is enough here because ReadWith calls the lambda before this
        // function returns.
        return ReadWith(
            [&](TDOC_iTunesLibrary& ALibrary, QString& AError) { return ::PListReader::Read(APath, &ALibrary, AError, AOptions); });
    }

    // The same for content read from memory, named AName in messages.
    static TReadOutcome ReadOutcome(const QByteArray& AContent, const QString& AName, const ::PListReader::TOptions& AOptions)
    {
        return ReadWith([&](TDOC_iTunesLibrary& ALibrary, QString& AError) {
            return ::PListReader::Read(AContent, AName, &ALibrary, AError, AOptions);
        });
    }

    template <typename TRead>
    static TReadOutcome ReadWith(const TRead& ARead)
    {
        // A fresh library for each call. Serialising it with SaveTo_Bytes at the end lets two
        // reads be compared byte for byte, including whatever state a failed read left behind.
        TDOC_iTunesLibrary library;
        QString error;
        std::string thrown;
        // Stays false when the read throws, so a thrown read shows as failure plus a non-empty
        // third element.
        bool ok = false;
        try {
            ok = ARead(library, error);
        } catch (const TInvalidDateTimeError& e) {
            thrown = e.what();
        }
        return std::make_tuple(ok, error, thrown, library.SaveTo_Bytes());
    }

    static QStringList TrackNames(const TDOC_iTunesLibrary& ALibrary)
    {
        QStringList names;
        // Names come in the order Tracks() yields them, so comparing the lists also checks the
        // order of the tracks.
        for (const auto& t : ALibrary.Tracks())
            names << t->Name();
        return names;
    }

    // The folder and every file written into it last as long as the fixture object.
    QTemporaryDir FDir;
};
