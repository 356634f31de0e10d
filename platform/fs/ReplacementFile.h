// A new file written beside the file it replaces and renamed over it only once complete: flushed
// to disk first (a late write error is reported, not lost) and given the replaced file's mode as
// Open finds it (a new file gets 0666 less the umask), or a fixed mode for a file that must stay
// private; it is made with that mode, never open to more users than the file it replaces. A
// replacement that is not committed leaves no trace. Paths are native (UTF-8) paths, used
// exactly as given (no letter-case lookup); nothing here throws.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace files
{

// The new files beside `target` that replacements of it left when they were broken off before
// their rename (a killed process's), named as Open names them: their paths. A process that replaces
// the target again removes them first.
std::vector<std::string> replacementLeftoversOf(const std::string &target);

// What stands at `target` that no replacement may take the place of (Open, Commit and
// replaceWithFile refuse it), links followed, in the words of the program's messages: a folder,
// a named pipe, a socket, a device or any other node that is no regular file, as in
// "保存先はファイルではなく、名前付きパイプです: TARGET". Empty where a file may go: a regular
// file stands there or nothing does (a link to either is replaced as a rename replaces a link,
// its target untouched), or the system cannot say what stands there (Open then fails with its
// reason). Looking opens nothing: a pipe never blocks it.
std::string nodeInPlaceOf(const std::string &target);

// Told the name of each new file a replacement is about to make, before the file is made, so
// that a record of it can outlive a process killed while the file exists (a save's journal, in
// platform/win/SaveJournal.h).
class NewFileWitness
{
  public:
    virtual ~NewFileWitness() = default;
    virtual void Naming(const std::string &target, const std::string &newFile) = 0;
};

// Gives a witness to each replacement made on a thread without one of its own, while it is
// installed there (ScopedWitnessSource): a save that writes through lower layers (a workbook
// writer replacing the file the save made) has every new file witnessed, not only its own.
class NewFileWitnessSource
{
  public:
    virtual ~NewFileWitnessSource() = default;
    virtual std::unique_ptr<NewFileWitness> NewWitness() = 0;
};

// Installs a source on this thread for the object's life; the one installed before is back after.
class ScopedWitnessSource
{
  public:
    explicit ScopedWitnessSource(NewFileWitnessSource &source);
    ~ScopedWitnessSource();
    ScopedWitnessSource(const ScopedWitnessSource &) = delete;
    ScopedWitnessSource &operator=(const ScopedWitnessSource &) = delete;

  private:
    NewFileWitnessSource *previous_;
};

class ReplacementFile
{
  public:
    static constexpr int kKeepMode = -1;

    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Makes the new file (hidden, in the target's folder, its name short enough for any file
    // system); false with errno set. A target where something stands that is no regular file
    // (nodeInPlaceOf) is refused before anything is made, with EISDIR for a folder and EINVAL for
    // any other node, and so is one the system cannot look at, with its reason: a save never
    // renames over a pipe, a socket or a device, nor over what it cannot tell from one.
    // fixedMode: the mode the file gets whatever the replaced file had, or kKeepMode. A witness hears each
    // name before it is tried; without one, the thread's source (if any) gives one, kept until the new file
    // is renamed or removed, or, for a file released under its temporary name, as long as this object.
    bool Open(const std::string &target, int fixedMode = kKeepMode, NewFileWitness *witness = nullptr);
    // The new file's descriptor (write only, close on exec); -1 before Open and after Finish.
    int Descriptor() const { return fd_; }
    // The new file's path, for a writer that opens it by name; empty when there is none.
    const std::string &TempPath() const { return temp_; }
    // Writes all of the bytes; false with errno set.
    bool Write(const void *data, size_t size);
    // Gives the mode, flushes and closes the new file; false with errno set (the new file
    // removed). Commit does this itself when not yet done. `Flush::No` leaves the flush to the
    // system, for a file whose loss in a crash costs nothing (a placeholder written again
    // before anything reads it).
    enum class Flush { Yes, No };
    bool Finish(Flush flush = Flush::Yes);
    // Renames the finished new file over the target; false with errno set (the new file removed
    // and the target as it was), also where what Open refuses has come to stand there since.
    bool Commit(Flush flush = Flush::Yes);
    // Removes the new file.
    void Abandon();
    // Closes the new file and leaves it under its temporary name, returned (empty, errno set,
    // when the close fails and the file is removed): for a caller that renames several files
    // in step under a journal of its own, or hands the name to a writer that replaces the file
    // itself and then puts it in place with replaceWithFile.
    std::string Release();

  private:
    bool Fail(int error);

    std::string target_;
    std::string temp_;
    std::unique_ptr<NewFileWitness> ownWitness_; // the thread's source's, for this file
    int fd_ = -1;
    int fixedMode_ = kKeepMode;
    int finalMode_ = -1; // the mode Finish gives, or -1 for the one the file was made with
    bool finished_ = false;
};

// Puts a finished file (written and flushed elsewhere on the target's file system, as a
// conversion's output in a folder of its own) in the place of `target` by one rename, with the
// mode Open would have given it: the replaced file's, or the finished file's own where no file
// stands. False with errno set, the target as it was; a target Open refuses is refused alike.
bool replaceWithFile(const std::string &finished, const std::string &target);

} // namespace files
