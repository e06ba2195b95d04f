#pragma once
// NNTPProtocol: reads a news server: the list of newsgroups, a group's
// article range, whole articles and their headers.
//
// It logs in (AUTHINFO USER, then AUTHINFO PASS, in Windows-1252) only when
// the server answers 480 to LIST or GROUP, then asks again, once: a 480
// after that login is a refusal like any other (the list unchanged, a null
// group), so a server that keeps asking cannot make the client loop.
// AUTHINFO USER not answered 381 raises NNTPLoginProcedureNotComplete,
// AUTHINFO PASS not answered 281 NNTPLoginFailedException.
//
// A group list line is a name, the highest and the lowest article number
// and a posting flag (ignored); a malformed line, a list past 64 MiB or one
// cut by the server raises NNTPResponseIncomplete, as does a GROUP reply
// 211 without its count, lowest and highest numbers and name. Articles and
// headers are delivered as the server sent them, stuffed dots removed,
// ending with the terminator line "."; a connection closed inside one is
// NetworkException 25.

#include <VorskNetworkProtocol/VorskProtocol.h>

#include <VorskBase/VorskRefCount.h>

#include <cstdint>
#include <string>

namespace VorskNetwork {

class NNTPProtocol : public Protocol {
public:
    // A newsgroup and its article range; an empty group has 0 and 0.
    class Newsgroup : public Vorsk::RefCounted {
    public:
        Newsgroup(const Newsgroup& other)
            : RefCounted(), m_Name(other.m_Name), m_First(other.m_First), m_Last(other.m_Last)
        {
        }
        // The fields; the target's count stays.
        Newsgroup& operator=(const Newsgroup& other)
        {
            m_Name = other.m_Name;
            m_First = other.m_First;
            m_Last = other.m_Last;
            return *this;
        }
        ~Newsgroup() override;

        const std::u16string& GetName() const { return m_Name; }
        std::uint32_t GetFirstMessageIndex() const { return m_First; }
        std::uint32_t GetLastMessageIndex() const { return m_Last; }

    protected:
        friend class NNTPProtocol;
        Newsgroup(const std::u16string& name, std::uint32_t first, std::uint32_t last);

    private:
        std::u16string m_Name;
        std::uint32_t m_First;
        std::uint32_t m_Last;
    };
    using NewsgroupList = Vorsk::RefCountVector<Newsgroup>;

    // A group list larger than this is refused (NNTPResponseIncomplete).
    static constexpr std::size_t MAX_LIST_SIZE = 64 * 1024 * 1024;

    // Connects and reads the greeting (whatever it says); no login yet.
    NNTPProtocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
                 const std::u16string& password, const InternetConfig* settings = nullptr);
    // The same over a socket that is already connected.
    NNTPProtocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::u16string& userName,
                 const std::u16string& password);

    // Appends the server's groups; another reply than 215 leaves the list.
    void GetNewsgroupList(NewsgroupList& list);
    // Selects the group (its name sent in UTF-8); null when refused.
    Vorsk::SmartPtr<Newsgroup> SetNewsgroup(const std::u16string& name);
    // An article of the selected group; `stop` (may be null) read true
    // before a piece leaves the rest unread, and the client is not reused.
    bool GetMessageW(std::uint32_t number, Vorsk::BinaryStreamBuf& target, const std::atomic<bool>* stop = nullptr);
    bool GetMessageHeader(Vorsk::BinaryStreamBuf& target, std::uint32_t number,
                          const std::atomic<bool>* stop = nullptr);

protected:
    ~NNTPProtocol() override;

private:
    void Login();
    void ListGroups(NewsgroupList& list, bool mayLogin);
    Vorsk::SmartPtr<Newsgroup> SelectGroup(const std::u16string& name, bool mayLogin);
    bool Retrieve(const std::string& command, std::uint32_t expected, Vorsk::BinaryStreamBuf& target,
                  const std::atomic<bool>* stop);
};

} // namespace VorskNetwork
