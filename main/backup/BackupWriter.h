// Which installation wrote a constructor's backup folder.
//
// Two installations that share one backup drive may each have a constructor of one name, and of
// one number too: neither the folder's name nor the numbers in its CSV files tell whose backup it
// is. So each installation has an identity, made once from the system's random bytes and kept
// beside the photo database, and every backup records it in each constructor folder it writes, in
// a hidden file put in place together with the folder's CSV files. The restore and the reload
// never copy a hidden file into the photo root. A backup or a restore that would replace a folder
// another installation wrote asks first (BackedUpNames.h); a folder without the record, written
// before installations were told apart, is taken as it always was.
#pragma once

#include <filesystem>
#include <string>

// The record's name in a constructor's backup folder.
inline constexpr const char *WriterRecordName = ".written-by";

// The record this installation writes: its identity, then the computer's name and the program
// folder, by which another installation's user is told whose backup a folder is. Makes the
// identity the first time. Empty when the identity can be neither read nor made (the program
// folder refuses it): nothing is recorded then.
std::string ThisInstallationRecord();

struct BackupWriter {
    enum class Who {
        Unrecorded, // no record: a backup made before installations were told apart
        This,       // this installation
        Other,      // another installation, or a record that cannot be read
    };
    Who who = Who::Unrecorded;
    // The other installation as its record names it (either may be empty).
    std::string computer, folder;
};

// The writer of the constructor's backup folder `folder`.
BackupWriter WriterOf(const std::filesystem::path &folder);
