/*
 * Merges libraries and writes a library out as the lines of an iTunes property list.
 * MergeLibraries copies each library's tracks, prefixing their relative locations with that
 * library's persistent ID, and folds playlists together by name. ExportToPListXML emits a fixed
 * header and one dictionary per track, with the location rebuilt below a file URL root. Playlists
 * refer to their tracks by numeric ID, looked up from persistent IDs.
 */
#include "library/Data_iTunesLibrary.h"

#include "dataobject/Zyph_XmlCoder.h"

#include <QHash>

namespace {

// Pads to at least two digits: 7 gives "07", while 123 stays "123".
QString TwoDigits(int AValue)
{
    return QString::number(AValue).rightJustified(2, u'0');
}

// "yyyy-mm-ddThh:nn:ssZ" of the stored value, without any zone conversion.
QString PListDate(TDateTime AValue)
{
    const TDateTimeParts p = DateTimeUtil::Decode(AValue);
    return QString::number(p.Year).rightJustified(4, u'0') + u'-' + TwoDigits(p.Month) + u'-' + TwoDigits(p.Day) + u'T' + TwoDigits(p.Hour)
        + u':' + TwoDigits(p.Minute) + u':' + TwoDigits(p.Second) + u'Z';
}

QString IntegerLine(const char* AKey, std::int32_t AValue)
{
    return QStringLiteral("\t\t\t<key>%1</key><integer>%2</integer>").arg(QLatin1String(AKey)).arg(AValue);
}

QString StringLine(const char* AKey, const QString& AValue)
{
    // Only the value is escaped; keys are fixed ASCII literals read as Latin-1.
    return QStringLiteral("\t\t\t<key>%1</key><string>%2</string>").arg(QLatin1String(AKey), TXmlCoder::Escape(AValue));
}

QString DateLine(const char* AKey, TDateTime AValue)
{
    return QStringLiteral("\t\t\t<key>%1</key><date>%2</date>").arg(QLatin1String(AKey), PListDate(AValue));
}

} // namespace

std::unique_ptr<TDOC_iTunesLibrary> TDOC_iTunesLibrary::MergeLibraries(const std::vector<const TDOC_iTunesLibrary*>& AiTunesLibraries)
{
    std::unique_ptr<TDOC_iTunesLibrary> result;
    for (const TDOC_iTunesLibrary* library : AiTunesLibraries) {
        // The result is created on the first entry, even a null one, so any non-empty list yields
        // a library and only an empty list gives null.
        if (!result)
            result = std::make_unique<TDOC_iTunesLibrary>();
        if (!library)
            continue;
        QString folder = library->PersistentID();
        // A backslash separates the ID folder from the track's own path, so a library ID of "AB12"
        // puts "AB12\" in front of every relative location.
        if (!folder.endsWith(u'\\'))
            folder += u'\\';
        for (const auto& track : library->Tracks()) {
            // The copy keeps its track ID, so tracks from different libraries may share an ID in
            // the result.
            auto copy = std::make_unique<TDOC_iTunesLibrary_Track>(*track);
            copy->SetRelativeLocation(folder + track->RelativeLocation());
            result->AddTrack(std::move(copy));
        }
        for (const auto& playlist : library->Playlists()) {
            // Names match case-insensitively by locale rules. A match gets the other playlist's
            // entries appended in order, duplicates kept, and keeps its own ID and persistent ID.
            if (TDOC_iTunesLibrary_Playlist* same = result->FindPlaylist(playlist->Name(), false))
                same->TrackPersistentIDs() += playlist->TrackPersistentIDs();
            else
                result->AddPlaylist(std::make_unique<TDOC_iTunesLibrary_Playlist>(*playlist));
        }
    }
    return result;
}

std::optional<QStringList> TDOC_iTunesLibrary::ExportToPListXML(const TDOC_iTunesLibrary* AiTunesLibrary, const QString& ARoot)
{
    if (!AiTunesLibrary)
        return std::nullopt;
    QString root = ARoot;
    while (root.startsWith(u'/'))
        root.remove(0, 1);
    if (!root.endsWith(u'/'))
        root += u'/';
    QString prefix = QStringLiteral("file://localhost/") + root;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';

    // Maps each persistent ID, compared as exact text, to the ID of its first track in list order.
    QHash<QString, std::int32_t> trackIds;
    for (const auto& track : AiTunesLibrary->Tracks())
        if (!trackIds.contains(track->PersistentID()))
            trackIds.insert(track->PersistentID(), track->ID());

    QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
        QStringLiteral("<plist version=\"1.0\">"),
        QStringLiteral("<dict>"),
        QStringLiteral("\t<key>Tracks</key>"),
        QStringLiteral("\t<dict>"),
    };
    for (const auto& t : AiTunesLibrary->Tracks()) {
        lines << QStringLiteral("\t\t<key>%1</key>").arg(t->ID()) << QStringLiteral("\t\t<dict>") << IntegerLine("Track ID", t->ID())
              << IntegerLine("Size", t->SizeInBytes()) << IntegerLine("Total Time", t->TimeInSeconds())
              << IntegerLine("Track Number", t->TrackNumber()) << IntegerLine("Year", t->Year())
              << DateLine("Date Modified", t->DateModified()) << DateLine("Date Added", t->DateAdded())
              << IntegerLine("Bit Rate", t->BitRate()) << IntegerLine("Sample Rate", t->SampleRate())
              << StringLine("Persistent ID", t->PersistentID()) << StringLine("Name", t->Name()) << StringLine("Artist", t->Artist())
              << StringLine("Album", t->Album()) << StringLine("Genre", t->Genre())
              << StringLine("Location", prefix + t->RelativeLocation()) << QStringLiteral("\t\t</dict>");
    }
    lines << QStringLiteral("\t</dict>") << QStringLiteral("\t<key>Playlists</key>") << QStringLiteral("\t<array>");
    for (const auto& p : AiTunesLibrary->Playlists()) {
        lines << QStringLiteral("\t\t<dict>") << StringLine("Name", p->Name()) << QStringLiteral("\t\t\t<key>Playlist Items</key>")
              << QStringLiteral("\t\t\t<array>");
        for (const QString& pid : p->TrackPersistentIDs()) {
            const auto it = trackIds.constFind(pid);
            // Entries whose persistent ID names no track are left out of the playlist.
            if (it == trackIds.cend())
                continue;
            lines << QStringLiteral("\t\t\t\t<dict>") << QStringLiteral("\t\t\t\t\t<key>Track ID</key><integer>%1</integer>").arg(*it)
                  << QStringLiteral("\t\t\t\t</dict>");
        }
        lines << QStringLiteral("\t\t\t</array>") << QStringLiteral("\t\t</dict>");
    }
    lines << QStringLiteral("\t</array>") << QStringLiteral("</dict>") << QStringLiteral("</plist>");
    return lines;
}
