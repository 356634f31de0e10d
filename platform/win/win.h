// What the report engine needs of the Windows process model, without Qt: the engine mutex
// shared by every process that has the engine loaded, the private folder of its temporary files
// with the purge of what crashed runs left there, and the modules of the process. (Window handles
// and messages are in winqt.h.)
//
// Everything lives in one folder that only this user can enter: `$SHELTRA_TEMP_DIR` when set
// (tests), else "sheltra-<uid>" in the first of `$XDG_RUNTIME_DIR`, `$TMPDIR` and /tmp that is
// set, absolute and trusted (files::TrustOfPath) and where that folder is usable. A folder that
// is a link, belongs to someone else, lets others in or could be swapped by others is refused;
// the next place is tried then, so that whoever makes the folder first cannot stop the engine.
// With no usable place (or an unusable `$SHELTRA_TEMP_DIR`): no lock, no temporary name, no purge.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace win
{

// The private folder (made 0700 when missing); empty when it cannot be had safely, with `why`
// (when given) naming each place refused and what is wrong with it.
std::string PrivateTempFolder(std::string *why = nullptr);

// Joins this process to the engine's users. The first process to join while no other holds
// the engine purges "SHR*.tmp" and "XLC*.tmp" from the private folder, with the hidden new files
// that replacements of them (or of those) were writing (".SHR*.tmp.XXXXXX"): they can only be
// leftovers of runs that ended without cleaning up. Joining is serialised across processes, and
// every joined process holds a shared presence lock until it leaves (or dies), so no live
// process's file is ever purged. Answers whether this process purged. Joining twice is harmless.
bool JoinEngineUsers();
void LeaveEngineUsers();

// A new empty file "<prefix>xxxxxx.tmp" made exclusively in the private folder (joining the
// engine's users first); its full path, or empty when none could be made.
std::string MakeTempName(const char *prefix);
// Whether `path` names one of those files (by its name, in the private folder): a scratch file
// that a crash leaves for the next purge, never anything of the user's. The folder is the one this
// thread last looked up, while the variables that choose it are unchanged and it is still the same
// private folder; looked up again otherwise.
bool IsPrivateTempFile(const std::string &path);

// How many forks stand between this process and the one that loaded the engine: 0 there, one more
// in each child of a fork (counted as the child starts). What a process took before a fork and
// writes in place (an open scratch file) is its parent's in a child: the child carries on in a
// copy of its own once this count is not the one it took it at.
unsigned ForkGeneration();

// The engine mutex: one lock across every thread of every process of this user, held by one
// thread at a time, as a named mutex is. A thread waits for the other threads of its process and
// for the other processes alike. A holder that dies releases it (the system drops a dead
// process's locks), so the next waiter gets it; a lock file that could not be opened is tried
// again at the next wait. A fork's child holds none of it: it opens a lock file of its own at its
// first wait (an open file a fork shares is one holder for both processes), and a hold of the
// parent's, taken by whichever of its threads, is not the child's to release.
class EngineMutex
{
  public:
    EngineMutex();
    ~EngineMutex();
    EngineMutex(const EngineMutex &) = delete;
    EngineMutex &operator=(const EngineMutex &) = delete;

    // Waits at most `milliseconds`; true when the calling thread now holds the mutex. False at
    // once when it holds it already.
    bool Lock(unsigned milliseconds);
    // Releases it; false when the calling thread did not hold it.
    bool Unlock();

  private:
    friend struct EngineMutexForks;
    bool Open();
    // The fork's hooks: the state is still while the process forks, and the child starts with the
    // mutex free, held by none of its threads, and no lock file open.
    void AfterForkInChild() noexcept;
    std::mutex lock_; // guards the fields below
    std::condition_variable free_;
    std::thread::id holder_; // the thread that holds the mutex; none when free
    int fd_ = -1;
};

// Modules are named by the handles dlopen gives, as Windows names them by theirs. The symbol
// that the module of handle `module` exports as `name`; null when it exports none, or when
// `module` is no loaded module's handle: a value a host hands in is only compared with the
// handles of the modules loaded, never read through.
void *ModuleSymbol(std::uintptr_t module, const char *name);

} // namespace win

namespace win
{
// Profile (INI) files named without a folder, as the Windows directory held them: they live in
// the per-user configuration folder ($XDG_CONFIG_HOME/kesmar, or ~/.config/kesmar). Section and
// key names match without regard to ASCII case.
std::string ProfileFolder();
// The key's value read as a decimal integer, or `fallback` when the key or the file is missing.
int GetProfileInt(const std::string &file, const std::string &section, const std::string &key, int fallback);
// The key's value as the file holds it (the bytes of its text), or `fallback`.
std::string GetProfileString(const std::string &file, const std::string &section, const std::string &key,
                             const std::string &fallback);
// Sets the key (adding the section and the key when missing); the file is replaced whole, so a
// failed write leaves the old one. False when it could not be written.
bool WriteProfileString(const std::string &file, const std::string &section, const std::string &key,
                        const std::string &value);
} // namespace win
