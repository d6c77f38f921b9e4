#pragma once

#include "library/Data_iTunesLibrary.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class QIODevice;

// The library document as posted, made once for a library that no longer
// changes and shared by every post of it. It goes to an unnamed file rather
// than memory: for 150,000 tracks it is a 150 MB document beside a library of
// about that size, and the posts stream it from disk. Only where no file can
// be written is it held in memory.
class TSharedLibraryDocument
{
public:
    // The file is made in ADirectory; blank: the user's cache folder, else the
    // temporary one.
    explicit TSharedLibraryDocument(std::shared_ptr<const TDOC_iTunesLibrary> ALibrary, QString ADirectory = {});
    ~TSharedLibraryDocument();
    TSharedLibraryDocument(const TSharedLibraryDocument&) = delete;
    TSharedLibraryDocument& operator=(const TSharedLibraryDocument&) = delete;

    const TDOC_iTunesLibrary* Library() const { return FLibrary.get(); }

    // Made by the first caller on its own thread; callers meanwhile wait for it.
    void Make() const;
    // A reader of its own at the document's start, for one post; null when the
    // document could not be made (never an empty or partial one).
    std::unique_ptr<QIODevice> Open() const;
    // Whether it went to a file, once made.
    bool OnDisk() const { return FFile >= 0; }

private:
    enum class TMade : std::uint8_t { Yes, FileFailed, DocumentFailed };
    TMade MakeFile(const QString& ADirectory) const;

    std::shared_ptr<const TDOC_iTunesLibrary> FLibrary;
    QString FDirectory;
    mutable std::once_flag FMade;
    mutable int FFile = -1;
    mutable qint64 FFileSize = 0;
    mutable QByteArray FBytes;
};
