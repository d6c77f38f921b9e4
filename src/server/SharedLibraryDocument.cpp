#include "server/SharedLibraryDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads the shared file at its own position, so that posts on several threads
// never move each other's place in it.
class TFileReader final : public QIODevice
{
public:
    TFileReader(int AFile, qint64 ASize) : FFile(AFile), FSize(ASize) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char* AData, qint64 AMaxSize) override
    {
        const qint64 want = std::min(AMaxSize, FSize - pos());
        if (want <= 0)
            return 0;
        ssize_t n;
        do {
            n = ::pread(FFile, AData, size_t(want), off_t(pos()));
        } while (n < 0 && errno == EINTR);
        // A file that shrank under us must fail the post, not end it early.
        return n > 0 ? qint64(n) : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int FFile;
    qint64 FSize;
};

// A file no one else can open, gone when closed, even after a crash.
int UnnamedFile(const QString& ADirectory)
{
    const QByteArray directory = QFile::encodeName(ADirectory);
    int file = ::open(directory.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return file;
    // A file system without unnamed files: a private name, removed at once.
    QByteArray name = directory + "/arvelle-library-XXXXXX";
    file = ::mkostemp(name.data(), O_CLOEXEC);
    if (file >= 0)
        ::unlink(name.constData());
    return file;
}

} // namespace

TSharedLibraryDocument::TSharedLibraryDocument(std::shared_ptr<const TDOC_iTunesLibrary> ALibrary, QString ADirectory)
    : FLibrary(std::move(ALibrary))
    , FDirectory(std::move(ADirectory))
{}

TSharedLibraryDocument::~TSharedLibraryDocument()
{
    if (FFile >= 0)
        ::close(FFile);
}

void TSharedLibraryDocument::Make() const
{
    std::call_once(FMade, [this] {
        if (!FLibrary)
            return;
        const QStringList directories = FDirectory.isEmpty()
            ? QStringList{QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), QDir::tempPath()}
            : QStringList{FDirectory};
        for (const QString& directory : directories) {
            if (directory.isEmpty() || !QDir().mkpath(directory))
                continue;
            switch (MakeFile(directory)) {
            case TMade::Yes:
            case TMade::DocumentFailed: return;
            case TMade::FileFailed: break;
            }
        }
        FBytes = FLibrary->SaveTo_Bytes();
    });
}

TSharedLibraryDocument::TMade TSharedLibraryDocument::MakeFile(const QString& ADirectory) const
{
    const int file = UnnamedFile(ADirectory);
    if (file < 0)
        return TMade::FileFailed;
    QFile out;
    if (!out.open(file, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        ::close(file);
        return TMade::FileFailed;
    }
    const bool written = FLibrary->WriteTo(out) && out.flush();
    const bool fileFailed = out.error() != QFileDevice::NoError;
    const qint64 size = out.size();
    out.close();
    if (!written || size <= 0) {
        ::close(file);
        // A document that cannot be made fails the same way in memory.
        return fileFailed ? TMade::FileFailed : TMade::DocumentFailed;
    }
    FFile = file;
    FFileSize = size;
    return TMade::Yes;
}

std::unique_ptr<QIODevice> TSharedLibraryDocument::Open() const
{
    Make();
    if (FFile >= 0)
        return std::make_unique<TFileReader>(FFile, FFileSize);
    if (FBytes.isEmpty())
        return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(FBytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}
