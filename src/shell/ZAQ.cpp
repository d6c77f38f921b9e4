/*
 * Holds a copy of one discovered server's data and runs at most one poster for it at a time. Post
 * cancels any running poster before starting the next one. The poster's end callback records the
 * drive state and success, writes the status line from the clock, and calls the finished handler.
 */
#include "shell/ZAQ.h"

#include "shell/ShellTexts.h"

TZAQ::TZAQ(const TDOX_DiscoveredZAQ& AData, TClock AClock) : FData(std::make_unique<TDOX_DiscoveredZAQ>(AData)), FClock(std::move(AClock))
{
    if (!FClock)
        FClock = [] { return QDateTime::currentDateTime(); };
}

TZAQ::~TZAQ()
{
    CancelPost();
}

TAgent_iTunesZaqPoster* TZAQ::Poster() const
{
    std::lock_guard lock(FCS);
    return FPoster;
}

std::optional<TPosterProgress> TZAQ::Progress() const
{
    std::lock_guard lock(FCS);
    if (!FPoster)
        return std::nullopt;
    return FPoster->Progress();
}

void TZAQ::Post(const QString& AIPAddress, std::shared_ptr<const TDOC_iTunesLibrary> AXmlLibrary, const QStringList& AExtensions,
                std::shared_ptr<const TSharedLibraryDocument> ADocument)
{
    // The old poster is dropped first so that only one runs; the status handler runs before the
    // lock is taken.
    CancelPost();
    FStatus_DriveOK = false;
    SetStatus(TShellTexts::ZAQ_Working());
    std::lock_guard lock(FCS);
    auto* poster = new TAgent_iTunesZaqPoster(AIPAddress, std::move(AXmlLibrary), AExtensions);
    poster->SetSharedDocument(std::move(ADocument));
    FPoster = poster;
    // Tied to the entry: one freed while the poster runs is never called.
    poster->SetOnTerminate(this, [this](TAgent_iTunesZaqPoster& A) { PosterTerminated(A); });
    poster->start();
}

void TZAQ::CancelPost()
{
    std::lock_guard lock(FCS);
    if (!FPoster)
        return;
    FPoster->Abandon();
    FPoster = nullptr;
}

void TZAQ::SetStatus(const QString& AValue)
{
    FStatus = AValue;
    if (auto handler = FOnStatusChanged)
        handler(this);
}

void TZAQ::PosterTerminated(TAgent_iTunesZaqPoster& ASender)
{
    {
        std::lock_guard lock(FCS);
        // An older poster that ends after a newer one has started leaves the newer one in place.
        if (FPoster == &ASender)
            FPoster = nullptr;
    }
    FStatus_DriveOK = ASender.Status_DriveOK();
    FSuccess = ASender.Success();
    if (FSuccess)
        SetStatus(TShellTexts::ZAQ_Posted(FClock().time()));
    else
        SetStatus(TShellTexts::ZAQ_Error(ASender.ErrorMsg()));
    if (auto handler = FOnFinished)
        handler(this);
}
