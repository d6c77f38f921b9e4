/*
 * Runs the UDP discovery responder. Two datagram sockets share the sim's port, one bound to the
 * sim's address and one to the wildcard address, and a worker thread polls both plus a wake pipe.
 * A request counts only when its payload is exactly "Discover", and it is answered with the
 * datagrams built once in the constructor for the chosen mode. The destructor stops the thread
 * through the pipe before closing any descriptor. StartUdpResponder and StopUdpResponder keep the
 * single instance in gResponder.
 */
#include "SimUdp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const std::string kRequest = "Discover";

// The one responder of this process, for main's start and stop hooks.
std::unique_ptr<TSimUdp> gResponder;

// Removes the first ' NAME="..."', including its leading space and closing quote; the document
// comes back unchanged when the attribute or its closing quote is absent.
std::string WithoutAttribute(std::string ADocument, const std::string& AName)
{
    const std::string key = " " + AName + "=\"";
    const auto begin = ADocument.find(key);
    if (begin == std::string::npos)
        return ADocument;
    const auto end = ADocument.find('"', begin + key.size());
    return end == std::string::npos ? ADocument : ADocument.erase(begin, end + 1 - begin);
}

int OpenSocket(const std::string& AAddress, int APort, std::string& AError)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        AError = std::string("udp socket: ") + std::strerror(errno);
        return -1;
    }
    // IP_PKTINFO makes recvmsg report each datagram's header destination and the local address it
    // reached; Answer uses these to tell broadcasts apart and to pick the reply's source.
    const int one = 1;
    // Several sockets share the port: one for the sim's address, one for broadcasts.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(std::uint16_t(APort));
    // Only a dotted IPv4 literal is accepted; host names fail here.
    if (::inet_pton(AF_INET, AAddress.c_str(), &local.sin_addr) != 1) {
        AError = "udp: not an IPv4 address: " + AAddress;
        ::close(fd);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        AError = "udp bind " + AAddress + ":" + std::to_string(APort) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// An empty address falls back to loopback, and the reply datagrams are built once here rather than
// per request.
TSimUdp::TSimUdp(const TSimOptions& AOptions)
    : FAddress(AOptions.Address.empty() ? "127.0.0.1" : AOptions.Address)
    , FPort(AOptions.Port)
    , FReplies(Replies(AOptions.Identity, AOptions.UdpReply))
{}

// The wake byte ends Run's poll, and joining before closing keeps the thread from polling
// descriptors that are already closed. When Start never launched the thread, only the descriptors
// that were opened get closed.
TSimUdp::~TSimUdp()
{
    if (FThread.joinable()) {
        const char stop = 0;
        [[maybe_unused]] auto n = ::write(FWake[1], &stop, 1);
        FThread.join();
    }
    for (int fd : {FUnicast, FBroadcast, FWake[0], FWake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool TSimUdp::IsReplyMode(const std::string& AMode)
{
    for (const char* mode : {"", "twice", "bom", "noserial", "garbage", "oversize"})
        if (AMode == mode)
            return true;
    return false;
}

std::vector<std::string> TSimUdp::Replies(const TSimIdentity& AIdentity, const std::string& AMode)
{
    const std::string document = DiscoverDocument(AIdentity);
    if (AMode == "twice")
        return {document, document};
    if (AMode == "bom")
        return {"\xEF\xBB\xBF" + document};
    if (AMode == "noserial")
        return {WithoutAttribute(document, "software_serial_number")};
    if (AMode == "garbage") {
        // The prefix holds a zero byte, so its length comes from sizeof minus the terminator;
        // building the string from the pointer alone would stop at that byte.
        static const char kPrefix[] = "\x00\xFF<discovered_zaq software_serial_number=\"";
        return {std::string(kPrefix, sizeof kPrefix - 1) + AIdentity.Serial + "\" <<<&&&"};
    }
    if (AMode == "oversize") {
        // Whitespace inside the root keeps it well-formed: only its size is wrong.
        std::string padded = document;
        // The spaces go before the last closing tag, "</Configuration>", so the padding sits
        // inside the root element.
        padded.insert(padded.rfind("</"), std::string(8300, ' '));
        return {padded};
    }
    return {document};
}

// The pipe is made before the sockets, and the thread starts only once both sockets are bound.
bool TSimUdp::Start(std::string& AError)
{
    if (::pipe2(FWake, O_CLOEXEC) != 0) {
        AError = std::string("udp pipe: ") + std::strerror(errno);
        return false;
    }
    FUnicast = OpenSocket(FAddress, FPort, AError);
    if (FUnicast < 0)
        return false;
    FBroadcast = OpenSocket("0.0.0.0", FPort, AError);
    if (FBroadcast < 0)
        return false;
    FThread = std::thread([this] { Run(); });
    return true;
}

void TSimUdp::Run()
{
    pollfd fds[3] = {{FWake[0], POLLIN, 0}, {FUnicast, POLLIN, 0}, {FBroadcast, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the wake pipe, whether a byte or a closed end, ends the loop; a poll error
        // other than EINTR ends it too.
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN)
            Answer(FUnicast, false);
        if (fds[2].revents & POLLIN)
            Answer(FBroadcast, true);
    }
}

void TSimUdp::Answer(int ASocket, bool ABroadcastOnly)
{
    char buffer[2048];
    sockaddr_in peer{};
    iovec iov{buffer, sizeof buffer};
    alignas(cmsghdr) char control[256];
    msghdr msg{};
    msg.msg_name = &peer;
    msg.msg_namelen = sizeof peer;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_DONTWAIT keeps a readiness that turns out empty from blocking the thread. A failed read,
    // or any payload other than exactly "Discover", gets no reply.
    const ssize_t n = ::recvmsg(ASocket, &msg, MSG_DONTWAIT);
    if (n < 0 || std::string(buffer, size_t(n)) != kRequest)
        return;

    in_pktinfo info{};
    bool haveInfo = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            haveInfo = true;
        }
    // The wildcard socket answers broadcasts only (header destination differs
    // from the local address it reached); requests to an address belong to the
    // socket bound to it.
    if (ABroadcastOnly && (!haveInfo || info.ipi_addr.s_addr == info.ipi_spec_dst.s_addr))
        return;

    // Each prepared datagram goes to the sender's address and port, so "twice" sends two per
    // request and every other mode sends one.
    for (const std::string& reply : FReplies) {
        iovec out{const_cast<char*>(reply.data()), reply.size()};
        msghdr send{};
        send.msg_name = &peer;
        send.msg_namelen = sizeof peer;
        send.msg_iov = &out;
        send.msg_iovlen = 1;
        alignas(cmsghdr) char sendControl[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        if (ABroadcastOnly) {
            // From the address the request reached, not from the wildcard.
            send.msg_control = sendControl;
            send.msg_controllen = sizeof sendControl;
            cmsghdr* c = CMSG_FIRSTHDR(&send);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo source{};
            source.ipi_spec_dst = info.ipi_spec_dst;
            std::memcpy(CMSG_DATA(c), &source, sizeof source);
        }
        ::sendmsg(ASocket, &send, 0);
    }
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    std::printf("udp: answered %s:%u\n", host, unsigned(ntohs(peer.sin_port)));
    std::fflush(stdout);
}

bool StartUdpResponder(const TSimOptions& AOptions, std::string& AError)
{
    // The mode is checked even without --udp, so a bad --udp-reply stops startup either way.
    if (!TSimUdp::IsReplyMode(AOptions.UdpReply)) {
        AError = "bad --udp-reply: " + AOptions.UdpReply + " (twice, bom, noserial, garbage or oversize)";
        return false;
    }
    if (!AOptions.Udp)
        return true;
    auto responder = std::make_unique<TSimUdp>(AOptions);
    // On failure the responder is destroyed here, and gResponder stays empty.
    if (!responder->Start(AError))
        return false;
    gResponder = std::move(responder);
    return true;
}

void StopUdpResponder()
{
    // Resetting runs the destructor, which wakes and joins the thread before closing the sockets.
    gResponder.reset();
}
