#include "library/Agent_iTunesXmlParser.h"

#include "core/FileAge.h"
#include "library/PListReader.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

TAgent_iTunesXmlParser::TAgent_iTunesXmlParser(const QString& AFQFilename, int APauseMs)
    : FFQFilename(AFQFilename)
    , FPauseMs(APauseMs)
    , FData(std::make_unique<TDOC_iTunesLibrary>())
{}

TAgent_iTunesXmlParser::~TAgent_iTunesXmlParser() = default;

std::unique_ptr<TDOC_iTunesLibrary> TAgent_iTunesXmlParser::TakeData()
{
    return std::exchange(FData, std::make_unique<TDOC_iTunesLibrary>());
}

void TAgent_iTunesXmlParser::Execute()
{
    ReadAndPause();
    // An abandoned agent's library is freed here rather than with the agent
    // on the main thread, where a large one would stall the window.
    if (Terminated())
        FData = std::make_unique<TDOC_iTunesLibrary>();
}

void TAgent_iTunesXmlParser::ReadAndPause()
{
    FErrorMsg.clear();
    PListReader::TOptions options;
    // Nobody waits for an abandoned read; stop it early.
    options.Cancelled = [this] { return Terminated(); };
    try {
        FSuccess = PListReader::Read(FFQFilename, FData.get(), FErrorMsg, options);
    } catch (const std::exception& e) {
        // An invalid date ends the read at once; say which one.
        FSuccess = false;
        FDataAge = 0;
        FErrorMsg = QString::fromStdString(e.what());
        return;
    }
    if (!FSuccess)
        return;
    FDataAge = FileAge(FFQFilename);
    QDeadlineTimer pause(FPauseMs);
    while (!pause.hasExpired() && !Terminated())
        msleep(std::min<qint64>(50, std::max<qint64>(1, pause.remainingTime())));
}
