// In-process DDE: a conversation reaches exactly the instance that registered its service, data
// objects carry their bytes, and handles that were freed or never made reach nothing.
#include "platform/dde/dde.h"

#include <gtest/gtest.h>

namespace
{

// A DDE server for the tests. Its callback accepts only the topic AfcTopic and records each
// connect and poke in seen. A poke is answered by making a data handle that holds answer, and the
// next request hands that handle out once.
struct Server {
    std::vector<std::string> seen;
    dde::Instance id = 0;
    // Handle made at the last poke. A request clears it, so a second request without a new poke
    // returns 0.
    dde::DataHandle reply = 0;
    explicit Server(const std::string &service, const std::string &answer)
    {
        // The callback keeps this, so a Server must stay where it was built for as long as its
        // instance lives.
        id = dde::Initialize([this, answer](dde::Transaction type, unsigned, dde::Conversation,
                                            dde::StringHandle topic, dde::StringHandle,
                                            dde::DataHandle data) -> std::uintptr_t {
            switch (type) {
            case dde::XTYP_CONNECT:
                seen.push_back("connect " + dde::QueryString(topic));
                // The return value accepts or refuses the conversation; a refused topic is still
                // recorded in seen.
                return dde::QueryString(topic) == "AfcTopic";
            case dde::XTYP_POKE: {
                const auto bytes = dde::GetData(data);
                seen.push_back("poke " + std::string(bytes.begin(), bytes.end()));
                reply = dde::CreateDataHandle(id, reinterpret_cast<const std::uint8_t *>(answer.data()),
                                              answer.size(), 0, 1);
                return dde::DDE_FACK;
            }
            case dde::XTYP_REQUEST: {
                // reply is cleared before it is returned, so ownership of the handle passes to the
                // requester, which frees it in Exchange.
                const dde::DataHandle r = reply;
                reply = 0;
                return r;
            }
            default:
                return 0;
            }
        });
        // Registration must succeed; it fails when another instance already serves the name (see
        // the end of the first test).
        EXPECT_TRUE(dde::NameService(id, dde::CreateStringHandle(id, service), true));
    }
    ~Server() { dde::Uninitialize(id); }
};

// Makes one round trip: connect, poke the request bytes, request the reply, copy its bytes, free
// it and disconnect. A failed connect returns a marker string, so callers compare a single value
// either way.
std::string Exchange(dde::Instance client, const std::string &service, const std::string &topic,
                     const std::string &request)
{
    const dde::Conversation c = dde::Connect(client, dde::CreateStringHandle(client, service),
                                             dde::CreateStringHandle(client, topic));
    if (!c)
        return "(no conversation)";
    const dde::StringHandle item = dde::CreateStringHandle(client, "AfcItem");
    const unsigned format = dde::RegisterClipboardFormat("AfcDDE_Data");
    EXPECT_EQ(dde::ClientTransaction(reinterpret_cast<const std::uint8_t *>(request.data()), request.size(),
                                     c, item, format, dde::XTYP_POKE, 1000),
              dde::DDE_FACK);
    const dde::DataHandle reply =
        dde::ClientTransaction(nullptr, 0, c, item, format, dde::XTYP_REQUEST, 1000);
    const auto bytes = dde::GetData(reply);
    dde::FreeDataHandle(reply);
    // A freed handle must read as no bytes, which is why the bytes are copied before
    // FreeDataHandle.
    EXPECT_TRUE(dde::GetData(reply).empty());
    dde::Disconnect(c);
    return std::string(bytes.begin(), bytes.end());
}

// The service name is matched without regard to case, so xlsdde00000002 reaches the second server.
// An unknown service and a refused topic both give no conversation. Only the refused topic reaches
// the callback of the first server, as its third seen entry.
TEST(Dde, AConversationReachesTheInstanceServingItsName)
{
    Server first("XlsDDE00000001", "one"), second("XlsDDE00000002", "two");
    // The client's callback returns 0 for everything; the client only starts transactions.
    const dde::Instance client = dde::Initialize([](auto...) -> std::uintptr_t { return 0; });
    EXPECT_EQ(Exchange(client, "XlsDDE00000001", "AfcTopic", "a"), "one");
    EXPECT_EQ(Exchange(client, "xlsdde00000002", "AfcTopic", "b"), "two");
    EXPECT_EQ(Exchange(client, "XlsDDE00000003", "AfcTopic", "c"), "(no conversation)");
    EXPECT_EQ(Exchange(client, "XlsDDE00000001", "OtherTopic", "d"), "(no conversation)");
    EXPECT_EQ(first.seen, (std::vector<std::string>{"connect AfcTopic", "poke a", "connect OtherTopic"}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"connect AfcTopic", "poke b"}));
    // A name already served is not taken over.
    const dde::Instance other = dde::Initialize([](auto...) -> std::uintptr_t { return 1; });
    EXPECT_FALSE(dde::NameService(other, dde::CreateStringHandle(other, "XlsDDE00000001"), true));
    dde::Uninitialize(other);
    dde::Uninitialize(client);
    // Clipboard format names are matched without regard to case: both spellings give the same
    // number.
    EXPECT_EQ(dde::RegisterClipboardFormat("afcdde_data"), dde::RegisterClipboardFormat("AfcDDE_Data"));
}

// Once a Server has been destroyed its service name reaches nothing. A transaction on a
// conversation number that was never made returns 0 instead of failing.
TEST(Dde, AnEndedInstanceServesNothing)
{
    const dde::Instance client = dde::Initialize([](auto...) -> std::uintptr_t { return 0; });
    {
        Server gone("XlsDDE0000000A", "x");
    }
    EXPECT_EQ(Exchange(client, "XlsDDE0000000A", "AfcTopic", "a"), "(no conversation)");
    EXPECT_EQ(dde::ClientTransaction(nullptr, 0, 12345, 0, 0, dde::XTYP_REQUEST, 1000), 0u);
    dde::Uninitialize(client);
}

} // namespace
