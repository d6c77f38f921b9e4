// arvelle-cli watch: the app's job without a window. The application controller
// watches the library file, finds servers and posts every new library to them;
// this prints a line per event and, on a terminal, a live progress line.
// --once ends after one read and one post to every server found.
#include "CliCommand.h"

#include "core/EventLoopStallMeter.h"
#include "discovery/CliTool_DiscoverZAQ.h"
#include "discovery/Zyph_Network_Calculator.h"
#include "shell/ShellController.h"
#include "shell/ShellPrompts.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Options after parsing; Seconds keeps its default of 3 unless --seconds is given, and it is read
// only by the --once check when no address is named.
struct TOptions
{
    QString Library;
    // Addresses are stored trimmed and already validated; duplicates are kept.
    QStringList Addresses;
    bool Once = false;
    bool Stats = false;
    int Seconds = 3;
};

// Empty when the command ends here, with its exit code.
std::optional<int> Parse(const QStringList& AArgs, TOptions& AOptions)
{
    const QString name = QStringLiteral("watch");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads the library, finds servers and posts every new library to them, "
                                                    "as the app does, with a line per event."));
    const QCommandLineOption library(QStringLiteral("library"), QStringLiteral("The library file, instead of the one the settings name."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption once(QStringLiteral("once"),
                                  QStringLiteral("Ends after one read and one post to every server found; "
                                                 "exits 0 when every post succeeded."));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("With --once, how long to look for servers (3)."),
                                     QStringLiteral("N"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Posts to the server at ADDRESS instead of looking for servers (repeatable)."),
                                     QStringLiteral("ADDRESS"));
    const QCommandLineOption stats(QStringLiteral("stats"),
                                   QStringLiteral("Prints the longest stall of the event loop and the longest hand-over at the end."));
    parser.addOptions({library, once, seconds, address, stats});
    if (const auto exit = Cli::Parse(parser, name, AArgs))
        return exit;
    if (!parser.positionalArguments().isEmpty())
        return Cli::UsageError(name);
    AOptions.Library = parser.value(library);
    AOptions.Once = parser.isSet(once);
    AOptions.Stats = parser.isSet(stats);
    // The first address that fails validation ends the command with kUsage and no usage line; the
    // rest are not looked at.
    for (const QString& value : parser.values(address)) {
        if (!TqelNetwork_Calculator::IsAddressValid(TrimControl(value))) {
            Cli::WriteErr(QStringLiteral("watch: not an IPv4 address: %1").arg(value));
            return Cli::kUsage;
        }
        AOptions.Addresses << TrimControl(value);
    }
    // --seconds must be a whole number of at least 1.
    if (parser.isSet(seconds)) {
        bool ok = false;
        AOptions.Seconds = parser.value(seconds).toInt(&ok);
        if (!ok || AOptions.Seconds < 1)
            return Cli::UsageError(name);
    }
    return std::nullopt;
}

// Ends the event loop on SIGINT and SIGTERM: the handler only writes to a
// socket, whose other end the loop watches.
class TStopSignals
{
public:
    // If socketpair fails, the constructor returns before installing the handlers, so SIGINT and
    // SIGTERM keep their default action of ending the process.
    explicit TStopSignals(QEventLoop& ALoop)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, FFds) != 0)
            return;
        ::fcntl(FFds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(FFds[1], F_SETFL, O_NONBLOCK);
        // FFds[0] is the end the handler writes to and FFds[1] the end the loop reads; both are
        // non-blocking, so the handler's write never blocks and the drain loop stops once the
        // socket is empty.
        FWriteFd = FFds[0];
        FNotifier = std::make_unique<QSocketNotifier>(FFds[1], QSocketNotifier::Read);
        // Reads every pending byte, keeps the last signal number seen, which makes Stopped true,
        // and ends the loop.
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, &ALoop, [this, &ALoop] {
            char signal = 0;
            while (::read(FFds[1], &signal, 1) == 1)
                FSignal = signal;
            ALoop.quit();
        });
        struct sigaction action
        {};
        // SA_RESTART lets system calls that a signal interrupts resume instead of failing.
        action.sa_handler = &Handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }
    // Default handling is restored first, then the write end is cleared and the notifier dropped
    // before its descriptor is closed, so nothing writes to or watches a closed descriptor.
    ~TStopSignals()
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        FWriteFd = -1;
        FNotifier.reset();
        for (int fd : FFds)
            if (fd >= 0)
                ::close(fd);
    }
    // True only after the notifier has read a signal byte, which happens inside the event loop.
    bool Stopped() const { return FSignal != 0; }

