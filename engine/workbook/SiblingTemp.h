// New files written beside the file they replace, renamed over it once complete.
#pragma once

#include <string>

// Creates an empty file ".NAME.NNNN.tmp" in the folder of target, exclusively, and answers its
// descriptor (write only, close on exec) with its path in temp; -1 with errno set when no such
// file can be made.
int OpenSiblingTemp(const std::string &target, std::string &temp);
