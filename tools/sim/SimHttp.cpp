#include "SimHttp.h"

#include "SimTimestamps.h"

#include <httplib.h>

#include <expat.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

const std::string ApiRoot = "/zaq/api/1";

// Each TCP connection is served start to end on one pool thread, so a
// thread-local record set when its task starts identifies the connection.
struct TConnection
{
    bool Counted = false;
    // The accepted socket once looked up; -1 before, -2 when not found.
    int Fd = -1;
};
thread_local TConnection CurrentConnection;

class TConnectionQueue : public httplib::TaskQueue
{
public:
    explicit TConnectionQueue(size_t AThreads) : FPool(AThreads) {}
    void enqueue(std::function<void()> AFn) override
    {
        FPool.enqueue([fn = std::move(AFn)] {
            CurrentConnection = TConnection();
            fn();
        });
    }
    void shutdown() override { FPool.shutdown(); }

private:
    httplib::ThreadPool FPool;
};

// The accepted socket that carries the request, found by its peer's address.
int FindPeerSocket(const std::string& AAddress, int APort)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == dirfd(dir))
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
        if (ntohs(peer.sin_port) == APort && AAddress == text) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Every accepted connection of this process.
std::vector<int> ConnectedSockets()
{
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return fds;
    while (dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        sockaddr_storage peer{};
        socklen_t len = sizeof(peer);
        if (fd > 2 && fd != dirfd(dir) && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
            fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

// A relative name as a path below the root, its elements joined by "/": "\"
// separates like "/", and an absolute name or one with a ".." element is refused.
std::optional<std::string> SafeRelativePath(std::string AName)
{
    if (AName.empty() || AName.find('\0') != std::string::npos)
        return std::nullopt;
    for (char& c : AName)
        if (c == '\\')
            c = '/';
    if (AName.front() == '/' || (AName.size() >= 2 && AName[1] == ':' && std::isalpha((unsigned char)AName[0])))
        return std::nullopt;
    if (AName.back() == '/')
        return std::nullopt;
    std::string result;
    result.reserve(AName.size());
    size_t start = 0;
    while (start <= AName.size()) {
        size_t end = AName.find('/', start);
        if (end == std::string::npos)
            end = AName.size();
        const std::string_view part(AName.data() + start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!result.empty())
                result += '/';
            result += part;
        }
        start = end + 1;
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

bool SafeLibraryId(const std::string& AId)
{
    return !AId.empty() && AId != "." && AId != ".." && AId != TSimTimestamps::JournalName
        && AId.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Whether a document fed in pieces is well-formed XML whose document element
// holds an "itunes_library" element.
class TLibraryCheck
{
public:
    TLibraryCheck() : FParser(XML_ParserCreate(nullptr))
    {
        FOk = FParser != nullptr;
        if (!FOk)
            return;
        XML_SetUserData(FParser, this);
        XML_SetElementHandler(FParser, &OnStart, &OnEnd);
    }
    ~TLibraryCheck()
    {
        if (FParser)
            XML_ParserFree(FParser);
    }
    TLibraryCheck(const TLibraryCheck&) = delete;
    TLibraryCheck& operator=(const TLibraryCheck&) = delete;

    void Feed(const char* AData, size_t ALength) { FOk = FOk && XML_Parse(FParser, AData, int(ALength), XML_FALSE) == XML_STATUS_OK; }
    bool Finish()
    {
        FOk = FOk && XML_Parse(FParser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
        return FOk && FFound;
    }

private:
    static void OnStart(void* AUser, const XML_Char* AName, const XML_Char**)
    {
        auto* self = static_cast<TLibraryCheck*>(AUser);
        if (++self->FDepth == 2 && std::strcmp(AName, "itunes_library") == 0) {
            self->FFound = true;
            // Only well-formedness is left to check: no more calls per element.
            XML_SetElementHandler(self->FParser, nullptr, nullptr);
        }
    }
    static void OnEnd(void* AUser, const XML_Char*) { --static_cast<TLibraryCheck*>(AUser)->FDepth; }

    XML_Parser FParser;
    bool FOk = false;
    int FDepth = 0;
    bool FFound = false;
};

std::string TempName()
{
    static std::atomic<unsigned> counter{0};
    return ".part-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

} // namespace

struct TSimHttpServer::TImpl
{
    const TSimOptions& Options;
    TSimDrives& Drives;
    TSimStats& Stats;
    httplib::Server Server;

    std::unordered_map<std::string, httplib::Server::Handler> GetRoutes;

    TSimTimestamps Timestamps;
    int Log = -1;

    std::mutex StopLock;
    std::condition_variable StopSignal;
    bool Stopping = false;

    TImpl(const TSimOptions& AOptions, TSimDrives& ADrives, TSimStats& AStats) : Options(AOptions), Drives(ADrives), Stats(AStats) {}

    // Waits AMs milliseconds, or for ever when negative; ends early on Stop.
    void Pause(int AMs)
    {
        std::unique_lock lock(StopLock);
        if (AMs < 0)
            StopSignal.wait(lock, [this] { return Stopping; });
        else
            StopSignal.wait_for(lock, std::chrono::milliseconds(AMs), [this] { return Stopping; });
    }

    // The socket of the request's connection, looked up once per connection;
    // negative when it cannot be found.
    static int ConnectionSocket(const httplib::Request& AReq)
    {
        if (CurrentConnection.Fd == -1) {
            const int fd = FindPeerSocket(AReq.remote_addr, AReq.remote_port);
            CurrentConnection.Fd = fd >= 0 ? fd : -2;
            // Inherited from the listening socket on Linux; made sure of here,
            // since keep-alive replies stall on Nagle and delayed ACKs without it.
            const int on = 1;
            if (fd >= 0)
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        }
        return CurrentConnection.Fd;
    }

    // The status line with the headers and the body are written separately;
    // held back until both are out, they leave in one segment instead of two,
    // which spares the client a second wake-up on every small reply.
    // A server that thinks long (formats a disk) before its first byte.
    void DelayReply(const httplib::Request& AReq)
    {
        std::string action = AReq.get_param_value("action");
        if (action.empty() && AReq.path == ApiRoot + "/discover")
            action = "discover";
        const auto it = Options.Faults.find(action);
        if (it != Options.Faults.end() && it->second.Kind == TSimFault::TKind::Delay)
            Pause(it->second.Ms);
    }

    static void HoldReply(const httplib::Request& AReq)
    {
        const int fd = ConnectionSocket(AReq);
        const int on = 1;
        if (fd >= 0)
            setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof(on));
    }
    static void SendReply()
    {
        const int off = 0;
        if (CurrentConnection.Fd >= 0)
            setsockopt(CurrentConnection.Fd, IPPROTO_TCP, TCP_CORK, &off, sizeof(off));
    }

    // Counts the connection of a system API request and logs the request line.
    void Seen(const httplib::Request& AReq)
    {
        if (!CurrentConnection.Counted) {
            CurrentConnection.Counted = true;
            Stats.CountConnection();
        }
        if (Log >= 0) {
            // One append per line: whole lines even from several connections.
            std::string line;
            line.reserve(AReq.method.size() + AReq.target.size() + 2);
            line.append(AReq.method).append(1, ' ').append(AReq.target).append(1, '\n');
            [[maybe_unused]] const ssize_t written = ::write(Log, line.data(), line.size());
        }
    }

    // Before the reply goes out: the end line comes before anything that the
    // client sends once it has read the reply, on any connection.
    void LogEnd(const httplib::Request& AReq, const httplib::Response& ARes)
    {
        if (Log < 0 || !Options.LogEnds || AReq.path.rfind(ApiRoot, 0) != 0)
            return;
        const std::string line = "END " + std::to_string(ARes.status) + ' ' + AReq.method + ' ' + AReq.target + '\n';
        [[maybe_unused]] const ssize_t written = ::write(Log, line.data(), line.size());
    }

    void Drop(const httplib::Request& AReq)
    {
        const int fd = FindPeerSocket(AReq.remote_addr, AReq.remote_port);
        if (fd >= 0) {
            const linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
            shutdown(fd, SHUT_RDWR);
        }
    }

    // Writes the bytes on the request's connection past httplib, then closes
    // it in order, so that they are read before the end.
    void WriteRaw(const httplib::Request& AReq, const std::string& ABytes)
    {
        const int fd = FindPeerSocket(AReq.remote_addr, AReq.remote_port);
        if (fd < 0)
            return;
        [[maybe_unused]] const ssize_t sent = ::send(fd, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_RDWR);
    }

    // A 200 reply whose 1 MiB body comes one byte every AMs milliseconds,
    // until it is whole, the client goes or the simulator stops.
    void Drip(const httplib::Request& AReq, int AMs)
    {
        const int fd = FindPeerSocket(AReq.remote_addr, AReq.remote_port);
        if (fd < 0)
            return;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n";
        bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
        for (int i = 0; open && i < (1 << 20); ++i) {
            Pause(AMs);
            {
                std::lock_guard lock(StopLock);
                if (Stopping)
                    break;
            }
            open = ::send(fd, "0", 1, MSG_NOSIGNAL) == 1;
        }
        ::shutdown(fd, SHUT_RDWR);
    }

    // A 200 reply that never ends: a body without a length, sent as fast as
    // the client takes it until it goes or the simulator stops.
    void Endless(const httplib::Request& AReq)
    {
        const int fd = FindPeerSocket(AReq.remote_addr, AReq.remote_port);
        if (fd < 0)
            return;
        const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        const std::string chunk(64 * 1024, 'x');
        bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
        while (open) {
            {
                std::lock_guard lock(StopLock);
                if (Stopping)
                    break;
            }
            open = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
        }
        ::shutdown(fd, SHUT_RDWR);
    }

    // 200 with an 8 MiB body, announced by its length: larger than any reply
    // the client reads into memory.
    static std::string OversizeBody() { return std::string(8 << 20, 'x'); }

    // Well-formed XML nested far deeper than any real document.
    static std::string NestedBody()
    {
        const int depth = 100000;
        std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Configuration>";
        body.reserve(body.size() + size_t(depth) * 7 + 16);
        for (int i = 0; i < depth; ++i)
            body += "<a>";
        for (int i = 0; i < depth; ++i)
            body += "</a>";
        return body + "</Configuration>";
    }

    static void Answer(httplib::Response& ARes, int ACode, const std::string& ABody = std::string(), const char* AType = "text/plain")
    {
        ARes.status = ACode;
        if (!ABody.empty())
            ARes.set_content(ABody, AType);
    }

    static void Drain(const httplib::ContentReader* AReader)
    {
        if (AReader)
            (*AReader)([](const char*, size_t) { return true; });
    }

    // Applies a fault configured for the action; true when it took over the request.
    bool Faulted(const std::string& AAction, const httplib::Request& AReq, httplib::Response& ARes, const httplib::ContentReader* AReader)
    {
        auto it = Options.Faults.find(AAction);
        if (it == Options.Faults.end())
            return false;
        const TSimFault& fault = it->second;
        switch (fault.Kind) {
        case TSimFault::TKind::Status:
            Drain(AReader);
            Answer(ARes, fault.Code);
            return true;
        case TSimFault::TKind::Hang:
            Pause(-1);
            Drop(AReq);
            return true;
        case TSimFault::TKind::Drop:
            // Take a first piece of an upload so the client is cut off mid-body.
            if (AReader)
                (*AReader)([](const char*, size_t) { return false; });
            Drop(AReq);
            return true;
        case TSimFault::TKind::DropAfterRead:
            // The whole request is in, and the connection ends without an answer.
            Drain(AReader);
            Drop(AReq);
            return true;
        case TSimFault::TKind::Garbage:
            Drain(AReader);
            WriteRaw(AReq, "this is no HTTP reply\r\n\r\n");
            return true;
        case TSimFault::TKind::Cut:
            // Announces more than it sends.
            Drain(AReader);
            WriteRaw(AReq, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nOK");
            return true;
        case TSimFault::TKind::Drip:
            Drain(AReader);
            Drip(AReq, fault.Ms);
            return true;
        case TSimFault::TKind::Slow: Pause(fault.Ms); return false;
        case TSimFault::TKind::Delay: return false; // DelayReply holds the finished reply back
        case TSimFault::TKind::Endless:
            Drain(AReader);
            Endless(AReq);
            return true;
        case TSimFault::TKind::Oversize:
            Drain(AReader);
            Answer(ARes, 200, OversizeBody());
            return true;
        case TSimFault::TKind::NotXml:
            Drain(AReader);
            Answer(ARes, 200, "this is not XML: <<", "text/xml");
            return true;
        case TSimFault::TKind::Nested:
            Drain(AReader);
            Answer(ARes, 200, NestedBody(), "text/xml");
            return true;
        }
        return false;
    }

    void Discover(const httplib::Request& AReq, httplib::Response& ARes)
    {
        Seen(AReq);
        Stats.CountAction("discover");
        if (Faulted("discover", AReq, ARes, nullptr))
            return;
        Answer(ARes, 200, DiscoverDocument(Options.Identity), "text/xml");
    }

    void ITunes(const httplib::Request& AReq, httplib::Response& ARes, const httplib::ContentReader* AReader)
    {
        Seen(AReq);
        const std::string action = AReq.get_param_value("action");
        const bool known = action == "is_ready" || action == "media_getdts" || action == "media_store" || action == "xml_store"
            || action == "rescan" || action == "rescan_full";
        if (!known) {
            Drain(AReader);
            Answer(ARes, 400);
            return;
        }
        Stats.CountAction(action);
        if (Faulted(action, AReq, ARes, AReader))
            return;
        const bool needsBody = action == "media_store" || action == "xml_store";
        if (needsBody != (AReader != nullptr)) {
            Drain(AReader);
            Answer(ARes, 405);
            return;
        }
        if (action == "is_ready")
            Answer(ARes, Drives.MusicReady() ? 200 : 503);
        else if (action == "media_getdts")
            MediaGetDts(AReq, ARes);
        else if (action == "media_store")
            MediaStore(AReq, ARes, *AReader);
        else if (action == "xml_store")
            XmlStore(AReq, ARes, *AReader);
        else
            Answer(ARes, 200, "OK");
    }

    void MediaGetDts(const httplib::Request& AReq, httplib::Response& ARes)
    {
        const std::string pid = AReq.get_param_value("itunespid");
        const auto rel = SafeRelativePath(AReq.get_param_value("relname"));
        if (!SafeLibraryId(pid) || !rel)
            return Answer(ARes, 400);
        const std::string dts = Timestamps.Find(pid, *rel);
        struct stat info
        {};
        if (dts.empty() || ::stat((Options.Root + '/' + pid + '/' + *rel).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return Answer(ARes, 404);
        Answer(ARes, 200, dts);
    }

    enum class TReceived { Stored, Refused, Failed };

    // Receives the body into a temporary file beside the target, then renames
    // it: a broken upload, or a body that ACheck (when given) refuses, leaves
    // nothing behind. The check reads the body as it arrives.
    TReceived ReceiveInto(const fs::path& ATarget, const httplib::ContentReader& AReader, TLibraryCheck* ACheck = nullptr)
    {
        std::error_code ec;
        fs::create_directories(ATarget.parent_path(), ec);
        const fs::path temp = ATarget.parent_path() / TempName();
        FILE* out = std::fopen(temp.c_str(), "wb");
        bool written = out != nullptr;
        const bool received = AReader([&](const char* AData, size_t ALength) {
            if (ACheck)
                ACheck->Feed(AData, ALength);
            written = written && std::fwrite(AData, 1, ALength, out) == ALength;
            return true;
        });
        if (out)
            written = (std::fclose(out) == 0) && written;
        const bool refused = ACheck && !ACheck->Finish();
        if (refused || !received || !written) {
            fs::remove(temp, ec);
            return refused ? TReceived::Refused : TReceived::Failed;
        }
        fs::rename(temp, ATarget, ec);
        if (ec) {
            fs::remove(temp, ec);
            return TReceived::Failed;
        }
        return TReceived::Stored;
    }

    void MediaStore(const httplib::Request& AReq, httplib::Response& ARes, const httplib::ContentReader& AReader)
    {
        const std::string pid = AReq.get_param_value("itunespid");
        const auto rel = SafeRelativePath(AReq.get_param_value("relname"));
        const std::string dts = AReq.get_param_value("dts");
        if (!SafeLibraryId(pid) || !rel || dts.empty()) {
            Drain(&AReader);
            return Answer(ARes, 400);
        }
        if (ReceiveInto(fs::path(Options.Root) / pid / *rel, AReader) != TReceived::Stored)
            return Answer(ARes, 500);
        if (!Timestamps.Store(pid, *rel, dts))
            return Answer(ARes, 500);
        Answer(ARes, 200, "OK");
    }

    void XmlStore(const httplib::Request& AReq, httplib::Response& ARes, const httplib::ContentReader& AReader)
    {
        const std::string pid = AReq.get_param_value("itunespid");
        if (!SafeLibraryId(pid)) {
            Drain(&AReader);
            return Answer(ARes, 400);
        }
        TLibraryCheck check;
        switch (ReceiveInto(fs::path(Options.Root) / (pid + ".xml"), AReader, &check)) {
        case TReceived::Stored: return Answer(ARes, 200, "OK");
        case TReceived::Refused: return Answer(ARes, 400);
        case TReceived::Failed: return Answer(ARes, 500);
        }
    }

    void Drive(const httplib::Request& AReq, httplib::Response& ARes)
    {
        Seen(AReq);
        const std::string action = AReq.get_param_value("action");
        if (action != "fetch" && action != "format" && action != "mount" && action != "dismount")
            return Answer(ARes, 400);
        Stats.CountAction(action);
        if (Faulted(action, AReq, ARes, nullptr))
            return;
        const std::string device = AReq.get_param_value("device");
        TSimDrives::TResult result = TSimDrives::TResult::Ok;
        if (action == "format" || action == "mount") {
            if (device.empty())
                return Answer(ARes, 400);
            result = action == "format" ? Drives.Format(device) : Drives.Mount(device);
        } else if (action == "dismount") {
            Drives.Dismount();
        }
        if (result == TSimDrives::TResult::UnknownDevice)
            return Answer(ARes, 404);
        if (result == TSimDrives::TResult::NotFormatted)
            return Answer(ARes, 409);
        Answer(ARes, 200, Drives.Document(), "text/xml");
    }

    // A file of the root by its plain name, for tests of downloads that are
    // not the system API (an update descriptor and its archive).
    void File(const httplib::Request& AReq, httplib::Response& ARes)
    {
        Seen(AReq);
        const std::string name = AReq.matches[1];
        Stats.CountAction(name);
        if (Faulted(name, AReq, ARes, nullptr))
            return;
        FILE* in = std::fopen((Options.Root + '/' + name).c_str(), "rb");
        if (!in)
            return Answer(ARes, 404);
        std::string body;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
            body.append(buffer, n);
        std::fclose(in);
        Answer(ARes, 200, body, "application/octet-stream");
    }

    void Routes()
    {
        // httplib calls its logger once a reply is written.
        Server.set_post_routing_handler([this](const httplib::Request& AReq, httplib::Response& ARes) {
            DelayReply(AReq);
            LogEnd(AReq, ARes);
            HoldReply(AReq);
        });
        Server.set_logger([](const httplib::Request&, const httplib::Response&) { SendReply(); });
        const std::pair<std::string, httplib::Server::Handler> gets[] = {
            {ApiRoot + "/discover", [this](const auto& AReq, auto& ARes) { Discover(AReq, ARes); }},
            {ApiRoot + "/manage/itunes/extended", [this](const auto& AReq, auto& ARes) { ITunes(AReq, ARes, nullptr); }},
            {ApiRoot + "/manage/externalmusicdrive", [this](const auto& AReq, auto& ARes) { Drive(AReq, ARes); }},
            {"/sim/stats", [this](const auto&, auto& ARes) { Answer(ARes, 200, Stats.Json(), "application/json"); }},
        };
        for (const auto& [path, handler] : gets) {
            Server.Get(path, handler);
            GetRoutes.emplace(path, handler);
        }
        Server.Get(R"(/sim/files/([A-Za-z0-9_][A-Za-z0-9._-]*))",
                   [this](const httplib::Request& AReq, httplib::Response& ARes) { File(AReq, ARes); });
        Server.Post(ApiRoot + "/manage/itunes/extended",
                    [this](const httplib::Request& AReq, httplib::Response& ARes, const httplib::ContentReader& AReader) {
                        ITunes(AReq, ARes, &AReader);
                    });
        // httplib tries one regular expression after another on every path;
        // a plain GET goes by its exact path first.
        Server.set_pre_routing_handler([this](const httplib::Request& AReq, httplib::Response& ARes) {
            if (AReq.method != "GET" || AReq.has_header("Content-Length") || AReq.has_header("Transfer-Encoding"))
                return httplib::Server::HandlerResponse::Unhandled;
            const auto route = GetRoutes.find(AReq.path);
            if (route == GetRoutes.end())
                return httplib::Server::HandlerResponse::Unhandled;
            route->second(AReq, ARes);
            return httplib::Server::HandlerResponse::Handled;
        });
    }
};

TSimHttpServer::TSimHttpServer(const TSimOptions& AOptions, TSimDrives& ADrives, TSimStats& AStats)
    : FImpl(std::make_unique<TImpl>(AOptions, ADrives, AStats))
{
    auto& svr = FImpl->Server;
    svr.new_task_queue = [] { return new TConnectionQueue(64); };
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_max_count(100000000);
    svr.set_keep_alive_timeout(30);
    svr.set_read_timeout(30, 0);
    svr.set_write_timeout(30, 0);
    FImpl->Routes();
    if (!AOptions.RequestLog.empty())
        FImpl->Log = ::open(AOptions.RequestLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

TSimHttpServer::~TSimHttpServer()
{
    if (FImpl->Log >= 0)
        ::close(FImpl->Log);
}

bool TSimHttpServer::Bind(std::string& AError)
{
    if (!FImpl->Timestamps.Open(FImpl->Options.Root, AError))
        return false;
    if (FImpl->Server.bind_to_port(FImpl->Options.Address, FImpl->Options.Port))
        return true;
    AError = "cannot listen on " + FImpl->Options.Address + ":" + std::to_string(FImpl->Options.Port);
    return false;
}

void TSimHttpServer::Run()
{
    FImpl->Server.listen_after_bind();
}

void TSimHttpServer::Stop()
{
    {
        std::lock_guard lock(FImpl->StopLock);
        FImpl->Stopping = true;
    }
    FImpl->StopSignal.notify_all();
    FImpl->Server.stop();
    // Idle keep-alive connections would otherwise hold the pool until they time out.
    for (int fd : ConnectedSockets())
        shutdown(fd, SHUT_RDWR);
}
