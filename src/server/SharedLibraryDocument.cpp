#include "server/SharedLibraryDocument.h"

TSharedLibraryDocument::TSharedLibraryDocument(std::shared_ptr<const TDOC_iTunesLibrary> ALibrary) : FLibrary(std::move(ALibrary))
{}

QByteArray TSharedLibraryDocument::Bytes() const
{
    std::call_once(FBuilt, [this] {
        if (FLibrary)
            FBytes = FLibrary->SaveTo_Bytes();
    });
    return FBytes;
}
