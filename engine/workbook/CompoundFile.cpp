// The compound file's own state: made empty, closed, and its root handed out.
#include "engine/workbook/CompoundFileParts.h"

using namespace wb;

CompoundFile::CompoundFile() = default;
CompoundFile::~CompoundFile() = default;

void CompoundFile::Close()
{
    root_.reset();
    reader_.reset();
    path_.clear();
    writable_ = false;
    majorVersion_ = 3;
}

std::unique_ptr<CompoundStorage> CompoundFile::Root()
{
    if (!root_)
        return nullptr;
    return std::unique_ptr<CompoundStorage>(new CompoundStorage(this, root_));
}