private:
    // Only the write call is made here; the signal number is narrowed to one char, and if the
    // socket buffer is full the byte is dropped without blocking.
    static void Handle(int ASignal)
    {
        const char c = char(ASignal);
        if (FWriteFd >= 0) [[maybe_unused]]
            auto n = ::write(FWriteFd, &c, 1);
    }

    // A signal handler reaches nothing else: the one value it needs is static.
    static inline volatile std::sig_atomic_t FWriteFd = -1;
    int FFds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
    char FSignal = 0;
};

// Event lines on standard output; on a terminal, a progress line below them
// that each event line first clears.
class TWatchOutput
{
public:
    // Whether standard output is a terminal is decided once; when it is not, progress is stored
    // but never drawn.
    TWatchOutput() : FTerminal(::isatty(STDOUT_FILENO) == 1) {}

    // Erases a drawn progress line with a carriage return and the ANSI erase-line sequence, writes
    // the event, then redraws the stored progress so it stays below the latest event.
    void Line(const QString& AText)
    {
        QByteArray bytes;
        if (FProgressShown)
            bytes += "\r\033[K";
        FProgressShown = false;
        bytes += AText.toUtf8() + '\n';
        Cli::WriteOut(bytes);
        Progress(FProgress);
    }

    // The text is stored even when nothing is drawn, so Line can redraw it later; empty text
    // erases a shown line, and is skipped when nothing is shown.
    void Progress(const QString& AText)
    {
        FProgress = AText;
        if (!FTerminal || (AText.isEmpty() && !FProgressShown))
            return;
        // Capped at 200 characters and written with no newline, so the next redraw overwrites it
        // in place.
        Cli::WriteOut("\r\033[K" + AText.left(200).toUtf8());
        FProgressShown = !AText.isEmpty();
    }

private:
    bool FTerminal;
    bool FProgressShown = false;
    QString FProgress;
};

// Questions put by the controller, answered the way that keeps a headless run
// going without changing anything: No to every offer, Yes to ending.
class TWatchPrompts : public TShellPrompts
{
public:
    explicit TWatchPrompts(TWatchOutput& AOutput) : FOutput(AOutput) {}

    // A prompt with only an OK button gets OK; any other prompt gets Yes if it is CloseQuery and
    // No otherwise, and the line shows the answer only when there was a choice.
    TPromptAnswer Ask(const TPrompt& APrompt) override
    {
        TPromptAnswer answer = TPromptAnswer::OK;
        if (APrompt.Buttons != TPromptButtons::OK)
            answer = APrompt.Id == TPromptId::CloseQuery ? TPromptAnswer::Yes : TPromptAnswer::No;
        QString text = APrompt.Text;
        // Line breaks become spaces and runs of whitespace collapse, so each question stays on one
        // output line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        QString line = QStringLiteral("question: ") + text.simplified();
        if (APrompt.Buttons != TPromptButtons::OK)
            line += answer == TPromptAnswer::Yes ? QStringLiteral(" -> Yes") : QStringLiteral(" -> No");
        FOutput.Line(line);
        return answer;
    }
    // Settings and the drive wizard are declined, as false answers for both.
    bool EditSettings(TDOX_Configuration&) override { return false; }
    bool RunDriveWizard(const QString&) override { return false; }

private:
    TWatchOutput& FOutput;
};

// The fields are joined by single spaces; an empty field leaves a double space.
QString ServerLine(const TZAQRow& ARow)
{
    return QStringLiteral("server found: ")
        + QStringList{ARow.IPAddress, ARow.SwSerialNo, ARow.HwSerialNo, ARow.Model, ARow.SwVersion}.join(u' ');
}

QString ProgressText(const std::vector<TZAQRow>& ARows)
{
    QStringList parts;
    for (const TZAQRow& row : ARows) {
        if (!row.Posting)
            continue;
        const TPosterProgress& p = row.Progress;
        QString part = QStringLiteral("%1 %2/%3 tracks").arg(row.IPAddress).arg(p.TracksExamined).arg(p.TracksTotal);
        if (p.FilesToUpload > 0)
            part += QStringLiteral(", %1/%2 files").arg(p.FilesUploaded).arg(p.FilesToUpload);
        if (p.Phase == TPosterProgress::TPhase::Library)
            part += QStringLiteral(", library document");
        parts << part;
    }
    return parts.isEmpty() ? QString() : QStringLiteral("posting: ") + parts.join(QStringLiteral(" | "));
}

// Adds the servers named on the command line one after another (the
// discovery client runs one "/discover" fetch at a time).
class TAddressFeed
{
public:
    // FetchDone is queued with a zero-delay timer rather than called inside the busy callback; the
    // destructor clears the callback because it captures this.
    TAddressFeed(TShellController& AController, TWatchOutput& AOutput, const QStringList& AAddresses)
        : FController(AController)
        , FOutput(AOutput)
        , FAddresses(AAddresses)
    {
        FController.Discovery().SetOnBusyChange([this](QObject*, bool ABusy) {
            if (!ABusy)
                QTimer::singleShot(0, [this] { FetchDone(); });
        });
    }
    ~TAddressFeed() { FController.Discovery().SetOnBusyChange(nullptr); }

