#pragma once
// The library's objects over a world's model: sessions, stores, folders,
// messages, attachments, the address book and its entries, profile
// sections, the profile administration and permission tables. Each call
// takes the world's lock, is recorded and may answer a scripted failure
// (World::Check) before it does its work.

#include "ComObject.h"
#include "MessageUse.h"

#include <PlatformMAPI/MailModel.h>

#include <memory>

namespace Platform::MailModel {

// IMAPIProp over an entry's properties (or a bag of its own).
template <class Interface>
class PropObject : public ComObject<Interface> {
public:
    HRESULT GetProps(const SPropTagArray* tags, std::uint32_t flags, std::uint32_t* count,
                     SPropValue** values) override;
    HRESULT GetPropList(std::uint32_t flags, SPropTagArray** tags) override;
    HRESULT OpenProperty(std::uint32_t tag, const IID* iid, std::uint32_t interfaceOptions, std::uint32_t flags,
                         IUnknown** object) override;
    HRESULT GetNamesFromIDs(SPropTagArray** tags, const GUID* propertySet, std::uint32_t flags,
                            std::uint32_t* count, MAPINAMEID*** names) override;
    HRESULT GetIDsFromNames(std::uint32_t count, MAPINAMEID** names, std::uint32_t flags,
                            SPropTagArray** tags) override;
    const std::shared_ptr<World>& GetWorld() const { return m_World; }

protected:
    // `entry` is the object whose scripting applies (may be null).
    PropObject(std::shared_ptr<World> world, Entry* entry) : m_World(std::move(world)), m_Entry(entry) {}

    virtual PropertyBag& Bag() { return m_Entry->properties; }
    bool EightBitOnly() const { return m_Entry != nullptr && m_Entry->eightBitOnly; }
    // Properties opened as objects other than streams.
    virtual HRESULT OpenObject(std::uint32_t tag, const IID& iid, IUnknown** object);
    bool Answers(REFIID iid) const override { return iid == IID_IMAPIProp || Offers(iid); }
    virtual bool Offers(REFIID iid) const = 0;

    std::shared_ptr<World> m_World;
    Entry* m_Entry;
};

class FolderObject : public PropObject<IMAPIFolder> {
public:
    FolderObject(std::shared_ptr<World> world, Folder& folder);
    HRESULT GetContentsTable(std::uint32_t flags, IMAPITable** table) override;
    HRESULT GetHierarchyTable(std::uint32_t flags, IMAPITable** table) override;
    HRESULT OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID* iid, std::uint32_t flags,
                      std::uint32_t* objectType, IUnknown** object) override;

private:
    HRESULT OpenObject(std::uint32_t tag, const IID& iid, IUnknown** object) override;
    bool Offers(REFIID iid) const override { return AnyOf(iid, {IID_IMAPIContainer, IID_IMAPIFolder}); }
    Folder& m_Folder;
};

class MessageObject : public PropObject<IMessage> {
public:
    MessageObject(std::shared_ptr<World> world, Message& message);
    HRESULT GetAttachmentTable(std::uint32_t flags, IMAPITable** table) override;
    HRESULT OpenAttach(std::uint32_t number, const IID* iid, std::uint32_t flags, IAttach** attachment) override;

private:
    bool Offers(REFIID iid) const override { return iid == IID_IMessage; }
    Message& m_Message;
    // What the message holds stays while the object lives.
    MessageUse m_Use;
};

class StoreObject : public PropObject<IMsgStore> {
public:
    StoreObject(std::shared_ptr<World> world, Store& store);
    HRESULT Advise(std::uint32_t entryIdSize, const ENTRYID* entryId, std::uint32_t eventMask, IMAPIAdviseSink* sink,
                   std::uint32_t* connection) override;
    HRESULT Unadvise(std::uint32_t connection) override;
    HRESULT OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID* iid, std::uint32_t flags,
                      std::uint32_t* objectType, IUnknown** object) override;

private:
    bool Offers(REFIID iid) const override { return iid == IID_IMsgStore; }
    Store& m_Store;
};

class SessionObject : public ComObject<IMAPISession> {
public:
    SessionObject(std::shared_ptr<World> world, Profile& profile);
    HRESULT GetMsgStoresTable(std::uint32_t flags, IMAPITable** table) override;
    HRESULT OpenMsgStore(std::uintptr_t uiParam, std::uint32_t entryIdSize, const ENTRYID* entryId, const IID* iid,
                         std::uint32_t flags, IMsgStore** store) override;
    HRESULT OpenAddressBook(std::uintptr_t uiParam, const IID* iid, std::uint32_t flags,
                            IAddrBook** addressBook) override;
    HRESULT OpenProfileSection(const MAPIUID* section, const IID* iid, std::uint32_t flags,
                               IProfSect** profileSection) override;
    HRESULT CompareEntryIDs(std::uint32_t entryIdSize1, const ENTRYID* entryId1, std::uint32_t entryIdSize2,
                            const ENTRYID* entryId2, std::uint32_t flags, std::uint32_t* result) override;
    HRESULT Logoff(std::uintptr_t uiParam, std::uint32_t flags, std::uint32_t reserved) override;
    const std::shared_ptr<World>& GetWorld() const { return m_World; }

private:
    bool Answers(REFIID iid) const override { return iid == IID_IMAPISession; }
    std::shared_ptr<World> m_World;
    Profile& m_Profile;
};

class ProfileAdminObject : public ComObject<IProfAdmin> {
public:
    explicit ProfileAdminObject(std::shared_ptr<World> world) : m_World(std::move(world)) {}
    HRESULT GetProfileTable(std::uint32_t flags, IMAPITable** table) override;

private:
    bool Answers(REFIID iid) const override { return iid == IID_IProfAdmin; }
    std::shared_ptr<World> m_World;
};

} // namespace Platform::MailModel
