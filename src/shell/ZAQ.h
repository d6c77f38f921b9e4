#pragma once

#include "discovery/Data_DiscoveredZAQ.h"
#include "library/Data_iTunesLibrary.h"
#include "server/Agent_iTunesZaqPoster.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One known server: its own copy of the discovered record, at most one post
// running at a time, and the status line shown for it. Main thread only.
class TZAQ : public QObject
{
public:
    using TNotifyEvent = std::function<void(TZAQ* ASender)>;
    using TClock = std::function<QDateTime()>;

    // AClock gives the local time shown in "Data posted on"; the system clock when empty.
    explicit TZAQ(const TDOX_DiscoveredZAQ& AData, TClock AClock = {});
    // Detaches a running post; raises nothing.
    ~TZAQ() override;

    TZAQ(const TZAQ&) = delete;
    TZAQ& operator=(const TZAQ&) = delete;

    const TDOX_DiscoveredZAQ& Data() const { return *FData; }
    TAgent_iTunesZaqPoster* Poster() const;
    bool Success() const { return FSuccess; }
    const QString& Status() const { return FStatus; }
    bool Status_DriveOK() const { return FStatus_DriveOK; }
    // Where the running post stands; nothing when none runs.
    std::optional<TPosterProgress> Progress() const;

    void SetOnStatusChanged(TNotifyEvent AEvent) { FOnStatusChanged = std::move(AEvent); }
    void SetOnFinished(TNotifyEvent AEvent) { FOnFinished = std::move(AEvent); }

    // Starts over with this library (absent: the post reports that there is
    // none), detaching a post that still runs. The library is shared, never
    // copied; so is its document when ADocument is given.
    void Post(const QString& AIPAddress, std::shared_ptr<const TDOC_iTunesLibrary> AXmlLibrary, const QStringList& AExtensions,
              std::shared_ptr<const TSharedLibraryDocument> ADocument = {});
    // Detaches the running post, which then never reports; the status stays.
    void CancelPost();

private:
    void SetStatus(const QString& AValue);
    void PosterTerminated(TAgent_iTunesZaqPoster& ASender);

    mutable std::mutex FCS;
    std::unique_ptr<TDOX_DiscoveredZAQ> FData;
    TAgent_iTunesZaqPoster* FPoster = nullptr;
    bool FSuccess = false;
    QString FStatus;
    TNotifyEvent FOnStatusChanged;
    TNotifyEvent FOnFinished;
    bool FStatus_DriveOK = false;
    TClock FClock;
};
