#include "platform/dde/dde.h"

#include "platform/fork/fork.h"

#include <map>
#include <mutex>

namespace dde
{

namespace
{

// One data object. `owner` is the instance whose Uninitialize erases it; ClientTransaction hands a
// request's reply to the client by changing this field.
struct Data {
    Instance owner;
    std::vector<std::uint8_t> bytes;
    StringHandle item;
    unsigned format;
};

// One conversation. `topic` is the server-owned string handle that Connect made, not the client's
// handle.
struct Link {
    Instance client;
    Instance server;
    StringHandle topic;
};

// The whole state of the layer. Every map is read and changed only while `lock` is held.
struct Table {
    std::mutex lock;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks{lock, forks::Rank::ddeTable};
    std::uintptr_t next = 1;
    std::map<Instance, Callback> instances;
    std::map<StringHandle, std::pair<Instance, std::string>> strings;
    std::map<std::string, Instance> services; // by name, upper-cased
    std::map<Conversation, Link> links;
    std::map<DataHandle, Data> data;
    // Keyed by the upper-cased name, so differently cased spellings share one number.
    std::map<std::string, unsigned> formats;
};

// Never destroyed: a channel that a static object still holds at exit ends after it.
Table &TheTable()
{
    static Table *table = new Table;
    return *table;
}

// Only ASCII a–z change. Other bytes, including those of multibyte UTF-8, pass through, so
// non-ASCII names still compare case-sensitively.
std::string Upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

Instance Initialize(Callback callback)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    // The counter starts at 1, so 0, which the header gives as failure, is never an instance.
    const Instance id = static_cast<Instance>(t.next++);
    t.instances[id] = std::move(callback);
    return id;
}

// No callback is invoked here. The other end of each erased conversation is not told; its
// conversation number simply stops reaching anything.
void Uninitialize(Instance instance)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    t.instances.erase(instance);
    // erase returns the following iterator, so the loop advances by hand only when it keeps an
    // entry.
    for (auto it = t.services.begin(); it != t.services.end();)
        it = it->second == instance ? t.services.erase(it) : std::next(it);
    for (auto it = t.links.begin(); it != t.links.end();)
        it = (it->second.client == instance || it->second.server == instance) ? t.links.erase(it)
                                                                              : std::next(it);
    for (auto it = t.strings.begin(); it != t.strings.end();)
        it = it->second.first == instance ? t.strings.erase(it) : std::next(it);
    for (auto it = t.data.begin(); it != t.data.end();)
        it = it->second.owner == instance ? t.data.erase(it) : std::next(it);
}

StringHandle CreateStringHandle(Instance instance, const std::string &text)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    // 0 for an unknown instance. Handles start at 1, so 0 is never a real handle.
    if (!t.instances.count(instance))
        return 0;
    const StringHandle id = t.next++;
    t.strings[id] = {instance, text};
    return id;
}

void FreeStringHandle(Instance instance, StringHandle handle)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    const auto it = t.strings.find(handle);
    // Only the instance that made the handle can free it. A call from any other instance is
    // ignored without notice.
    if (it != t.strings.end() && it->second.first == instance)
        t.strings.erase(it);
}

std::string QueryString(StringHandle handle)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    const auto it = t.strings.find(handle);
    // A freed handle also gives an empty string, indistinguishable from a handle whose text is
    // empty.
    return it == t.strings.end() ? std::string() : it->second.second;
}

unsigned RegisterClipboardFormat(const std::string &name)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    const std::string key = Upper(name);
    const auto it = t.formats.find(key);
    if (it != t.formats.end())
        return it->second;
    // Numbers follow the order of first registration: the first distinct name gets 0xC000, the
    // second 0xC001. "abc" and "ABC" share one number.
    const unsigned format = 0xC000 + static_cast<unsigned>(t.formats.size());
    t.formats[key] = format;
    return format;
}

bool NameService(Instance instance, StringHandle service, bool registerName)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    const auto name = t.strings.find(service);
    if (name == t.strings.end() || !t.instances.count(instance))
        return false;
    const std::string key = Upper(name->second.second);
    const auto it = t.services.find(key);
    // Unregistering succeeds only for the instance that holds the name.
    if (!registerName) {
        if (it == t.services.end() || it->second != instance)
            return false;
        t.services.erase(it);
        return true;
    }
    // Registering a name the same instance already holds succeeds again.
    if (it != t.services.end() && it->second != instance)
        return false;
    t.services[key] = instance;
    return true;
}

