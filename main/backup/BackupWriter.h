// Which installation wrote a constructor's backup folder.
//
// Two installations that share one backup drive may each have a constructor of one name, and of
// one number too: neither the folder's name nor the numbers in its CSV files tell whose backup it
// is. So each installation, one program folder on one computer, has an identity, made from the
// system's random bytes and kept beside the photo database together with the computer it was
// made on; every backup records it in each constructor folder it writes, in a hidden file put in
// place together with the folder's CSV files. Offices set up a second computer by copying the
// program folder: the identity found there names another computer, and is made anew for this
// one. The restore and the reload never copy a hidden file into the photo root. A backup or a
// restore that would replace a folder another installation wrote asks first (BackedUpNames.h); a
// folder without the record, written before installations were told apart, is taken as it
// always was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The record's name in a constructor's backup folder.
inline constexpr const char *WriterRecordName = ".written-by";

struct Installation {
    std::string identity;
    // The computer: a key drawn from the system's machine identity, or its name where it has
    // none (never the machine identity itself, which the system asks programs not to pass on),
    // and its name.
    std::string computerKey, computerName;

    // The record a backup writes: the identity, the computer's name and the program folder, by
    // which another installation's user is told whose backup a folder is, then the computer's key.
    std::string Record() const;
};

// This installation: its identity, made the first time, and made anew when the one found was
// made on another computer; one written before identities named their computer is taken for
// this computer's and rewritten so. Throws RunTimeError naming the file with the system's reason
// when the identity, or the computer's, cannot be read or made: a backup or a restore stops then.
Installation ThisInstallation();
// ThisInstallation() for a backup or a restore about to begin: nothing, after a message naming
// the file and the system's reason, when it cannot be read or made. `refused` closes the
// message's first line ("バックアップできません。").
std::optional<Installation> ThisInstallationOrSay(const std::string &refused);

struct BackupWriter {
    enum class Who {
        Unrecorded, // no record: a backup made before installations were told apart
        This,       // this installation
        Other,      // another installation, or a record that is there but cannot be read
    };
    Who who = Who::Unrecorded;
    // The other installation as its record names it (either may be empty).
    std::string computer, folder;
};

// The writer of the constructor's backup folder `folder`, as `self` sees it.
BackupWriter WriterOf(const std::filesystem::path &folder, const Installation &self);
