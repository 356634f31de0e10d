// Which installation wrote a constructor's backup folder.
//
// Two installations that share one backup drive may each have a constructor of one name, and of
// one number too: neither the folder's name nor the numbers in its CSV files tell whose backup it
// is. So each installation, one program folder on one computer, has an identity, made from the
// system's random bytes and kept beside the photo database together with the computer it was
// made on; every backup records it in each constructor folder it writes, in a hidden file put in
// place together with the folder's CSV files. Offices set up a second computer by copying the
// program folder, or start the program from one folder on a shared drive on several computers:
// the folder keeps an identity for each computer that uses it, made the first time and never
// replaced, so that each computer's backups stay its own. The restore and the reload never copy
// a hidden file into the photo root. A backup or a restore that would replace a folder another
// installation wrote asks first (BackedUpNames.h); a folder without the record, written before
// installations were told apart, is taken as it always was.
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

// This installation: the identity the program folder keeps for this computer, added the first
// time beside those of the other computers that use the folder; one written before identities
// named their computer is taken for this computer's and rewritten so. Throws RunTimeError naming
// the file and what happened (a folder in its place, a read refused, a file too large to be an
// identity, the system's reason) when the identity, or the computer's, cannot be read or made: a
// backup or a restore stops then.
Installation ThisInstallation();
// ThisInstallation() for a backup or a restore about to begin: nothing, after a message naming
// the file and what happened, when it cannot be read or made. `refused` closes the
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