    // Fetches every given address that has no entry yet.
    void Feed()
    {
        // Does nothing while a round is under way; otherwise queues the addresses that have no row
        // yet, and a round with nothing to queue still counts as done through Next.
        if (!FQueue.empty() || FFetching)
            return;
        for (const QString& address : FAddresses)
            if (!Listed(address))
                FQueue.push_back(address);
        Next();
    }
    // Every address has been tried once.
    bool Done() const { return FRoundsDone > 0 && FQueue.empty() && !FFetching; }
    // Used by the --once result: every named address must have a row.
    bool AllListed() const
    {
        for (const QString& address : FAddresses)
            if (!Listed(address))
                return false;
        return true;
    }

private:
    // Matches by exact text against each row's IPAddress, which is why the addresses are stored
    // trimmed.
    bool Listed(const QString& AAddress) const
    {
        for (const TZAQRow& row : FController.ZAQRows())
            if (row.IPAddress == AAddress)
                return true;
        return false;
    }
    // An empty queue ends the round by counting it, which is what Done waits for; otherwise only
    // the front address is fetched, and FFetching marks the fetch as the feed's own.
    void Next()
    {
        if (FQueue.empty()) {
            ++FRoundsDone;
            return;
        }
        FFetching = true;
        FController.Discovery().AddZAQ(FQueue.front());
    }
    void FetchDone()
    {
        if (!FFetching)
            return;
        FFetching = false;
        const QString address = FQueue.front();
        FQueue.pop_front();
        if (!Listed(address)) {
            const TCliTool_DiscoverZAQ& d = FController.Discovery();
            const QString reason = d.Agent_LastResponseCode() <= 0
                ? QStringLiteral("no connection")
                : QStringLiteral("%1 %2").arg(d.Agent_LastResponseCode()).arg(d.Agent_LastResponseText());
            FOutput.Line(QStringLiteral("server not found: %1: %2").arg(address, reason));
        }
        Next();
    }

    TShellController& FController;
    TWatchOutput& FOutput;
    QStringList FAddresses;
    // The front entry is the address being fetched; it is popped only when that fetch ends.
    std::deque<QString> FQueue;
    bool FFetching = false;
    // Counts the rounds finished; Done needs at least one.
    int FRoundsDone = 0;
};