// The lock is released before the server's callback runs, because std::mutex is not recursive and
// the callback may call back into this layer. The server is looked up by name at the moment of the
// call.
Conversation Connect(Instance client, StringHandle service, StringHandle topic)
{
    Table &t = TheTable();
    Callback callback;
    Instance server = 0;
    StringHandle serverTopic = 0;
    {
        std::lock_guard hold(t.lock);
        const auto name = t.strings.find(service);
        const auto topicName = t.strings.find(topic);
        if (!t.instances.count(client) || name == t.strings.end() || topicName == t.strings.end())
            return 0;
        const auto it = t.services.find(Upper(name->second.second));
        if (it == t.services.end())
            return 0;
        server = it->second;
        callback = t.instances[server];
        // The server reads the topic through a handle of its own.
        serverTopic = t.next++;
        t.strings[serverTopic] = {server, topicName->second.second};
    }
    // The callback was copied under the lock, so it stays callable even if the server
    // uninitializes meanwhile. An empty callback refuses the connection.
    if (!callback || !callback(XTYP_CONNECT, 0, 0, serverTopic, 0, 0))
        return 0;
    Conversation conversation = 0;
    {
        std::lock_guard hold(t.lock);
        // The server may have uninitialized while its callback ran without the lock.
        if (!t.instances.count(server))
            return 0;
        conversation = t.next++;
        t.links[conversation] = {client, server, serverTopic};
    }
    // Sent only after the link is stored, so the server can already use the conversation number
    // inside this callback.
    callback(XTYP_CONNECT_CONFIRM, 0, conversation, serverTopic, 0, 0);
    return conversation;
}

// Removes the link only. An unknown number is ignored, and no callback is told.
void Disconnect(Conversation conversation)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    t.links.erase(conversation);
}

DataHandle CreateDataHandle(Instance instance, const std::uint8_t *bytes, std::size_t size, StringHandle item,
                            unsigned format)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    if (!t.instances.count(instance))
        return 0;
    const DataHandle id = t.next++;
    // The bytes are copied, so the caller keeps its own buffer.
    t.data[id] = {instance, std::vector<std::uint8_t>(bytes, bytes + size), item, format};
    return id;
}

std::vector<std::uint8_t> GetData(DataHandle handle)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    const auto it = t.data.find(handle);
    // A copy, so it stays valid after the object is freed.
    return it == t.data.end() ? std::vector<std::uint8_t>() : it->second.bytes;
}

void FreeDataHandle(DataHandle handle)
{
    Table &t = TheTable();
    std::lock_guard hold(t.lock);
    t.data.erase(handle);
}

// A temporary server-owned item handle is made and, for a poke, a server-owned data object. The
// callback runs without the lock. Both are erased afterwards. Types other than poke and request
// never reach the server and answer 0. The timeout parameter is unnamed and ignored.
std::uintptr_t ClientTransaction(const std::uint8_t *bytes, std::size_t size, Conversation conversation,
                                 StringHandle item, unsigned format, Transaction type, unsigned)
{
    Table &t = TheTable();
    Callback callback;
    Link link{};
    StringHandle serverItem = 0;
    DataHandle data = 0;
    {
        std::lock_guard hold(t.lock);
        const auto it = t.links.find(conversation);
        const auto itemName = t.strings.find(item);
        if (it == t.links.end() || itemName == t.strings.end())
            return 0;
        link = it->second;
        const auto server = t.instances.find(link.server);
        if (server == t.instances.end())
            return 0;
        callback = server->second;
        serverItem = t.next++;
        t.strings[serverItem] = {link.server, itemName->second.second};
        if (type == XTYP_POKE) {
            data = t.next++;
            // A null `bytes` gives an empty object, whatever `size` says.
            t.data[data] = {link.server, std::vector<std::uint8_t>(bytes, bytes ? bytes + size : bytes),
                            serverItem, format};
        }
    }
    std::uintptr_t answer = 0;
    if (type == XTYP_POKE || type == XTYP_REQUEST)
        answer = callback(type, format, conversation, link.topic, serverItem, data);
    std::lock_guard hold(t.lock);
    // The item handle made for the server ends with the transaction. A server that keeps it
    // afterwards finds an unknown handle.
    t.strings.erase(serverItem);
    if (data)
        t.data.erase(data); // a poked object lives for the transaction only
    if (type == XTYP_REQUEST && answer) {
        // The reply becomes the client's.
        const auto reply = t.data.find(answer);
        // An answer that is not a live data handle, such as one already freed, reaches the client
        // as 0.
        if (reply == t.data.end())
            return 0;
        // From here on, the client's Uninitialize erases the reply, not the server's.
        reply->second.owner = link.client;
    }
    return answer;
}

} // namespace dde
