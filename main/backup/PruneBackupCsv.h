// Removing one work's lines from its constructor's three CSV files in the backup.
#pragma once

#include <filesystem>
#include <functional>

// Rewrites kanri.csv, Detail.csv and album.csv of `constructorFolder` without the data lines
// whose kno (field 2, read by the quote-aware reader) is `kno`. Every other data line is kept
// byte for byte, a text holding commas or line breaks included; line 1 becomes the bare table
// name. All three files are read and checked before the first is replaced, and they are replaced
// together (files::ReplacementGroup). A file that is missing is passed over. Throws the run-time
// error of a refused line or a failed write. The former files are kept until `whenReplaced` has
// run and go back when it throws, so that a crash before it lets the recovery put them back.
void PruneBackupCsv(const std::filesystem::path &constructorFolder, long kno,
                    const std::function<void()> &whenReplaced = {});
