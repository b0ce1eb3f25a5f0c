// The keychain's private folder, its lock, its key file and its items file.

#include "KeychainFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Base/FileIO.h"
#include "Base/SecureRandom.h"
#include "Base/Sha256.h"
#include "Base/TemporaryFiles.h"
#include "Keychain/Keychain.h"

namespace vexo::keychain {

namespace {

// Gives the rest of the keychain its disk access: a checked folder, a lock over it, and whole-file
// reads and writes of the items and the key. prepareFolder has to succeed first, since the other
// calls work on paths inside that folder, and a FolderLock is then held while the items and key
// are used. System failures surface as KeychainError, while a missing items or key file comes back
// as an empty result. New content is prepared under another name and then published, so a reader
// meets a complete file or none.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

[[noreturn]] void unreadable(const std::string& action, const std::filesystem::path& path, int error) {
    throw KeychainError(KeychainError::Reason::unreadable,
                        "Cannot " + action + " " + path.string() + ": " + std::strerror(error));
}

// Closes the descriptor on every way out of a scope, including the throws in readKey.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_CLOEXEC
// keeps the descriptor out of programs started by exec. On failure errno is left for the caller to
// examine.
int openRetrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A rename or link survives a crash once its directory is flushed too. This is best effort: the
// change is already visible by then, so a failure here is not reported.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool prepareFolder(const KeychainFiles& files, bool create) {
    struct stat info{};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below even if it points to a directory.
    if (::lstat(files.folder.c_str(), &info) != 0) {
        if (errno != ENOENT) unreadable("inspect", files.folder, errno);
        if (!create) return false;
        std::error_code error;
        std::filesystem::create_directories(files.folder.parent_path(), error);
        if (error) unreadable("create", files.folder.parent_path(), error.value());
        // EEXIST is accepted because another process may have made the folder since the lstat
        // above. The second lstat then fills info for whatever is there now, so the type and owner
        // tests cover it as well.
        if (::mkdir(files.folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
            unreadable("create", files.folder, errno);
        if (::lstat(files.folder.c_str(), &info) != 0) unreadable("inspect", files.folder, errno);
    }
    if (!S_ISDIR(info.st_mode)) unreadable("use", files.folder, ENOTDIR);
    if (info.st_uid != ::geteuid()) unreadable("use", files.folder, EPERM);
    // mkdir applies the umask, and an older folder may have looser bits. On a read-only file
    // system they cannot be changed, and nothing can be written there either.
    if ((info.st_mode & 07777) != kFolderMode && ::chmod(files.folder.c_str(), kFolderMode) != 0 && errno != EROFS)
        unreadable("protect", files.folder, errno);
    return true;
}

FolderLock::FolderLock(const KeychainFiles& files, Mode mode) {
    if (mode == Mode::shared) {
        // Reading needs no write access: the lock file is locked through a read-only descriptor,
        // and where it cannot even be made, no writer can change the items either.
        fd_ = openRetrying(files.lock(), O_RDONLY);
        // Readers may arrive before any writer has made the lock file, so they try to make it. If
        // that is refused, fd_ stays -1 and the destructor has nothing to close.
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = openRetrying(files.lock(), O_RDWR | O_CREAT, kFileMode);
            if (fd_ < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) return;
        }
    } else {
        fd_ = openRetrying(files.lock(), O_RDWR | O_CREAT, kFileMode);
    }
    if (fd_ < 0) unreadable("open", files.lock(), errno);
    // flock blocks until the lock is granted; a signal can interrupt the wait, which is then
    // resumed.
    int result;
    do result = ::flock(fd_, mode == Mode::exclusive ? LOCK_EX : LOCK_SH);
    while (result != 0 && errno == EINTR);
    // A constructor that throws gets no destructor call, so the descriptor is closed here. The
    // error is saved first because close may change errno.
    if (result != 0) {
        int error = errno;
        ::close(fd_);
        unreadable("lock", files.lock(), error);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::optional<std::string> readItemsFile(const KeychainFiles& files) {
    try {
        return base::readTextFile(files.items());
    } catch (const base::FileError& error) {
        // A missing file means no items yet. An empty file is different: its empty text is
        // returned and parseItems rejects it.
        if (error.code().value() == ENOENT) return std::nullopt;
        throw KeychainError(KeychainError::Reason::unreadable, error.what());
    }
}

void writeItemsFile(const KeychainFiles& files, const std::string& text) {
    try {
        base::writeFileAtomically(files.items(), text, {.mode = kFileMode});
    } catch (const base::FileError& error) {
        throw KeychainError(KeychainError::Reason::unreadable, error.what());
    }
}

std::filesystem::path keepAside(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    // Stem and extension are split so the ending is kept: "items.json" becomes "items.damaged-",
    // 12 hex digits and ".json", while "key" has no extension and ends with the digits.
    aside.replace_filename(file.stem().string() + ".damaged-" + base::hexLower(base::secureRandomBytes(6)) +
                           file.extension().string());
    if (::rename(file.c_str(), aside.c_str()) != 0) unreadable("move aside", file, errno);
    syncFolder(file.parent_path());
    return aside;
}

// Checks are made with fstat on the open descriptor, so they apply to the very file that is read,
// even if its name is given to another file meanwhile.
std::unique_ptr<SealingKey> readKey(const KeychainFiles& files) {
    int fd = openRetrying(files.key(), O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) return nullptr;
        unreadable("read", files.key(), errno);
    }
    Descriptor file(fd);
    struct stat info{};
    if (::fstat(fd, &info) != 0) unreadable("read", files.key(), errno);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) unreadable("use", files.key(), EPERM);
    if (info.st_size != static_cast<off_t>(kKeySize))
        throw KeychainError(KeychainError::Reason::undecryptable, "The keychain key file is damaged");
    if ((info.st_mode & 07777) != kFileMode && ::fchmod(fd, kFileMode) != 0 && errno != EROFS)
        unreadable("protect", files.key(), errno);

    std::array<std::uint8_t, kKeySize> bytes{};
    std::size_t filled = 0;
    // read may return fewer bytes than asked, so the loop continues from filled. A result of 0
    // means the file shrank after the size check; filled then stays below 32 and no key is made.
    while (filled < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) unreadable("read", files.key(), errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    auto key = filled == bytes.size() ? std::make_unique<SealingKey>(bytes) : nullptr;
    // The stack copy is wiped before the throw below, so both outcomes leave it cleared.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!key) throw KeychainError(KeychainError::Reason::undecryptable, "The keychain key file is damaged");
    return key;
}

std::unique_ptr<SealingKey> createKey(const KeychainFiles& files) {
    std::vector<std::uint8_t> bytes = base::secureRandomBytes(kKeySize);
    base::TemporaryFile temporary;
    try {
        temporary = base::createTemporaryBeside(files.key(), kFileMode);
    } catch (const base::FileError& error) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        unreadable("create", files.key(), error.code().value());
    }
    const int fd = temporary.fd.get();
    // The error is passed by value, so the cleanup calls cannot change the errno that gets
    // reported.
    auto fail = [&](int error) {
        temporary.fd.reset();
        ::unlink(temporary.path.c_str());
        OPENSSL_cleanse(bytes.data(), bytes.size());
        unreadable("create", files.key(), error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno);
        written += static_cast<std::size_t>(put);
    }
    // The bytes are flushed before link gives them their final name; otherwise a crash could leave
    // a key file with missing content.
    if (::fchmod(fd, kFileMode) != 0 || ::fsync(fd) != 0) fail(errno);
    temporary.fd.reset();
    // link() publishes the finished file under its name only when that name is free.
    int linked = ::link(temporary.path.c_str(), files.key().c_str());
    // Saved at once, because the unlink that follows may overwrite errno.
    int linkError = errno;
    ::unlink(temporary.path.c_str());
    if (linked != 0) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        // Another writer published first, so its key is used and this one is wiped. If that file
        // has vanished again, readKey gives null and the EEXIST is reported.
        if (linkError == EEXIST) {
            if (auto key = readKey(files)) return key;
        }
        unreadable("create", files.key(), linkError);
    }
    syncFolder(files.folder);
    auto key = std::make_unique<SealingKey>(std::span<const std::uint8_t, kKeySize>(bytes.data(), kKeySize));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return key;
}

}  // namespace vexo::keychain
