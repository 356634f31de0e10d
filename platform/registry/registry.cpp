/*
 * Keeps the two hives in one text file and moves them in and out of a Tree. Serialize writes a
 * header line, then for each key a bracketed section line with its escaped path, followed by its
 * values as escaped name, '=', and "s:" text or "n:" decimal number; Parse reads that back through
 * text::settingLines. Read loads the whole file afresh on every call and checks whether its path
 * is trusted. Update takes a lock file beside the registry, rereads it, lets the caller edit the
 * tree and replaces the file. The Query helpers go through Read, and the Set and Delete helpers go
 * through Update.
 */
#include "platform/registry/registry.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/fs/ConfigFolder.h"
#include "platform/fs/ReplacementFile.h"
#include "platform/fs/TrustedPath.h"
#include "platform/text/text.h"

namespace registry
{

namespace
{

constexpr std::string_view kHeader = "# kesmar registry 1";
constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT";
constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";

// Empty parts are dropped, so "A\\B\" and "\A\B" both give {"A", "B"}, and an empty path gives no
// parts, which Find and Make take as this key itself. The loop runs while start <= size so that
// the last part, which has no '\' after it, is still taken.
std::vector<std::string_view> SplitPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Every character that the line format gives a meaning to is written as %XX, so any name or
// text (line breaks, '=', ']' included) comes back as it went in and never becomes a key.
std::string Escape(std::string_view text)
{
    // Bytes of 0x80 and above pass through unchanged, so UTF-8 names stay readable. Example: "a=b"
    // becomes "a%3Db". '@' is escaped so that a real name "@" can never be mistaken for the
    // default-value marker.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == '%' || c == '\\' || c == '[' || c == ']' || c == '=' || c == '@' || c == '#' ||
            c == ';' || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Fails on a '%' without two hex digits after it, so a damaged line makes Parse fail instead of
// decoding to something else. Either case of hex digit is accepted, although Escape writes upper
// case only.
bool Unescape(std::string_view text, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        auto digit = [](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// A hive root gets a section line only when it holds values, so an empty hive writes nothing.
// Every subkey gets one even when it is empty, and because Parse creates a key from its section
// line alone, empty keys survive a round trip. The default value (empty name) is written as "@".
void WriteKey(std::ostringstream &out, const std::string &path, const Key &key, bool isRoot)
{
    if (!isRoot || !key.values.empty()) {
        out << '[' << path << "]\n";
        for (const auto &[name, value] : key.values) {
            out << (name.empty() ? std::string("@") : Escape(name)) << '=';
            if (const auto *text = std::get_if<std::string>(&value))
                out << "s:" << Escape(*text) << '\n';
            else
                out << "n:" << std::get<std::uint32_t>(value) << '\n';
        }
    }
    // Each level's name is escaped on its own, so a '\' inside a name becomes %5C and does not
    // split the path when it is read back.
    for (const auto &[name, sub] : key.subkeys)
        WriteKey(out, path + '\\' + Escape(name), sub, false);
}

// The lock lives beside the file, not on it: the file itself is replaced by every write.
class WriteLock
{
  public:
    // Blocks in flock until this process holds the exclusive lock. When open or flock fails,
    // held() answers false. The lock lasts until the descriptor is closed in the destructor.
    explicit WriteLock(const std::string &file)
    {
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~WriteLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// An open failure with EACCES or EROFS is AccessDenied, and any other open failure is WriteFault.
// A failed write or commit is also WriteFault.
Status WriteFileAtomically(const std::string &path, const std::string &bytes)
{
    files::ReplacementFile replacement;
    if (!replacement.Open(path, 0600)) // the file stays the user's alone
        return errno == EACCES || errno == EROFS ? AccessDenied : WriteFault;
    if (!replacement.Write(bytes.data(), bytes.size()) || !replacement.Commit())
        return WriteFault;
    return Ok;
}

// A missing file (ENOENT) gives an empty tree with Ok, and any other open failure gives
// WriteFault. The trust check runs in every case, even when there is no file.
Tree ReadFile(const std::string &path, Status *status)
{
    Tree tree;
    if (status)
        *status = Ok;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No file: an empty registry, from which nothing can be loaded either way.
        if (status && errno != ENOENT)
            *status = WriteFault;
        return tree;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!Parse(text.str(), tree)) {
        // Parse may already have filled part of the tree before it failed, so the tree is reset to
        // empty.
        tree = Tree{};
        if (status)
            *status = WriteFault;
    }
    // The file is judged as a library to be loaded is: a private file in a folder that others
    // may write could be swapped for theirs, with their library named in it.
    std::string why;
    // Trusted only on an explicit Trusted verdict. Otherwise distrust holds the reason, or a
    // fallback naming the path when no reason was given.
    tree.trusted = files::TrustOfPath(path, &why) == files::PathTrust::Trusted;
    if (!tree.trusted)
        tree.distrust = why.empty() ? path + " cannot be looked at" : why;
    return tree;
}

} // namespace

// Each map therefore holds one entry for "CLSID" and "clsid". Lookups never replace a stored key,
// so a name keeps the spelling it was first inserted with.
bool NoCaseLess::operator()(const std::string &a, const std::string &b) const
{
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Walks one part at a time down the subkeys; an empty path answers this key itself.
const Key *Key::Find(std::string_view path) const
{
    const Key *key = this;
    for (std::string_view part : SplitPath(path)) {
        auto it = key->subkeys.find(std::string(part));
        if (it == key->subkeys.end())
            return nullptr;
        key = &it->second;
    }
    return key;
}

// Shares the const walk. The cast only removes the const that this call added, because the object
// itself is not const.
Key *Key::Find(std::string_view path)
{
    return const_cast<Key *>(static_cast<const Key *>(this)->Find(path));
}

// The map's operator[] creates each missing level. An existing level is found case-blind and keeps
// its first spelling.
Key &Key::Make(std::string_view path)
{
    Key *key = this;
    for (std::string_view part : SplitPath(path))
        key = &key->subkeys[std::string(part)];
    return *key;
}

// An empty path answers false instead of removing this key. Only the last part is erased, together
// with everything below it.
bool Key::Remove(std::string_view path)
{
    auto parts = SplitPath(path);
    if (parts.empty())
        return false;
    Key *parent = this;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto it = parent->subkeys.find(std::string(parts[i]));
        if (it == parent->subkeys.end())
            return false;
        parent = &it->second;
    }
    return parent->subkeys.erase(std::string(parts.back())) > 0;
}

std::string FilePath()
{
    // An empty variable counts as unset.
    if (const char *over = std::getenv("KESMAR_REGISTRY"); over && *over)
        return over;
    return (files::ConfigFolder() / "registry").string();
}

// The classes root is written first, and within each key the entries follow the case-blind map
// order, so the same tree always gives the same text.
std::string Serialize(const Tree &tree)
{
    std::ostringstream out;
    out << kHeader << '\n';
    WriteKey(out, std::string(kClassesRoot), tree.classesRoot, true);
    WriteKey(out, std::string(kCurrentUser), tree.currentUser, true);
    return out.str();
}

// When there are any lines, the first must equal the header exactly; empty content has no lines
// and parses as an empty tree. Any malformed line fails the whole parse. A later line for the same
// name overwrites an earlier one.
bool Parse(std::string_view content, Tree &tree)
{
    Key *current = nullptr;
    std::string name, decoded;
    // Names and texts may begin or end with blanks: the lines are read as they stand.
    const std::vector<text::SettingLine> lines = text::settingLines(content, false);
    if (!lines.empty() && lines.front().text != kHeader)
        return false;
    for (const text::SettingLine &line : lines) {
        if (line.kind == text::SettingLine::Blank || line.kind == text::SettingLine::Comment)
            continue;
        if (line.kind == text::SettingLine::Section) {
            auto parts = SplitPath(line.key);
            if (parts.empty())
                return false;
            Key *key;
            // The size check is needed because strncasecmp limited to the hive name's length would
            // also accept a longer first part that starts with it.
            if (::strncasecmp(parts[0].data(), kClassesRoot.data(), kClassesRoot.size()) == 0 &&
                parts[0].size() == kClassesRoot.size())
                key = &tree.classesRoot;
            else if (::strncasecmp(parts[0].data(), kCurrentUser.data(), kCurrentUser.size()) == 0 &&
                     parts[0].size() == kCurrentUser.size())
                key = &tree.currentUser;
            else
                return false;
            for (size_t i = 1; i < parts.size(); ++i) {
                if (!Unescape(parts[i], decoded))
                    return false;
                key = &key->subkeys[decoded];
            }
            current = key;
            continue;
        }
        // A value line needs a section before it and at least "s:" or "n:". "s:" alone gives an
        // empty string.
        if (!current || line.kind != text::SettingLine::Pair || line.value.size() < 2 || line.value[1] != ':')
            return false;
        const std::string_view rawName = line.key;
        // A bare "@" is the default value; "%40" decodes to a real value named "@".
        if (rawName == "@")
            name.clear();
        else if (!Unescape(rawName, name))
            return false;
        const std::string_view data = line.value.substr(2);
        if (line.value[0] == 's') {
            if (!Unescape(data, decoded))
                return false;
            current->values[name] = decoded;
        } else if (line.value[0] == 'n') {
            char *end = nullptr;
            const std::string digits(data);
            errno = 0;
            const unsigned long long n = std::strtoull(digits.c_str(), &end, 10);
            // Rejects no digits, trailing characters, overflow, and anything above 32 bits:
            // "n:4294967296" fails, while "n:4294967295" is kept.
            if (digits.empty() || *end || errno || n > 0xffffffffULL)
                return false;
            current->values[name] = static_cast<std::uint32_t>(n);
        } else {
            return false;
        }
    }
    return true;
}

// Nothing is cached, so each call sees the file as it is now.
Tree Read(Status *status)
{
    return ReadFile(FilePath(), status);
}

// When the file is missing, the answer is yes if the folder is missing too (Update creates it) or
// if the folder is writable.
bool Writable()
{
    const std::string path = FilePath();
    if (::access(path.c_str(), F_OK) == 0)
        return ::access(path.c_str(), W_OK) == 0;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return ::access(folder.c_str(), F_OK) != 0 || ::access(folder.c_str(), W_OK) == 0;
}

Status Update(const std::function<bool(Tree &)> &change)
{
    const std::string path = FilePath();
    std::error_code ec;
    // An error here is not reported directly: the lock or the write that follows fails and reports
    // it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // A file that exists but cannot be written is refused before the lock is taken.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return AccessDenied;
    WriteLock lock(path);
    if (!lock.held())
        return errno == EACCES || errno == EROFS ? AccessDenied : WriteFault;
    Status status = Ok;
    Tree tree = ReadFile(path, &status);
    if (status != Ok)
        return status; // never overwrite a file we could not read: its keys would be lost
    // The lock is held from the read through the write, until this function returns. An edit that
    // answers false leaves the file untouched.
    if (!change(tree))
        return Ok;
    return WriteFileAtomically(path, Serialize(tree));
}

// Each query reads and parses the whole file. An empty keyPath looks the name up in the hive root
// itself.
std::optional<Value> QueryValue(Hive hive, std::string_view keyPath, std::string_view name)
{
    const Tree tree = Read();
    const Key *key = tree.Root(hive).Find(keyPath);
    if (!key)
        return std::nullopt;
    auto it = key->values.find(std::string(name));
    if (it == key->values.end())
        return std::nullopt;
    return it->second;
}

// A number value answers nullopt, just as a missing value does.
std::optional<std::string> QueryString(Hive hive, std::string_view keyPath, std::string_view name)
{
    auto value = QueryValue(hive, keyPath, name);
    if (!value || !std::holds_alternative<std::string>(*value))
        return std::nullopt;
    return std::get<std::string>(*value);
}

// The edit always answers true, so the file is rewritten even when the value is unchanged.
Status SetValue(Hive hive, std::string_view keyPath, std::string_view name, const Value &value)
{
    return Update([&](Tree &tree) {
        tree.Root(hive).Make(keyPath).values[std::string(name)] = value;
        return true;
    });
}

Status DeleteValue(Hive hive, std::string_view keyPath, std::string_view name)
{
    bool found = false;
    Status status = Update([&](Tree &tree) {
        Key *key = tree.Root(hive).Find(keyPath);
        found = key && key->values.erase(std::string(name)) > 0;
        return found;
    });
    // NotFound only when Update itself succeeded; a lock or read failure keeps its own status.
    // Nothing is written when the value was not there.
    return status == Ok && !found ? NotFound : status;
}

// An empty keyPath makes Remove answer false, so NotFound is returned and a whole hive cannot be
// dropped through this call.
Status DeleteTree(Hive hive, std::string_view keyPath)
{
    bool found = false;
    Status status = Update([&](Tree &tree) {
        found = tree.Root(hive).Remove(keyPath);
        return found;
    });
    return status == Ok && !found ? NotFound : status;
}

} // namespace registry
