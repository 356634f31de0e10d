// The compound file's own state: made empty, closed, and its root handed out.
#include "engine/workbook/CompoundFileParts.h"

using namespace wb;

CompoundFile::CompoundFile() = default;
CompoundFile::~CompoundFile() = default;

// Puts back the defaults of a new object. writeRefusal_ is left as the last Commit set it.
void CompoundFile::Close()
{
    root_.reset();
    reader_.reset();
    path_.clear();
    writable_ = false;
    flushOnCommit_ = true;
    majorVersion_ = 3;
}

// Each call gives a new handle owned by the caller and sharing the same root node; null when
// closed.
std::unique_ptr<CompoundStorage> CompoundFile::Root()
{
    if (!root_)
        return nullptr;
    return std::unique_ptr<CompoundStorage>(new CompoundStorage(this, root_));
}

CfbStatus CompoundFile::CopyFrom(CompoundFile &other, const std::string &path, bool writable)
{
    // Closing first means that on any failure below this object is left closed.
    Close();
    if (!other.root_)
        return CfbStatus::Closed;
    // Streams of `other` not yet read from disk are loaded first, so every copied node carries its
    // bytes and the copy needs no reader of its own.
    if (const CfbStatus st = other.LoadAllStreams(*other.root_); st != CfbStatus::Ok)
        return st;
    auto copyNode = [](const CfbNode &from) {
        auto node = std::make_shared<CfbNode>(from);
        node->children.clear(); // copied one by one below
        node->openCount = 0;    // the copy's own handles count themselves
        return node;
    };
    auto root = copyNode(*other.root_);
    // Walks the tree with an explicit stack of (source, copy) pairs instead of recursion, so deep
    // trees cannot exhaust the call stack.
    std::vector<std::pair<const CfbNode *, CfbNode *>> pending{{other.root_.get(), root.get()}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        to->children.reserve(from->children.size());
        for (const auto &child : from->children) {
            to->children.push_back(copyNode(*child));
            pending.emplace_back(child.get(), to->children.back().get());
        }
    }
    root_ = std::move(root);
    path_ = path;
    writable_ = writable;
    majorVersion_ = other.majorVersion_;
    return CfbStatus::Ok;
}
