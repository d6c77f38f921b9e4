#pragma once

#include "dataobject/Zyph_DateTime.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <cstdint>

// The texts of the status displays, shared by the app and the command line.
// "am"/"pm" are never localised; month names follow the given locale.
class TShellTexts
{
public:
    // "h:nn:ss am/pm": the 12-hour clock's hour without a leading zero.
    static QString Time_h_nn_ss(const QTime& ATime);
    // "hh:nn:ss am/pm": the same with a two-digit hour.
    static QString Time_hh_nn_ss(const QTime& ATime);
    // "mmm d, yyyy" with the locale's short month name ("Mar 5, 2016").
    static QString Date_mmm_d_yyyy(const QDate& ADate, const QLocale& ALocale);

    // A server entry's status line.
    static QString ZAQ_Working();
    static QString ZAQ_Posted(const QTime& ANow);
    static QString ZAQ_Error(const QString& AErrorMsg);

    // The library status line of each state; the file age is the packed time
    // of the file as read, used by xsRead only.
    static QString XmlStatusLine(std::uint8_t AStatus, std::int32_t AFileAge, const QString& AErrorMsg, const QLocale& ALocale);
    // "Last Checked: " + time + the countdown to the next check.
    static QString XmlCheckLine(TDateTime ALastCheckDTS, std::int32_t ASecondsTillCheck);
    // Before the first tick.
    static QString XmlCheckLine_Initial();

    // How a rescan request to the server ended; the reason when it failed.
    static QString RescanOutcome(const QString& AIPAddress, bool ASuccess, const QString& AReason);
};
