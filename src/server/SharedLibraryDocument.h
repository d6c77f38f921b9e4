#pragma once

#include "library/Data_iTunesLibrary.h"

#include <QByteArray>

#include <memory>
#include <mutex>

// The library document as posted, built once for a library that no longer
// changes and shared by every post of it: four posts of a library of 150,000
// tracks would otherwise each hold their own 150 MB copy.
class TSharedLibraryDocument
{
public:
    explicit TSharedLibraryDocument(std::shared_ptr<const TDOC_iTunesLibrary> ALibrary);

    const TDOC_iTunesLibrary* Library() const { return FLibrary.get(); }
    // Built by the first caller on its own thread; callers meanwhile wait for it.
    QByteArray Bytes() const;

private:
    std::shared_ptr<const TDOC_iTunesLibrary> FLibrary;
    mutable std::once_flag FBuilt;
    mutable QByteArray FBytes;
};
