#pragma once

#include "dataobject/Zyph_DateTime.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class TDOC_iTunesLibrary;

// The streamed reader behind TDOC_iTunesLibrary::ReadFromPListXML: one pass of
// expat over the file, never holding the whole document, with the result of a
// walk over the complete document tree. A document that breaks off is a failed
// read; a character that XML forbids (a C0 control, raw or as a reference) is
// dropped and the read goes on.
namespace PListReader {

// Whether a read went in two halves.
struct TStats
{
    bool SplitTried = false;
    bool SplitUsed = false;
};

struct TOptions
{
    // Polled between chunks, from both threads of a split read; a true result
    // ends the read as failed.
    std::function<bool()> Cancelled;
    std::int64_t ChunkSize = 1 << 20;
    // Files from this size on are parsed in two halves on two threads; the
    // second half starts at a track entry this far into the file.
    std::int64_t SplitFrom = 16 << 20;
    double SplitFraction = 0.5;
    // When not negative, the second half starts at this file offset instead,
    // whatever is there: tests choose awkward places.
    std::int64_t SplitAt = -1;
    // Off, the tail is read whole on the caller's thread before the head goes
    // on: the same result in a fixed order on one core, without a thread to
    // start for every read (the fuzzer reads thousands of small files).
    bool TailThread = true;
    TStats* Stats = nullptr;
};

// ReadFromPListXML with options: false with AErrorMsg on a failure; throws
// TInvalidDateTimeError for an invalid date in the tracks that are read.
bool Read(const QString& AFQFilename, TDOC_iTunesLibrary* ALibrary, QString& AErrorMsg, const TOptions& AOptions = {});
// The same over a file's content already in memory; AName stands for the file
// in messages.
bool Read(const QByteArray& AContent, const QString& AName, TDOC_iTunesLibrary* ALibrary, QString& AErrorMsg,
          const TOptions& AOptions = {});

// A property-list date such as 2019-05-04T13:07:09Z as the UTC clock reading;
// nothing when it is no valid date or time of day.
std::optional<TDateTime> PListDate_to_DateTime(std::string_view AText);

// The integer conversion of property-list values: trimmed, then a signed
// 32-bit decimal number; 0 when it is none.
std::int32_t PListInteger(std::string_view AText);

} // namespace PListReader