// Objects are declared in dependency order: the loop before the signal watcher, the output before
// the prompts that print through it, and the controller before the feed that uses its discovery
// client.
int Run(const QStringList& AArgs)
{
    TOptions options;
    if (const auto exit = Parse(AArgs, options))
        return *exit;

    QEventLoop loop;
    TStopSignals stop(loop);
    TWatchOutput out;
    TWatchPrompts prompts(out);
    TEventLoopStallMeter meter;

    TShellEnvironment env = TShellEnvironment::FromSystem();
    env.LibraryFQFilename = options.Library;
    // With named servers the broadcast is cleared, so only the given addresses are fetched.
    if (!options.Addresses.isEmpty())
        env.Broadcast = nullptr; // the servers are named: nothing is broadcast
    // With --once the parser pause is zero, so the single read is not slowed down.
    if (options.Once)
        env.ParserPauseMs = 0;
    auto controller = std::make_unique<TShellController>(std::move(env), &prompts);
    TShellController& c = *controller;

    // The last state and status line shown; a signal that changes neither prints nothing.
    TXmlStatus shownState = xsNone;
    QString shownStatus;
    QObject::connect(&c, &TShellController::XmlStatusChanged, [&] {
        const TXmlStatusView view = c.XmlStatus();
        if (view.State == shownState && view.StatusLine == shownStatus)
            return;
        shownState = view.State;
        shownStatus = view.StatusLine;
        switch (view.State) {
        case xsNone: break;
        case xsReading: out.Line(QStringLiteral("library: reading ") + view.Location); break;
        case xsRead: {
            const auto library = c.XmlLibrary();
            out.Line(QStringLiteral("library: %1, %2 tracks, %3 playlists")
                         .arg(view.StatusLine)
                         .arg(library ? library->TrackCount() : 0)
                         .arg(library ? library->PlaylistCount() : 0));
            break;
        }
        case xsError: out.Line(QStringLiteral("library: ") + view.StatusLine); break;
        }
    });
    // Counts the rows already printed, so each change prints only the rows past that count.
    std::size_t shownServers = 0;
    QObject::connect(&c, &TShellController::ZAQListChanged, [&] {
        const std::vector<TZAQRow> rows = c.ZAQRows();
        for (; shownServers < rows.size(); ++shownServers)
            out.Line(ServerLine(rows[shownServers]));
    });
    // The row index is checked against the current rows before it is used.
    QObject::connect(&c, &TShellController::ZAQFinished, [&](int ARow) {
        const std::vector<TZAQRow> rows = c.ZAQRows();
        if (ARow >= 0 && std::size_t(ARow) < rows.size())
            out.Line(QStringLiteral("post finished: %1: %2").arg(rows[ARow].IPAddress, rows[ARow].Status));
    });
    QObject::connect(&c, &TShellController::ZAQProgressChanged, [&] { out.Progress(ProgressText(c.ZAQRows())); });

    std::unique_ptr<TAddressFeed> feed;
    if (!options.Addresses.isEmpty())
        feed = std::make_unique<TAddressFeed>(c, out, options.Addresses);

    // Stays kOk unless the --once check or a stop signal in --once mode changes it.
    int result = Cli::kOk;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // --once: ends when the read has ended, discovery has had its time and no post runs.
    QTimer onceCheck;
    onceCheck.setInterval(100);
    // Every 100 ms: a read error, or no library and no read under way, fails at once; otherwise it
    // waits for a finished read and for discovery, then for every post to end.
    QObject::connect(&onceCheck, &QTimer::timeout, [&] {
        const TXmlStatusView view = c.XmlStatus();
        if (view.State == xsError || (view.State == xsNone && !c.XmlReading())) {
            if (view.State == xsNone)
                out.Line(QStringLiteral("library: no library file to read"));
            result = Cli::kFailed;
            loop.quit();
            return;
        }
        // Discovery counts as done when the feed has finished a round, or else after the set time,
        // for example 3 seconds, i.e. 3000 ms since start.
        const bool discovered = feed ? feed->Done() : sinceStart.elapsed() >= options.Seconds * 1000;
        if (view.State != xsRead || !discovered)
            return;
        const std::vector<TZAQRow> rows = c.ZAQRows();
        // With no rows allPosted starts false, so finding no server fails the run.
        bool allPosted = !rows.empty();
        for (const TZAQRow& row : rows) {
            if (row.Posting)
                return;
            allPosted = allPosted && row.Success;
        }
        if (rows.empty())
            out.Line(QStringLiteral("no server found"));
        // A named server that did not answer got no post either.
        result = allPosted && (!feed || feed->AllListed()) ? Cli::kOk : Cli::kFailed;
        loop.quit();
    });
    // The long-running form asks again for named servers that did not answer.
    QTimer refeed;
    // Every 10 seconds; Feed does nothing while a round is still fetching.
    refeed.setInterval(10000);
    QObject::connect(&refeed, &QTimer::timeout, [&] {
        if (feed)
            feed->Feed();
    });

    // The controller is started before the feed's first round, which adds servers through the
    // controller's discovery client.
    c.Start();
    if (feed)
        feed->Feed();
    if (options.Once)
        onceCheck.start();
    else
        refeed.start();
    if (options.Stats)
        meter.Start();
    // A signal that has already been read means the loop is not entered at all.
    if (!stop.Stopped())
        loop.exec();
    meter.Stop();
    // Erases a shown progress line so the terminal is left on a cleared line.
    out.Progress(QString());

    // A --once run ended by a signal fails even if the check had recorded success.
    if (stop.Stopped() && options.Once)
        result = Cli::kFailed;
    // Read before the controller is destroyed; nanoseconds to whole milliseconds.
    const std::int64_t handOverMs = c.LongestHandOverNs() / 1000000;
    // The feed goes first because its destructor uses the controller's discovery client.
    feed.reset();
    // Detaches running agents without waiting for them.
    controller.reset();
    if (options.Stats)
        Cli::WriteOut(QStringLiteral("longest stall: %1 ms\n"
                                     "longest stall on CPU: %2 ms\n"
                                     "longest stall waiting for a CPU: %3 ms\n"
                                     "longest busy stretch: %4 ms\n"
                                     "longest hand-over: %5 ms\n")
                          .arg(meter.LongestStallMs())
                          .arg(meter.LongestStallOnCpuMs())
                          .arg(meter.LongestStallWaitingForCpuMs())
                          .arg(meter.LongestBusyMs())
                          .arg(handOverMs)
                          .toUtf8());
    // Detached agents may still run; ending here spares them the teardown of
    // the libraries they use. Nothing of ours is left half-written: settings
    // are replaced whole, and a post only sends.
    std::_Exit(result);
}

TCliRegistration reg({QStringLiteral("watch"), QStringLiteral("[--library FILE] [--once] [--seconds N] [--address ADDRESS]... [--stats]"),
                      &Run});

} // namespace
