/*
 * Keeps a map from pid and relative name to a timestamp, backed by an append-only journal file
 * under the root. Open must run first: it replays the journal into the map and rewrites the
 * journal with one record per key through a temporary file and a rename. It then keeps a
 * descriptor open for appending. Store appends a record and only then updates the map, while Find
 * reads the map alone. One mutex guards both the map and the descriptor.
 */
#include "SimTimestamps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// Records are "T", then pid, relative name and timestamp, each as
// "<length>:<bytes>", then a line break: names may hold any byte but NUL.
void AppendField(std::string& AOut, const std::string& AField)
{
    AOut.append(std::to_string(AField.size())).append(1, ':').append(AField);
}

// Reads one "<length>:<bytes>" field and advances ARest past it; for "3:abc1:x" it yields "abc"
// and leaves "1:x". The length must have 1 to 9 digits, so it cannot overflow, and a field longer
// than what remains fails.
bool TakeField(std::string_view& ARest, std::string& AField)
{
    const std::size_t colon = ARest.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 9)
        return false;
    std::size_t length = 0;
    for (char c : ARest.substr(0, colon)) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + std::size_t(c - '0');
    }
    ARest.remove_prefix(colon + 1);
    if (ARest.size() < length)
        return false;
    AField.assign(ARest.substr(0, length));
    ARest.remove_prefix(length);
    return true;
}

// Loops because write may take only part of the text; an error or a zero-byte write returns false.
bool WriteAll(int AFd, const std::string& AText)
{
    std::size_t done = 0;
    while (done < AText.size()) {
        const ssize_t n = ::write(AFd, AText.data() + done, AText.size() - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

TSimTimestamps::~TSimTimestamps()
{
    if (FJournal >= 0)
        ::close(FJournal);
}

std::string TSimTimestamps::Key(const std::string& APid, const std::string& ARel)
{
    // Neither may hold a NUL, so the pair cannot be taken for another.
    std::string key;
    key.reserve(APid.size() + 1 + ARel.size());
    return key.append(APid).append(1, '\0').append(ARel);
}

// For pid "7", name "a/b" and timestamp "x", the record is "T1:73:a/b1:x\n".
std::string TSimTimestamps::Record(const std::string& APid, const std::string& ARel, const std::string& ADts)
{
    std::string record = "T";
    AppendField(record, APid);
    AppendField(record, ARel);
    AppendField(record, ADts);
    return record.append(1, '\n');
}

bool TSimTimestamps::Open(const std::string& ARoot, std::string& AError)
{
    std::lock_guard lock(FLock);
    const std::string path = ARoot + '/' + JournalName;
    std::string kept;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        kept = text.str();
    }
    // A record cut off by the end of an earlier run ends the journal.
    std::string_view rest = kept;
    std::string pid, rel, dts;
    // Records are applied in file order, so a later record for the same key replaces an earlier
    // one. The first record that fails to parse stops the replay, and everything after it is
    // dropped.
    while (!rest.empty() && rest.front() == 'T') {
        rest.remove_prefix(1);
        if (!TakeField(rest, pid) || !TakeField(rest, rel) || !TakeField(rest, dts) || rest.empty() || rest.front() != '\n')
            break;
        rest.remove_prefix(1);
        FTimestamps[Key(pid, rel)] = dts;
    }

    std::string compacted;
    for (const auto& [key, value] : FTimestamps) {
        const std::size_t nul = key.find('\0');
        // Splitting at the first NUL recovers the pid, since a pid holds none.
        compacted += Record(key.substr(0, nul), key.substr(nul + 1), value);
    }
    // Writing a sibling file, syncing it and renaming it over the journal replaces the journal in
    // one step, so a crash leaves either the old journal or the new one.
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && WriteAll(fd, compacted) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        AError = "cannot write " + path;
        return false;
    }
    FJournal = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (FJournal < 0) {
        AError = "cannot open " + path;
        return false;
    }
    return true;
}

std::string TSimTimestamps::Find(const std::string& APid, const std::string& ARel) const
{
    std::lock_guard lock(FLock);
    const auto it = FTimestamps.find(Key(APid, ARel));
    return it == FTimestamps.end() ? std::string() : it->second;
}

bool TSimTimestamps::Store(const std::string& APid, const std::string& ARel, const std::string& ADts)
{
    const std::string record = Record(APid, ARel, ADts);
    std::lock_guard lock(FLock);
    // One write per record under the lock: records never interleave.
    if (FJournal < 0 || !WriteAll(FJournal, record))
        return false;
    // The map changes only after the write succeeded, so Find never reports a timestamp the
    // journal lacks.
    FTimestamps[Key(APid, ARel)] = ADts;
    return true;
}
