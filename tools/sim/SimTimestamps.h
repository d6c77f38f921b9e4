#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

// The timestamps of the stored media files, kept in a journal under the root
// so that a simulator started again on the same root still knows what it
// holds, as a real server does. Thread-safe.
class TSimTimestamps
{
public:
    // The journal's name under the root; no library may take it as its ID.
    static constexpr const char* JournalName = ".timestamps";

    TSimTimestamps() = default;
    ~TSimTimestamps();
    TSimTimestamps(const TSimTimestamps&) = delete;
    TSimTimestamps& operator=(const TSimTimestamps&) = delete;

    // Reads the journal under ARoot, when there is one, and writes it again
    // without the entries that later ones replaced; false with AError when
    // the journal cannot be written.
    bool Open(const std::string& ARoot, std::string& AError);

    // Empty when the file has no timestamp.
    std::string Find(const std::string& APid, const std::string& ARel) const;
    // False when the journal could not take it; the timestamp is then not kept.
    bool Store(const std::string& APid, const std::string& ARel, const std::string& ADts);

private:
    static std::string Key(const std::string& APid, const std::string& ARel);
    static std::string Record(const std::string& APid, const std::string& ARel, const std::string& ADts);

    mutable std::mutex FLock;
    std::unordered_map<std::string, std::string> FTimestamps;
    int FJournal = -1;
};
