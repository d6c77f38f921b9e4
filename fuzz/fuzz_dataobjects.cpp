// Every data object that is loaded from a document: whatever loads must save,
// and what it saves must load again and save to the same text.
#include "FuzzSupport.h"

#include "config/Config.h"
#include "config/Data_ApplicationConfig.h"
#include "discovery/Data_DiscoveredZAQ.h"
#include "drive/Data_ExternalDrive.h"
#include "drive/Data_ExternalDrive_List.h"
#include "drive/Data_ExternalMusicDrive.h"
#include "library/Data_iTunesLibrary.h"
#include "update/Data_ApplicationUpdate.h"

#include <QBuffer>

#include <functional>
#include <memory>
#include <vector>

namespace {

using TMake = std::function<std::unique_ptr<TDOX_Base>()>;

template <class T>
TMake Maker()
{
    return [] { return std::make_unique<T>(); };
}

const std::vector<TMake>& Classes()
{
    static const std::vector<TMake> classes{
        Maker<TDOX_DiscoveredZAQ>(),          Maker<TDOX_Configuration>(),
        Maker<TDOC_ApplicationConfig>(),      Maker<TDOC_ApplicationConfig_Support>(),
        Maker<TDOC_ApplicationUpdate>(),      Maker<TDOC_ExternalDrive>(),
        Maker<TDOC_ExternalDriveList>(),      Maker<TDOC_ExternalMusicDrive>(),
        Maker<TDOC_iTunesLibrary>(),          Maker<TDOC_iTunesLibrary_Track>(),
        Maker<TDOC_iTunesLibrary_Playlist>(),
    };
    return classes;
}

// What each class saves before anything is loaded, saved once rather than per input.
const std::vector<QString>& Fresh()
{
    static const std::vector<QString> fresh = [] {
        std::vector<QString> saved;
        for (const TMake& make : Classes())
            saved.push_back(make()->SaveTo_String());
        return saved;
    }();
    return fresh;
}

// Loads the bytes as a stream would be: the byte-order mark dropped, UTF-8.
bool LoadBytes(TDOX_Base& AObj, const QByteArray& ABytes)
{
    QByteArray copy = ABytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return AObj.LoadFrom_Stream(&buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    FuzzSupport::TInput input(AData, ASize);
    const std::size_t index = input.Byte() % Classes().size();
    const TMake& make = Classes()[index];
    const QByteArray document = input.Rest();

    auto first = make();
    const QString& before = Fresh()[index];
    if (!LoadBytes(*first, document)) {
        FUZZ_CHECK(first->SaveTo_String() == before, "a failed load changed the object", before, first->SaveTo_String());
        return 0;
    }
    const QString saved = first->SaveTo_String();
    FUZZ_CHECK(!saved.isEmpty(), QStringLiteral("a loaded %1 does not save").arg(first->NodeName()));

    auto second = make();
    FUZZ_CHECK(second->LoadFrom_String(saved), "a saved document does not load", saved);
    const QString again = second->SaveTo_String();
    FUZZ_CHECK(again == saved, "load, save, load again is not stable", saved, again);

    auto copy = make();
    copy->Duplicate(second.get());
    FUZZ_CHECK(copy->SaveTo_String() == saved, "a copy saves differently", saved, copy->SaveTo_String());
    return 0;
}
