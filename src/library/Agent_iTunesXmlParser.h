#pragma once

#include "core/Agent.h"
#include "library/Data_iTunesLibrary.h"

#include <QString>

#include <cstdint>
#include <memory>

// Reads one iTunes property list into its own library on a worker thread.
// Success, ErrorMsg, DataAge and Data are final in the termination callback.
class TAgent_iTunesXmlParser : public TAgentOf<TAgent_iTunesXmlParser>
{
public:
    // APauseMs: the pause after a successful read, before the callback.
    explicit TAgent_iTunesXmlParser(const QString& AFQFilename, int APauseMs = 1000);
    ~TAgent_iTunesXmlParser() override;

    const QString& FQFilename() const { return FFQFilename; }
    // The file's packed last-write time after a successful read (-1 when not
    // available); 0 when the read failed.
    std::int32_t DataAge() const { return FDataAge; }
    TDOC_iTunesLibrary* Data() const { return FData.get(); }
    bool Success() const { return FSuccess; }
    const QString& ErrorMsg() const { return FErrorMsg; }

    // Hands the library over without copying; Data is an empty library afterwards.
    std::unique_ptr<TDOC_iTunesLibrary> TakeData();

protected:
    void Execute() override;

private:
    void ReadAndPause();

    QString FFQFilename;
    int FPauseMs;
    std::int32_t FDataAge = 0;
    std::unique_ptr<TDOC_iTunesLibrary> FData;
    bool FSuccess = false;
    QString FErrorMsg;
};
