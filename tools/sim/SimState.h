#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What one action does instead of its normal work.
struct TSimFault
{
    enum class TKind { Status, Hang, Drop, DropAfterRead, Slow, Garbage, Cut, Drip, Delay, Endless, Oversize, NotXml, Nested };
    TKind Kind = TKind::Status;
    int Code = 0; // Status
    int Ms = 0;   // Slow, Drip, Delay
};

// Parses "ACTION=CODE", "ACTION=hang", "ACTION=drop", "ACTION=drop-after-read",
// "ACTION=slow:MS" (a pause before the work), "ACTION=garbage", "ACTION=cut",
// "ACTION=drip:MS", "ACTION=delay:MS" (the work done and the request read, a
// pause before the reply goes out), "ACTION=endless", "ACTION=oversize",
// "ACTION=notxml" or "ACTION=nested".
std::optional<std::pair<std::string, TSimFault>> ParseFault(const std::string& ASpec);

// How the simulated server describes itself.
struct TSimIdentity
{
    std::string Serial = "SIM00000001";
    std::string HwSerial = "HW00000001";
    std::string Model = "ZAQ2";
    std::string Version = "2.0.0.1";
};

struct TSimOptions
{
    std::string Address;
    int Port = 9720;
    std::string Root;
    TSimIdentity Identity;
    std::string Drives = "formatted";
    std::map<std::string, TSimFault> Faults;
    // Every system API request line ("METHOD TARGET") is appended here when set.
    std::string RequestLog;
    // The log also gets "END STATUS METHOD TARGET" as each reply is about to go out.
    bool LogEnds = false;
    // The UDP discovery responder's settings (SimUdp).
    bool Udp = false;
    std::string UdpReply;
};

// XML text escaping for attribute values and element text.
std::string XmlEscape(const std::string& AText);

// The "discovered_zaq" document that the server answers on "/discover" and to
// discovery datagrams.
std::string DiscoverDocument(const TSimIdentity& AIdentity);

// The server's simulated external drives. Thread-safe.
class TSimDrives
{
public:
    // none | blank | formatted | two; false for anything else.
    bool Setup(const std::string& AKind);

    // A drive carries the music volume and it is mounted.
    bool MusicReady() const;
    // The "external_music_drive" document.
    std::string Document() const;

    enum class TResult { Ok, UnknownDevice, NotFormatted };
    TResult Format(const std::string& ADevice);
    TResult Mount(const std::string& ADevice);
    void Dismount();

private:
    struct TDrive
    {
        std::string DevicePath, Model, Size, PartitionDevicePath, Label, MountPoint;
    };
    std::string DocumentLocked() const;
    TDrive* Find(const std::string& ADevice);

    mutable std::mutex FLock;
    std::vector<TDrive> FDrives;
};

// What went over the wire. Thread-safe.
class TSimStats
{
public:
    void CountConnection();
    void CountAction(const std::string& AAction);
    // {"connections": N, "actions": {"is_ready": N, ...}}
    std::string Json() const;

private:
    mutable std::mutex FLock;
    std::uint64_t FConnections = 0;
    std::map<std::string, std::uint64_t> FActions;
};
