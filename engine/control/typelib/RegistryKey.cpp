/*
 * Implements RegistryKey over the platform registry. Open joins the requested path onto the kept
 * one and checks that the key exists in a fresh read of the tree. Each later value call passes the
 * root and the backslash form of that path to the registry functions again. Writes are refused
 * unless a key is open and the registry was writable at the last successful Open. Close drops both
 * the open key and the root, so SetRoot has to come again before Open or EnumNext can answer
 * anything.
 */
#include "engine/control/typelib/RegistryKey.h"

#include <cstring>

namespace sheltra
{

RegistryKey::RegistryKey(registry::Hive root) : root_(root) {}

int RegistryKey::SetRoot(registry::Hive root)
{
    root_ = root;
    rootSet_ = true;
    path_.clear();
    position_ = 0;
    return 1;
}

std::string RegistryKey::KeyPath() const
{
    std::string key;
    for (char c : path_)
        key += c == '/' ? '\\' : c;
    return key;
}

int RegistryKey::Open(const char *path)
{
    // The path is changed before any check, so a failed Open still moves it. With path_ "/A/",
    // Open("B") gives "/A/B/" whether B exists or not, a later Open("C") then looks for "/A/B/C/",
    // and Open("/C") starts again at "/C/".
    const std::string wanted = path ? path : "";
    if (!wanted.empty() && wanted.front() == '/')
        path_.clear();
    if (path_.empty() && (wanted.empty() || wanted.front() != '/'))
        path_ = "/";
    path_ += wanted;
    if (path_.back() != '/')
        path_ += '/';
    open_ = false;
    if (!rootSet_)
        return 0;
    if (!registry::Read().Root(root_).Find(KeyPath()))
        return 0;
    readOnly_ = !registry::Writable();
    open_ = true;
    position_ = 0;
    return 1;
}

const char *RegistryKey::EnumNext(int reset)
{
    if (reset) {
        position_ = 0;
        return nullptr;
    }
    if (!rootSet_)
        return nullptr;
    // The listing is taken when the walk starts: every subkey, however many there are, then
    // the values.
    if (position_ == 0) {
        names_.clear();
        const registry::Tree tree = registry::Read();
        // With no key open, the walk lists the names directly below the root itself.
        const registry::Key *key = tree.Root(root_).Find(open_ ? KeyPath() : std::string());
        if (!key)
            return nullptr;
        for (const auto &[name, sub] : key->subkeys)
            names_.push_back("/" + name);
        for (const auto &[name, value] : key->values)
            names_.push_back(name);
    }
    if (position_ >= names_.size())
        return nullptr;
    return names_[position_++].c_str();
}

const char *RegistryKey::QueryString(const char *name)
{
    if (!open_)
        return nullptr;
    const auto value = registry::QueryValue(root_, KeyPath(), name ? name : "");
    if (!value)
        return nullptr;
    std::string bytes;
    if (const auto *text = std::get_if<std::string>(&*value)) {
        bytes = *text;
        bytes += '\0';
    } else {
        const std::uint32_t n = std::get<std::uint32_t>(*value);
        bytes.assign(reinterpret_cast<const char *>(&n), sizeof n);
    }
    // A text of 255 characters plus its terminator is 256 bytes and still fits. value_ holds one
    // byte more, so the zeroed buffer ends in a zero even then.
    if (bytes.size() > 256)
        return nullptr;
    std::memset(value_, 0, sizeof value_);
    std::memcpy(value_, bytes.data(), bytes.size());
    return value_;
}

int RegistryKey::SetString(const char *name, const char *text)
{
    if (!open_ || readOnly_ || !text)
        return 0;
    return registry::SetValue(root_, KeyPath(), name ? name : "", std::string(text)) == registry::Ok;
}

int RegistryKey::DeleteValue(const char *name)
{
    if (!open_ || readOnly_)
        return 0;
    return registry::DeleteValue(root_, KeyPath(), name ? name : "") == registry::Ok;
}

void RegistryKey::Close()
{
    open_ = false;
    rootSet_ = false;
}

} // namespace sheltra
