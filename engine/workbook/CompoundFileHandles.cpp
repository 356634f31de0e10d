// Open streams and storages: reading, writing and sizing a stream in memory, and the elements
// of a storage made, opened and destroyed by name.
#include "engine/workbook/CompoundFileParts.h"

#include <algorithm>
#include <cstring>

#include "platform/text/text.h"

using namespace wb;

using namespace cfb;

// ---- CompoundStream ---------------------------------------------------------------------------

CompoundStream::CompoundStream(CompoundFile *file, std::shared_ptr<CfbNode> node)
    : file_(file), node_(std::move(node))
{
    ++node_->openCount;
}

CompoundStream::~CompoundStream()
{
    --node_->openCount;
}

uint64_t CompoundStream::Size() const
{
    return node_->data.size();
}

std::string CompoundStream::Name() const
{
    return text::fromUtf16(node_->name, true);
}

bool CompoundStream::Seek(int64_t offset, CfbSeek origin, uint64_t *newPosition)
{
    int64_t base = origin == CfbSeek::Begin     ? 0
                   : origin == CfbSeek::Current ? int64_t(position_)
                                                : int64_t(node_->data.size());
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        return false;
    position_ = uint64_t(base + offset);
    if (newPosition)
        *newPosition = position_;
    return true;
}

uint32_t CompoundStream::Read(void *buffer, uint32_t count)
{
    const auto &data = node_->data;
    if (position_ >= data.size())
        return 0;
    uint32_t n = uint32_t(std::min<uint64_t>(count, data.size() - position_));
    std::memcpy(buffer, data.data() + position_, n);
    position_ += n;
    return n;
}

uint32_t CompoundStream::Write(const void *data, uint32_t count)
{
    if (!file_->writable_ || count == 0)
        return 0;
    if (position_ > kMaxSize || count > kMaxSize - position_)
        return 0;
    auto &bytes = node_->data;
    if (position_ + count > bytes.size())
        bytes.resize(size_t(position_ + count), 0);
    std::memcpy(bytes.data() + position_, data, count);
    position_ += count;
    return count;
}

CfbStatus CompoundStream::SetSize(uint64_t size)
{
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    if (size > kMaxSize)
        return CfbStatus::TooLarge;
    node_->data.resize(size_t(size), 0);
    return CfbStatus::Ok;
}

// ---- CompoundStorage --------------------------------------------------------------------------

CompoundStorage::CompoundStorage(CompoundFile *file, std::shared_ptr<CfbNode> node)
    : file_(file), node_(std::move(node))
{
    ++node_->openCount;
}

CompoundStorage::~CompoundStorage()
{
    --node_->openCount;
}

namespace
{

std::shared_ptr<CfbNode> *FindChild(CfbNode &storage, const std::u16string &name)
{
    for (auto &c : storage.children)
        if (CfbNamesEqual(c->name, name))
            return &c;
    return nullptr;
}

} // namespace

CfbStatus CompoundStorage::OpenStream(std::string_view name, std::unique_ptr<CompoundStream> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    auto *child = FindChild(*node_, text::toUtf16(name, true));
    if (child == nullptr || (*child)->IsStorage())
        return CfbStatus::NotFound;
    CfbStatus st = file_->LoadStream(**child);
    if (st != CfbStatus::Ok)
        return st;
    out.reset(new CompoundStream(file_, *child));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::CreateStream(std::string_view name, std::unique_ptr<CompoundStream> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    std::u16string wide = text::toUtf16(name, true);
    if (!CfbNameValid(wide))
        return CfbStatus::InvalidName;
    auto node = std::make_shared<CfbNode>();
    node->name = wide;
    node->type = kTypeStream;
    if (auto *child = FindChild(*node_, wide)) {
        if ((*child)->AnyOpen())
            return CfbStatus::InUse;
        *child = node;
    } else {
        node_->children.push_back(node);
    }
    out.reset(new CompoundStream(file_, node));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::OpenStorage(std::string_view name, std::unique_ptr<CompoundStorage> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    auto *child = FindChild(*node_, text::toUtf16(name, true));
    if (child == nullptr || !(*child)->IsStorage())
        return CfbStatus::NotFound;
    out.reset(new CompoundStorage(file_, *child));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::CreateStorage(std::string_view name, std::unique_ptr<CompoundStorage> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    std::u16string wide = text::toUtf16(name, true);
    if (!CfbNameValid(wide))
        return CfbStatus::InvalidName;
    auto node = std::make_shared<CfbNode>();
    node->name = wide;
    node->type = kTypeStorage;
    node->startSector = 0;
    if (auto *child = FindChild(*node_, wide)) {
        if ((*child)->AnyOpen())
            return CfbStatus::InUse;
        *child = node;
    } else {
        node_->children.push_back(node);
    }
    out.reset(new CompoundStorage(file_, node));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::DestroyElement(std::string_view name)
{
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    auto *child = FindChild(*node_, text::toUtf16(name, true));
    if (child == nullptr)
        return CfbStatus::NotFound;
    if ((*child)->AnyOpen())
        return CfbStatus::InUse;
    node_->children.erase(node_->children.begin() + (child - node_->children.data()));
    return CfbStatus::Ok;
}

bool CompoundStorage::Exists(std::string_view name) const
{
    return FindChild(*node_, text::toUtf16(name, true)) != nullptr;
}

std::vector<CfbElementInfo> CompoundStorage::Elements() const
{
    std::vector<CfbNode *> nodes;
    for (auto &c : node_->children)
        nodes.push_back(c.get());
    std::sort(nodes.begin(), nodes.end(),
              [](CfbNode *a, CfbNode *b) { return CfbCompareNames(a->name, b->name) < 0; });
    std::vector<CfbElementInfo> out;
    for (CfbNode *n : nodes) {
        CfbElementInfo info;
        info.name = text::fromUtf16(n->name, true);
        info.type = n->IsStorage() ? CfbElementType::Storage : CfbElementType::Stream;
        info.size = n->IsStorage() ? 0 : (n->loaded ? n->data.size() : n->size);
        out.push_back(std::move(info));
    }
    return out;
}

CfbClsid CompoundStorage::Clsid() const
{
    return node_->clsid;
}

CfbStatus CompoundStorage::SetClass(const CfbClsid &clsid)
{
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    node_->clsid = clsid;
    return CfbStatus::Ok;
}
